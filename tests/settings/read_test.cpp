// settings.toml read leniently: each case is a file and the whole record it
// must give (every member not named stays unset with its default), so a
// value that is skipped, snapped or mapped also sets nothing else.
#include "settings_world.h"

#include <cmath>
#include <functional>

using TolvaneV4::UserSettings;
using namespace settings_test;

namespace {

// Drives the lenient settings reader with small TOML texts and judges it by comparing complete
// records. For a table row, the expect function edits a fresh UserSettings, load_text sends the
// text through a scratch file, and the two records must be equal. The separate ReadFailure tests
// draw the line between input that cannot be read, which yields parse_failed and no values, and
// input that is merely absent or empty, which yields a default record. Cases share no state, since
// each load has its own folder or path.
struct ReadCase {
    const char *name;
    const char *text;
    std::function<void(UserSettings &)> expect;  // applied to a record with nothing set
};
// Lets googletest name the row in its output instead of dumping the struct's bytes.
void PrintTo(const ReadCase &c, std::ostream *os) { *os << c.name; }

// The expectation for rows whose input must be skipped: the record stays as it was constructed,
// and no member is assigned, not even its default value.
void nothing(UserSettings &) {}

// Unsuitable values meet different fates depending on the key. Most sets of words and sizes skip
// them, scanline strength is clamped (1.5 becomes 1.0, though nan is skipped), and the rewind keys
// snap to a step: 75 lies halfway between 50 and 100 and goes to 50, while 76 goes to 100. The
// most negative 64-bit integer is included because subtracting a step from it would overflow. Case
// matters for some words as well: "OpenGL" is skipped, but "4K" is accepted.
const ReadCase kCases[] = {
    // Values outside their accepted sets are skipped.
    {"RendererInAnotherCase", "[video]\nrenderer = \"OpenGL\"\n", nothing},
    {"SupersamplingZero", "[video]\nsupersampling = 0\n", nothing},
    {"WindowWidthBelow640", "[video]\nwindow_width = 600\n", nothing},
    {"Frequency22050", "[audio]\nfrequency = 22050\n", nothing},
    {"VsyncWordInAnotherCase", "[video]\nvsync = \"Immediate\"\n", nothing},
    {"InterpolationRate89", "[video]\nframe_interpolation_fps = 89\n", nothing},
    {"AspectNarrowerThan4by3", "[video]\naspect_ratio = \"5:4\"\n", nothing},
    {"ResolutionLinesBeyond8640", "[video]\ninternal_resolution = \"8641\"\n", nothing},
    {"ResolutionIntegerOne", "[video]\ninternal_resolution = 1\n", nothing},
    {"PadCodeBeyondLargest", "[hotkeys]\nrewind_pad = 2098152\nfast_forward_pad = -1\n", nothing},
    {"EmptyPlayerName", "[netplay]\nplayer_name = \"\"\n", nothing},
    {"VantrokWordOutsideTheSix", "[vantrok_timing]\nmode = \"Hard\"\nextra_early = 61\n", nothing},
    {"DeadzoneBeyond32767", "[controller]\ndeadzone = 32768\np1_deadzone = -1\n", nothing},
    // Values of another TOML type are skipped.
    {"WrongTypes",
     "[video]\nrenderer = 1\nantialiasing = \"yes\"\nscanline_strength = 1\nwindow_width = 1280.0\n"
     "rewind_depth = \"100\"\n[audio]\nspu_hq = 1\n[bios]\npath = 5\n[controller]\np1_analog = \"false\"\n",
     nothing},

    // Accepted values, mapped to their codes.
    {"RendererWords", "[video]\nrenderer = \"vulkan\"\n", [](UserSettings &s) { s.renderer.assign(2); }},
    {"FullscreenFiveIsZero", "[video]\nfullscreen = 5\n", [](UserSettings &s) { s.fullscreen.assign(0); }},
    {"FullscreenTrueIsOne", "[video]\nfullscreen = true\n", [](UserSettings &s) { s.fullscreen.assign(1); }},
    {"FullscreenTwoKept", "[video]\nfullscreen = 2\n", [](UserSettings &s) { s.fullscreen.assign(2); }},
    {"VsyncAdaptive", "[video]\nvsync = \"adaptive\"\n", [](UserSettings &s) { s.vsync.assign(-1); }},
    {"VsyncOff", "[video]\nvsync = \"off\"\n", [](UserSettings &s) { s.vsync.assign(0); }},
    {"ResolutionPresetAnyCase", "[video]\ninternal_resolution = \"4K\"\n",
     [](UserSettings &s) { s.internal_resolution.assign(2160); }},
    {"ResolutionDisplay", "[video]\ninternal_resolution = \"Display\"\n",
     [](UserSettings &s) { s.internal_resolution.assign(-1); }},
    {"ResolutionIntegerLines", "[video]\ninternal_resolution = 720\n",
     [](UserSettings &s) { s.internal_resolution.assign(720); }},
    {"ScanlineStrengthClamped", "[video]\nscanline_strength = 1.5\n",
     [](UserSettings &s) { s.scanline_strength.assign(1.0); }},
    {"ScanlineStrengthClampedBelow", "[video]\nscanline_strength = -0.25\n",
     [](UserSettings &s) { s.scanline_strength.assign(0.0); }},
    {"ScanlineStrengthNaNSkipped", "[video]\nscanline_strength = nan\n", nothing},
    {"InterpolationRates", "[video]\nframe_interpolation_fps = 90\n",
     [](UserSettings &s) { s.frame_interpolation_fps.assign(90); }},
    {"AspectRatio", "[video]\naspect_ratio = \"21:9\"\n", [](UserSettings &s) { s.aspect_ratio.assign({21, 9}); }},
    {"PadCodes", "[hotkeys]\nrewind_pad = 2098151\nfast_forward_toggle_pad = 0\n",
     [](UserSettings &s) {
         // The largest accepted code, one below the 2098152 that PadCodeBeyondLargest expects to
         // be skipped.
         s.rewind_pad.assign(2098151);
         // Zero is a value to record, not a sign that the key is missing.
         s.fast_forward_toggle_pad.assign(0);
     }},

    // Snapped to the nearest step; halfway goes to the smaller.
    {"RewindDepth75", "[video]\nrewind_depth = 75\n", [](UserSettings &s) { s.rewind_depth.assign(50); }},
    {"RewindDepth76", "[video]\nrewind_depth = 76\n", [](UserSettings &s) { s.rewind_depth.assign(100); }},
    {"RewindDepth0", "[video]\nrewind_depth = 0\n", [](UserSettings &s) { s.rewind_depth.assign(50); }},
    {"RewindDepth999", "[video]\nrewind_depth = 999\n", [](UserSettings &s) { s.rewind_depth.assign(200); }},
    {"RewindDepthMostNegative", "[video]\nrewind_depth = -9223372036854775808\n",
     [](UserSettings &s) { s.rewind_depth.assign(50); }},
    {"RewindInterval6", "[video]\nrewind_interval = 6\n", [](UserSettings &s) { s.rewind_interval.assign(4); }},
    {"RewindInterval10", "[video]\nrewind_interval = 10\n", [](UserSettings &s) { s.rewind_interval.assign(8); }},
    {"RewindInterval100", "[video]\nrewind_interval = 100\n", [](UserSettings &s) { s.rewind_interval.assign(15); }},
    {"RewindIntervalMinus7", "[video]\nrewind_interval = -7\n", [](UserSettings &s) { s.rewind_interval.assign(1); }},

    {"DiscSelectedZero", "[disc]\nselected = 0\n", [](UserSettings &s) { s.disc_selected.assign(1); }},
    {"DiscSelectedNegative", "[disc]\nselected = -3\n", [](UserSettings &s) { s.disc_selected.assign(1); }},
    {"PathsAsWritten", "[bios]\npath = \"../bios/SCPH1001.BIN\"\n[memcard]\ndir = \"cards\"\nenable2 = false\n",
     [](UserSettings &s) {
         // The path is kept as text: the leading ../ is not resolved against the folder of the
         // settings file, and the capitals stay.
         s.bios_path.assign("../bios/SCPH1001.BIN");
         s.memcard_dir.assign("cards");
         // An explicit false is assigned like any other value, so it is not the same as leaving
         // the key out.
         s.enable2.assign(false);
     }},

    // The global dead zone fills the players that have none of their own.
    {"DeadzoneFillsUnsetPlayers", "[controller]\ndeadzone = 5000\np2_deadzone = 100\n",
     [](UserSettings &s) {
         // The global value is recorded in its own member as well as being copied to the players.
         s.deadzone.assign(5000);
         // Players are numbered from 1 in the file and from 0 here, so p2 is index 1. It is
         // missing from this list because its own 100 takes precedence over the global 5000.
         for (int p : {0, 2, 3, 4}) s.pad_deadzone[p].assign(5000);
         s.pad_deadzone[1].assign(100);
     }},
    {"ModeWinsOverAnalog", "[controller]\np1_analog = false\np1_mode = \"analog\"\n",
     [](UserSettings &s) { s.pad_mode[0].assign(1); }},
    {"HybridIsAnalog", "[controller]\np1_mode = \"hybrid\"\n", [](UserSettings &s) { s.pad_mode[0].assign(1); }},
    {"AnalogFalseIsDigital", "[controller]\np3_analog = false\n", [](UserSettings &s) { s.pad_mode[2].assign(2); }},
    {"DigitalAnyCase", "[controller]\np5_mode = \"DIGITAL\"\n", [](UserSettings &s) { s.pad_mode[4].assign(2); }},
    {"UnknownModeIsAnalog", "[controller]\np2_mode = \"dualshock\"\n", [](UserSettings &s) { s.pad_mode[1].assign(1); }},
    {"Devices", "[controller]\np1_device = \"gamepad\"\np4_device = \"keyboard\"\n",
     [](UserSettings &s) {
         // Device words are stored as text under the zero-based player index, and the players not
         // mentioned stay unset.
         s.pad_device[0].assign("gamepad");
         s.pad_device[3].assign("keyboard");
     }},
    {"VantrokModeLowered", "[vantrok_timing]\nmode = \"Easy\"\nextra_late = 60\n",
     [](UserSettings &s) {
         // The word is matched in any case and stored in lower case, unlike the renderer's, where
         // another case means the value is skipped.
         s.vantrok_timing_mode.assign("easy");
         s.extra_late.assign(60);
     }},

    // A top-level name that is not a table is no table.
    {"VideoNotATable", "video = 1\n[audio]\nspu_hq = true\n", [](UserSettings &s) { s.spu_hq.assign(true); }},
    {"UnknownTablesAndKeys", "[network]\nport = 1\n[video]\nshader = \"x\"\nbios_hle = true\n",
     [](UserSettings &s) { s.bios_hle.assign(true); }},
};

// No fixture is needed here, so TestWithParam supplies both the test base and the parameter.
class Read : public ::testing::TestWithParam<ReadCase> {};

TEST_P(Read, GivesExactlyTheExpectedRecord) {
    // Starting from a default record means that a stray assignment by the reader fails the row
    // just as a wrong value does.
    UserSettings want;
    GetParam().expect(want);
    const UserSettings got = load_text(GetParam().text);
    // The comparison yields a bare bool, so the TOML text is printed to show which input failed.
    EXPECT_TRUE(got == want) << GetParam().text;
    // Skipped values and wrong types do not count as a parse failure; the flag is kept for files
    // that cannot be read as TOML.
    EXPECT_FALSE(got.parse_failed);
}

// The row's name becomes the test's suffix, so it must be unique and hold no spaces or punctuation
// other than underscores.
INSTANTIATE_TEST_SUITE_P(Settings, Read, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A file that is not TOML sets only the flag.
TEST(ReadFailure, NotTomlSetsOnlyTheFlag) {
    using namespace std::string_literals;
    // The s suffix takes the length from the literal, so the zero bytes in the binary row are part
    // of the text. As a plain C string it would end at the first of them.
    const std::string texts[] = {
        "[video]\nrenderer = \"vulkan\"\nscanlines = \n"s,  // a syntax error after good keys
        "[video]\nrenderer = \"vulk"s,                      // cut short inside a string
        "\x7f" "ELF\x02\x01\x01\x00\x00\x00\xff\xfe\x03"s,  // binary
        "[video]\nrenderer = \"vulkan\"\n[video]\n"s,        // a table defined twice
        // A comment holding a byte that is not UTF-8, or a control
        // character, followed by more comment lines (the TOML library's
        // error recovery once spun forever on these).
        "# settings\x8b\n# more\n[video]\nrenderer = \"vulkan\"\n"s,
        "[video]\n# a\x01b\n\n  # c\n# d\nrenderer = \"vulkan\"\n"s,
    };
    for (const std::string &text : texts) {
        // Keys that stand before the error are expected to be dropped too: the first text has a
        // valid renderer line, yet the record may carry nothing but the flag.
        UserSettings want;
        want.parse_failed = true;
        EXPECT_TRUE(load_text(text) == want) << text;
    }
    // The counterpart without an error does set renderer, so the bare records above come from the
    // failures and not from an unrecognised key.
    EXPECT_TRUE(load_text("[video]\nrenderer = \"vulkan\"\n").renderer.set);
}

TEST(ReadFailure, AFolderInThePlaceOfTheFileIsUnreadable) {
    Folder folder;
    // The path exists but is no regular file. It must be reported through parse_failed and not be
    // taken for a missing file, which leaves the flag unset.
    std::filesystem::create_directory(folder.file("settings.toml"));
    UserSettings want;
    want.parse_failed = true;
    EXPECT_TRUE(TolvaneV4::load_user_settings(folder.file("settings.toml")) == want);
}

TEST(ReadFailure, MissingFileOrEmptyPathSetsNothing) {
    Folder folder;
    // UserSettings{} has parse_failed unset, so these checks also require that starting without a
    // settings file is not treated as an error.
    EXPECT_TRUE(TolvaneV4::load_user_settings(folder.file("absent.toml")) == UserSettings{});
    EXPECT_TRUE(TolvaneV4::load_user_settings("") == UserSettings{});
    // An empty file is valid TOML without keys, and so differs from the unreadable texts above.
    EXPECT_TRUE(load_text("") == UserSettings{});
}

} // namespace
