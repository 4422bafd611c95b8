// Images that do not open: each refusal's text, and a reader that opens a
// good image before and after it keeps nothing of the bad one.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "cdrom/iso_reader.h"
#include "disc_fixtures.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;
using discfix::kCooked;
using discfix::kRaw;

namespace {

// A socket is there for stat but opens as no file, even for root.
bool make_socket(const fs::path &path) {
    // Each early return makes the case fail at the test's ASSERT_TRUE on make, so a missing socket
    // never passes for a refusal by the reader.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.string().size() >= sizeof addr.sun_path) return false;
    // strcpy also writes the terminating null, so the size test above rejects a path that is
    // exactly as long as sun_path.
    std::strcpy(addr.sun_path, path.c_str());
    bool ok = bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    // bind has already created the entry in the folder, and closing the descriptor does not remove
    // it, so the path still exists when the reader tries it.
    close(fd);
    return ok;
}

// Starts with the TRACK line, so it must follow a FILE line wherever a sheet needs one.
const std::string kTrack = "  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
// 2,147,483,647 frames, the most a position or gap may hold.
const std::string kLongestGap = "    PREGAP 477218:35:22\n";

struct BadImage {
    const char *name;
    std::string open;                               // relative to the scratch folder
    std::function<bool(const fs::path &)> make;     // the bad material
    std::string want;                               // {dir} is the scratch folder
};
// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of BadImage.
// Without it a failure would print the parameter as raw bytes.
void PrintTo(const BadImage &c, std::ostream *os) { *os << c.name; }

class Refusals : public testing::TestWithParam<BadImage> {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no case runs against a
        // half-built folder.
        ASSERT_TRUE(scratch.ok());
        dir = scratch.path();
        ASSERT_TRUE(discfix::write_file(dir / "good.iso", discfix::small_volume().bytes()));
        // The sheets in the table name this file, so a refused sheet fails for its own fault and
        // not for lack of a track.
        ASSERT_TRUE(discfix::write_pattern_file(dir / "track.bin", 30 * kRaw));
    }
    // Members are destroyed in reverse order, so the reader goes before the folder that holds its
    // files.
    ScratchDir scratch{"disc_refusal"};
    fs::path dir;
    PS1::ISOReader reader;

    // Runs before and after the bad image on the same reader. The second run also shows that the
    // refusal's text is cleared by a successful open. A failed ASSERT here only leaves this
    // helper; the test body goes on.
    void expect_good() {
        ASSERT_TRUE(reader.Open(dir / "good.iso")) << reader.LastOpenError();
        EXPECT_EQ(reader.LastOpenError(), "");
        EXPECT_EQ(reader.GetSectorCount(), 24u);
        EXPECT_EQ(reader.GetVolumeID(), "SMALL");
        PS1::ISOFileEntry e;
        EXPECT_TRUE(reader.FindFile("DIR/INNER.TXT", e));
    }
};

TEST_P(Refusals, NameTheFileAndTheProblemAndLeaveTheReaderClosed) {
    const BadImage &c = GetParam();
    ASSERT_TRUE(c.make(dir));
    expect_good();

    const std::string path = (dir / c.open).string();
    EXPECT_FALSE(reader.Open(path));
    std::string want = c.want;
    // Replaces each {dir}, whose length is the 5, until none is left. It ends because the scratch
    // path itself does not contain that marker.
    for (size_t at; (at = want.find("{dir}")) != std::string::npos;) want.replace(at, 5, dir.string());
    EXPECT_EQ(reader.LastOpenError(), want);
    EXPECT_FALSE(reader.IsOpen());
    // The good image left 24 sectors and the volume name SMALL in the reader, so anything kept
    // from it would show in these checks.
    EXPECT_EQ(reader.GetSectorCount(), 0u);
    EXPECT_EQ(reader.TrackCount(), 0u);
    EXPECT_EQ(reader.GetVolumeID(), "");
    EXPECT_EQ(reader.GetBinPath(), "");
    EXPECT_EQ(reader.GetRootDirectory(), std::make_pair(0u, 0u));
    uint8_t b[kRaw];
    // Sector 16 lies inside the 24 sectors of the good image, so this read could succeed only if
    // that image were still in use.
    EXPECT_FALSE(reader.ReadSector(16, b));
    EXPECT_TRUE(reader.ListFiles("").empty());

    expect_good();
}

// For rows that need no material beyond what SetUp wrote.
bool nothing(const fs::path &) { return true; }

// The lambda captures name and text by value, because it runs long after the strings passed in
// here are gone.
std::function<bool(const fs::path &)> sheet(const std::string &name, const std::string &text) {
    return [=](const fs::path &d) { return discfix::write_text(d / name, text); };
}

// The row names become test names, so they must be unique and hold only letters, digits and
// underscores. The two socket rows expect the text Linux gives for ENXIO when a socket is opened
// as a file. The last sheet needs 3 x 2,147,483,647 + 30 = 6,442,450,971 sectors, well past the
// limit.
INSTANTIATE_TEST_SUITE_P(
    Open, Refusals,
    testing::Values(
        BadImage{"missing_path", "absent.iso", nothing, "{dir}/absent.iso: no such file"},
        BadImage{"path_below_a_file", "good.iso/x.bin", nothing, "{dir}/good.iso/x.bin: no such file"},
        BadImage{"folder", "folder", [](const fs::path &d) { return fs::create_directory(d / "folder"); },
                 "{dir}/folder: is a folder, not a disc image"},
        BadImage{"folder_named_like_a_sheet", "disc.cue",
                 [](const fs::path &d) { return fs::create_directory(d / "disc.cue"); },
                 "{dir}/disc.cue: is a folder, not a disc image"},
        BadImage{"empty_file", "empty.iso", [](const fs::path &d) { return discfix::write_text(d / "empty.iso", ""); },
                 "{dir}/empty.iso: empty file"},
        BadImage{"image_that_cannot_be_opened", "socket.bin",
                 [](const fs::path &d) { return make_socket(d / "socket.bin"); },
                 "{dir}/socket.bin: cannot be opened (No such device or address)"},
        BadImage{"fifo_without_writer", "pipe.bin",
                 [](const fs::path &d) { return mkfifo((d / "pipe.bin").c_str(), 0600) == 0; },
                 "{dir}/pipe.bin: empty file"},
        BadImage{"chd", "game.chd", [](const fs::path &d) { return discfix::write_text(d / "game.chd", "MComprHD"); },
                 "{dir}/game.chd: not a CHD image that can be opened (read error)"},
        BadImage{"unreadable_sheet", "socket.cue", [](const fs::path &d) { return make_socket(d / "socket.cue"); },
                 "{dir}/socket.cue: the cue sheet cannot be read"},
        BadImage{"sheet_without_file", "nofile.cue", sheet("nofile.cue", "REM nothing to mount\n" + kTrack),
                 "{dir}/nofile.cue: the cue sheet names no FILE"},
        BadImage{"wave_file", "wave.cue", sheet("wave.cue", "FILE \"track.bin\" WAVE\n" + kTrack),
                 "{dir}/wave.cue: FILE \"track.bin\" has type WAVE, not BINARY"},
        BadImage{"file_without_type", "notype.cue", sheet("notype.cue", "FILE \"track.bin\"\n" + kTrack),
                 "{dir}/notype.cue: FILE \"track.bin\" has no type"},
        BadImage{"missing_track_file", "missing.cue",
                 sheet("missing.cue", "FILE \"track.bin\" BINARY\n" + kTrack + "FILE \"absent.bin\" BINARY\n" +
                                          "  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"),
                 "{dir}/missing.cue: FILE \"absent.bin\" not found beside the sheet"},
        BadImage{"empty_track_file", "emptytrack.cue",
                 [](const fs::path &d) {
                     // The sheet is written only if the empty file was, so a failed setup cannot
                     // look like a missing track file.
                     return discfix::write_text(d / "empty.bin", "") &&
                            discfix::write_text(d / "emptytrack.cue", "FILE \"empty.bin\" BINARY\n" + kTrack);
                 },
                 "{dir}/emptytrack.cue: FILE \"empty.bin\" is empty"},
        BadImage{"track_file_is_a_folder", "folder.cue",
                 [](const fs::path &d) {
                     return fs::create_directory(d / "tracks") &&
                            discfix::write_text(d / "folder.cue", "FILE \"tracks\" BINARY\n" + kTrack);
                 },
                 "{dir}/folder.cue: FILE \"tracks\" cannot be opened (Is a directory)"},
        BadImage{"track_file_that_cannot_be_opened", "socket_track.cue",
                 [](const fs::path &d) {
                     // The whole path must fit in sun_path, or make_socket returns false and the
                     // case stops before the open.
                     return make_socket(d / "s.bin") &&
                            discfix::write_text(d / "socket_track.cue", "FILE \"s.bin\" BINARY\n" + kTrack);
                 },
                 "{dir}/socket_track.cue: FILE \"s.bin\" cannot be opened (No such device or address)"},
        BadImage{"layout_past_32_bits", "long.cue",
                 sheet("long.cue", "FILE \"track.bin\" BINARY\n  TRACK 01 MODE2/2352\n" + kLongestGap +
                                       "    INDEX 01 00:00:00\n  TRACK 02 MODE2/2352\n" + kLongestGap +
                                       "    INDEX 01 00:00:10\n  TRACK 03 MODE2/2352\n" + kLongestGap +
                                       "    INDEX 01 00:00:20\n"),
                 "{dir}/long.cue: the tracks lay out more than 4,294,967,295 sectors"}),
    [](const testing::TestParamInfo<BadImage> &i) { return std::string(i.param.name); });

// Gaps of nearly 2 x 2^31 frames and the file's 30 sectors still fit in
// 32-bit LBAs: G = 2,147,483,647 frames, then G - 75.
TEST(Layout32Bits, LongGapsThatFitStillOpen) {
    ScratchDir scratch("disc_refusal");
    const fs::path dir = scratch.path();
    ASSERT_TRUE(discfix::write_pattern_file(dir / "track.bin", 30 * kRaw));
    // The second gap is one second, or 75 frames, shorter than the first: 2,147,483,572. Track 1
    // gets file sectors 0 to 9 and track 2 gets 10 to 29.
    ASSERT_TRUE(discfix::write_text(dir / "fits.cue", "FILE \"track.bin\" BINARY\n  TRACK 01 MODE2/2352\n" +
                                                          kLongestGap + "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n" +
                                                          "    PREGAP 477218:34:22\n    INDEX 01 00:00:10\n"));
    PS1::ISOReader reader;
    ASSERT_TRUE(reader.Open(dir / "fits.cue")) << reader.LastOpenError();
    const uint32_t g = 2147483647u;
    // 4,294,967,249, just under the 32-bit limit, so the unsigned arithmetic in these checks does
    // not wrap.
    EXPECT_EQ(reader.GetSectorCount(), 2 * g - 45);  // G + 10 + (G - 75) + 20
    // The first gap takes LBAs 0 to G - 1.
    EXPECT_EQ(reader.TrackStartLBA(1), g);
    EXPECT_EQ(reader.TrackPregapLBA(2), g + 10);
    // Track 2's gap starts at G + 10 and is G - 75 long, which gives 4,294,967,229.
    EXPECT_EQ(reader.TrackStartLBA(2), 2 * g - 65);
    uint8_t b[kRaw];
    // The last LBA of the disc: 19 past the start of track 2, which begins at file sector 10,
    // hence file sector 29.
    ASSERT_TRUE(reader.ReadRawSector(2 * g - 46, b));
    EXPECT_EQ(discfix::Bytes(b, b + kRaw), discfix::pattern_bytes(29ull * kRaw, kRaw));
    // This LBA lies between 2,147,483,657 and 4,294,967,229, inside track 2's gap. No file bytes
    // back it, so it reads as zeros. It is also past the signed 32-bit range.
    ASSERT_TRUE(reader.ReadSector(4000000000u, b));
    EXPECT_EQ(discfix::Bytes(b, b + kCooked), discfix::Bytes(kCooked, 0));
}

}  // namespace
