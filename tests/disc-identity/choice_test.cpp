// The start-up's disc choice: the command line, then the configured path,
// then "disc.cfg", with their dialogs logged on standard error (the run is
// headless); the per-disc lookups of a multi-disc game; and malformed
// images through the launch validation.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cdrom/disc_choice.h"
#include "host/startup_globals.h"
#include "identity_fixtures.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;
using discfix::Bytes;

namespace {

// These pieces are joined into whole expected logs and compared exactly. A refused disc logs
// kNotFound, a reason, kSelected and the path; a disc that is used in spite of a problem logs
// kWarning, a reason and kAnyway, without the path.
constexpr const char *kNotFound = "Disc Image Not Found: ";
constexpr const char *kWarning = "Disc Image Warning: ";
constexpr const char *kSelected = "\n\nSelected path:\n";
constexpr const char *kAnyway =
    "\n\nThis may be the wrong game or a corrupt image. The runtime will try to run it anyway.\n";
constexpr const char *kOpenError = "Could not open the disc image or its CUE-referenced BIN file.";
constexpr const char *kNoHeader = "No ISO9660 CD001 header was found at the standard PS1 disc locations.";

class DiscChoice : public ::testing::Test {
protected:
    // The serial list, the fingerprint list and the netplay expectation are process-wide globals
    // that some tests fill, so each test starts by emptying them; otherwise results would depend
    // on test order.
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        // A value inherited from the developer's own environment must not reach the code under
        // test.
        unsetenv("APPIMAGE");
        // Has to be read before the change of folder below, since TearDown goes back to it.
        old_cwd = fs::current_path();
        g_headless = 1;
        s_picker_game_name = "Brimwald";
        g_disc_serials.clear();
        g_disc_netplay_fps.clear();
        g_netplay_disc_expect = {};
        fs::create_directories(at("bin"));
        fs::create_directories(at("work"));
        // The working folder is an empty one apart from "bin", so a relative disc path cannot be
        // found here by accident.
        fs::current_path(at("work"));
    }
    void TearDown() override { fs::current_path(old_cwd); }

    fs::path at(const std::string &rel) const { return fs::path(scratch.path()) / rel; }
    // A cooked image whose SYSTEM.CNF boots `boot_file`.
    fs::path image(const std::string &rel, const std::string &boot_file) const {
        // `rel` may name folders that do not exist yet, as "x/game.iso" does.
        fs::create_directories(at(rel).parent_path());
        EXPECT_TRUE(discfix::write_file(at(rel), idfix::cnf_volume(24, idfix::boot_line(boot_file))));
        return at(rel);
    }
    // The file goes into "bin", the folder of the executable path that choose() passes by default.
    // A failed ASSERT here leaves only this helper; the calling test runs on.
    void disc_cfg(const fs::path &path) const { ASSERT_TRUE(discfix::write_text(at("bin/disc.cfg"), path.string() + "\n")); }

    // resolve_disc_for_runtime with standard error captured into `log`.
    fs::path choose(const fs::path &configured, const char *cli, const std::string &serial, std::string &log,
                    const std::string &argv0 = "") {
        // The path "bin/prog" is only a name: no such file is created. The string is a local so
        // that the pointer from c_str() stays valid during the call.
        const std::string exe = argv0.empty() ? at("bin/prog").string() : argv0;
        testing::internal::CaptureStderr();
        const fs::path chosen = resolve_disc_for_runtime(configured, cli, serial, exe.c_str());
        // Assigned, not appended, so a test can pass the same string to several calls and check
        // each log by itself.
        log = testing::internal::GetCapturedStderr();
        return chosen;
    }

    ScratchDir scratch{"disc_choice"};
    fs::path old_cwd;
};

// disc.cfg offers a good image here, so falling through to it would return that path. The empty
// result shows that a failed command-line disc is final.
TEST_F(DiscChoice, AnUnopenableCommandLineDiscEndsTheChoice) {
    disc_cfg(image("good.iso", "SLUS_900.01"));
    const fs::path missing = at("missing.bin");
    std::string log;
    EXPECT_EQ(choose(fs::path(), missing.c_str(), "SLUS-90001", log), fs::path());
    EXPECT_EQ(log, std::string(kNotFound) + kOpenError + kSelected + missing.string() + "\n");
}

// The serial is passed in lower case and the dialog shows it in upper case. The mismatch costs
// only a warning: the path still comes back.
TEST_F(DiscChoice, AnotherGamesImageIsUsedAfterTheWarning) {
    const fs::path other = image("other.iso", "SLES_900.02");
    std::string log;
    EXPECT_EQ(choose(fs::path(), other.c_str(), "slus-90001", log), other);
    EXPECT_EQ(log, std::string(kWarning) +
                       "The disc header is readable, but it does not contain the expected game ID SLUS-90001 in the "
                       "early disc metadata." +
                       kAnyway);
}

// The data file is passed in and the sheet beside it comes back. The empty log also shows that the
// serial was found through the sheet.
TEST_F(DiscChoice, TheCommandLineDiscIsNormalised) {
    fs::create_directories(at("set"));
    // The sheet declares 2352-byte sectors, so the cooked volume is wrapped to raw ones before it
    // is written.
    ASSERT_TRUE(discfix::write_file(at("set/set.bin"),
                                    discfix::wrap_raw(idfix::cnf_volume(24, idfix::boot_line("SLUS_900.01")))));
    ASSERT_TRUE(discfix::write_file(at("set/set_02.bin"), discfix::audio_track(20)));
    ASSERT_TRUE(discfix::write_text(at("set/set.cue"),
                                    "FILE \"set.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                                    "FILE \"set_02.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"));
    std::string log;
    EXPECT_EQ(choose(fs::path(), at("set/set.bin").c_str(), "SLUS-90001", log), at("set/set.cue"));
    EXPECT_EQ(log, "");
}

// The executable is x/y/bin/prog and the disc x/game.iso, two levels above the executable's
// folder. The working folder is elsewhere, so only a search upwards from the executable can find
// it.
TEST_F(DiscChoice, AConfiguredRelativePathIsFoundAboveTheExecutable) {
    const fs::path disc = image("x/game.iso", "SLUS_900.01");
    fs::create_directories(at("x/y/bin"));
    std::string log;
    EXPECT_EQ(choose("game.iso", nullptr, "SLUS-90001", log, at("x/y/bin/prog").string()), disc);
    EXPECT_EQ(log, "");
}

// Unlike a command-line disc, a configured one that fails does not end the choice. A sheet that
// exists but lacks its track file is reported first; a path that does not exist is not.
TEST_F(DiscChoice, ARefusedOrMissingConfiguredDiscGivesWayToDiscCfg) {
    const fs::path good = image("good.iso", "SLUS_900.01");
    disc_cfg(good);
    // broken.bin is never written, which is what makes this sheet fail.
    ASSERT_TRUE(discfix::write_text(at("broken.cue"),
                                    "FILE \"broken.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"));
    std::string log;
    EXPECT_EQ(choose(at("broken.cue"), nullptr, "SLUS-90001", log), good);
    EXPECT_EQ(log, std::string(kNotFound) +
                       "The cue sheet \"broken.cue\" references files that are not next to it: \"broken.bin\"." +
                       kSelected + at("broken.cue").string() + "\n");

    EXPECT_EQ(choose(at("nowhere.iso"), nullptr, "SLUS-90001", log), good);
    EXPECT_EQ(log, "");  // a path that does not exist is passed over quietly
}

struct HintCase {
    // Becomes the suffix of the test's name, so it must be unique in the suite and hold only
    // letters, digits and underscores.
    const char *name;
    int headless;
    std::string text;
};
// GoogleTest finds this by argument type and prints the name in its messages; without it the
// struct would be shown as raw bytes.
void PrintTo(const HintCase &c, std::ostream *os) { *os << c.name; }

// DiscChoice is already a test fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class DiscChoiceHint : public DiscChoice, public ::testing::WithParamInterface<HintCase> {};

TEST_P(DiscChoiceHint, NoDiscAnywherePrintsTheCommandLineHint) {
    // Overrides the 1 from SetUp, which has already run; the next test's SetUp puts it back.
    g_headless = GetParam().headless;
    std::string log;
    EXPECT_EQ(choose(fs::path(), nullptr, "SLUS-90001", log), fs::path());
    EXPECT_EQ(log, GetParam().text);
    EXPECT_EQ(choose(fs::path(), "", "SLUS-90001", log), fs::path());  // an empty --disc is none
    EXPECT_EQ(log, GetParam().text);
}

// Both texts contain "Brimwald", the picker name assigned in SetUp, so the two places have to
// change together.
INSTANTIATE_TEST_SUITE_P(
    Runs, DiscChoiceHint,
    ::testing::Values(
        HintCase{"headless", 1,
                 "tolvane: headless — cannot prompt for 'Select Brimwald disc image (.cue / .bin / .img / .iso / "
                 ".car / .chd)'.\n  Supply it on the command line:  --disc <path>   (or set it in game.toml).\n"},
        HintCase{"windowed", 0,
                 "tolvane: no graphical file picker on this platform — 'Select Brimwald disc image (.cue / .bin / "
                 ".img / .iso / .car / .chd)'\n  must be supplied on the command line:  --disc <path>\n  Example:  "
                 "./<game-exe> --game game.toml --bios /path/to/SCPH1001.BIN --disc /path/to/game.cue\n  (or set "
                 "the path in game.toml). See the game's README, \"Building From Source\".\n"}),
    [](const ::testing::TestParamInfo<HintCase> &i) { return std::string(i.param.name); });

// ---- the per-disc lookups ----

TEST_F(DiscChoice, TheExpectedSerialIsTheDiscsOwnWhenTheGameListsThem) {
    // With an empty list the game's serial is returned whatever the disc. Once the list has
    // entries, the stem is looked up without regard to case, so "Disc1.BIN" finds DISC1, and an
    // unlisted disc gives an empty serial, not the game's.
    EXPECT_EQ(expected_serial_for_disc("/games/disc2.cue", "SLUS-90001"), "SLUS-90001");  // no list
    g_disc_serials = {{"DISC1", "SLUS-90011"}, {"DISC2", "SLUS-90012"}};
    EXPECT_EQ(expected_serial_for_disc("/games/disc2.cue", "SLUS-90001"), "SLUS-90012");
    EXPECT_EQ(expected_serial_for_disc("Disc1.BIN", "SLUS-90001"), "SLUS-90011");
    EXPECT_EQ(expected_serial_for_disc("/games/bonus.cue", "SLUS-90001"), "");
}

// The image boots SLES_900.02 while SLUS-90001 is asked for, which would normally log the
// wrong-game warning. Since the list has entries but none for "bonus", the expected serial is
// empty and nothing is compared.
TEST_F(DiscChoice, AnUnlistedDiscIsTakenWithoutAGameIdCheck) {
    g_disc_serials = {{"DISC1", "SLUS-90011"}};
    const fs::path bonus = image("bonus.iso", "SLES_900.02");
    std::string log;
    EXPECT_EQ(choose(fs::path(), bonus.c_str(), "SLUS-90001", log), bonus);
    EXPECT_EQ(log, "");
}

TEST_F(DiscChoice, TheRosterIndexComparesStemsWithoutCase) {
    // Two entries share the stem "disc2"; the lookup of DISC2.BIN must give the first of them,
    // index 1.
    const std::vector<fs::path> roster = {"/games/disc1.cue", "/games/disc2.cue", "/games/disc2.chd"};
    EXPECT_EQ(roster_index_for_disc(roster, "/elsewhere/DISC2.BIN"), 1);
    EXPECT_EQ(roster_index_for_disc(roster, "disc1"), 0);
    EXPECT_EQ(roster_index_for_disc(roster, "/games/disc3.cue"), -1);
    EXPECT_EQ(roster_index_for_disc(roster, fs::path()), -1);
    EXPECT_EQ(roster_index_for_disc({}, "disc1.cue"), -1);
}

// Only the last field is replaced, and only for a listed disc: Disc2.bin gets "bbbb", while
// disc1.cue keeps the "aaaa" of the global expectation.
TEST_F(DiscChoice, TheNetplayExpectationTakesTheDiscsFingerprint) {
    g_netplay_disc_expect = {true, 2, true, 4500, "aaaa"};
    EXPECT_EQ(netplay_expect_for_disc("disc2.cue"), (TolvaneV4::NetplayDiscExpect{true, 2, true, 4500, "aaaa"}));
    g_disc_netplay_fps = {{"DISC2", "bbbb"}};
    EXPECT_EQ(netplay_expect_for_disc("/games/Disc2.bin"), (TolvaneV4::NetplayDiscExpect{true, 2, true, 4500, "bbbb"}));
    EXPECT_EQ(netplay_expect_for_disc("disc1.cue"), (TolvaneV4::NetplayDiscExpect{true, 2, true, 4500, "aaaa"}));
}

// ---- malformed images through the launch validation ----

struct MalformedCase {
    const char *name;
    std::function<fs::path(const fs::path &dir)> make;  // the chosen path
    // Whether the launch goes ahead. It is not the same as a good disc: an empty file opens, has
    // no file system, and is still usable with a warning.
    bool usable;
    bool readable, iso9660, serial_ok;
    std::string message;
};
void PrintTo(const MalformedCase &c, std::ostream *os) { *os << c.name; }

// Returns the path so that a case can write its file and name it in one expression. EXPECT is used
// because ASSERT needs a function returning void.
fs::path write_bytes(const fs::path &path, const Bytes &bytes) {
    EXPECT_TRUE(discfix::write_file(path, bytes));
    return path;
}

class MalformedImage : public DiscChoice, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedImage, GivesItsDialogAndAFilledRecord) {
    const MalformedCase &c = GetParam();
    // The image is made only now, because the cases are built before any test has a scratch
    // folder.
    const fs::path chosen = c.make(scratch.path());

    // The same file is judged twice: first the record of the check, then the launch decision with
    // its dialog, which must carry the same message.
    const DiscImageCheck check = validate_disc_image(chosen, "SLUS-90001");
    EXPECT_EQ(check.readable, c.readable);
    EXPECT_EQ(check.iso9660, c.iso9660);
    EXPECT_EQ(check.serial_ok, c.serial_ok);
    EXPECT_EQ(check.message, c.message);

    testing::internal::CaptureStderr();
    const bool usable = validate_disc_for_launch(chosen, "SLUS-90001");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(usable, c.usable);
    // A usable image gets the warning form; a refused one gets the not-found form, which ends with
    // the path.
    if (c.usable)
        EXPECT_EQ(log, std::string(kWarning) + c.message + kAnyway);
    else
        EXPECT_EQ(log, std::string(kNotFound) + c.message + kSelected + chosen.string() + "\n");
}

Bytes random_bytes(size_t size) {
    Bytes b(size);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(118);
    for (uint8_t &x : b) x = uint8_t(rng());
    return b;
}

// The flags run usable, readable, iso9660, serial_ok. The first three cases cannot be opened and
// are refused; the last three open but show no header, so they are usable with a warning.
INSTANTIATE_TEST_SUITE_P(
    Images, MalformedImage,
    ::testing::Values(
        MalformedCase{"missing_file", [](const fs::path &d) { return d / "missing.iso"; }, false, false, false, false,
                      kOpenError},
        MalformedCase{"cue_naming_a_missing_track_file",
                      [](const fs::path &d) {
                          discfix::write_text(d / "lost.cue", "FILE \"lost track.bin\" BINARY\n  TRACK 01 MODE2/2352\n"
                                                              "    INDEX 01 00:00:00\n");
                          return d / "lost.cue";
                      },
                      false, false, false, false,
                      "The cue sheet \"lost.cue\" references files that are not next to it: \"lost track.bin\"."},
        MalformedCase{"unopenable_chd", [](const fs::path &d) { return write_bytes(d / "bad.chd", random_bytes(4096)); },
                      false, false, false, false, "Could not open or decode the CHD disc image."},
        MalformedCase{"empty_file", [](const fs::path &d) { return write_bytes(d / "empty.bin", {}); }, true, true,
                      false, false, kNoHeader},
        MalformedCase{"raw_image_cut_before_its_descriptor",
                      [](const fs::path &d) {
                          Bytes raw = discfix::wrap_raw(idfix::cnf_volume(24, idfix::boot_line("SLUS_900.01")));
                          // Keeps raw sectors 0 to 15, 16 * 2352 = 37,632 bytes, so sector 16 with
                          // the descriptor is gone.
                          raw.resize(16 * discfix::kRaw);
                          return write_bytes(d / "cut.bin", raw);
                      },
                      true, true, false, false, kNoHeader},
        MalformedCase{"random_bytes", [](const fs::path &d) { return write_bytes(d / "noise.img", random_bytes(65536)); },
                      true, true, false, false, kNoHeader}),
    [](const ::testing::TestParamInfo<MalformedCase> &i) { return std::string(i.param.name); });

}  // namespace
