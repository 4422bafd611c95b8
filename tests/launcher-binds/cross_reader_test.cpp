// The launcher's stores and the runtime's readers share input.ini and
// keybinds.ini: what a store writes, the runtime reads as the player set it,
// and the files the runtime writes, the stores read as their defaults.
#include <stdlib.h>

#include <map>

#include "input/controller_map.h"
#include "input/host_pad.h"
#include "input/input_ini.h"
#include "input/psx_keybinds.h"
#include "kb_world.h"
#include "pad_world.h"

using namespace binds_test;

namespace {

// The direction of an axis lives in the source's kind, not in its index: axis_neg(1) and
// axis_pos(1) are the two halves of axis 1.
ControllerSource button(int b) { return {CONTROLLER_SOURCE_BUTTON, b}; }
ControllerSource axis_pos(int a) { return {CONTROLLER_SOURCE_AXIS_POSITIVE, a}; }
ControllerSource axis_neg(int a) { return {CONTROLLER_SOURCE_AXIS_NEGATIVE, a}; }

// The runtime's default sources, by entry: SDL's buttons 0 south, 1 east,
// 2 west, 3 north, 4 back, 6 start, 7/8 stick clicks, 9/10 shoulders,
// 11-14 d-pad up, down, left, right; axes 0/1 left stick, 2/3 right stick,
// 4/5 triggers.
const std::map<std::string, ControllerSource> kRuntimeDefaults = {
    {"up", button(11)},       {"down", button(12)},     {"left", button(13)},      {"right", button(14)},
    {"cross", button(0)},     {"circle", button(1)},    {"square", button(2)},     {"triangle", button(3)},
    {"l1", button(9)},        {"r1", button(10)},       {"l2", axis_pos(4)},       {"r2", axis_pos(5)},
    {"l3", button(7)},        {"r3", button(8)},        {"start", button(6)},      {"select", button(4)},
    {"ls_up", axis_neg(1)},   {"ls_down", axis_pos(1)}, {"ls_left", axis_neg(0)},  {"ls_right", axis_pos(0)},
    {"rs_up", axis_neg(3)},   {"rs_down", axis_pos(3)}, {"rs_left", axis_neg(2)},  {"rs_right", axis_pos(2)},
};

using Sources = std::vector<ControllerSource>;

// Entries named in changes must hold exactly the sources given there, in order; the others must
// hold their single runtime default. An empty list in changes therefore demands an entry with no
// source at all, which is how an unbound input is checked.
void expect_map(const ControllerMap &map, const std::map<std::string, Sources> &changes) {
    for (const PsxButtonMap &e : map) {
        SCOPED_TRACE(e.name);
        auto c = changes.find(e.name);
        // at() throws for a name that is in neither table, so an entry unknown to this test fails
        // it.
        EXPECT_EQ(e.sources, c != changes.end() ? c->second : Sources{kRuntimeDefaults.at(e.name)});
    }
}

class CrossReader : public KbStore {
protected:
    // The dead zone and the key bindings are globals that outlive a test, so they are set back
    // here. The runtime counts players from 1 to 5, the keyboard store from 0 to 4.
    void SetUp() override {
        KbStore::SetUp();
        unsetenv("APPIMAGE");
        controller_deadzone = 3277;
        for (int p = 1; p <= 5; p++) psx_keybinds_reset_player(p);
    }
    // Both paths lie in the same scratch folder: the runtime is handed only argv0_, and the tests
    // rely on it using the input.ini beside that.
    std::string ini_ = path("input.ini");
    std::string argv0_ = path("runner");
    void runtime_start() { captured([&] { load_input_config(argv0_.c_str()); }, nullptr); }
};

TEST_F(CrossReader, TheRuntimeReadsTheMapsThePadStoreWrote) {
    // 5000 differs from the 3277 set in SetUp, so finding it later proves the file was read.
    write_file(ini_, lines({"[controller]", "enabled = true", "deadzone = 5000", "", "[mapping]", "cross = b",
                            "circle = a", "ls_up = lefty-"}));
    const char *ini = ini_.c_str();
    vui_psx_pad_binds_init(ini);
    // The three numbers are kind, index and direction: 2, 4, -1 comes back from the runtime as
    // axis_neg(4), while 1, 10, 0 comes back as button(10).
    vui_psx_pad_binds_set(ini, kGuidA.c_str(), L2, 2, 4, -1);        // left trigger pulled the other way
    vui_psx_pad_binds_set(ini, kGuidA.c_str(), SQUARE, 1, 10, 0);    // right shoulder
    vui_psx_pad_binds_save_profile(ini, kGuidA.c_str(), "Stick", 0, 30);
    vui_psx_pad_binds_set(ini, kGuidB.c_str(), CROSS, 0, 0, 0);      // unbound
    vui_psx_pad_binds_set(ini, kGuidB.c_str(), RS_UP, 1, 3, 0);      // north
    vui_psx_pad_binds_remember(ini, kGuidB.c_str(), "Pad B", 55);

    runtime_start();
    EXPECT_EQ(controller_deadzone, 5000);
    expect_map(controller_map, {{"cross", {button(1)}}, {"circle", {button(0)}}});
    // This stops the test before the lookups by GUID below, which would throw if a pad were
    // absent.
    ASSERT_EQ(controller_maps_by_guid.size(), 2u);
    // Each pad started from the default mapping the file had.
    expect_map(controller_maps_by_guid.at(kGuidA), {{"cross", {button(1)}}, {"circle", {button(0)}},
                                                    {"l2", {axis_neg(4)}}, {"square", {button(10)}}});
    // Pad B's own empty cross wins over the default mapping's "b", while its circle, never set for
    // this pad, still follows the file's "a".
    expect_map(controller_maps_by_guid.at(kGuidB), {{"cross", {}}, {"circle", {button(0)}}, {"rs_up", {button(3)}}});
    // And the store reads its own file back the same.
    vui_psx_pad_binds_init(ini);
    // The pads' own dead zones, 30 and 55, stay apart from the 5000 of the [controller] section.
    EXPECT_EQ(vui_psx_pad_binds_deadzone(ini, kGuidA.c_str()), 30);
    EXPECT_EQ(vui_psx_pad_binds_deadzone(ini, kGuidB.c_str()), 55);
    char name[64];
    vui_psx_pad_binds_name(ini, kGuidB.c_str(), name, sizeof name);
    EXPECT_STREQ(name, "Pad B");
}

TEST_F(CrossReader, ThePadStoreReadsTheRuntimesTemplateAsItsDefaults) {
    // No input.ini exists yet, so this start makes the runtime write its template.
    runtime_start();
    const std::string written = read_file(ini_);
    ASSERT_NE(written.find("[mapping]"), std::string::npos);
    vui_psx_pad_binds_init(ini_.c_str());
    for (int i = 0; i < 24; i++) {
        char label[32];
        vui_psx_pad_binds_label(ini_.c_str(), "", i, label, sizeof label);
        EXPECT_STREQ(label, kPadLines[i].source) << i;
    }
    EXPECT_EQ(vui_psx_pad_binds_known_count(ini_.c_str()), 0);
    // Opening the store and asking for labels must leave the runtime's file as it was, byte for
    // byte.
    EXPECT_EQ(read_file(ini_), written);
}

TEST_F(CrossReader, TheRuntimeReadsTheBindingsTheKeyboardStoreWrote) {
    init();
    vui_psx_binds_set(kb(), 0, CROSS, 14);                   // K
    // Mouse buttons are coded as 512 plus their number, so 513 is Mouse1 and 517 is Mouse5; the
    // smaller codes are SDL scancodes.
    vui_psx_binds_set_slot(kb(), 0, CROSS, 1, 513);          // Mouse1
    vui_psx_binds_set_slot(kb(), 0, TRIANGLE, 1, 44);        // Space
    vui_psx_binds_set(kb(), 1, SELECT, 0);
    vui_psx_binds_set(kb(), 2, RS_LEFT, 225);                // Left Shift
    vui_psx_binds_set_slot(kb(), 2, RS_LEFT, 1, 517);        // Mouse5
    vui_psx_binds_set(kb(), 4, L2, 69);                      // F12
    vui_psx_binds_set(kb(), 4, SQUARE, 49);                  // backslash

    std::string out;
    captured([&] { psx_keybinds_init(argv0_.c_str()); }, &out);
    // "Loaded" shows that the runtime took the store's file; had it written a fresh one, the
    // comparison below would say nothing about the store.
    ASSERT_EQ(out, "[Keybinds] Loaded " + kb_ + "\n");
    for (int p = 0; p < 5; p++)
        for (int r = 0; r < 24; r++) {
            // The two sides order the buttons differently, so they are matched by name: cross is 4
            // for the runtime and 6 for the store, square 6 and 7. The search relies on each
            // runtime name being in kPsxKbKeyName.
            int i = 0;
            while (std::string(kPsxKbKeyName[i]) != psx_keybinds_button_name(r)) i++;
            SCOPED_TRACE(std::string(kPsxKbKeyName[i]) + " of player " + std::to_string(p + 1));
            EXPECT_EQ(psx_keybinds_get_button(p + 1, r), vui_psx_binds_get_slot(kb(), p, i, 0));
            EXPECT_EQ(psx_keybinds_get_button_alt(p + 1, r), vui_psx_binds_get_slot(kb(), p, i, 1));
        }
    // The loop only compares one reader with the other; these two lines pin the values to those
    // set above.
    EXPECT_EQ(psx_keybinds_get_button(1, 4), 14);  // the runtime's cross
    EXPECT_EQ(psx_keybinds_get_button_alt(1, 4), 513);
}

TEST_F(CrossReader, TheKeyboardStoreReadsTheRuntimesDefaultFileAsItsDefaults) {
    std::string out;
    captured([&] { psx_keybinds_init(argv0_.c_str()); }, &out);
    // "Wrote" confirms that the file came from the runtime, so the store is tested on text it did
    // not produce.
    ASSERT_EQ(out, "[Keybinds] Wrote " + kb_ + "\n");
    const std::string written = file();
    init();
    for (int p = 0; p < 5; p++) expect_defaults(p);
    EXPECT_EQ(file(), written);
}

TEST_F(CrossReader, BothReadersOfKeybindsIniSplitLongLinesAlike) {
    // A line longer than 255 characters goes on as a line of its own.
    const std::string text = "[player1]\ncross = X\n#" + std::string(254, 'x') + "square = Q\n";
    // The # and 254 x's fill the 255 characters exactly, so "square = Q" begins the next piece and
    // counts as a binding. A reader that took the whole line at once would see only a comment and
    // miss scancode 20, Q.
    init(text);
    std::string out;
    captured([&] { psx_keybinds_init(argv0_.c_str()); }, &out);
    EXPECT_EQ(vui_psx_binds_get(kb(), 0, SQUARE), 20);
    EXPECT_EQ(psx_keybinds_get_button(1, 6), 20);  // the runtime's square
    EXPECT_EQ(file(), text);
}

}  // namespace
