// The drive's flat disc interface, with a recording fake in place of the
// mod runtime's disc patch: the null handle, the buffer sizes, one patch
// per successful read and none after a failed one.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "cdrom/cdrom_neighbours.h"
#include "cdrom/iso_reader_c.h"
#include "disc_fixtures.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;
using discfix::Bytes;
using discfix::kCooked;
using discfix::kRaw;

namespace {

// The defaulted equality lets a test compare the whole recorded list with a literal one, which
// checks the number and order of the calls as well as their arguments.
struct PatchCall {
    uint32_t lba;
    int kind;
    size_t length;
    bool operator==(const PatchCall &) const = default;
};
// Global because the fake below is a free C function that cannot reach a fixture; SetUp empties it
// so no test sees another's calls.
std::vector<PatchCall> s_patches;

}  // namespace

// The fake marks the sector's first byte, so the caller is seen to get the
// patched bytes.
extern "C" int mod_runtime_patch_disc_sector(uint32_t lba, int kind, uint8_t *sector, size_t length) {
    s_patches.push_back({lba, kind, length});
    // XOR with 0xFF changes a byte whatever its value, and a second patch would change it back, so
    // the byte also shows that the patch ran once.
    sector[0] ^= 0xFF;
    return 1;
}

namespace {

class Flat : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        s_patches.clear();
        // A raw data track of 20 sectors and an audio track of 10 in another file.
        ASSERT_TRUE(discfix::write_pattern_file(file("data.bin"), 20 * kRaw));
        ASSERT_TRUE(discfix::write_file(file("audio.bin"), discfix::audio_track(10)));
        // The layout the tests count on: data at LBA 0-19, a five-frame pregap at 20-24 that
        // neither file holds, audio at 25-34, 35 sectors in all.
        ASSERT_TRUE(discfix::write_text(file("disc.cue"),
                                        "FILE \"data.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                                        "FILE \"audio.bin\" BINARY\n  TRACK 02 AUDIO\n    PREGAP 00:00:05\n"
                                        "    INDEX 01 00:00:00\n"));
        ASSERT_TRUE(discfix::write_pattern_file(file("cooked.iso"), 8 * kCooked));
    }
    // Runs after a failed ASSERT too, so tests open into the member and leave closing to this; it
    // stays null in a test that mounts nothing.
    void TearDown() override {
        if (handle) iso_close(handle);
    }
    std::string file(const char *name) const { return (fs::path(scratch.path()) / name).string(); }

    ScratchDir scratch{"disc_flat"};
    IsoHandle *handle = nullptr;
};

TEST_F(Flat, NullHandleAnswersAsAnAbsentDisc) {
    uint8_t b[kRaw] = {};
    // The null handle still counts one track, although it has no sectors.
    EXPECT_EQ(iso_track_count(nullptr), 1);
    EXPECT_EQ(iso_sector_count(nullptr), 0u);
    EXPECT_EQ(iso_track_start_lba(nullptr, 1), 0u);
    EXPECT_EQ(iso_track_pregap_lba(nullptr, 1), 0u);
    EXPECT_EQ(iso_track_is_audio(nullptr, 1), 0);
    EXPECT_EQ(iso_read_sector(nullptr, 0, b, sizeof b), 0);
    EXPECT_EQ(iso_read_raw_sector(nullptr, 0, b, sizeof b), 0);
    iso_close(nullptr);
    EXPECT_EQ(iso_open(nullptr), nullptr);
    EXPECT_EQ(iso_open(file("absent.cue").c_str()), nullptr);
    EXPECT_TRUE(s_patches.empty());
}

TEST_F(Flat, TrackTableOfTheMountedSheet) {
    handle = iso_open(file("disc.cue").c_str());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(iso_sector_count(handle), 35u);
    EXPECT_EQ(iso_track_count(handle), 2);
    EXPECT_EQ(iso_track_start_lba(handle, 1), 0u);
    EXPECT_EQ(iso_track_pregap_lba(handle, 2), 20u);
    EXPECT_EQ(iso_track_start_lba(handle, 2), 25u);
    EXPECT_EQ(iso_track_is_audio(handle, 1), 0);
    EXPECT_EQ(iso_track_is_audio(handle, 2), 1);
    // The sheet has no track 3. The answer is 0, which is also track 1's real start, so 0 alone
    // does not tell a caller that a track is absent.
    EXPECT_EQ(iso_track_start_lba(handle, 3), 0u);
}

TEST_F(Flat, BuffersBelowASectorAreRefusedUntouched) {
    handle = iso_open(file("disc.cue").c_str());
    ASSERT_NE(handle, nullptr);
    // A known fill, so that even a partial write by a refused read would show.
    Bytes buf(kRaw, 0xA5);
    EXPECT_EQ(iso_read_raw_sector(handle, 0, buf.data(), kRaw - 1), 0);
    EXPECT_EQ(iso_read_sector(handle, 0, buf.data(), kCooked - 1), 0);
    EXPECT_EQ(buf, Bytes(kRaw, 0xA5));
    EXPECT_TRUE(s_patches.empty());
}

TEST_F(Flat, EverySuccessfulReadIsPatchedOnce) {
    handle = iso_open(file("disc.cue").c_str());
    ASSERT_NE(handle, nullptr);
    Bytes buf(kRaw);
    ASSERT_EQ(iso_read_sector(handle, 5, buf.data(), kCooked), 1);
    // The cooked data starts 24 bytes into the raw sector, after sync, header and subheader: for
    // LBA 5 that is file offset 5 * 2352 + 24 = 11784.
    Bytes want = discfix::pattern_bytes(5 * kRaw + 24, kCooked);
    want[0] ^= 0xFF;
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + kCooked), want);

    ASSERT_EQ(iso_read_raw_sector(handle, 6, buf.data(), kRaw), 1);
    want = discfix::pattern_bytes(6 * kRaw, kRaw);
    want[0] ^= 0xFF;
    EXPECT_EQ(buf, want);

    // A gap sector is a successful read too.
    ASSERT_EQ(iso_read_raw_sector(handle, 22, buf.data(), kRaw + 100), 1);
    // Kind is 0 for a cooked read and 1 for a raw one. The length is the sector's, not the
    // caller's: the last read offered 2452 bytes and 2352 were patched.
    EXPECT_EQ(s_patches, (std::vector<PatchCall>{{5, 0, 2048}, {6, 1, 2352}, {22, 1, 2352}}));

    s_patches.clear();
    // LBA 35 is the first past the end, as the layout covers 0-34.
    EXPECT_EQ(iso_read_sector(handle, 35, buf.data(), kCooked), 0);
    EXPECT_EQ(iso_read_raw_sector(handle, 35, buf.data(), kRaw), 0);
    EXPECT_EQ(iso_read_sector(handle, 0, nullptr, kCooked), 0);
    EXPECT_TRUE(s_patches.empty());
}

TEST_F(Flat, RawReadOfACookedImageFailsWithoutAPatch) {
    handle = iso_open(file("cooked.iso").c_str());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(iso_track_count(handle), 1);
    Bytes buf(kRaw);
    EXPECT_EQ(iso_read_raw_sector(handle, 0, buf.data(), kRaw), 0);
    EXPECT_TRUE(s_patches.empty());
    // LBA 7 is the last of the image's eight sectors. The larger buffer is accepted, and the patch
    // still gets 2048 bytes.
    EXPECT_EQ(iso_read_sector(handle, 7, buf.data(), kRaw), 1);
    EXPECT_EQ(s_patches, (std::vector<PatchCall>{{7, 0, 2048}}));
}

}  // namespace
