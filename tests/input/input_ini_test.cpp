// input.ini: the template written when there is none, the reader's
// sections, keys and comments, per-gamepad maps, the dead zone, the
// enabled switch, and files that are damaged or cannot be read or written.
#include "input_world.h"

#include <cerrno>

#include "input/host_pad.h"

using namespace input_test;

namespace {

// The template, line by line; the dash in line 5 is U+2212 MINUS SIGN.
const char *const kTemplate[37] = {
    "; Tolvane input mapping. PSX buttons are active when any listed source is pressed.",
    "; Sources use SDL/Xbox names: a,b,x,y,back,start,leftshoulder,rightshoulder,",
    "; lefttrigger[/+],righttrigger[/+],leftstick,rightstick (stick clicks -> L3/R3),",
    "; dpup,dpdown,dpleft,dpright,leftx-/leftx+/lefty-/lefty+.",
    "; Axis capture may append +/\xE2\x88\x92; both forms are accepted. PSX slots are digital.",
    "; Optional per-device overrides: [mapping.<sdl-guid>].",
    "",
    "[controller]",
    "enabled = true",
    "device = 0",
    "deadzone = 3277",
    "",
    "[mapping]",
    "up = dpup",
    "down = dpdown",
    "left = dpleft",
    "right = dpright",
    "cross = a",
    "circle = b",
    "square = x",
    "triangle = y",
    "l1 = leftshoulder",
    "r1 = rightshoulder",
    "l2 = lefttrigger",
    "r2 = righttrigger",
    "l3 = leftstick",
    "r3 = rightstick",
    "start = start",
    "select = back",
    "ls_up = lefty-",
    "ls_down = lefty+",
    "ls_left = leftx-",
    "ls_right = leftx+",
    "rs_up = righty-",
    "rs_down = righty+",
    "rs_left = rightx-",
    "rs_right = rightx+",
};

// Each template line gets its own "\n", the last one too, so the expected file ends in a newline.
// The tests compare the result byte for byte with what is on disk.
std::string template_bytes() {
    std::string t;
    for (const char *line : kTemplate) t.append(line).append("\n");
    return t;
}

// 32 characters in lower case, the form in which a header's GUID becomes a key of
// controller_maps_by_guid, even where the file spells it in capitals.
const std::string kGuid = "03000000de280000ff11000001000000";

// load(text) puts a file in place first, while load() reads whatever the folder holds, which is
// how the missing, unreadable and already written files are tested. Both replace out_ and err_, so
// these hold the output of the latest load alone.
class InputIni : public ProgramFolder {
protected:
    // The dead zone is a global that outlives a test, so it is put back to the built-in 3277 here.
    // The base class goes first because it checks the scratch folder and clears APPIMAGE, which
    // would otherwise move the program folder.
    void SetUp() override {
        ProgramFolder::SetUp();
        controller_deadzone = 3277;
    }
    // Writes input.ini and reads it, with the program's lines kept out of the test's output.
    void load(const std::string &text) {
        write_file(path("input.ini"), text);
        load();
    }
    void load() { captured([&] { load_input_config(argv0()); }, &out_, &err_); }

    // Entries are compared by position, so their order counts as well. The source list must hold
    // exactly the one built-in source: an added second source fails just as a missing one does.
    static void expect_default_map(const ControllerMap &map) {
        for (size_t i = 0; i < 24; i++) {
            SCOPED_TRACE(kEntries[i].name);
            EXPECT_STREQ(map[i].name, kEntries[i].name);
            EXPECT_EQ(map[i].pad_bit, kEntries[i].pad_bit);
            EXPECT_EQ(map[i].digital_bit, kEntries[i].digital_bit);
            EXPECT_EQ(map[i].sources, std::vector<ControllerSource>{kEntries[i].source});
        }
    }
    // A single source left in the default map or in a gamepad's map makes this false. With no
    // gamepad maps the default map decides alone.
    static bool every_map_empty() {
        bool empty = true;
        for (const PsxButtonMap &e : controller_map) empty &= e.sources.empty();
        for (const auto &[guid, map] : controller_maps_by_guid)
            for (const PsxButtonMap &e : map) empty &= e.sources.empty();
        return empty;
    }
    std::string out_, err_;
};

TEST_F(InputIni, AMissingFileBecomesTheTemplateAndTheMapsTheDefaults) {
    load();
    EXPECT_EQ(read_file(path("input.ini")), template_bytes());
    expect_default_map(controller_map);
    EXPECT_TRUE(controller_maps_by_guid.empty());
    EXPECT_EQ(controller_deadzone, 3277);
    EXPECT_EQ(err_, "");
    // The keyboard bindings are read from the same folder.
    EXPECT_TRUE(std::filesystem::exists(path("keybinds.ini")));
    // The line is searched for, not compared with the whole output, since this load goes through
    // both binding files.
    EXPECT_NE(out_.find("[Keybinds] Wrote " + path("keybinds.ini") + "\n"), std::string::npos) << out_;

    // Reading the template gives the defaults again and leaves it as it is.
    load();
    expect_default_map(controller_map);
    EXPECT_EQ(read_file(path("input.ini")), template_bytes());
}

TEST_F(InputIni, MappingLinesReplaceTheirEntries) {
    load("[mapping]\n"
         "cross = a, rightshoulder\n"
         "ls_up = lefty\n"
         "l2 = lefttrigger-\n"
         "square = NONE, x\n"
         "up = dpup ; note\n"
         "down = dpleft # note\n"
         "  CIRCLE\t=\tY  \r\n"
         "triangle =\n"
         "bogus = a\n");
    EXPECT_EQ(sources(controller_map, "cross"), (std::vector<ControllerSource>{button(SOUTH), button(RSHOULDER)}));
    // An axis name without a sign gives no source here, yet the line still replaces its entry, so
    // ls_up ends up empty instead of keeping lefty-.
    EXPECT_TRUE(sources(controller_map, "ls_up").empty());
    // The built-in l2 is the trigger's positive direction; the written minus sign turns it into
    // the negative one.
    EXPECT_EQ(sources(controller_map, "l2"), std::vector<ControllerSource>{axis_neg(LTRIGGER)});
    // NONE adds no source and does not end the list, so the x after it still counts.
    EXPECT_EQ(sources(controller_map, "square"), std::vector<ControllerSource>{button(WEST)});
    EXPECT_EQ(sources(controller_map, "up"), std::vector<ControllerSource>{button(DUP)});
    EXPECT_EQ(sources(controller_map, "down"), std::vector<ControllerSource>{button(DLEFT)});
    EXPECT_EQ(sources(controller_map, "circle"), std::vector<ControllerSource>{button(NORTH)});
    EXPECT_TRUE(sources(controller_map, "triangle").empty());
    // Entries the file does not name keep their built-in source.
    EXPECT_EQ(sources(controller_map, "start"), std::vector<ControllerSource>{button(START)});
}

TEST_F(InputIni, AGuidSectionCopiesTheDefaultMapWhereItsHeaderIsMet) {
    // The gamepad's map is a snapshot. At its header the default cross is already b, so the copy
    // holds EAST; the later "cross = y" changes only the default map to NORTH. The [gamepads]
    // header ends the mapping section, so "triangle = a" reaches neither map.
    load("[mapping]\n"
         "cross = b\n"
         "[MAPPING.03000000DE280000FF11000001000000]\n"
         "circle = x\n"
         "deadzone = 50\n"
         "name = Pad\n"
         "[mapping]\n"
         "cross = y\n"
         "[gamepads]\n"
         "triangle = a\n");
    ASSERT_EQ(controller_maps_by_guid.size(), 1u);
    const ControllerMap &pad = controller_maps_by_guid.at(kGuid);
    EXPECT_EQ(sources(pad, "cross"), std::vector<ControllerSource>{button(EAST)});    // the [mapping] line before
    EXPECT_EQ(sources(pad, "circle"), std::vector<ControllerSource>{button(WEST)});   // its own
    EXPECT_EQ(sources(pad, "triangle"), std::vector<ControllerSource>{button(NORTH)});
    EXPECT_EQ(sources(controller_map, "cross"), std::vector<ControllerSource>{button(NORTH)});  // the line after
    EXPECT_EQ(sources(controller_map, "circle"), std::vector<ControllerSource>{button(EAST)});
    EXPECT_EQ(sources(controller_map, "triangle"), std::vector<ControllerSource>{button(NORTH)});

    PlayerInput player;
    // copy writes 32 characters and no terminating NUL. The capital spelling has the same length,
    // so the second copy below overwrites exactly these characters.
    kGuid.copy(player.guid, kGuid.size());
    // Addresses are compared, so this checks which map is chosen and not merely that two maps have
    // equal contents.
    EXPECT_EQ(&controller_map_for(player), &pad);
    std::string upper = "03000000DE280000FF11000001000000";
    upper.copy(player.guid, upper.size());
    // Only the header's GUID is folded to lower case. The lookup takes the pad's text as it is,
    // finds no such key and falls back to the default map.
    EXPECT_EQ(&controller_map_for(player), &controller_map) << "the pad's own text is lower case";
}

TEST_F(InputIni, ASecondHeaderOfOneGuidAddsToTheSameMap) {
    // Were the default map copied again at the second header, the pad's cross would become x, that
    // is WEST. It stays EAST, so the second header only reopens the map.
    load("[mapping.abc]\ncross = b\n[mapping]\ncross = x\n[mapping.abc]\ncircle = y\n");
    const ControllerMap &pad = controller_maps_by_guid.at("abc");
    EXPECT_EQ(sources(pad, "cross"), std::vector<ControllerSource>{button(EAST)});
    EXPECT_EQ(sources(pad, "circle"), std::vector<ControllerSource>{button(NORTH)});
}

TEST_F(InputIni, ReadingAgainStartsFromTheBuiltInMaps) {
    load("[mapping]\ncross = b\n[mapping.abc]\n");
    // This file sets nothing, so whatever the first load left behind would show: cross as EAST, or
    // a map for "abc".
    load("; nothing\n");
    expect_default_map(controller_map);
    EXPECT_TRUE(controller_maps_by_guid.empty());
}

TEST_F(InputIni, EnabledOffEmptiesEveryMap) {
    const struct {
        const char *value;
        bool empty;
    } cases[] = {{"off", true}, {" OFF ", true}, {"0", true}, {"no", true}, {"false", true},
                 {"on", false}, {"maybe", false}, {"", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        // The switch stands before the gamepad's section, yet that section's map is emptied too.
        // The map itself stays registered under "abc", only without sources. A word that is not
        // recognised, or no word, leaves input on.
        load(std::string("[controller]\nenabled = ") + c.value + "\n[mapping.abc]\ncross = b\n");
        EXPECT_EQ(every_map_empty(), c.empty);
        EXPECT_EQ(controller_maps_by_guid.count("abc"), 1u);
    }
    // The last word counts, wherever it stands.
    load("[controller]\nenabled = off\nenabled = yes\n");
    EXPECT_FALSE(every_map_empty());
    load("[controller]\nenabled = on\n[mapping]\ncross = b\n[controller]\nenabled = no\n");
    // Here "no" comes after the mapping line, so sources that were already read are cleared as
    // well.
    EXPECT_TRUE(every_map_empty());
}

TEST_F(InputIni, TheDeadZoneIsClamped) {
    const struct {
        std::string value;
        // The number is the leading digits with an optional sign: "1234abc" gives 1234, and text
        // without digits gives 0 instead of keeping the old value. Forty nines exceed every
        // integer type and still end at the nearer limit, while 38 digits that are mostly leading
        // zeros give 12, so length alone does not count as overflow.
        int32_t deadzone;
    } cases[] = {
        {"40000", 32767},
        {"-5", 0},
        {"0", 0},
        {"32767", 32767},
        {"1234abc", 1234},
        {"+77", 77},
        {"abc", 0},
        {"", 0},
        {std::string(40, '9'), 32767},
        {"-" + std::string(40, '9'), 0},
        {"00000000000000000000000000000000000012", 12},
    };
    for (const auto &c : cases) {
        // Starting each case from 3277 makes an ignored line visible, since no case expects that
        // value.
        controller_deadzone = 3277;
        load("[controller]\ndeadzone = " + c.value + "\ndevice = 7\n");
        EXPECT_EQ(controller_deadzone, c.deadzone) << '"' << c.value << '"';
    }
    // Only [controller]'s key counts.
    controller_deadzone = 3277;
    load("[mapping.abc]\ndeadzone = 10\n[mapping]\ndeadzone = 10\n");
    EXPECT_EQ(controller_deadzone, 3277);
}

TEST_F(InputIni, DamagedFilesReadWhatTheyCan) {
    const std::string long_blank(10000, ' ');
    const std::string garbage = [] {
        std::string g;
        // 167 is odd, so each run of 256 steps yields every byte value once, among them newlines,
        // brackets and NUL. The sequence is fixed, which keeps a failure repeatable.
        for (int i = 0; i < 4096; i++) g += char((i * 167 + 13) & 0xFF);
        return g;
    }();
    // "[controller" without its bracket is no header, so [mapping] stays open and cross becomes b.
    // "[mapping.abc;x]" is cut at the semicolon first and then lacks its bracket, so no section
    // opens. An empty GUID makes no map, and the lines under it do not fall through to the default
    // map. A lone carriage return ends no line. A last line without a newline is still read:
    // "rightsho" names no source and empties cross.
    const struct {
        const char *what;
        std::string text;
        const char *entry;
        std::vector<ControllerSource> sources;
        size_t guid_maps;
    } cases[] = {
        {"a line of 10,000 characters", "[mapping]\nup = " + long_blank + "dpdown\n", "up", {button(DDOWN)}, 0},
        {"a 10,000-character line of no shape", std::string(10000, 'q') + "\n[mapping]\ncross = b\n", "cross",
         {button(EAST)}, 0},
        {"a NUL inside a name", bytes("[mapping]\nup = dp\0up\nsquare = y\n"), "up", {}, 0},
        {"a NUL inside a key", bytes("[mapping]\ncro\0ss = y\n"), "cross", {button(SOUTH)}, 0},
        {"binary garbage", garbage + "\n[mapping]\ncross = b\n", "cross", {button(EAST)}, 0},
        {"a header without \"]\"", "[mapping]\n[controller\ncross = b\n", "cross", {button(EAST)}, 0},
        {"a key line without \"=\"", "[mapping]\ncross b\n", "cross", {button(SOUTH)}, 0},
        {"a [mapping.] header", "[mapping.]\ncross = b\n", "cross", {button(SOUTH)}, 0},
        {"a [mapping. ] header", "[mapping. ]\ncross = b\n", "cross", {button(SOUTH)}, 0},
        {"a truncated value", "[mapping]\ncross = rightsho", "cross", {}, 0},
        {"a truncated header", "[mapping]\ncross = b\n[mapping.ab", "cross", {button(EAST)}, 0},
        {"a header cut by a comment", "[mapping.abc;x]\ncross = b\n", "cross", {button(SOUTH)}, 0},
        {"carriage returns only", "[mapping]\rcross = b\r", "cross", {button(SOUTH)}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        load(c.text);
        EXPECT_EQ(sources(controller_map, c.entry), c.sources);
        EXPECT_EQ(controller_maps_by_guid.size(), c.guid_maps);
    }
    // The other lines of the NUL file are read.
    load(bytes("[mapping]\nup = dp\0up\nsquare = y\n"));
    // A NUL spoils only the name it stands in; the reader goes on with the next line.
    EXPECT_EQ(sources(controller_map, "square"), std::vector<ControllerSource>{button(NORTH)});
}

TEST_F(InputIni, AFileThatCannotBeReadIsLeftAloneWithTheBuiltInMaps) {
    // The file's cross differs from the built-in one, so a load that used it despite the failure
    // would show as EAST instead of SOUTH.
    const std::string mine = "[mapping]\ncross = b\n";
    write_file(path("input.ini"), mine);
    binding_file_inject_read_failure(EIO);
    load();
    EXPECT_EQ(read_file(path("input.ini")), mine);
    expect_default_map(controller_map);
    // The message must name both the file and the system's error text for the injected EIO.
    EXPECT_NE(err_.find(path("input.ini")), std::string::npos) << err_;
    EXPECT_NE(err_.find("Input/output error"), std::string::npos) << err_;

    // A folder where the file should be is no file either.
    std::filesystem::remove(path("input.ini"));
    std::filesystem::create_directory(path("input.ini"));
    load();
    EXPECT_TRUE(std::filesystem::is_directory(path("input.ini")));
    expect_default_map(controller_map);
}

TEST_F(InputIni, AFailedTemplateWriteLeavesNoFileAndTheBuiltInMaps) {
    for (FileWriteStep step : {FILE_WRITE_STEP_CREATE, FILE_WRITE_STEP_WRITE, FILE_WRITE_STEP_RENAME}) {
        SCOPED_TRACE(int(step));
        // The injected failure is used up by the template's write. Since input.ini is still
        // missing afterwards, the next pass tries to write the template again and meets its own
        // failing step.
        file_write_inject_failure(step, ENOSPC);
        load();
        EXPECT_FALSE(std::filesystem::exists(path("input.ini")));
        expect_default_map(controller_map);
        // keybinds.ini was written after the failure was taken.
        EXPECT_EQ(other_files(dir_.path(), {"keybinds.ini"}), std::vector<std::string>{});
    }
}

TEST_F(InputIni, TheProgramFolderComesFromTheAppImage) {
    // A second folder tells the two candidates apart: argv0 still points into the fixture's
    // folder. No Game.AppImage is created, as only the folder part of its path matters.
    ScratchDir image_dir("input_appimage");
    setenv("APPIMAGE", image_dir.file("Game.AppImage").c_str(), 1);
    load();
    // The variable belongs to the whole process, so it is removed before the checks.
    unsetenv("APPIMAGE");
    EXPECT_EQ(read_file(image_dir.file("input.ini")), template_bytes());
    EXPECT_FALSE(std::filesystem::exists(path("input.ini")));
}

}  // namespace
