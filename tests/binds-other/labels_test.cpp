// The labels of the N64 table and the SNES tokens, the SNES pad's input
// order and its token names in SDL's terms, and the Genesis pad labels.
#include <gtest/gtest.h>

#include <string>

#include "input/genesis_binds.h"
#include "input/n64_binds.h"
#include "input/snes_gamepad_tokens.h"
#include "input/snes_pad_binds.h"

namespace {

// The buffer starts as "x" so that a call writing nothing shows up as a wrong label. cap is the
// size the function is told, which may be smaller than the buffer but must not exceed its 64
// bytes.
std::string n64_label(int kind, int value, size_t cap = 32) {
    char out[64] = "x";
    vui_n64_binds_label(kind, value, out, cap);
    return out;
}

TEST(LabelsTest, N64LabelsOfEveryKind) {
    struct Row {
        int kind, value;
        const char *want;
    };
    // Kind 0 gives a dash whatever its value, and so does the unknown kind 9. Kinds 2 to 4 use
    // gamepad names and fall back to a general word past the last one, as axis 6 does with
    // "Axis+"; kinds 5 to 7 show the bare joystick number.
    const Row rows[] = {
        {0, -1, "\xE2\x80\x94"}, {0, 7, "\xE2\x80\x94"}, {1, 4, "A"},          {1, 40, "Return"},
        {1, 0, "Key 0"},          {1, 600, "Key 600"},    {2, 0, "A"},          {2, 9, "LB"},
        {2, 14, "D-Pad Right"},   {2, 15, "Button"},      {2, -1, "Button"},    {3, 0, "L-Stick Right"},
        {3, 3, "R-Stick Down"},   {3, 4, "LT"},           {3, 6, "Axis+"},      {4, 1, "L-Stick Up"},
        {4, 5, "RT"},             {4, 9, "Axis-"},        {5, 12, "Btn 12"},    {6, 3, "Axis 3+"},
        {7, 2, "Axis 2-"},        {9, 1, "\xE2\x80\x94"},
    };
    for (const Row &r : rows) EXPECT_EQ(n64_label(r.kind, r.value), r.want) << r.kind << " " << r.value;
    // A capacity of 5 leaves room for four characters and the terminator.
    EXPECT_EQ(n64_label(2, 13, 5), "D-Pa");  // cut to the capacity
}

TEST(LabelsTest, SnesTokenLabels) {
    struct Row {
        const char *token, *want;
    };
    // Case is ignored, and Lb and L1 share one label. An unknown token is shown as it is, cut to
    // the buffer: the last one has 33 characters, of which 31 fit beside the terminator in 32
    // bytes.
    const Row rows[] = {{"Lb", "L1"},        {"L1", "L1"},          {"rb", "R1"},          {"R1", "R1"},
                        {"l2", "L2"},        {"R3", "R3"},          {"back", "Back"},      {"GUIDE", "Guide"},
                        {"Start", "Start"},  {"dpadup", "D-Pad Up"}, {"DpadDown", "D-Pad Down"},
                        {"dpadleft", "D-Pad Left"}, {"DPADRIGHT", "D-Pad Right"}, {"", "(unbound)"},
                        {"Y", "Y"},          {"SomethingElseEntirelyLongerThan31", "SomethingElseEntirelyLongerThan"}};
    for (const Row &r : rows) {
        char out[32];
        snes_gamepad_label(r.token, out, sizeof out);
        EXPECT_STREQ(out, r.want) << r.token;
    }
}

TEST(LabelsTest, SnesTokensOfPadInputs) {
    struct Row {
        int kind, number, direction;
        bool ok;
        const char *token;
    };
    // Buttons 0 to 14 have tokens, while 15 and -1 are refused. Of the axes, the triggers 4 and 5
    // are accepted, and the negative direction of 4 is not. Kind 0 succeeds with an empty token,
    // which means unbound.
    const Row rows[] = {{1, 0, 0, true, "A"},      {1, 9, 0, true, "Lb"},  {1, 14, 0, true, "DpadRight"},
                        {1, 15, 0, false, ""},     {1, -1, 0, false, ""},  {2, 4, 1, true, "L2"},
                        {2, 5, 1, true, "R2"},     {2, 4, -1, false, ""},  {2, 0, 1, false, ""},
                        {0, 0, 0, true, ""}};
    for (const Row &r : rows) {
        std::string token = "before";
        EXPECT_EQ(snes_gamepad_token_for(r.kind, r.number, r.direction, token), r.ok) << r.kind << r.number;
        // For a refused input the return value alone is checked, not what became of the token.
        if (r.ok) {
            EXPECT_EQ(token, r.token);
        }
    }
}

TEST(LabelsTest, SnesPadOrderAndLegacyTokens) {
    // Each of 0 to 11 occurs once, so no two UI rows share an input. The last two rows are
    // swapped: row 10 gives 5 and row 11 gives 4.
    const int want[12] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};
    for (int i = 0; i < 12; i++) EXPECT_EQ(vui_snes_pad_binds_index_from_ui(i), want[i]);
    EXPECT_EQ(vui_snes_pad_binds_index_from_ui(-1), -1);
    EXPECT_EQ(vui_snes_pad_binds_index_from_ui(12), -1);

    struct Row {
        const char *token, *sdl;
    };
    const Row rows[] = {{"dpadup", "dpup"},     {"DpadDown", "dpdown"},   {"DPADLEFT", "dpleft"},
                        {"dpadright", "dpright"}, {"a", "a"},             {"B", "b"},
                        {"x", "x"},             {"Y", "y"},               {"back", "back"},
                        {"Start", "start"},     {"guide", "guide"},       {"L1", "leftshoulder"},
                        {"lb", "leftshoulder"}, {"r1", "rightshoulder"},  {"RB", "rightshoulder"},
                        {"l2", "lefttrigger"},  {"R2", "righttrigger"},   {"l3", "leftstick"},
                        {"r3", "rightstick"}};
    for (const Row &r : rows) {
        const char *got = vui_snes_pad_binds_legacy_token(r.token);
        // A null result must end the test here, before it is compared as a string.
        ASSERT_NE(got, nullptr) << r.token;
        EXPECT_STREQ(got, r.sdl) << r.token;
    }
    // Names already in SDL's form give null, as do tokens with a space before or after them, so a
    // caller must handle null for anything but an old token.
    for (const char *other : {"", "dpup", "leftshoulder", "select", "z", "c", "dpadup ", " a", "l4",
                              "dpadupdpadupdpadupdpadup", "misc1"})
        EXPECT_EQ(vui_snes_pad_binds_legacy_token(other), nullptr) << other;
    EXPECT_EQ(vui_snes_pad_binds_legacy_token(nullptr), nullptr);
}

TEST(LabelsTest, GenesisPadLabels) {
    struct Row {
        int kind, number, direction;
        const char *want;
    };
    // The fallbacks differ: an axis without a name still shows its direction, as 40 does with
    // "axis+", but a button without one reads "(unbound)".
    const Row rows[] = {{1, 0, 1, "a"},         {1, 11, 1, "dpup"},   {2, 0, 1, "leftx+"},  {2, 1, -1, "lefty-"},
                        {2, 40, 1, "axis+"},    {2, 40, -1, "axis-"}, {0, 0, 1, "(unbound)"}, {1, 99, 1, "(unbound)"}};
    for (const Row &r : rows) {
        char out[32];
        genesis_pad_label(r.kind, r.number, r.direction, out, sizeof out);
        EXPECT_STREQ(out, r.want) << r.kind << " " << r.number;
    }
}

}  // namespace
