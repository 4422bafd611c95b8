// Identification of CHD images made by chdman from a generated cue/bin
// set: the same identity as the set, the CRC-32 over raw sectors checked
// against Python's zlib, a damaged hunk, an audio-only CHD and a file that
// is no CHD.
#include <gtest/gtest.h>

#include <libchdr/chd.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cdrom/disc_identity.h"
#include "cdrom/disc_identity_internal.h"
#include "cdrom/iso_reader.h"
#include "chd_fixtures.h"
#include "identity_fixtures.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;
using discfix::Bytes;

namespace {

// Builds one small two-track disc as a cue/bin set, converts it to a CHD and compares what
// identify_disc reports for each. The disc is made on first use and shared by the tests, which
// only read it; files a test writes go to its own scratch folder. Later tests vary one thing at a
// time: the CRC against an outside implementation, netplay requirements, damaged audio, a CHD
// without a data track and random bytes. Expected error texts are compared whole, so rewording one
// in the reader breaks a test here.
constexpr const char *kSerial = "SLES-90017";
// At 75 sectors a second this is 4 seconds: 150 sectors of INDEX 00, then 150 from INDEX 01 on.
constexpr uint32_t kAudioSectors = 300;

// The generated disc: a tree whose SYSTEM.CNF boots SLES_900.17 made into a
// raw data track, an audio track with a 2-second INDEX 00 in its file, the
// sheet over both and its CHD.
struct ChdDisc {
    fs::path cue, chd;
};

bool make_disc(const fs::path &dir, ChdDisc &disc, std::string &error) {
    const fs::path tree = dir / "tree";
    fs::create_directories(tree);
    if (!discfix::write_text(tree / "SYSTEM.CNF", idfix::boot_line("SLES_900.17")) ||
        !discfix::write_file(tree / "SLES_900.17", discfix::pattern_bytes(0, 3 * 2048))) {
        error = "cannot write the tree";
        return false;
    }
    discfix::TreeDisc data;
    if (!idfix::build_disc(PSX_DISC_BUILD, tree, dir / "game", data, error)) return false;
    disc.cue = dir / "game2.cue";
    disc.chd = dir / "game2.chd";
    // The FILE names are relative, so the sheet has to lie in the same folder as both bin files.
    const std::string sheet = "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                              "FILE \"game_02.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n"
                              "    INDEX 01 00:02:00\n";
    if (!discfix::write_file(dir / "game_02.bin", chdfix::audio_counter(kAudioSectors, 0x2000)) ||
        !discfix::write_text(disc.cue, sheet)) {
        error = "cannot write the sheet";
        return false;
    }
    return chdfix::make_cd_chd(disc.cue, disc.chd, dir, error);
}

// Made once per test program; null with the reason when it could not be.
const ChdDisc *shared_disc(std::string &why) {
    static ScratchDir scratch("disc_identity_chd");
    static ChdDisc disc;
    static std::string error;
    // The initialiser runs once and fills disc and error, so those must be declared before it. A
    // failure is kept too: later callers get null and the same reason without another attempt. The
    // static scratch folder keeps the files in place for all tests.
    static const bool made = scratch.ok() ? make_disc(scratch.path(), disc, error) : (error = "no scratch folder", false);
    why = error;
    return made ? &disc : nullptr;
}

class ChdIdentity : public ::testing::Test {
protected:
    void SetUp() override {
        disc = shared_disc(error);
        // A fatal failure in SetUp makes the framework skip the test body, so the tests can use
        // disc without checking it.
        ASSERT_NE(disc, nullptr) << error;
        ASSERT_TRUE(scratch.ok());
    }
    std::string error;
    const ChdDisc *disc = nullptr;
    ScratchDir scratch{"disc_identity_chd_work"};
};

TEST_F(ChdIdentity, IsTheIdentityOfItsCueBin) {
    const TolvaneV4::DiscIdentity cue = TolvaneV4::identify_disc(disc->cue, kSerial, 0, false, false, nullptr);
    const TolvaneV4::DiscIdentity chd = TolvaneV4::identify_disc(disc->chd, kSerial, 0, false, false, nullptr);
    // The cue's identity is pinned to known values first; otherwise two readings that are wrong in
    // the same way would still agree. The boot file SLES_900.17 becomes the serial SLES-90017.
    EXPECT_EQ(cue.boot_serial, kSerial);
    EXPECT_EQ(cue.region, "PAL");
    EXPECT_TRUE(cue.serial_match);
    EXPECT_EQ(cue.track_count, 2);

    EXPECT_TRUE(chd.readable);
    EXPECT_TRUE(chd.toc_readable);
    EXPECT_TRUE(chd.iso9660);
    EXPECT_FALSE(chd.mount_is_cue);
    EXPECT_EQ(chd.volume_id, cue.volume_id);
    EXPECT_EQ(chd.boot_serial, cue.boot_serial);
    EXPECT_EQ(chd.region, cue.region);
    EXPECT_TRUE(chd.serial_match);
    EXPECT_EQ(chd.track_count, cue.track_count);
    EXPECT_EQ(chd.leadout_lba, cue.leadout_lba);
    EXPECT_EQ(chd.toc_fingerprint, cue.toc_fingerprint);
    EXPECT_EQ(chd.error, "");

    PS1::ISOReader a, b;
    ASSERT_TRUE(a.Open(disc->cue.string())) << a.LastOpenError();
    ASSERT_TRUE(b.Open(disc->chd.string())) << b.LastOpenError();
    // The fingerprint only says that the layouts differ; on failure the text shows where.
    EXPECT_EQ(TolvaneV4::disc_toc_text(b, 2), TolvaneV4::disc_toc_text(a, 2));
}

TEST_F(ChdIdentity, CrcIsOverTheRawSectors) {
    // The disc's raw sectors as the cue/bin gives them, for Python.
    PS1::ISOReader cue;
    ASSERT_TRUE(cue.Open(disc->cue.string())) << cue.LastOpenError();
    const fs::path raw = fs::path(scratch.path()) / "raw_sectors.bin";
    {
        // The block closes the stream at its end, so all data is written out before Python opens
        // the file.
        std::ofstream out(raw, std::ios::binary);
        std::vector<uint8_t> sector(PS1::kCdRawSize);
        for (uint32_t lba = 0; lba < cue.GetSectorCount(); lba++) {
            ASSERT_TRUE(cue.ReadRawSector(lba, sector.data())) << lba;
            out.write(reinterpret_cast<const char *>(sector.data()), std::streamsize(sector.size()));
        }
    }
    // The 64-bit result leaves room for a negative failure value beside every possible 32-bit CRC.
    const int64_t python = idfix::python_crc32(PSX_PYTHON3, raw);
    ASSERT_GE(python, 0) << "python3 gave no CRC";

    // Python's value is passed in as the expected CRC, so crc_match tests the comparison as well
    // as the calculation.
    const TolvaneV4::DiscIdentity id = TolvaneV4::identify_disc(disc->chd, "", uint32_t(python), true, true, nullptr);
    EXPECT_TRUE(id.crc_computed);
    EXPECT_EQ(int64_t(id.crc32), python);
    EXPECT_TRUE(id.crc_match);
    EXPECT_EQ(id.error, "");
}

TEST_F(ChdIdentity, NetplayTakesItWithoutItsRequirements) {
    // The requirements are filled with values that are not this disc's, so the pass shows that
    // they are not held against a CHD.
    const TolvaneV4::NetplayDiscExpect expect{true, 5, true, 1, "0000"};
    const TolvaneV4::DiscIdentity id = TolvaneV4::identify_disc(disc->chd, "", 0, false, false, &expect);
    EXPECT_TRUE(id.netplay_ok);
    EXPECT_EQ(id.netplay_error, "");
}

// The map entry of a hunk as libchdr decodes it: the compression type (0
// to 3 a codec, 5 a copy of another hunk), a 24-bit length, a 48-bit
// offset (the hunk copied, for type 5).
struct MapEntry {
    uint8_t type;
    uint32_t length;
    uint64_t offset;
};

std::vector<MapEntry> hunk_map(const fs::path &path) {
    std::vector<MapEntry> map;
    chd_file *file = nullptr;
    if (chd_open(path.c_str(), CHD_OPEN_READ, nullptr, &file) != CHDERR_NONE) return map;
    const chd_header *h = chd_get_header(file);
    // The decoding below holds only for version 5 with 12-byte entries. For another layout the map
    // stays empty, which the caller treats as a failure.
    if (h->version == 5 && h->mapentrybytes == 12 && h->rawmap) {
        for (uint32_t i = 0; i < h->hunkcount; i++) {
            const uint8_t *e = h->rawmap + size_t(i) * 12;
            // Both numbers are stored high byte first: length bytes 00 01 02 give 258. Entries are
            // copied out because the raw map belongs to the file handle closed below.
            MapEntry m{e[0], uint32_t(e[1]) << 16 | uint32_t(e[2]) << 8 | e[3], 0};
            for (int k = 4; k < 10; k++) m.offset = m.offset << 8 | e[k];
            map.push_back(m);
        }
    }
    chd_close(file);
    return map;
}

TEST_F(ChdIdentity, ADamagedHunkFailsTheRawSectorCrc) {
    // The last compressed hunk that no other hunk copies: audio.
    const std::vector<MapEntry> map = hunk_map(disc->chd);
    ASSERT_FALSE(map.empty());
    int64_t target = -1;
    // Searching from the end finds audio, since the audio track comes last, and leaves the data
    // track with SYSTEM.CNF intact.
    for (int64_t i = int64_t(map.size()) - 1; i >= 0 && target < 0; i--) {
        // Types above 3 have no compressed data of their own, and 16 bytes are enough to hold the
        // four damaged ones in the middle.
        if (map[size_t(i)].type > 3 || map[size_t(i)].length < 16) continue;
        bool copied = false;
        // A hunk that others copy is passed over, so that the damage stays in one place.
        for (const MapEntry &m : map) copied = copied || (m.type == 5 && m.offset == uint64_t(i));
        if (!copied) target = i;
    }
    ASSERT_GE(target, 0);
    Bytes bytes = discfix::read_file(disc->chd);
    const uint64_t middle = map[size_t(target)].offset + map[size_t(target)].length / 2;
    ASSERT_LT(middle + 4, bytes.size());
    // XOR with a nonzero value changes every byte whatever it held. For a hunk of 100 bytes at
    // offset 1000 these are bytes 1050 to 1053.
    for (int k = 0; k < 4; k++) bytes[size_t(middle) + k] ^= 0x5A;
    const fs::path damaged = fs::path(scratch.path()) / "damaged.chd";
    ASSERT_TRUE(discfix::write_file(damaged, bytes));

    const TolvaneV4::DiscIdentity id = TolvaneV4::identify_disc(damaged, kSerial, 0, true, true, nullptr);
    EXPECT_TRUE(id.readable);
    EXPECT_TRUE(id.iso9660);
    EXPECT_EQ(id.boot_serial, kSerial);  // SYSTEM.CNF is in the data track
    // A sector that cannot be decoded must give no CRC at all, not one over the sectors that could
    // be read.
    EXPECT_FALSE(id.crc_computed);
    EXPECT_FALSE(id.crc_match);
    EXPECT_EQ(id.error, "The CHD opened, but a raw sector could not be decoded.");
}

TEST_F(ChdIdentity, AnAudioOnlyChdHasNoFileSystem) {
    const fs::path dir = scratch.path();
    ASSERT_TRUE(discfix::write_file(dir / "music.bin", chdfix::audio_counter(100, 0)));
    ASSERT_TRUE(discfix::write_text(dir / "music.cue", "FILE \"music.bin\" BINARY\n  TRACK 01 AUDIO\n"
                                                       "    INDEX 01 00:00:00\n"));
    std::string why;
    ASSERT_TRUE(chdfix::make_cd_chd(dir / "music.cue", dir / "music.chd", dir, why)) << why;

    const TolvaneV4::DiscIdentity id = TolvaneV4::identify_disc(dir / "music.chd", "scps-90018", 0, false, true, nullptr);
    EXPECT_TRUE(id.readable);
    EXPECT_TRUE(id.toc_readable);
    EXPECT_FALSE(id.iso9660);
    // With no file system there is no boot serial to read, so the region comes from the serial
    // passed in, here in lower case.
    EXPECT_EQ(id.region, "NTSC-J");
    EXPECT_FALSE(id.crc_computed);
    EXPECT_EQ(id.error, "No ISO9660 CD001 header was found in the CHD data track.");
    EXPECT_TRUE(id.netplay_ok);
}

TEST_F(ChdIdentity, AFileThatIsNoChdIsNotReadableNorForNetplay) {
    Bytes junk(65536);
    // The fixed seed gives the same bytes on each run.
    std::mt19937 rng(33);
    for (uint8_t &b : junk) b = uint8_t(rng());
    const fs::path bad = fs::path(scratch.path()) / "bad.chd";
    ASSERT_TRUE(discfix::write_file(bad, junk));

    // Netplay refuses the file even without an expectation, whereas the readable audio-only CHD
    // passes in that case: an unreadable image is enough to refuse.
    for (const bool with_expect : {false, true}) {
        SCOPED_TRACE(with_expect ? "with an expectation" : "without one");
        const TolvaneV4::NetplayDiscExpect expect{};
        const TolvaneV4::DiscIdentity id =
            TolvaneV4::identify_disc(bad, kSerial, 0, true, true, with_expect ? &expect : nullptr);
        EXPECT_FALSE(id.readable);
        EXPECT_FALSE(id.toc_readable);
        EXPECT_EQ(id.error, "Could not open or decode the CHD disc image.");
        EXPECT_FALSE(id.netplay_ok);
        EXPECT_FALSE(id.crc_computed);
    }
}

}  // namespace
