// The gamepad mapping store over input.ini: the file it creates, the
// rewrites at load, the mapping lines, the d-pad healing, binding from
// SDL's names, remembered pads with their names and dead zones, labels, the
// lines it keeps, the 16 pads it holds, and layouts of other shapes.
#include "pad_world.h"

#include <cstring>

using namespace binds_test;

namespace {

// ---- loading ---------------------------------------------------------------------------------

TEST_F(PadStore, AMissingFileIsCreatedAsTheSeedAndTheDefaultMapping) {
    init();
    EXPECT_EQ(file(), kSeed + default_section());
    for (int i = 0; i < 24; i++) EXPECT_EQ(label("", i), kPadLines[i].source) << i;
    EXPECT_EQ(vui_psx_pad_binds_known_count(ini()), 0);
    // Nothing but input.ini may be left in the folder once the store has written it.
    EXPECT_EQ(other_files(dir_.path(), {"input.ini"}), std::vector<std::string>{});
    EXPECT_EQ(err_, "");
}

TEST_F(PadStore, AFileWithoutStickDirectionsIsRewrittenWithAllTheKeysAtTheFirstLoad) {
    init(lines({"; my pad", "[controller]", "enabled = true", "deadzone = 4000", "", "[mapping]", "up = dpup",
                "cross = b", "circle = a"}));
    // The player's own lines stay in front without the blank one, and the mapping is written out
    // in full: cross and circle as the file had them, the other keys at their defaults.
    EXPECT_EQ(file(), lines({"; my pad", "[controller]", "enabled = true", "deadzone = 4000"}) +
                          default_section({{CROSS, "b"}, {CIRCLE, "a"}}));
    EXPECT_EQ(label("", CROSS), "b");
    EXPECT_EQ(label("", LS_UP), "lefty-");
}

TEST_F(PadStore, AFileWithStickDirectionsAndNothingToHealIsLeftAsItIs) {
    // The indented ls_up is enough to mark the file as having stick directions. With nothing to
    // heal either, the load must not write, although most keys are missing.
    const std::string mine = lines({"[controller]", "", "[mapping]", "cross = b", "  ls_up = lefty-"});
    init(mine);
    EXPECT_EQ(file(), mine);
    EXPECT_EQ(label("", CROSS), "b");
}

TEST_F(PadStore, AMappingValueKeepsItsFirstSourceOnly) {
    // Text after the first comma is dropped, and blanks and case do not matter. "NONE, x" is
    // unbound, as the first source decides. bogus is no input, so it is gone after the next write.
    init(lines({"[mapping]", "cross = a, b", "  CIRCLE\t=   X  , y  ", "square = NONE, x", "triangle = Disabled",
                "l1 = lb ; comment", "bogus = a", "ls_up = lefty-"}));
    EXPECT_EQ(label("", CROSS), "a");
    EXPECT_EQ(label("", CIRCLE), "x");
    EXPECT_EQ(label("", L1), "lb ; comment");  // only whole lines are comments here
    // Unbound entries are written as none; a new pad's mapping takes the
    // file's bound entries over the layout's defaults.
    vui_psx_pad_binds_remember(ini(), kGuidA.c_str(), "Pad", -1);
    const Changes mine = {{CIRCLE, "x"}, {SQUARE, "none"}, {TRIANGLE, "none"}, {L1, "lb ; comment"}};
    // Square and triangle are none in the default mapping, yet the new pad gets the layout's
    // sources for them. Its dead zone is the default 10, as -1 gives no value.
    EXPECT_EQ(file(), kSeed + "[gamepads]\n" + kGuidA + " = Pad\n\n" + default_section(mine) +
                          pad_section(kGuidA, 10, 0, {{CIRCLE, "x"}, {L1, "lb ; comment"}}));
}

TEST_F(PadStore, ADirectionBoundToAnotherDirectionIsHealedAndWritten) {
    struct Case {
        const char *what;
        const char *mapping;
        Changes expected;
        bool rewritten;
    } cases[] = {
        {"down on up's button", "up = dpup\ndown = dpup\n", {}, true},
        {"up on left's button, then down on up's", "up = dpleft\ndown = dpup\n", {}, true},
        {"down on left's button, then up on down's", "up = dpdown\ndown = dpleft\n", {}, true},
        {"down on up's button while up is elsewhere", "up = a\ndown = dpup\n", {{UP, "a"}, {DOWN, "dpup"}}, false},
        {"a swap", "up = dpdown\ndown = dpup\n", {{UP, "dpdown"}, {DOWN, "dpup"}}, false},
        {"a face button on a direction", "cross = dpup\n", {{CROSS, "dpup"}}, false},
    };
    // A direction is healed when it sits on the button of another direction that still holds that
    // button itself. With up = dpleft and down = dpup, up goes back to dpup, and now down clashes
    // with it and goes back too. The third case needs the reverse order, so one pass from up to
    // down would not do. In a swap neither holds its own button, so nothing changes.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string mine = std::string("[mapping]\n") + c.mapping + "ls_up = lefty-\n";
        init(mine);
        for (int i : {UP, DOWN, LEFT, RIGHT, CROSS}) {
            // The map lists just the inputs that should differ from the layout; any other one must
            // show its default.
            auto e = c.expected.find(i);
            EXPECT_EQ(label("", i), e == c.expected.end() ? kPadLines[i].source : e->second) << i;
        }
        if (c.rewritten) EXPECT_EQ(file(), kSeed + default_section(c.expected));
        else EXPECT_EQ(file(), mine);
    }
    // A pad's own mapping is healed as well.
    init("[mapping.abc]\nleft = dpright\nright = dpright\nls_up = lefty-\n");
    // right holds dpright by right, so left is the one that gives way and returns to dpleft.
    EXPECT_EQ(label("abc", LEFT), "dpleft");
    EXPECT_EQ(file(), kSeed + default_section() + pad_section("abc", 10, 0));
}

TEST_F(PadStore, PadsComeFromTheGamepadsAndTheirOwnSections) {
    init(lines({"[mapping.early]", "cross = y", "[mapping]", "circle = x", "ls_up = lefty-",
                "[gamepads]", "03000000DE280000FF11000001000000 = Arcade Stick", "nameless =",
                "[MAPPING.03000000de280000ff11000001000000]", "deadzone = 250", "name_custom = 2", "name = Other",
                "square = b", "[mapping.030000005e0400008e02000010010000]", "deadzone = -5", "name = From Section",
                "name = Second", "DeadZone = 33x"}));
    // Pads are numbered in the order the file first mentions them. The [MAPPING...] header in the
    // other case finds the pad already listed under [gamepads] and adds no fifth one.
    ASSERT_EQ(vui_psx_pad_binds_known_count(ini()), 4);
    char guid[40], lbl[64];
    const char *guids[] = {"early", kGuidA.c_str(), "nameless", kGuidB.c_str()};
    // A pad without a name is labelled with the last 8 characters of its GUID. "nameless" has
    // exactly 8 and is shown whole; "early" is shorter, so it gets the plain word.
    const char *labels[] = {"Controller", "Arcade Stick", "Controller \xE2\x80\xA6" "nameless", "From Section"};
    for (int i = 0; i < 4; i++) {
        ASSERT_EQ(vui_psx_pad_binds_known_at(ini(), i, guid, sizeof guid, lbl, sizeof lbl), 1);
        EXPECT_STREQ(guid, guids[i]);
        EXPECT_STREQ(lbl, labels[i]);
    }
    EXPECT_EQ(vui_psx_pad_binds_known_at(ini(), 4, guid, sizeof guid, lbl, sizeof lbl), 0);
    // 250 is limited to 100, and a name_custom of 2 counts as 1.
    EXPECT_EQ(vui_psx_pad_binds_deadzone(ini(), kGuidA.c_str()), 100);
    EXPECT_EQ(vui_psx_pad_binds_name_is_custom(ini(), kGuidA.c_str()), 1);
    EXPECT_EQ(name(kGuidA), "Arcade Stick");  // the section's name does not replace it
    // The later DeadZone line wins over the -5 before it. Its digits are read up to the x, giving
    // 33, and the case of the key does not matter.
    EXPECT_EQ(vui_psx_pad_binds_deadzone(ini(), kGuidB.c_str()), 33);
    EXPECT_EQ(vui_psx_pad_binds_deadzone(ini(), "early"), 10);
    // A pad's section copies the default mapping as it stands where the header is met.
    EXPECT_EQ(label("early", CROSS), "y");
    // early stands before [mapping], so it copied circle while that was still the layout's b. The
    // first GUID's section comes after it and has x.
    EXPECT_EQ(label("early", CIRCLE), "b");
    EXPECT_EQ(label(kGuidA, CIRCLE), "x");
    EXPECT_EQ(label(kGuidA, SQUARE), "b");
    // A pad the store does not know is answered from the default mapping.
    EXPECT_EQ(label("unknown", SQUARE), "x");
}

TEST_F(PadStore, TheStoreReadsItsFileOncePerPathUntilInit) {
    init("[mapping]\ncross = b\nls_up = lefty-\n");
    // Changes the file without telling the store. The old answer that follows shows that labels
    // come from memory, and the new one after init that init reads the disk again.
    write_file(ini_, "[mapping]\ncross = y\nls_up = lefty-\n");
    EXPECT_EQ(label("", CROSS), "b");
    init();
    EXPECT_EQ(label("", CROSS), "y");
    // Another path is another file.
    const std::string other = path("other.ini");
    write_file(other, "[mapping]\ncross = x\nls_up = lefty-\n");
    char buf[16];
    // No init for this path: the first question about a path makes the store load its file.
    vui_psx_pad_binds_label(other.c_str(), "", CROSS, buf, sizeof buf);
    EXPECT_STREQ(buf, "x");
}

TEST_F(PadStore, WithoutAPathTheFileIsInputIniInTheCurrentFolder) {
    in_folder([] {
        char buf[16];
        // With a null path this single label call both creates the file and answers from it, with
        // no init before.
        vui_psx_pad_binds_label(nullptr, "", UP, buf, sizeof buf);
        EXPECT_STREQ(buf, "dpup");
    });
    EXPECT_EQ(file(), kSeed + default_section());
}

// ---- editing ---------------------------------------------------------------------------------

TEST_F(PadStore, BindingStoresSdlsNameForTheButtonOrAxis) {
    // kind 1 is a button and 2 an axis; any other kind unbinds. A negative direction gives "-",
    // while 0 and 1 give "+". An unknown button is stored as none, but an unknown axis as "axis"
    // with its sign.
    struct Case {
        int kind, number, direction;
        const char *source;  // as written
    } cases[] = {
        {1, 0, 0, "a"},          {1, 1, 0, "b"},           {1, 3, 0, "y"},           {1, 4, 0, "back"},
        {1, 9, 0, "leftshoulder"}, {1, 11, 0, "dpup"},     {1, 14, 0, "dpright"},    {1, 99, 0, "none"},
        {2, 4, -1, "lefttrigger-"}, {2, 5, 1, "righttrigger+"}, {2, 0, -1, "leftx-"}, {2, 3, 0, "righty+"},
        {2, 77, -1, "axis-"},    {2, 77, 1, "axis+"},      {0, 3, 0, "none"},        {9, 3, 0, "none"},
    };
    init();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        vui_psx_pad_binds_set(ini(), kGuidA.c_str(), L2, c.kind, c.number, c.direction);
        // Each round binds the same input again, so just the l2 line may differ. kSeedKept is
        // expected because init wrote the seed and this is a later rewrite, which drops blank
        // lines.
        EXPECT_EQ(file(), kSeedKept + default_section() + pad_section(kGuidA, 10, 0, {{L2, c.source}}));
        // An unbound input shows what the default mapping says.
        EXPECT_EQ(label(kGuidA, L2), std::strcmp(c.source, "none") ? c.source : "lefttrigger");
    }
    // No GUID, an input out of range: nothing happens.
    const std::string before = file();
    vui_psx_pad_binds_set(ini(), "", L2, 1, 0, 0);
    vui_psx_pad_binds_set(ini(), nullptr, L2, 1, 0, 0);
    // Valid inputs are 0 to 23. The GUID is a new one on purpose: a refused input must not add the
    // pad either, so the count stays at 1.
    vui_psx_pad_binds_set(ini(), kGuidB.c_str(), 24, 1, 0, 0);
    vui_psx_pad_binds_set(ini(), kGuidB.c_str(), -1, 1, 0, 0);
    EXPECT_EQ(file(), before);
    EXPECT_EQ(vui_psx_pad_binds_known_count(ini()), 1);
}

TEST_F(PadStore, ResetGivesThePadTheSpecsDefaultsNotTheDefaultMapping) {
    init("[mapping]\ncross = b\nls_up = lefty-\n");
    // The first edit of an unknown pad adds it with a copy of the file's mapping, which is why
    // cross is b here before the reset.
    vui_psx_pad_binds_set(ini(), kGuidA.c_str(), UP, 1, 0, 0);
    EXPECT_EQ(label(kGuidA, CROSS), "b");
    vui_psx_pad_binds_reset(ini(), kGuidA.c_str());
    EXPECT_EQ(label(kGuidA, UP), "dpup");
    EXPECT_EQ(label(kGuidA, CROSS), "a");
    // The reset leaves the file's own mapping alone, where cross is still b. The seed is the kept
    // form because this is the second write: the edit above made the first.
    EXPECT_EQ(file(), kSeedKept + default_section({{CROSS, "b"}}) + pad_section(kGuidA, 10, 0));
}

TEST_F(PadStore, RememberingAPadNamedGamepadStoresNoName) {
    init();
    // "Gamepad" tells no pad from another, so it is treated as no name and the label falls back to
    // the GUID's end.
    vui_psx_pad_binds_remember(ini(), kGuidA.c_str(), "Gamepad", -1);
    EXPECT_EQ(name(kGuidA), "");
    char guid[40], lbl[64];
    ASSERT_EQ(vui_psx_pad_binds_known_at(ini(), 0, guid, sizeof guid, lbl, sizeof lbl), 1);
    EXPECT_EQ(std::string(guid), kGuidA);
    // The literal is split so that the hex escape ends before the digits; joined, they would be
    // read as part of it.
    EXPECT_STREQ(lbl, "Controller \xE2\x80\xA6" "01000000");
    // No named pad: no [gamepads] section.
    EXPECT_EQ(file(), kSeedKept + default_section() + pad_section(kGuidA, 10, 0));
}

TEST_F(PadStore, NamesAndDeadZonesOfARememberedPad) {
    init();
    const char *g = kGuidA.c_str();
    EXPECT_EQ(vui_psx_pad_binds_deadzone(ini(), g), 10);  // not known: the layout's default
    EXPECT_EQ(vui_psx_pad_binds_name_is_custom(ini(), g), 0);

    vui_psx_pad_binds_remember(ini(), g, "8BitDo Pro 2", 25);
    EXPECT_EQ(name(kGuidA), "8BitDo Pro 2");
    EXPECT_EQ(vui_psx_pad_binds_deadzone(ini(), g), 25);
    EXPECT_EQ(file(), kSeedKept + "[gamepads]\n" + kGuidA + " = 8BitDo Pro 2\n\n" + default_section() +
                          pad_section(kGuidA, 25, 0));

    vui_psx_pad_binds_rename(ini(), g, "Couch pad");
    EXPECT_EQ(vui_psx_pad_binds_name_is_custom(ini(), g), 1);
    // A name the player chose is marked custom, and remembering the pad again does not replace it.
    // The -1 keeps the stored 25.
    vui_psx_pad_binds_remember(ini(), g, "8BitDo Pro 2", -1);  // the player's name stays, and the dead zone
    EXPECT_EQ(name(kGuidA), "Couch pad");
    EXPECT_EQ(vui_psx_pad_binds_deadzone(ini(), g), 25);
    // A null name changes nothing, and 150 is limited to 100.
    vui_psx_pad_binds_remember(ini(), g, nullptr, 150);
    EXPECT_EQ(vui_psx_pad_binds_deadzone(ini(), g), 100);
    vui_psx_pad_binds_rename(ini(), g, "");  // needs a name
    EXPECT_EQ(name(kGuidA), "Couch pad");

    // An empty name keeps the old one, but the custom flag is taken from the call. Here -1 puts
    // the dead zone back to the layout's 10, unlike in remember, where it keeps the stored value.
    vui_psx_pad_binds_save_profile(ini(), g, "", 0, -1);
    EXPECT_EQ(name(kGuidA), "Couch pad");
    EXPECT_EQ(vui_psx_pad_binds_name_is_custom(ini(), g), 0);
    EXPECT_EQ(vui_psx_pad_binds_deadzone(ini(), g), 10);
    // Any flag other than 0 is stored as 1, and 300 becomes 100, as the section written below
    // shows.
    vui_psx_pad_binds_save_profile(ini(), g, "Saved", 7, 300);
    EXPECT_EQ(name(kGuidA), "Saved");
    EXPECT_EQ(vui_psx_pad_binds_name_is_custom(ini(), g), 1);
    EXPECT_EQ(file(), kSeedKept + "[gamepads]\n" + kGuidA + " = Saved\n\n" + default_section() +
                          pad_section(kGuidA, 100, 1));

    // Names are cut to 63 characters, labels and GUIDs to their buffers.
    vui_psx_pad_binds_rename(ini(), g, std::string(80, 'n').c_str());
    EXPECT_EQ(name(kGuidA), std::string(63, 'n'));
    // Both buffers are too small on purpose: 9 bytes take 8 characters of the GUID and 5 take 4 of
    // the label, each with its terminator.
    char guid[9], lbl[5];
    ASSERT_EQ(vui_psx_pad_binds_known_at(ini(), 0, guid, sizeof guid, lbl, sizeof lbl), 1);
    EXPECT_EQ(std::string(guid), kGuidA.substr(0, 8));
    EXPECT_STREQ(lbl, "nnnn");
}

TEST_F(PadStore, DeletingTheLastPadRemovesTheGamepadsSection) {
    init();
    vui_psx_pad_binds_remember(ini(), kGuidA.c_str(), "Pad A", -1);
    vui_psx_pad_binds_remember(ini(), kGuidB.c_str(), "Pad B", 40);
    EXPECT_EQ(file(), kSeedKept + "[gamepads]\n" + kGuidA + " = Pad A\n" + kGuidB + " = Pad B\n\n" + default_section() +
                          pad_section(kGuidA, 10, 0) + pad_section(kGuidB, 40, 0));
    vui_psx_pad_binds_delete(ini(), kGuidA.c_str());
    // Deleting takes away both the pad's line under [gamepads] and its mapping section. Once no
    // named pad is left, the [gamepads] header goes as well.
    EXPECT_EQ(file(), kSeedKept + "[gamepads]\n" + kGuidB + " = Pad B\n\n" + default_section() +
                          pad_section(kGuidB, 40, 0));
    vui_psx_pad_binds_delete(ini(), kGuidB.c_str());
    EXPECT_EQ(file(), kSeedKept + default_section());
    EXPECT_EQ(vui_psx_pad_binds_known_count(ini()), 0);

    // Deleting a pad that is not known writes nothing.
    write_file(ini_, "changed behind the store's back\n");
    // The pad is already gone. A rewrite from memory would replace the marker text, so finding it
    // intact proves that nothing was written.
    vui_psx_pad_binds_delete(ini(), kGuidA.c_str());
    vui_psx_pad_binds_delete(ini(), "");
    EXPECT_EQ(file(), "changed behind the store's back\n");
}

TEST_F(PadStore, CommentsAndOtherSectionsSurviveEveryRewriteWithoutTheirBlankLines) {
    init(lines({"; head comment", "", "[controller]", "enabled = true", "   ", "# between", "device = 2", "",
                "[gamepads]", "old = Old Pad", "[Mapping]", "up = dpup", "ls_up = lefty-", "; about the mapping",
                "[mapping.abc]", "cross = b", "\t[extras]", "foo = bar", "[mapping.]", "x = y"}));
    // What has to survive. The comment inside [Mapping] is not here, nor are [mapping.] and its
    // line, because the store writes the mapping sections anew and keeps nothing else from them.
    // [extras] keeps its tab.
    const std::string kept = lines({"; head comment", "[controller]", "enabled = true", "# between", "device = 2",
                                    "\t[extras]", "foo = bar"});
    vui_psx_pad_binds_remember(ini(), kGuidA.c_str(), "Pad A", -1);
    // abc has no name, so it gets a section but no line under [gamepads]. The sections follow the
    // order in which the store met the pads.
    const std::string once = kept + "[gamepads]\nold = Old Pad\n" + kGuidA + " = Pad A\n\n" + default_section() +
                             pad_section("old", 10, 0) + pad_section("abc", 10, 0, {{CROSS, "b"}}) +
                             pad_section(kGuidA, 10, 0);
    EXPECT_EQ(file(), once);
    // A second rewrite shows that the kept lines neither pile up nor wear away: the new name and
    // the custom flag of old are the whole difference.
    vui_psx_pad_binds_rename(ini(), "old", "Renamed");
    EXPECT_EQ(file(), kept + "[gamepads]\nold = Renamed\n" + kGuidA + " = Pad A\n\n" + default_section() +
                          pad_section("old", 10, 1) + pad_section("abc", 10, 0, {{CROSS, "b"}}) +
                          pad_section(kGuidA, 10, 0));
}

TEST_F(PadStore, ASeventeenthPadIsRefused) {
    init();
    std::vector<std::string> guids;
    // The GUIDs run from pad100 to pad116; the last is the one too many.
    for (int i = 0; i < 17; i++) guids.push_back("pad" + std::to_string(100 + i));
    for (int i = 0; i < 16; i++) vui_psx_pad_binds_remember(ini(), guids[size_t(i)].c_str(), "Pad", -1);
    ASSERT_EQ(vui_psx_pad_binds_known_count(ini()), 16);
    const std::string full = file();

    const char *extra = guids[16].c_str();
    // Each of the calls that would add an unknown pad is tried on the full store. Neither the
    // count nor the file may change, and the label still answers from the default mapping.
    vui_psx_pad_binds_remember(ini(), extra, "Pad", -1);
    vui_psx_pad_binds_set(ini(), extra, UP, 1, 0, 0);
    vui_psx_pad_binds_rename(ini(), extra, "Seventeen");
    vui_psx_pad_binds_save_profile(ini(), extra, "Seventeen", 1, 50);
    vui_psx_pad_binds_reset(ini(), extra);
    EXPECT_EQ(vui_psx_pad_binds_known_count(ini()), 16);
    EXPECT_EQ(file(), full);
    EXPECT_EQ(name(extra), "");
    EXPECT_EQ(label(extra, UP), "dpup");

    // A freed slot takes the next pad.
    vui_psx_pad_binds_delete(ini(), guids[3].c_str());
    vui_psx_pad_binds_remember(ini(), extra, "Pad", -1);
    char guid[40];
    // The new pad takes index 3, where the deleted one was, and is not put at the end, so an index
    // may name another pad after a delete.
    ASSERT_EQ(vui_psx_pad_binds_known_at(ini(), 3, guid, sizeof guid, nullptr, 0), 1);
    EXPECT_STREQ(guid, extra);
}

TEST_F(PadStore, LabelsAreCutToTheirBuffer) {
    init();
    char buf[8];
    // Filled with z's so that a missing terminator would show up in the comparisons.
    std::memset(buf, 'z', sizeof buf);
    vui_psx_pad_binds_label(ini(), "", L1, buf, 5);
    EXPECT_STREQ(buf, "left");
    // Input 24 is past the last one, so the answer is "(unbound)"; 8 bytes hold 7 of its
    // characters. With a size of 1 there is room for the terminator alone.
    vui_psx_pad_binds_label(ini(), "", 24, buf, sizeof buf);
    EXPECT_STREQ(buf, "(unboun");
    vui_psx_pad_binds_label(ini(), "", -1, buf, 1);
    EXPECT_STREQ(buf, "");
}

TEST(PadBindsSiblingPath, TheFileBesideTheBasePath) {
    // cap counts the terminator. "/opt/game/" has 10 characters, so 11 holds just the folder, 12
    // adds the "i", and 8 cuts inside the folder. A backslash does not end a folder here, and an
    // empty or null file name gives an empty path.
    struct Case {
        const char *base, *file;
        size_t cap;
        const char *expected;
    } cases[] = {
        {"/opt/game/keybinds.ini", "input.ini", 64, "/opt/game/input.ini"},
        {"/keybinds.ini", "input.ini", 64, "/input.ini"},
        {"keybinds.ini", "input.ini", 64, "input.ini"},
        {"C:\\game\\keybinds.ini", "input.ini", 64, "input.ini"},
        {"", "input.ini", 64, "input.ini"},
        {nullptr, "input.ini", 64, "input.ini"},
        {"/opt/game/keybinds.ini", "", 64, ""},
        {"/opt/game/keybinds.ini", nullptr, 64, ""},
        {"/opt/game/keybinds.ini", "input.ini", 12, "/opt/game/i"},
        {"/opt/game/keybinds.ini", "input.ini", 8, "/opt/ga"},
        {"/opt/game/keybinds.ini", "input.ini", 11, "/opt/game/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        char out[64];
        std::memset(out, 'z', sizeof out);
        vui_pad_binds_sibling_path(c.base, c.file, out, c.cap);
        EXPECT_STREQ(out, c.expected);
    }
}

// ---- another layout ----------------------------------------------------------------------------

// Five inputs, the d-pad after a fire button, no key column, no legacy probe.
const char *const kTinyKeys[] = {"fire", "n", "s", "w", "e"};
// The upper-case DPUP has to come out as dpup in the file and in labels, and the empty default as
// none.
const char *const kTinyDefaults[] = {"", "DPUP", "dpdown", "dpleft", "dpright"};
// 15 is the dead zone a new pad starts with, and the "; tiny pad" line is what a newly created
// file begins with.
const PadBindsSpec kTinySpec = {kTinyKeys, kTinyDefaults, 5, 4, 15, 0, "; tiny pad\n", nullptr, 1};

class TinyStore : public PadStore {
protected:
    void tiny_init(const std::string &text) {
        // Writing before the init call matters: init is what makes the store read the file again.
        write_file(ini_, text);
        EXPECT_NE(vui_pad_binds_init(&kTinySpec, ini()), nullptr);
    }
    std::string tiny_label(const char *guid, int input) {
        char buf[32];
        // Calls the store with the layout given, past the PSX functions that the other tests use.
        vui_pad_binds_label(&kTinySpec, ini(), guid, input, buf, sizeof buf);
        return buf;
    }
};

// The lines of w and e keep their defaults.
std::string tiny_lines(const char *fire, const char *n, const char *s) {
    // Keys are padded to 12 characters here, against 10 in the PSX layout's lines.
    return std::string("fire        = ") + fire + "\n" + "n           = " + n + "\n" + "s           = " + s +
           "\n" + "w           = dpleft\ne           = dpright\n\n";
}

TEST_F(TinyStore, ASpecOfItsOwnKeysColumnCardinalsAndFallbacks) {
    EXPECT_NE(vui_pad_binds_init(&kTinySpec, ini()), nullptr);
    EXPECT_EQ(file(), "; tiny pad\n[mapping]\n" + tiny_lines("none", "dpup", "dpdown"));

    // No legacy probe: a file without stick lines stays; s is healed from n's button.
    tiny_init("[mapping]\nfire = dpup\ns = dpup\n");
    // fire is not a direction, so it may share dpup. s may not, since n holds dpup by default, and
    // goes back to dpdown.
    EXPECT_EQ(tiny_label("", 0), "dpup");
    EXPECT_EQ(tiny_label("", 2), "dpdown");
    EXPECT_EQ(file(), "; tiny pad\n[mapping]\n" + tiny_lines("dpup", "dpup", "dpdown"));
    const std::string unhealed = "[mapping]\nn = none\n";
    tiny_init(unhealed);
    EXPECT_EQ(file(), unhealed);

    // Labels: the pad's entry, else the default mapping's, else the layout's, else "(unbound)".
    EXPECT_EQ(tiny_label("", 0), "(unbound)");
    EXPECT_EQ(tiny_label("", 1), "dpup");
    // Button 2 is x. The second call has kind 0 and unbinds n, so for p1 both its own entry and
    // the file's n are none, and the label goes on to the layout's dpup.
    vui_pad_binds_set(&kTinySpec, ini(), "p1", 0, 1, 2, 0);
    vui_pad_binds_set(&kTinySpec, ini(), "p1", 1, 0, 0, 0);
    EXPECT_EQ(tiny_label("p1", 0), "x");
    EXPECT_EQ(tiny_label("p1", 1), "dpup");
    EXPECT_EQ(vui_pad_binds_deadzone(&kTinySpec, ini(), "p1"), 15);
    // The file records what is stored and not what the labels show: p1's n is written as none
    // although its label reads dpup.
    EXPECT_EQ(file(), "; tiny pad\n[mapping]\n" + tiny_lines("none", "none", "dpdown") +
                          "[mapping.p1]\ndeadzone    = 15\nname_custom = 0\n" + tiny_lines("x", "none", "dpdown"));
}

}  // namespace
