// settings.toml written back: the fixed layout line for line, round trips
// through the reader, and the values that are written differently from how
// they are held (presets, words, floats, the global dead zone, turbo_loads).
#include "settings_world.h"

#include "config/toml_access.h"

using TolvaneV4::UserSettings;
using namespace settings_test;

namespace {

// Starts every expected file below. It ends without a blank line, so each expected table text
// brings its own leading "\n".
const std::string kHead =
    "# tolvane user settings - written by the launcher. Safe to hand-edit.\n"
    "# Overrides the bundled game.toml; the command line overrides this file.\n";

// Every member set to a value other than its default (and a global dead zone
// equal to player 1's, which the file writes on both lines).
UserSettings everything() {
    // Members held as numbers come out as words where the file has one: renderer 2 is "vulkan",
    // internal_resolution 1080 is "1080p", crt_filter 3 is "trinitron". turbo_loads stays unset
    // because the writer drops it, and a set one could not load back equal.
    UserSettings s;
    s.renderer.assign(2);
    s.supersampling.assign(4);
    s.internal_resolution.assign(1080);
    s.window_width.assign(1920);
    s.antialiasing.assign(false);
    s.texture_filtering.assign(1);
    s.fmv_filter.assign(2);
    s.geometry_correction.assign(true);
    s.perspective_texturing.assign(true);
    s.crt_filter.assign(3);
    s.scanlines.assign(true);
    s.scanline_strength.assign(0.25);
    s.auto_skip_fmv.assign(true);
    s.fast_boot.assign(true);
    s.bios_hle.assign(true);
    s.fullscreen.assign(2);
    s.low_latency_input.assign(false);
    // -1 is written as "adaptive". The other vsync words are covered by kLineCases.
    s.vsync.assign(-1);
    s.frame_interpolation.assign(true);
    s.frame_interpolation_fps.assign(120);
    s.skip_launcher.assign(true);
    s.player_name.assign("Ada");
    s.lobby_url.assign("wss://lobby.invalid/brimwald");
    s.aspect_ratio.assign({16, 9});
    s.adaptive_view.assign(true);
    s.rewind.assign(true);
    s.rewind_depth.assign(150);
    s.rewind_interval.assign(8);
    s.rewind_pad.assign(1001);
    s.save_state_menu_pad.assign(1002);
    s.fast_forward_pad.assign(1003);
    s.fast_forward_toggle_pad.assign(2098151);
    s.spu_hq.assign(true);
    s.frequency.assign(48000);
    s.bios_path.assign("/opt/psx/SCPH1001.BIN");
    s.disc_path.assign("discs/brimwald.cue");
    s.disc_selected.assign(2);
    s.memcard_dir.assign("/home/ada/cards");
    s.card1.assign("one.mcd");
    s.card2.assign("two.mcd");
    s.enable1.assign(false);
    s.enable2.assign(false);
    const char *devices[5] = {"gamepad", "keyboard", "gamepad:1", "none", "gamepad:3"};
    for (int p = 0; p < 5; p++) {
        s.pad_device[p].assign(devices[p]);
        // Index 0 is player 1. Even indexes get 2, written "digital", and odd ones get 1, written
        // "analog", so neighbouring players differ and a mixed-up index shows.
        s.pad_mode[p].assign(p % 2 ? 1 : 2);
        // Each player gets a different number, 4000 for p1 up to 4004 for p5, so a value written
        // under the wrong player is caught.
        s.pad_deadzone[p].assign(4000 + p);
    }
    // Has to match pad_deadzone[0]. The deadzone line is written from player 1's value, so another
    // number here would not survive the round trip in EveryMemberLoadsBackEqual.
    s.deadzone.assign(4000);
    s.multitap.assign(false);
    s.multitap_analog.assign(false);
    s.language.assign("de");
    s.vantrok_timing_mode.assign("custom");
    s.extra_early.assign(5);
    s.extra_late.assign(60);
    return s;
}

// Table order, key order and the padding before each equals sign are all compared. The raw string
// starts with a line feed, which is the blank line between the head and [video]. A new member
// needs its line here and its value in everything().
TEST(Write, EveryMemberInTheFixedLayout) {
    EXPECT_EQ(saved_text(everything()), kHead + R"(
[video]
renderer          = "vulkan"
supersampling     = 4
internal_resolution = "1080p"
window_width      = 1920
antialiasing      = false
texture_filtering = "bilinear"
fmv_filter        = "sharp"
geometry_correction   = true
perspective_texturing = true
crt_filter        = "trinitron"
scanlines         = true
scanline_strength = 0.25
auto_skip_fmv     = true
fast_boot         = true
bios_hle          = true
fullscreen        = 2
low_latency_input = false
vsync             = "adaptive"
frame_interpolation = true
frame_interpolation_fps = 120
aspect_ratio      = "16:9"
adaptive_view     = true
rewind            = true
rewind_depth      = 150
rewind_interval   = 8

[audio]
frequency = 48000
spu_hq = true

[hotkeys]
rewind_pad = 1001
save_state_menu_pad = 1002
fast_forward_pad = 1003
fast_forward_toggle_pad = 2098151

[launcher]
skip_launcher = true

[netplay]
player_name = "Ada"
lobby_url = "wss://lobby.invalid/brimwald"

[bios]
path = "/opt/psx/SCPH1001.BIN"

[disc]
path = "discs/brimwald.cue"
selected = 2

[memcard]
dir     = "/home/ada/cards"
card1   = "one.mcd"
card2   = "two.mcd"
enable1 = false
enable2 = false

[controller]
p1_device = "gamepad"
p1_mode   = "digital"
p1_deadzone = 4000
p2_device = "keyboard"
p2_mode   = "analog"
p2_deadzone = 4001
p3_device = "gamepad:1"
p3_mode   = "digital"
p3_deadzone = 4002
p4_device = "none"
p4_mode   = "analog"
p4_deadzone = 4003
p5_device = "gamepad:3"
p5_mode   = "digital"
p5_deadzone = 4004
multitap  = false
multitap_analog = false
deadzone  = 4000

[localization]
language = "de"

[vantrok_timing]
mode = "custom"
extra_early = 5
extra_late = 60
)");
}

// The counterpart of the layout test: the words, numbers and strings written must be ones the
// reader turns back into the same values. A preset word known to only one side passes the layout
// test but fails here.
TEST(Write, EveryMemberLoadsBackEqual) {
    const UserSettings s = everything();
    Folder folder;
    ASSERT_TRUE(TolvaneV4::save_user_settings(folder.file("settings.toml"), s));
    EXPECT_TRUE(TolvaneV4::load_user_settings(folder.file("settings.toml")) == s);
}

// Unset members give no line. [video] and [audio] are written even when empty, while every other
// table appears only if it has something to hold.
TEST(Write, NothingSetGivesTheHeadAndTwoTables) {
    EXPECT_EQ(saved_text(UserSettings{}), kHead + "\n[video]\n\n[audio]\n");
}

// Quotes and backslashes would end or alter a TOML string, and raw control characters are not
// allowed in one, so the writer has to escape them and the reader has to undo it.
TEST(Write, StringsWithQuotesBackslashesAndControlsSurvive) {
    UserSettings s;
    // Mixes a tab, 0x01, 0x7F and a line feed with \xc3\xa9, a valid two-byte UTF-8 character that
    // must pass through unchanged.
    s.player_name.assign("Ada \"the\" \\ Brave\t\x01\x7f\n\xc3\xa9");
    s.bios_path.assign("C:\\psx\\\"bios\".bin");
    Folder folder;
    ASSERT_TRUE(TolvaneV4::save_user_settings(folder.file("settings.toml"), s));
    const UserSettings back = TolvaneV4::load_user_settings(folder.file("settings.toml"));
    // The two texts are compared on their own first, so a failure prints the string that differs
    // rather than just an unequal pair of structs.
    EXPECT_EQ(back.player_name.value, s.player_name.value);
    EXPECT_EQ(back.bios_path.value, s.bios_path.value);
    EXPECT_TRUE(back == s);
}

// A value that is not UTF-8 cannot be a TOML string: it is left out (with a
// line naming it) rather than making the next start refuse the whole file.
TEST(Write, TextThatIsNotUtf8IsLeftOutAndTheFileStaysReadable) {
    UserSettings s;
    // The byte 0xFF cannot occur anywhere in UTF-8.
    s.player_name.assign("Ada\xff");
    // 0xC3 opens a two-byte sequence, but "(" is not a continuation byte. This covers a broken
    // sequence, next to the impossible byte above.
    s.card1.assign("/cards/\xc3(.mcd");
    // A good value in the same save shows that only the bad texts are dropped and the rest of the
    // file is still written.
    s.language.assign("fr");
    Folder folder;
    // Capture covers the save alone, so the lines checked below come from the writer and not from
    // the later load.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(TolvaneV4::save_user_settings(folder.file("settings.toml"), s));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(folder.file("settings.toml").string() + ": [netplay] player_name is not UTF-8"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("[memcard] card1 is not UTF-8"), std::string::npos) << err;
    // Only language is set: after loading, both dropped members must be back at their defaults.
    UserSettings want;
    want.language.assign("fr");
    EXPECT_TRUE(TolvaneV4::load_user_settings(folder.file("settings.toml")) == want);
}

// One member set by the host and the single [video] line it should produce. Nothing else is set,
// so the rest of the file is fixed.
struct LineCase {
    const char *name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*set)(UserSettings &);
    const char *line;  // the [video] line written; "" for none
};
void PrintTo(const LineCase &c, std::ostream *os) { *os << c.name; }

// A strength keeps its decimal point, since a bare 1 would be a TOML integer, and 0.123456789 is
// rounded to 0.123457. Resolutions with a word use it (2160 gives "4k"), others are written as
// numbers (1000), and 0 and 8641 give no line at all. Codes without a word of their own fall back
// to one: renderer 9 gives "software" and vsync 3 gives "on".
const LineCase kLineCases[] = {
    {"ScanlineWhole", [](UserSettings &s) { s.scanline_strength.assign(1.0); }, "scanline_strength = 1.0"},
    {"ScanlineHalf", [](UserSettings &s) { s.scanline_strength.assign(0.5); }, "scanline_strength = 0.5"},
    {"ScanlineZero", [](UserSettings &s) { s.scanline_strength.assign(0.0); }, "scanline_strength = 0.0"},
    {"ScanlineSixDigits", [](UserSettings &s) { s.scanline_strength.assign(0.123456789); },
     "scanline_strength = 0.123457"},
    {"Resolution4k", [](UserSettings &s) { s.internal_resolution.assign(2160); }, "internal_resolution = \"4k\""},
    {"ResolutionNative", [](UserSettings &s) { s.internal_resolution.assign(1); }, "internal_resolution = \"native\""},
    {"ResolutionDisplay", [](UserSettings &s) { s.internal_resolution.assign(-1); },
     "internal_resolution = \"display\""},
    {"Resolution1000", [](UserSettings &s) { s.internal_resolution.assign(1000); }, "internal_resolution = 1000"},
    {"Resolution0", [](UserSettings &s) { s.internal_resolution.assign(0); }, ""},
    {"Resolution8641", [](UserSettings &s) { s.internal_resolution.assign(8641); }, ""},
    {"VsyncImmediate", [](UserSettings &s) { s.vsync.assign(0); }, "vsync             = \"immediate\""},
    {"VsyncOn", [](UserSettings &s) { s.vsync.assign(3); }, "vsync             = \"on\""},
    {"FmvFilter7", [](UserSettings &s) { s.fmv_filter.assign(7); }, "fmv_filter        = \"bicubic\""},
    {"RendererOther", [](UserSettings &s) { s.renderer.assign(9); }, "renderer          = \"software\""},
    {"CrtOther", [](UserSettings &s) { s.crt_filter.assign(-2); }, "crt_filter        = \"raw\""},
    {"TextureFilterNonZero", [](UserSettings &s) { s.texture_filtering.assign(5); },
     "texture_filtering = \"bilinear\""},
    {"TurboLoadsNeverWritten", [](UserSettings &s) { s.turbo_loads.assign(true); }, ""},
};

class VideoLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(VideoLine, IsWrittenAsTheFileHoldsIt) {
    UserSettings s;
    GetParam().set(s);
    const std::string line = GetParam().line;
    // An empty line adds no text and no line feed, so such a case expects the same file as one
    // with nothing set.
    EXPECT_EQ(saved_text(s), kHead + "\n[video]\n" + (line.empty() ? "" : line + "\n") + "\n[audio]\n");
}

INSTANTIATE_TEST_SUITE_P(Settings, VideoLine, ::testing::ValuesIn(kLineCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Follows the whole number 1.0 through the reader too, where the text "1.0" must come back as the
// same floating-point value.
TEST(Write, ScanlineStrengthOneReadsBack) {
    UserSettings s;
    s.scanline_strength.assign(1.0);
    Folder folder;
    ASSERT_TRUE(TolvaneV4::save_user_settings(folder.file("settings.toml"), s));
    EXPECT_TRUE(TolvaneV4::load_user_settings(folder.file("settings.toml")) == s);
}

// The global dead zone set every player without one, so the rewrite holds
// all five.
TEST(Write, GlobalDeadzoneAloneComesBackForEveryPlayer) {
    const UserSettings s = load_text("[controller]\ndeadzone = 5000\n");
    // One line read becomes six written: 5000 for p1 to p5 and again for the global key.
    EXPECT_EQ(saved_text(s), kHead + "\n[video]\n\n[audio]\n\n[controller]\n"
                                     "p1_deadzone = 5000\np2_deadzone = 5000\np3_deadzone = 5000\n"
                                     "p4_deadzone = 5000\np5_deadzone = 5000\ndeadzone  = 5000\n");
}

// The two members disagree on purpose, 2000 against 3000. Both lines carry player 1's 2000, and
// the 3000 held in deadzone does not reach the file.
TEST(Write, PlayerOneDeadzoneIsWrittenOnBothLines) {
    UserSettings s;
    s.pad_deadzone[0].assign(2000);
    s.deadzone.assign(3000);
    EXPECT_EQ(saved_text(s), kHead + "\n[video]\n\n[audio]\n\n[controller]\np1_deadzone = 2000\ndeadzone  = 2000\n");
}

TEST(Write, HandWrittenTurboLoadsIsHonouredUntilTheNextSave) {
    Folder folder;
    // scanlines is there as a control: it must survive the same rewrite that removes turbo_loads.
    const std::filesystem::path p = folder.write("settings.toml", "[video]\nturbo_loads = true\nscanlines = true\n");
    const UserSettings first = TolvaneV4::load_user_settings(p);
    ASSERT_TRUE(first.turbo_loads.set);
    EXPECT_TRUE(first.turbo_loads.value);
    // Saves over the file just read. The loaded settings still hold turbo_loads as set, so it is
    // the writer that leaves it out.
    ASSERT_TRUE(TolvaneV4::save_user_settings(p, first));
    EXPECT_EQ(folder.read("settings.toml").find("turbo_loads"), std::string::npos);
    const UserSettings second = TolvaneV4::load_user_settings(p);
    EXPECT_FALSE(second.turbo_loads.set);
    // Shows that the second load read a real file and not an empty one, in which turbo_loads would
    // be unset as well.
    EXPECT_TRUE(second.scanlines.set);
}

TEST(Write, ParentFoldersAreCreated) {
    Folder folder;
    // Neither a nor a/b exists yet, so the save has to make two levels.
    const std::filesystem::path p = folder.file("a/b/settings.toml");
    ASSERT_TRUE(TolvaneV4::save_user_settings(p, UserSettings{}));
    EXPECT_EQ(folder.read("a/b/settings.toml"), kHead + "\n[video]\n\n[audio]\n");
}

// Both members are set but empty. Being set is not enough to produce a line here, and without a
// line the [netplay] header goes too.
TEST(Write, EmptyNetplayTextsWriteNoTable) {
    UserSettings s;
    s.player_name.assign("");
    s.lobby_url.assign("");
    EXPECT_EQ(saved_text(s), kHead + "\n[video]\n\n[audio]\n");
}

} // namespace
