// The keyboard's share of the pad: the button word, the stick bytes and
// the d-pad flag from keyboard state arrays built here (SDL's layout: one
// flag per scancode) and a mouse button mask handed in through the seam;
// and the editing and query functions with their slot rules.
#include "input_world.h"

#include <SDL3/SDL_scancode.h>

#include <array>
#include <initializer_list>

using namespace input_test;

namespace {

// The hook is a plain function with no context argument, so the mask it reports has to live at
// file scope. A test changes it between calls without installing the hook again.
uint32_t s_mouse = 0;
uint32_t test_mouse() { return s_mouse; }

// Keyboard state as the query functions take it: one flag per scancode, all false except those
// listed. data() points into the object, so a temporary Keys serves for the one call it is written
// in and the pointer must not be kept longer.
struct Keys {
    std::array<bool, SDL_SCANCODE_COUNT> held{};
    Keys(std::initializer_list<int> scancodes) {
        // Nothing checks the index, so only real scancodes belong here. Mouse codes such as 513
        // lie past the array's end; a held mouse button goes through s_mouse instead.
        for (int s : scancodes) held[size_t(s)] = true;
    }
    const bool *data() const { return held.data(); }
};

class KeyboardPad : public ProgramFolder {
protected:
    void SetUp() override {
        ProgramFolder::SetUp();
        // The mask is static and outlives the fixture, so without this a button held in one test
        // would still be held in the next.
        s_mouse = 0;
        psx_keybinds_set_mouse_buttons(test_mouse);
    }
};

// The word is active low: it starts as all ones and each held binding clears its own bit, whether
// reached by primary, alternate or mouse. Two inputs on one button clear the same bit once, so E
// with F1 gives 0xFEFF, just as F1 alone does.
TEST_F(KeyboardPad, TheWordClearsTheBitsOfHeldInputs) {
    // Mouse button n is stored as 512 + n and is read from bit n - 1 of the mask: 513 answers to
    // 0x01 and 517 to 0x10.
    psx_keybinds_set_button_alt(1, CROSS, 513);   // Mouse1
    psx_keybinds_set_button_alt(1, SQUARE, 517);  // Mouse5
    psx_keybinds_set_button_alt(1, L2, SDL_SCANCODE_F1);
    const struct {
        const char *what;
        std::initializer_list<int> keys;
        uint32_t mouse;
        uint16_t word;
    } cases[] = {
        {"nothing", {}, 0, 0xFFFF},
        {"X: cross", {SDL_SCANCODE_X}, 0, 0xBFFF},
        {"the arrows: the d-pad only", {SDL_SCANCODE_UP, SDL_SCANCODE_LEFT}, 0, 0xFF6F},
        {"Return and Right Shift: start and select", {SDL_SCANCODE_RETURN, SDL_SCANCODE_RSHIFT}, 0, 0xFFF6},
        {"every default key", {82, 81, 80, 79, 27, 22, 29, 4, 20, 26, 8, 21, 23, 28, 40, 229}, 0, 0x0000},
        {"an unbound key", {SDL_SCANCODE_F5, SDL_SCANCODE_LSHIFT}, 0, 0xFFFF},
        {"an alternate key", {SDL_SCANCODE_F1}, 0, 0xFEFF},
        {"primary and alternate together", {SDL_SCANCODE_E, SDL_SCANCODE_F1}, 0, 0xFEFF},
        {"mouse button 1: cross's alternate", {}, 0x01, 0xBFFF},
        {"mouse button 5: square's alternate", {}, 0x10, 0x7FFF},
        {"mouse buttons bound to nothing", {}, 0x0E, 0xFFFF},
        {"mouse and keys", {SDL_SCANCODE_T}, 0x11, 0x3FFD},
    };
    for (const auto &c : cases) {
        s_mouse = c.mouse;
        // In the last case mask 0x11 clears 0x4000 (cross) and 0x8000 (square), and T clears
        // 0x0002, which leaves 0x3FFD.
        const int word = psx_keybinds_pad_word(Keys(c.keys).data(), 1);
        // The result is a negative int, so it is masked before the comparison; unmasked, -1 would
        // not equal 0xFFFF.
        EXPECT_EQ(word & 0xFFFF, c.word) << c.what;
        EXPECT_EQ(word >> 16, -1) << c.what << ": the upper bits are all ones";
    }
}

TEST_F(KeyboardPad, EachPlayerHasItsOwnBindings) {
    psx_keybinds_set_button(2, CROSS, SDL_SCANCODE_F2);
    const Keys f2{SDL_SCANCODE_F2}, x{SDL_SCANCODE_X};
    EXPECT_EQ(psx_keybinds_pad_word(f2.data(), 2) & 0xFFFF, 0xBFFF);
    // Setting a primary replaces the old key instead of adding to it, so X no longer presses
    // player 2's cross.
    EXPECT_EQ(psx_keybinds_pad_word(x.data(), 2) & 0xFFFF, 0xFFFF);
    EXPECT_EQ(psx_keybinds_pad_word(f2.data(), 1) & 0xFFFF, 0xFFFF);
    // Player 5 is the highest valid number and still has the default keys.
    EXPECT_EQ(psx_keybinds_pad_word(x.data(), 5) & 0xFFFF, 0xBFFF);
}

// The failure answer is the same -1 that a valid player with nothing held gets, so a caller reads
// it as an idle pad and cannot tell the two apart.
TEST_F(KeyboardPad, NoArrayOrAPlayerOutOfRangeGivesAllOnes) {
    const Keys x{SDL_SCANCODE_X, SDL_SCANCODE_UP};
    s_mouse = 0x1F;
    for (int player : {0, 6, -1, 100}) {
        EXPECT_EQ(psx_keybinds_pad_word(x.data(), player), -1) << player;
        EXPECT_FALSE(psx_keybinds_dpad_active(x.data(), player)) << player;
        uint8_t sticks[4] = {1, 2, 3, 4};
        psx_keybinds_sticks(x.data(), player, sticks);
        EXPECT_EQ(sticks[0], 1);
    }
    EXPECT_EQ(psx_keybinds_pad_word(nullptr, 1), -1);
    EXPECT_FALSE(psx_keybinds_dpad_active(nullptr, 1));
    uint8_t sticks[4] = {9, 9, 9, 9};
    psx_keybinds_sticks(nullptr, 1, sticks);
    // A null output buffer must simply be tolerated; there is no result to look at.
    psx_keybinds_sticks(x.data(), 1, nullptr);
    EXPECT_EQ(sticks[1], 9);
}

// The bytes are left X, left Y, right X, right Y, with 0 for left or up and 255 for right or down.
// With opposite directions held, right and down win.
TEST_F(KeyboardPad, StickBytes) {
    psx_keybinds_set_button(1, RS_UP, SDL_SCANCODE_I);
    psx_keybinds_set_button(1, RS_DOWN, SDL_SCANCODE_K);
    psx_keybinds_set_button(1, RS_LEFT, SDL_SCANCODE_J);
    psx_keybinds_set_button_alt(1, RS_RIGHT, 515);  // Mouse3
    const struct {
        const char *what;
        std::initializer_list<int> keys;
        uint32_t mouse;
        // The buffer is both input and output: an axis with no held key keeps the caller's byte
        // and is not centred. The four starting values differ from each other and from 0 and 255,
        // so a write to the wrong byte shows.
        std::array<uint8_t, 4> sticks;  // from 100, 110, 120, 130
    } cases[] = {
        {"nothing held keeps every byte", {}, 0, {100, 110, 120, 130}},
        {"left", {SDL_SCANCODE_LEFT}, 0, {0, 110, 120, 130}},
        {"right", {SDL_SCANCODE_RIGHT}, 0, {255, 110, 120, 130}},
        {"left and right: right wins", {SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT}, 0, {255, 110, 120, 130}},
        {"up", {SDL_SCANCODE_UP}, 0, {100, 0, 120, 130}},
        {"up and down: down wins", {SDL_SCANCODE_UP, SDL_SCANCODE_DOWN}, 0, {100, 255, 120, 130}},
        {"the right stick's keys", {SDL_SCANCODE_I, SDL_SCANCODE_J}, 0, {100, 110, 0, 0}},
        {"right stick down and right by mouse", {SDL_SCANCODE_K}, 0x04, {100, 110, 255, 255}},
        {"right stick left and right", {SDL_SCANCODE_J}, 0x04, {100, 110, 255, 130}},
        {"buttons move no stick", {SDL_SCANCODE_X, SDL_SCANCODE_RETURN}, 0, {100, 110, 120, 130}},
    };
    for (const auto &c : cases) {
        s_mouse = c.mouse;
        std::array<uint8_t, 4> sticks = {100, 110, 120, 130};
        psx_keybinds_sticks(Keys(c.keys).data(), 1, sticks.data());
        EXPECT_EQ(sticks, c.sticks) << c.what;
    }
}

TEST_F(KeyboardPad, TheDpadFlag) {
    psx_keybinds_set_button(1, LS_UP, SDL_SCANCODE_I);  // a stick key alone is no d-pad
    // Alternates count for the flag too: 514 is bit 1, so mask 0x02 raises it and 0x01 does not.
    psx_keybinds_set_button_alt(1, RIGHT, 514);         // Mouse2
    const struct {
        std::initializer_list<int> keys;
        uint32_t mouse;
        bool active;
    } cases[] = {
        {{}, 0, false},
        {{SDL_SCANCODE_UP}, 0, true},
        {{SDL_SCANCODE_DOWN}, 0, true},
        {{SDL_SCANCODE_LEFT}, 0, true},
        {{SDL_SCANCODE_RIGHT}, 0, true},
        {{SDL_SCANCODE_X, SDL_SCANCODE_RETURN}, 0, false},
        {{SDL_SCANCODE_I}, 0, false},
        {{}, 0x02, true},
        {{}, 0x01, false},
    };
    for (const auto &c : cases) {
        s_mouse = c.mouse;
        EXPECT_EQ(psx_keybinds_dpad_active(Keys(c.keys).data(), 1), c.active);
    }
}

// ---- editing and queries -------------------------------------------------------------------

TEST_F(KeyboardPad, SettingAPrimaryTakesTheValueFromThePlayersOtherSlots) {
    psx_keybinds_set_button_alt(1, L1, SDL_SCANCODE_F1);
    // A neighbouring value that must survive when F1 is taken: only exact matches are cleared.
    psx_keybinds_set_button_alt(1, R1, SDL_SCANCODE_F1 + 1);
    psx_keybinds_set_button_alt(2, CIRCLE, SDL_SCANCODE_F1);

    // Z is square's primary; F1 an alternate; the arrows two primaries each.
    psx_keybinds_set_button(1, CROSS, SDL_SCANCODE_Z);
    EXPECT_EQ(psx_keybinds_get_button(1, CROSS), SDL_SCANCODE_Z);
    // 0 means unbound. Square loses its key outright and does not receive cross's old one in
    // exchange.
    EXPECT_EQ(psx_keybinds_get_button(1, SQUARE), 0);
    psx_keybinds_set_button(1, CIRCLE, SDL_SCANCODE_F1);
    EXPECT_EQ(psx_keybinds_get_button_alt(1, L1), 0);
    EXPECT_EQ(psx_keybinds_get_button_alt(1, R1), SDL_SCANCODE_F1 + 1);
    // Up already holds this key. Setting it again must keep it here while still clearing the left
    // stick's copy, so the slot being set has to end up with the value after the clearing.
    psx_keybinds_set_button(1, UP, SDL_SCANCODE_UP);
    EXPECT_EQ(psx_keybinds_get_button(1, UP), SDL_SCANCODE_UP);
    EXPECT_EQ(psx_keybinds_get_button(1, LS_UP), 0);
    // Its own alternate goes too.
    psx_keybinds_set_button_alt(1, TRIANGLE, SDL_SCANCODE_F7);
    psx_keybinds_set_button(1, TRIANGLE, SDL_SCANCODE_F7);
    EXPECT_EQ(psx_keybinds_get_button_alt(1, TRIANGLE), 0);
    // Other players keep theirs.
    EXPECT_EQ(psx_keybinds_get_button(2, SQUARE), SDL_SCANCODE_Z);
    EXPECT_EQ(psx_keybinds_get_button(2, UP), SDL_SCANCODE_UP);
    EXPECT_EQ(psx_keybinds_get_button(2, LS_UP), SDL_SCANCODE_UP);
    EXPECT_EQ(psx_keybinds_get_button_alt(2, CIRCLE), SDL_SCANCODE_F1);

    // Unbinding clears nothing else.
    psx_keybinds_set_button(1, DOWN, 0);
    EXPECT_EQ(psx_keybinds_get_button(1, DOWN), 0);
    EXPECT_EQ(psx_keybinds_get_button(1, RS_UP), 0);
    // Only the named slot is emptied. The Down arrow it held stays on the left stick, which shares
    // that default.
    EXPECT_EQ(psx_keybinds_get_button(1, LS_DOWN), SDL_SCANCODE_DOWN);
}

// The rule is symmetric: an alternate also takes its value from primaries, including the one in
// its own row.
TEST_F(KeyboardPad, SettingAnAlternateTakesTheValueFromThePlayersOtherSlots) {
    psx_keybinds_set_button_alt(1, L1, SDL_SCANCODE_F1);
    psx_keybinds_set_button_alt(1, CROSS, SDL_SCANCODE_F1);
    EXPECT_EQ(psx_keybinds_get_button_alt(1, L1), 0);
    EXPECT_EQ(psx_keybinds_get_button_alt(1, CROSS), SDL_SCANCODE_F1);
    // X is cross's own primary: it goes as well.
    psx_keybinds_set_button_alt(1, CROSS, SDL_SCANCODE_X);
    EXPECT_EQ(psx_keybinds_get_button(1, CROSS), 0);
    EXPECT_EQ(psx_keybinds_get_button_alt(1, CROSS), SDL_SCANCODE_X);
    // The Left arrow is the primary of two rows by default, so this single call empties both.
    psx_keybinds_set_button_alt(1, RS_UP, SDL_SCANCODE_LEFT);
    EXPECT_EQ(psx_keybinds_get_button(1, LEFT), 0);
    EXPECT_EQ(psx_keybinds_get_button(1, LS_LEFT), 0);
    EXPECT_EQ(psx_keybinds_get_button(2, LEFT), SDL_SCANCODE_LEFT);
    psx_keybinds_set_button_alt(1, RS_UP, 0);
    EXPECT_EQ(psx_keybinds_get_button_alt(1, RS_UP), 0);
}

// The alternate's setter and getter treat a bad player number as player 1, but the setter then
// skips the clearing of duplicates. F1 therefore ends up on both L1 and cross.
TEST_F(KeyboardPad, APlayerOutOfRangeSetsPlayerOnesAlternateAndClearsNothing) {
    psx_keybinds_set_button_alt(1, L1, SDL_SCANCODE_F1);
    for (int player : {0, 6, -3}) {
        psx_keybinds_set_button_alt(player, CROSS, SDL_SCANCODE_F1);
        EXPECT_EQ(psx_keybinds_get_button_alt(1, CROSS), SDL_SCANCODE_F1) << player;
        EXPECT_EQ(psx_keybinds_get_button_alt(player, CROSS), SDL_SCANCODE_F1) << "read as player 1";
        EXPECT_EQ(psx_keybinds_get_button_alt(1, L1), SDL_SCANCODE_F1) << player;
    }
    psx_keybinds_set_button_alt(0, CIRCLE, SDL_SCANCODE_X);
    EXPECT_EQ(psx_keybinds_get_button(1, CROSS), SDL_SCANCODE_X) << "the primary stays";
}

TEST_F(KeyboardPad, OutOfRangeAnswers) {
    psx_keybinds_set_button_alt(1, CROSS, 513);
    // Valid rows are 0 to 23, so 24 is the first one past the end.
    for (int row : {-1, 24, 1000}) {
        EXPECT_EQ(psx_keybinds_get_button(1, row), 0);
        EXPECT_EQ(psx_keybinds_get_button_alt(1, row), 0);
        EXPECT_EQ(psx_keybinds_get_button_alt(0, row), 0);
        EXPECT_STREQ(psx_keybinds_button_name(row), "?");
        EXPECT_STREQ(psx_keybinds_button_label(row), "?");
        // X and 513 are cross's own bindings on purpose: if a bad row were rejected only after the
        // clearing of duplicates, cross would lose them and the checks at the end would fail.
        psx_keybinds_set_button(1, row, SDL_SCANCODE_X);
        psx_keybinds_set_button_alt(1, row, 513);
        psx_keybinds_set_button_alt(0, row, 513);
    }
    for (int player : {0, 6}) {
        // Unlike the alternate's getter, the primary's does not fall back to player 1; it answers
        // 0.
        EXPECT_EQ(psx_keybinds_get_button(player, CROSS), 0);
        // Had this reached player 1, cross would hold Z and square would be empty. A reset that
        // reached player 1 would likewise wipe cross's alternate 513.
        psx_keybinds_set_button(player, CROSS, SDL_SCANCODE_Z);
        psx_keybinds_reset_player(player);
    }
    // None of it touched player 1.
    EXPECT_EQ(psx_keybinds_get_button(1, CROSS), SDL_SCANCODE_X);
    EXPECT_EQ(psx_keybinds_get_button(1, SQUARE), SDL_SCANCODE_Z);
    EXPECT_EQ(psx_keybinds_get_button_alt(1, CROSS), 513);
}

TEST_F(KeyboardPad, TheTableAndAReset) {
    EXPECT_EQ(psx_keybinds_button_count(), 24);
    // The labels are in row order, so this list also pins the numbering of the rows.
    const char *const labels[24] = {"Up", "Down", "Left", "Right", "Cross (X)", "Circle (O)", "Square", "Triangle",
                                    "L1", "R1", "L2", "R2", "L3 (stick)", "R3 (stick)", "Start", "Select",
                                    "L-Stick Up", "L-Stick Down", "L-Stick Left", "L-Stick Right", "R-Stick Up",
                                    "R-Stick Down", "R-Stick Left", "R-Stick Right"};
    for (int r = 0; r < 24; r++) {
        EXPECT_STREQ(psx_keybinds_button_name(r), kEntries[r].name);
        EXPECT_STREQ(psx_keybinds_button_label(r), labels[r]);
    }
    psx_keybinds_set_button(3, CROSS, SDL_SCANCODE_F9);
    psx_keybinds_set_button_alt(3, CIRCLE, 514);
    // The table is indexed from 0 while the functions count players from 1, so table[2] is player
    // 3. It holds primaries; alternates are read through their getter.
    const PsxKeybindRow *table = psx_keybinds_get();
    EXPECT_EQ(table[2][CROSS], SDL_SCANCODE_F9);
    EXPECT_EQ(table[0][CROSS], SDL_SCANCODE_X);
    psx_keybinds_reset_player(3);
    for (int r = 0; r < 24; r++) {
        // The pointer was taken before the reset, so this also requires the reset to rewrite the
        // same table in place.
        EXPECT_EQ(table[2][r], kDefaultKeys[r]) << r;
        EXPECT_EQ(psx_keybinds_get_button_alt(3, r), 0) << r;
    }
}

}  // namespace
