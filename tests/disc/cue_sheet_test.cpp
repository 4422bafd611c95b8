// Cue sheets: FILE lines (quoted and bare names, type words, resolution
// beside the sheet), track positions in frames, the lines that are passed
// over, and the sheet's three questions.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cdrom/cue_sheet.h"
#include "disc_fixtures.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;
using TolvaneV4::CueSheet;

namespace {

// Writes a sheet beside a few real track files, parses it, and compares each file and track row
// with the table. Most cases bend one rule of the format and show that a bad line is passed over
// without spoiling the rest of the sheet. The later tests fill a CueSheet by hand to ask its
// questions without any parsing, then try the extension test and the name resolution by
// themselves. FileWant keeps the name as the sheet spells it apart from the path it resolves to,
// as the two can differ in case or slashes.
struct FileWant {
    std::string name;
    bool is_binary;
    bool exists;
    std::string resolved;  // relative to the sheet's folder
};

// Positions and gaps are in frames, 75 to the second: 04:10:33 is 250 seconds, so 250 * 75 + 33 =
// 18783.
struct TrackWant {
    int32_t number;
    bool is_audio;
    // Counts from zero into the sheet's files, unlike the track number, which is the one written
    // in the sheet.
    size_t file_index;
    int32_t index01, index00;
    // Tells a track without INDEX 00 from one whose INDEX 00 is at frame 0, since index00 is 0 in
    // both.
    bool has_index00;
    // Lengths, not positions: PREGAP 00:02:00 gives 150 and leaves index01 as written.
    int32_t pregap, postgap;
};

struct CueCase {
    const char *name;
    std::string sheet;
    std::vector<FileWant> files;
    std::vector<TrackWant> tracks;
};
void PrintTo(const CueCase &c, std::ostream *os) { *os << c.name; }

// One data track in its file at 00:00:00.
TrackWant data_track(int32_t number, size_t file = 0) { return {number, false, file, 0, 0, false, 0, 0}; }

class CueSheets : public testing::TestWithParam<CueCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        dir = scratch.path();
        // The subfolder must exist before sub/data.bin is written into it.
        fs::create_directories(dir / "sub");
        // Only the files' presence matters, so one byte is enough. A case that wants a missing
        // file names one that is not in this list.
        for (const char *f : {"My Game (Track 1).bin", "track01.bin", "game.bin", "sub/data.bin"})
            ASSERT_TRUE(discfix::write_text(dir / f, "x"));
    }
    ScratchDir scratch{"disc_cue"};
    fs::path dir;
};

TEST_P(CueSheets, ReadAsWritten) {
    const CueCase &c = GetParam();
    // The sheet goes into the same folder as the track files because its names are resolved from
    // there.
    ASSERT_TRUE(discfix::write_text(dir / "disc.cue", c.sheet));
    const CueSheet sheet = TolvaneV4::parse_cue_sheet(dir / "disc.cue");
    // True for any sheet that could be read, even one whose tracks were all dropped.
    EXPECT_TRUE(sheet.parsed);
    // An ASSERT, because the loop below indexes both lists by the same number and would run past
    // the shorter one.
    ASSERT_EQ(sheet.files.size(), c.files.size());
    for (size_t i = 0; i < c.files.size(); i++) {
        SCOPED_TRACE("file " + std::to_string(i));
        EXPECT_EQ(sheet.files[i].name, c.files[i].name);
        EXPECT_EQ(sheet.files[i].is_binary, c.files[i].is_binary);
        EXPECT_EQ(sheet.files[i].exists, c.files[i].exists);
        // The path is filled in for a missing file as well, as the place where it was looked for.
        EXPECT_EQ(sheet.files[i].path, dir / c.files[i].resolved);
    }
    ASSERT_EQ(sheet.tracks.size(), c.tracks.size());
    for (size_t i = 0; i < c.tracks.size(); i++) {
        SCOPED_TRACE("track row " + std::to_string(i));
        const TolvaneV4::CueTrackRef &t = sheet.tracks[i];
        const TrackWant &w = c.tracks[i];
        EXPECT_EQ(t.number, w.number);
        EXPECT_EQ(t.is_audio, w.is_audio);
        EXPECT_EQ(t.file_index, w.file_index);
        EXPECT_EQ(t.index01, w.index01);
        EXPECT_EQ(t.index00, w.index00);
        EXPECT_EQ(t.has_index00, w.has_index00);
        EXPECT_EQ(t.pregap, w.pregap);
        EXPECT_EQ(t.postgap, w.postgap);
    }
}

// A std::string and not a literal, so that the cases can join it to literals with +.
const std::string kOneTrack = "  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";

// A track counts once it has a file and an INDEX 01; without either it is dropped, as tracks 1 and
// 2 are where only track 3 remains. The first valid INDEX 01 stands, and an INDEX 00 after it is
// ignored. POSTGAP counts only after INDEX 01, so of 00:01:00 and 00:02:00 the second gives 150. A
// negative or too large time leaves the track waiting, and a later 00:00:05 still gives 5. The
// largest time kept is 477218:35:22: 28633115 seconds * 75 + 22 = 2147483647, the top of int32_t.
INSTANTIATE_TEST_SUITE_P(
    Lines, CueSheets,
    testing::Values(
        CueCase{"quoted_name_with_spaces_and_parentheses",
                "FILE \"My Game (Track 1).bin\" BINARY\n" + kOneTrack,
                {{"My Game (Track 1).bin", true, true, "My Game (Track 1).bin"}},
                {data_track(1)}},
        CueCase{"lower_case_line_with_a_bare_name",
                "file game.bin binary\n  track 01 mode2/2352\n    index 01 00:00:00\n",
                {{"game.bin", true, true, "game.bin"}},
                {data_track(1)}},
        CueCase{"wave", "FILE \"game.bin\" WAVE\n" + kOneTrack, {{"game.bin", false, true, "game.bin"}}, {data_track(1)}},
        CueCase{"mp3", "FILE game.bin MP3\n" + kOneTrack, {{"game.bin", false, true, "game.bin"}}, {data_track(1)}},
        CueCase{"no_type", "FILE \"game.bin\"\n" + kOneTrack, {{"game.bin", false, true, "game.bin"}}, {data_track(1)}},
        CueCase{"crlf_line_ends",
                "FILE \"My Game (Track 1).bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n",
                {{"My Game (Track 1).bin", true, true, "My Game (Track 1).bin"}},
                {data_track(1)}},
        CueCase{"backslash_name", "FILE \"sub\\data.bin\" BINARY\n" + kOneTrack,
                {{"sub\\data.bin", true, true, "sub/data.bin"}}, {data_track(1)}},
        CueCase{"name_in_another_case", "FILE \"TRACK01.BIN\" BINARY\n" + kOneTrack,
                {{"TRACK01.BIN", true, true, "track01.bin"}}, {data_track(1)}},
        CueCase{"missing_file", "FILE \"absent.bin\" BINARY\n" + kOneTrack,
                {{"absent.bin", true, false, "absent.bin"}}, {data_track(1)}},
        CueCase{"pregap",
                "FILE game.bin BINARY\n" + kOneTrack + "  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 04:10:33\n",
                {{"game.bin", true, true, "game.bin"}},
                {data_track(1), {2, true, 0, 18783, 0, false, 150, 0}}},
        CueCase{"index00",
                "FILE game.bin BINARY\n" + kOneTrack + "  TRACK 02 AUDIO\n    INDEX 00 03:58:00\n    INDEX 01 04:00:00\n",
                {{"game.bin", true, true, "game.bin"}},
                {data_track(1), {2, true, 0, 18000, 17850, true, 0, 0}}},
        CueCase{"second_index01_and_late_index00_passed_over",
                "FILE game.bin BINARY\n" + kOneTrack + "    INDEX 01 00:10:00\n    INDEX 00 00:20:00\n"
                "  TRACK 02 MODE2/2352\n    INDEX 01 00:30:00\n",
                {{"game.bin", true, true, "game.bin"}},
                {data_track(1), {2, false, 0, 2250, 0, false, 0, 0}}},
        CueCase{"postgap_after_index01_only",
                "FILE game.bin BINARY\n  TRACK 01 MODE2/2352\n    POSTGAP 00:01:00\n    INDEX 01 00:00:00\n"
                "    POSTGAP 00:02:00\n  TRACK 02 AUDIO\n    POSTGAP 00:03:00\n    INDEX 01 00:10:00\n",
                {{"game.bin", true, true, "game.bin"}},
                {{1, false, 0, 0, 0, false, 0, 150}, {2, true, 0, 750, 0, false, 0, 0}}},
        CueCase{"rem_profile_ends_the_pending_track",
                "FILE game.bin BINARY\n  TRACK 01 MODE2/2352\nREM PROFILE\n    INDEX 01 00:00:00\n",
                {{"game.bin", true, true, "game.bin"}},
                {}},
        CueCase{"rem_profile_with_a_name_adds_a_row",
                "FILE game.bin BINARY\n  TRACK 01 MODE2/2352\nREM PROFILE other.bin BINARY\n    INDEX 01 00:00:00\n",
                {{"game.bin", true, true, "game.bin"}, {"other.bin", true, false, "other.bin"}},
                {}},
        CueCase{"track_before_any_file_and_track_without_index01_dropped",
                "  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\nFILE game.bin BINARY\n  TRACK 02 AUDIO\n"
                "    INDEX 00 00:00:00\n  TRACK 03 AUDIO\n    INDEX 01 00:01:00\n",
                {{"game.bin", true, true, "game.bin"}},
                {{3, true, 0, 75, 0, false, 0, 0}}},
        CueCase{"negative_minutes_passed_over",
                "FILE game.bin BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 -1:00:00\n    INDEX 01 00:00:05\n",
                {{"game.bin", true, true, "game.bin"}},
                {{1, false, 0, 5, 0, false, 0, 0}}},
        CueCase{"frames_past_31_bits_passed_over",
                "FILE game.bin BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 99999999:00:00\n    INDEX 01 00:00:05\n",
                {{"game.bin", true, true, "game.bin"}},
                {{1, false, 0, 5, 0, false, 0, 0}}},
        CueCase{"thirty_digit_field_passed_over",
                "FILE game.bin BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 123456789012345678901234567890:00:00\n"
                "    INDEX 01 00:00:05\n",
                {{"game.bin", true, true, "game.bin"}},
                {{1, false, 0, 5, 0, false, 0, 0}}},
        CueCase{"bad_gaps_passed_over",
                "FILE game.bin BINARY\n  TRACK 01 MODE2/2352\n    PREGAP 00:-2:00\n    PREGAP 99999999:00:00\n"
                "    INDEX 01 00:00:00\n    POSTGAP 00:00:-1\n",
                {{"game.bin", true, true, "game.bin"}},
                {data_track(1)}},
        CueCase{"largest_position_kept",
                "FILE game.bin BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 477218:35:22\n",
                {{"game.bin", true, true, "game.bin"}},
                {{1, false, 0, 2147483647, 0, false, 0, 0}}}),
    [](const testing::TestParamInfo<CueCase> &i) { return std::string(i.param.name); });

// ---- the sheet's questions ----

TEST(CueSheetQuestions, UsableNeedsEveryFileBinaryAndPresent) {
    CueSheet sheet;
    EXPECT_FALSE(sheet.usable());  // not parsed
    sheet.parsed = true;
    // Having no bad file is not enough: a sheet that was read but names no file cannot be mounted.
    EXPECT_FALSE(sheet.usable());  // no file
    // The two bools are is_binary and exists, and the questions go by them.
    sheet.files.push_back({"a.bin", "a.bin", true, true, "BINARY"});
    EXPECT_TRUE(sheet.usable());
    EXPECT_FALSE(sheet.has_non_binary_file());
    sheet.files.push_back({"b.wav", "b.wav", false, true, "WAVE"});
    EXPECT_FALSE(sheet.usable());
    EXPECT_TRUE(sheet.has_non_binary_file());
    // The WAVE entry is replaced by a BINARY one that is missing. The sheet is still unusable, but
    // for another reason, so has_non_binary_file must turn false again.
    sheet.files.back() = {"b.bin", "b.bin", true, false, "BINARY"};
    EXPECT_FALSE(sheet.usable());
    EXPECT_FALSE(sheet.has_non_binary_file());
}

TEST(CueSheetQuestions, DataFileIndexIsTheFirstDataTracksFile) {
    CueSheet sheet;
    sheet.parsed = true;
    sheet.files = {{"a.bin", "a.bin", true, true, "BINARY"}, {"b.bin", "b.bin", true, true, "BINARY"}};
    // Track 1 is audio in file 0 and track 2 is data in file 1, so the answer is 1: the first data
    // track decides, not the first track.
    sheet.tracks = {{1, true, 0, 0, 0, false, 0, 0}, {2, false, 1, 0, 0, false, 0, 0}};
    EXPECT_EQ(sheet.data_file_index(), 1u);
    // With no data track left the answer is 0, the first file, so callers get no sign that none
    // was found.
    sheet.tracks[1].is_audio = true;
    EXPECT_EQ(sheet.data_file_index(), 0u);
    // A data track whose file index lies past the files does not count.
    sheet.tracks = {{1, false, 5, 0, 0, false, 0, 0}, {2, false, 1, 0, 0, false, 0, 0}};
    // Index 5 is past the two files, so the first row is skipped and the second data track gives
    // 1. Without that check a caller would index outside the list.
    EXPECT_EQ(sheet.data_file_index(), 1u);
}

TEST(CueSheetQuestions, UnreadableSheetIsNotParsed) {
    ScratchDir scratch("disc_cue");
    // The folder exists but the sheet was not written, so only the opening fails. The parsed flag
    // is what tells this from a sheet that was read and held nothing.
    const CueSheet sheet = TolvaneV4::parse_cue_sheet(fs::path(scratch.path()) / "absent.cue");
    EXPECT_FALSE(sheet.parsed);
    EXPECT_TRUE(sheet.files.empty());
    EXPECT_TRUE(sheet.tracks.empty());
}

TEST(CueSheetQuestions, ExtensionTestIgnoresCaseAndWantsARealExtension) {
    struct Case {
        const char *path, *ext;
        bool want;
    };
    // Only the last extension counts, so game.cue.bak is no cue. A name that is just a dot and
    // letters, such as .cue, has no extension under std::filesystem's rules, with or without a
    // folder before it. An empty wanted extension matches a name that has none.
    for (const Case &c : {Case{"GAME.CUE", ".cue", true}, Case{"dir/game.Cue", ".cue", true},
                          Case{"game.cue.bak", ".cue", false}, Case{".cue", ".cue", false},
                          Case{"dir/.cue", ".cue", false}, Case{"game", ".cue", false}, Case{"game", "", true},
                          Case{"game.chd", ".cue", false}, Case{"GAME.CHD", ".chd", true}}) {
        EXPECT_EQ(TolvaneV4::path_has_extension_ci(c.path, c.ext), c.want) << c.path << " " << c.ext;
    }
}

TEST(CueSheetQuestions, ResolutionKeepsRootedNamesAndFallsBackToTheCandidate) {
    ScratchDir scratch("disc_cue");
    const fs::path dir = scratch.path();
    ASSERT_TRUE(discfix::write_text(dir / "Track01.Bin", "x"));
    // The answer carries the spelling found on disk, not the sheet's, so that the path also opens
    // where file names are case-sensitive.
    EXPECT_EQ(TolvaneV4::resolve_cue_relative_file(dir, "TRACK01.BIN"), dir / "Track01.Bin");
    // A rooted name is not placed under the sheet's folder: /elsewhere plays no part in the
    // result.
    EXPECT_EQ(TolvaneV4::resolve_cue_relative_file("/elsewhere", (dir / "Track01.Bin").string()),
              dir / "Track01.Bin");
    // With no match in any case, the name comes back under the folder just as the sheet spelt it,
    // which gives error messages a path to name. A folder that does not exist ends the same way.
    EXPECT_EQ(TolvaneV4::resolve_cue_relative_file(dir, "TRACK01.BIN.X"), dir / "TRACK01.BIN.X");
    EXPECT_EQ(TolvaneV4::resolve_cue_relative_file(dir, "none/x.bin"), dir / "none/x.bin");
}

}  // namespace
