// Disc path resolution: which file a chosen path mounts, which file holds
// the data track, and the sentence for the player, over small folders of
// sheets and track files (their contents do not matter here, only which
// files exist and what the sheets say).
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "cdrom/disc_path.h"
#include "disc_fixtures.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Writes small folders of sheets and track files, lets resolve_disc_path choose, and compares all
// the fields of its answer. The two sheet builders give the text, the table pairs each folder with
// a chosen name and a Want, and the Resolution fixture gives each case a scratch folder of its
// own. The tests after the table cover what it cannot: paths relative to the current directory,
// and an empty path. Here all tracks share one file, and a count below 2 gives just the data
// track.
std::string track_sheet(const std::string &file, int tracks) {
    std::string s = "FILE \"" + file + "\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
    for (int t = 2; t <= tracks; t++) {
        char line[96];
        // The track number doubles as the minute, so track 2 starts at 02:00:00 and track 12 at
        // 12:00:00, and the positions rise through the file. Two short lines fit well within the
        // 96 bytes.
        std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n    INDEX 01 %02d:00:00\n", t, t);
        s += line;
    }
    return s;
}

// Both tracks start at 00:00:00 because a cue position counts from the start of its own file. The
// type words are parameters so that a case can make either file BINARY or WAVE.
std::string two_file_sheet(const std::string &data, const std::string &data_type, const std::string &audio,
                           const std::string &audio_type) {
    return "FILE \"" + data + "\" " + data_type + "\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n" +
           "FILE \"" + audio + "\" " + audio_type + "\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n";
}

// The fallback sentence is put together from the sheet's quoted name, this piece, the quoted image
// name and kNoAudio, so the cases differ only in the two names.
const char *const kFellBack = " does not resolve to a usable BINARY payload; falling back to ";
const char *const kNoAudio = ". CD audio tracks described by the cue will not be available.";

// A defaulted Want describes a file taken just as chosen: it mounts itself, holds its own data,
// sets no flag and has no message. Cases that expect this write {}.
struct Want {
    std::string mount, data;  // relative to the folder; empty: the chosen path
    // redirected means an image was swapped for its sheet, and fell_back means a sheet was swapped
    // for an image, so no case expects both. A usable sheet chosen directly sets is_cue alone.
    bool is_cue = false, redirected = false, fell_back = false;
    std::string message;
};

struct ResolutionCase {
    const char *name;
    // Only these files are in the folder. A file that a sheet names but this list leaves out is
    // how a case makes a track file missing.
    std::vector<std::pair<std::string, std::string>> files;  // name, content
    std::string chosen;
    Want want;
};
// GoogleTest finds this by argument type and prints the case's name instead of its raw bytes.
void PrintTo(const ResolutionCase &c, std::ostream *os) { *os << c.name; }

class Resolution : public ::testing::TestWithParam<ResolutionCase> {
protected:
    void SetUp() override { ASSERT_TRUE(scratch.ok()); }
    fs::path at(const std::string &name) const { return fs::path(scratch.path()) / name; }
    // A plain member, so each case starts with an empty folder. Resolution looks at the other
    // sheets and images in the folder, and files left by an earlier case could change the answer.
    ScratchDir scratch{"disc_path"};
};

TEST_P(Resolution, MountsTheFileThatHoldsTheDisc) {
    const ResolutionCase &c = GetParam();
    // The files must all be in place before the call, since the answer depends on which of them
    // exist.
    for (const auto &[name, content] : c.files) {
        fs::create_directories(at(name).parent_path());
        ASSERT_TRUE(discfix::write_text(at(name), content)) << name;
    }
    const TolvaneV4::DiscPathResolution r = TolvaneV4::resolve_disc_path(at(c.chosen));
    EXPECT_EQ(r.requested_path, at(c.chosen));
    // An empty mount or data stands for the chosen name. For a sheet that cannot be used at all,
    // both paths therefore stay on the sheet while mount_is_cue is false, and the message tells
    // the failure.
    EXPECT_EQ(r.mount_path, at(c.want.mount.empty() ? c.chosen : c.want.mount));
    EXPECT_EQ(r.data_path, at(c.want.data.empty() ? c.chosen : c.want.data));
    EXPECT_EQ(r.mount_is_cue, c.want.is_cue);
    EXPECT_EQ(r.redirected_to_cue, c.want.redirected);
    EXPECT_EQ(r.fell_back_to_image, c.want.fell_back);
    EXPECT_EQ(r.message, c.want.message);
}

// An image is swapped for a sheet only if the sheet lists it and is usable: lonely.bin stays, as
// one sheet lacks a file and the other has WAVE audio. The swap is announced only when there is
// more than one track, so solo.bin gets no message. A sheet falls back to its own data file first,
// then to an image of its stem, where the extension's case is ignored but the stem's is not:
// lost.BIN is taken and LOST.bin is not. For set.cue the data path is set_01.bin, because track 2
// is the data track.
INSTANTIATE_TEST_SUITE_P(
    Folders, Resolution,
    ::testing::Values(
        ResolutionCase{"bin_of_a_twelve_track_sheet",
                       {{"game.cue", track_sheet("game.bin", 12)}, {"game.bin", "data"}},
                       "game.bin",
                       {"game.cue", "game.bin", true, true, false,
                        "Mounting \"game.cue\" instead of \"game.bin\" so the disc's 12 tracks (including CD audio) "
                        "are available."}},
        // Track files named after their tracks, the sheet after the game;
        // another sheet of the folder lists other files.
        ResolutionCase{"track_file_of_a_sheet_of_another_stem",
                       {{"Brimwald.cue", two_file_sheet("Brimwald (Track 1).bin", "BINARY", "Brimwald (Track 2).bin",
                                                        "BINARY")},
                        {"Brimwald (Track 1).bin", "data"},
                        {"Brimwald (Track 2).bin", "audio"},
                        {"other.cue", track_sheet("other.bin", 1)},
                        {"other.bin", "data"}},
                       "Brimwald (Track 2).bin",
                       {"Brimwald.cue", "Brimwald (Track 1).bin", true, true, false,
                        "Mounting \"Brimwald.cue\" instead of \"Brimwald (Track 2).bin\" so the disc's 2 tracks "
                        "(including CD audio) are available."}},
        ResolutionCase{"bin_of_a_one_track_sheet",
                       {{"solo.cue", track_sheet("solo.bin", 1)}, {"solo.bin", "data"}},
                       "solo.bin",
                       {"solo.cue", "solo.bin", true, true, false, ""}},
        ResolutionCase{"image_no_sheet_lists", {{"plain.iso", "data"}, {"plain.cue", track_sheet("x.bin", 1)}},
                       "plain.iso", {}},
        ResolutionCase{"image_listed_only_by_unusable_sheets",
                       {{"lonely.bin", "data"},
                        {"lonely.cue", two_file_sheet("lonely.bin", "BINARY", "missing.bin", "BINARY")},
                        {"other.cue", two_file_sheet("lonely.bin", "BINARY", "lonely.wav", "WAVE")},
                        {"lonely.wav", "audio"}},
                       "lonely.bin", {}},
        ResolutionCase{"sheet_with_wave_audio_falls_back_to_its_data_file",
                       {{"wave.cue", two_file_sheet("wave.bin", "BINARY", "wave02.wav", "WAVE")},
                        {"wave.bin", "data"},
                        {"wave02.wav", "audio"}},
                       "wave.cue",
                       {"wave.bin", "wave.bin", false, false, true,
                        std::string("The cue sheet \"wave.cue\"") + kFellBack + "\"wave.bin\"" + kNoAudio}},
        ResolutionCase{"sheet_with_missing_files_falls_back_to_a_sibling",
                       {{"lost.cue", two_file_sheet("lost (Track 1).bin", "BINARY", "lost (Track 2).bin", "BINARY")},
                        {"lost.bin", "data"}},
                       "lost.cue",
                       {"lost.bin", "lost.bin", false, false, true,
                        std::string("The cue sheet \"lost.cue\"") + kFellBack + "\"lost.bin\"" + kNoAudio}},
        ResolutionCase{"sibling_in_upper_case_found_by_the_folder_scan",
                       {{"lost.cue", two_file_sheet("lost (Track 1).bin", "BINARY", "lost (Track 2).bin", "BINARY")},
                        {"lost.BIN", "data"},
                        {"LOST.bin", "another stem: case counts"}},
                       "lost.cue",
                       {"lost.BIN", "lost.BIN", false, false, true,
                        std::string("The cue sheet \"lost.cue\"") + kFellBack + "\"lost.BIN\"" + kNoAudio}},
        ResolutionCase{"two_missing_files_without_a_sibling",
                       {{"gone.cue", two_file_sheet("gone (Track 1).bin", "BINARY", "gone (Track 2).bin", "BINARY")},
                        {"gone.cue.bak", "not an image"}},
                       "gone.cue",
                       {"", "", false, false, false,
                        "The cue sheet \"gone.cue\" references files that are not next to it: \"gone (Track 1).bin\", "
                        "\"gone (Track 2).bin\"."}},
        ResolutionCase{"only_wave_files",
                       {{"wav.cue", two_file_sheet("wav01.wav", "WAVE", "wav02.wav", "WAVE")},
                        {"wav01.wav", "audio"},
                        {"wav02.wav", "audio"}},
                       "wav.cue",
                       {"", "", false, false, false,
                        "The cue sheet \"wav.cue\" references a non-BINARY track payload (WAVE/MP3), which has no "
                        "fixed sector geometry and cannot be mounted."}},
        ResolutionCase{"sheet_naming_no_file",
                       {{"blank.cue", "REM nothing here\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"}},
                       "blank.cue",
                       {"", "", false, false, false, "The cue sheet \"blank.cue\" names no FILE."}},
        ResolutionCase{"unopenable_sheet", {}, "absent.cue",
                       {"", "", false, false, false, "The cue sheet \"absent.cue\" could not be read."}},
        ResolutionCase{"usable_sheet_mounts_with_its_data_track_file",
                       {{"set.cue", "FILE \"set_02.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                    "FILE \"set_01.bin\" BINARY\n  TRACK 02 MODE2/2352\n    INDEX 01 00:00:00\n"},
                        {"set_01.bin", "data"},
                        {"set_02.bin", "audio"}},
                       "set.cue",
                       {"set.cue", "set_01.bin", true, false, false, ""}},
        // A CHD and a file of no image kind are taken as chosen, whatever
        // sheet lists a file of their stem.
        ResolutionCase{"chd_in_upper_case",
                       {{"disc.cue", track_sheet("disc.CHD", 1)}, {"disc.CHD", "chd"}}, "disc.CHD", {}},
        ResolutionCase{"no_extension", {{"disc.cue", track_sheet("disc", 1)}, {"disc", "image"}}, "disc", {}}),
    [](const ::testing::TestParamInfo<ResolutionCase> &i) { return std::string(i.param.name); });

TEST(ResolutionPaths, ARelativeChoiceComesBackAbsoluteInAllThreePaths) {
    ScratchDir scratch("disc_path_rel");
    ASSERT_TRUE(scratch.ok());
    const fs::path dir = scratch.path();
    fs::create_directories(dir / "sub");
    ASSERT_TRUE(discfix::write_text(dir / "sub" / "game.cue", track_sheet("game.bin", 2)));
    ASSERT_TRUE(discfix::write_text(dir / "sub" / "game.bin", "data"));
    ASSERT_TRUE(discfix::write_text(dir / "alone.iso", "data"));
    // The current directory belongs to the whole process, so it is saved here and put back before
    // the first check. No ASSERT stands between the change and the return, since a failed one
    // would leave the test early and strand later tests in this folder.
    const fs::path old = fs::current_path();
    fs::current_path(dir);

    // The three calls cover the three ways through: an image swapped for its sheet, a usable
    // sheet, and an image that no sheet lists.
    const TolvaneV4::DiscPathResolution redirected = TolvaneV4::resolve_disc_path("sub/game.bin");
    const TolvaneV4::DiscPathResolution sheet = TolvaneV4::resolve_disc_path("sub/game.cue");
    const TolvaneV4::DiscPathResolution alone = TolvaneV4::resolve_disc_path("alone.iso");
    fs::current_path(old);

    // Path equality compares the spelling and not the file, so a result left relative would fail
    // even though it names the same file.
    EXPECT_EQ(redirected.requested_path, dir / "sub/game.bin");
    EXPECT_EQ(redirected.mount_path, dir / "sub/game.cue");
    EXPECT_EQ(redirected.data_path, dir / "sub/game.bin");
    EXPECT_EQ(sheet.requested_path, dir / "sub/game.cue");
    EXPECT_EQ(sheet.mount_path, dir / "sub/game.cue");
    EXPECT_EQ(sheet.data_path, dir / "sub/game.bin");
    // With no sheet to list it, the image is requested, mounted and read as one and the same file,
    // and all three must be absolute.
    for (const fs::path &p : {alone.requested_path, alone.mount_path, alone.data_path}) EXPECT_EQ(p, dir / "alone.iso");
}

TEST(ResolutionPaths, AnEmptyPathStaysEmpty) {
    // Making an empty path absolute could turn it into the current directory, which would look
    // like a real choice. It must come back empty, with no flag and no message.
    const TolvaneV4::DiscPathResolution r = TolvaneV4::resolve_disc_path(fs::path());
    EXPECT_TRUE(r.requested_path.empty());
    EXPECT_TRUE(r.mount_path.empty());
    EXPECT_TRUE(r.data_path.empty());
    EXPECT_FALSE(r.mount_is_cue || r.redirected_to_cue || r.fell_back_to_image);
    EXPECT_EQ(r.message, "");
}

}  // namespace
