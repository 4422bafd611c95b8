// The image reader's LBA layout and sector reads on generated images:
// single raw and cooked files, INDEX 00, PREGAP and POSTGAP, audio tracks,
// the volume descriptor, and which files hold raw sectors.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cdrom/iso_reader.h"
#include "disc_fixtures.h"
#include "tests/support/scratch_dir.h"
#include "tree_fixture.h"

namespace fs = std::filesystem;
using discfix::Bytes;
using discfix::kCooked;
using discfix::kRaw;

namespace {

// Mounts images generated in a scratch folder and checks which bytes each LBA returns. Most files
// hold a pattern computed from the byte offset, so the data itself shows which file sector was
// read. raw() and cooked() fetch one sector and record a failure if the reader refuses; reads that
// should be refused call the reader directly. OneFileSheet shares one large file between tests
// that differ only in the cue lines of track 2. The last tests check how the reader chooses
// between 2,048-byte and 2,352-byte sectors.
class Layout : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scratch.ok()); }
    fs::path file(const std::string &name) const { return fs::path(scratch.path()) / name; }

    Bytes raw(uint32_t lba) {
        // The fill is not zero, so a sector the reader left unwritten cannot pass for silence. A
        // refused read does not stop the test; the caller then compares this fill.
        Bytes b(kRaw, 0xA5);
        EXPECT_TRUE(reader.ReadRawSector(lba, b.data())) << "raw LBA " << lba;
        return b;
    }
    Bytes cooked(uint32_t lba) {
        Bytes b(kCooked, 0xA5);
        EXPECT_TRUE(reader.ReadSector(lba, b.data())) << "LBA " << lba;
        return b;
    }

    ScratchDir scratch{"disc_layout"};
    PS1::ISOReader reader;
};

TEST_F(Layout, RawFileIsOneDataTrackReadAtByte24OfEachSector) {
    ASSERT_TRUE(discfix::write_pattern_file(file("raw.bin"), 1000ull * kRaw));
    ASSERT_TRUE(reader.Open(file("raw.bin")));
    EXPECT_EQ(reader.GetSectorCount(), 1000u);
    EXPECT_EQ(reader.TrackCount(), 1u);
    EXPECT_EQ(reader.TrackStartLBA(1), 0u);
    EXPECT_EQ(reader.TrackPregapLBA(1), 0u);
    EXPECT_FALSE(reader.TrackIsAudio(1));
    EXPECT_EQ(reader.GetBinPath(), file("raw.bin").string());
    // 16 x 2,352 + 24 = 37,656.
    EXPECT_EQ(cooked(16), discfix::pattern_bytes(37656, kCooked));
    EXPECT_EQ(raw(999), discfix::pattern_bytes(999ull * kRaw, kRaw));

    uint8_t b[kRaw];
    EXPECT_FALSE(reader.ReadSector(1000, b));
    EXPECT_FALSE(reader.ReadRawSector(1000, b));
    EXPECT_FALSE(reader.ReadSector(0, nullptr));
    // A track number the disc does not have.
    EXPECT_EQ(reader.TrackStartLBA(7), 0u);
    // Zero is also the true answer for track 1, so the value alone does not tell an unknown track
    // from the first one.
    EXPECT_EQ(reader.TrackPregapLBA(7), 0u);
    EXPECT_FALSE(reader.TrackIsAudio(7));
}

TEST_F(Layout, CookedFileIgnoresItsPartialLastSectorAndHasNoRawSectors) {
    // Ten 2,048-byte sectors and 100 bytes more.
    ASSERT_TRUE(discfix::write_pattern_file(file("cooked.iso"), 20580));
    ASSERT_TRUE(reader.Open(file("cooked.iso")));
    EXPECT_EQ(reader.GetSectorCount(), 10u);
    EXPECT_EQ(cooked(9), discfix::pattern_bytes(9ull * kCooked, kCooked));
    uint8_t b[kRaw];
    EXPECT_FALSE(reader.ReadSector(10, b));
    // A cooked file stores only the 2,048 data bytes of each sector, so a raw read is refused even
    // at an LBA whose cooked read works.
    EXPECT_FALSE(reader.ReadRawSector(0, b));
    EXPECT_TRUE(reader.ReadSector(0, b));
}

// Two tracks in one raw file of 14,000 sectors; the pattern is written from
// file sector 13,490 on, the rest of the file is a hole.
class OneFileSheet : public Layout {
protected:
    void SetUp() override {
        Layout::SetUp();
        // 13,490 + 510 = 14,000, so the pattern runs to the end of the file and begins ten sectors
        // before 13,500, the earliest track boundary used. Expected sectors must come from this
        // range.
        ASSERT_TRUE(discfix::write_sparse_pattern_file(file("disc.bin"), 14000ull * kRaw, kRaw, 13490, 510));
    }
    // track2 holds the lines that follow TRACK 02 AUDIO. Cue times are minutes:seconds:frames with
    // 75 frames to the second, and disc.bin is named relative to the sheet.
    void open_sheet(const std::string &track2) {
        ASSERT_TRUE(discfix::write_text(file("disc.cue"), "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE2/2352\n"
                                                          "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n" + track2));
        ASSERT_TRUE(reader.Open(file("disc.cue"))) << reader.LastOpenError();
    }
    // Computes the expected bytes without reading the file, so it holds only from sector 13,490
    // on; earlier sectors are in the hole and read as zeros.
    Bytes file_sector(uint32_t sector) const { return discfix::pattern_bytes(uint64_t(sector) * kRaw, kRaw); }
};

TEST_F(OneFileSheet, Index00FramesAreReadFromTheFileAndMoveTheStart) {
    open_sheet("    INDEX 00 03:00:00\n    INDEX 01 03:02:00\n");
    EXPECT_EQ(reader.GetSectorCount(), 14000u);
    ASSERT_EQ(reader.TrackCount(), 2u);
    EXPECT_EQ(reader.TrackStartLBA(1), 0u);
    EXPECT_EQ(reader.TrackPregapLBA(2), 13500u);  // 3 x 60 x 75
    // (3 x 60 + 2) x 75 = 13,650. The 150 frames from INDEX 00 are already in the file, so the
    // disc keeps its 14,000 sectors.
    EXPECT_EQ(reader.TrackStartLBA(2), 13650u);
    EXPECT_TRUE(reader.TrackIsAudio(2));
    // Takes sectors on both sides of each boundary. Nothing is inserted, so LBA and file sector
    // are the same number throughout.
    for (uint32_t lba : {13499u, 13500u, 13575u, 13649u, 13650u, 13999u}) EXPECT_EQ(raw(lba), file_sector(lba)) << lba;
}

TEST_F(OneFileSheet, PregapInsertsSilentSectorsThatNoFileHolds) {
    open_sheet("    PREGAP 00:02:00\n    INDEX 01 03:02:00\n");
    // PREGAP 00:02:00 adds 2 x 75 = 150 sectors to the file's 14,000. They go in front of file
    // sector 13,650, so the gap is LBA 13,650 to 13,799 and the track starts at 13,800.
    EXPECT_EQ(reader.GetSectorCount(), 14150u);
    EXPECT_EQ(reader.TrackPregapLBA(2), 13650u);
    EXPECT_EQ(reader.TrackStartLBA(2), 13800u);
    EXPECT_EQ(raw(13649), file_sector(13649));
    for (uint32_t lba : {13650u, 13700u, 13799u}) {
        EXPECT_EQ(raw(lba), Bytes(kRaw, 0)) << lba;
        EXPECT_EQ(cooked(lba), Bytes(kCooked, 0)) << lba;
    }
    // Behind the gap an LBA is 150 more than its file sector: 13,800 reads 13,650, and the last
    // one, 14,149, reads 13,999.
    EXPECT_EQ(raw(13800), file_sector(13650));
    EXPECT_EQ(raw(14149), file_sector(13999));
    uint8_t b[kRaw];
    EXPECT_FALSE(reader.ReadRawSector(14150, b));
}

TEST_F(Layout, PostgapPutsSilentSectorsBetweenTwoFiles) {
    ASSERT_TRUE(discfix::write_pattern_file(file("a.bin"), 100ull * kRaw));
    ASSERT_TRUE(discfix::write_file(file("b.bin"), discfix::audio_track(50)));
    ASSERT_TRUE(discfix::write_text(file("two.cue"),
                                    "FILE \"a.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                                    "    POSTGAP 00:02:00\nFILE \"b.bin\" BINARY\n  TRACK 02 AUDIO\n"
                                    "    INDEX 01 00:00:00\n"));
    ASSERT_TRUE(reader.Open(file("two.cue"))) << reader.LastOpenError();
    // 100 sectors of a.bin + 150 of postgap + 50 of b.bin.
    EXPECT_EQ(reader.GetSectorCount(), 300u);
    EXPECT_EQ(reader.TrackStartLBA(1), 0u);
    // The silence follows track 1 and is not counted as a pregap of track 2, which has neither
    // INDEX 00 nor PREGAP, so its pregap and start are the same LBA.
    EXPECT_EQ(reader.TrackPregapLBA(2), 250u);
    EXPECT_EQ(reader.TrackStartLBA(2), 250u);
    EXPECT_EQ(reader.GetBinPath(), file("a.bin").string());
    EXPECT_EQ(raw(99), discfix::pattern_bytes(99ull * kRaw, kRaw));
    EXPECT_EQ(raw(100), Bytes(kRaw, 0));
    EXPECT_EQ(raw(249), Bytes(kRaw, 0));
    const Bytes audio = discfix::audio_track(50);
    EXPECT_EQ(raw(250), Bytes(audio.begin(), audio.begin() + kRaw));
    // LBA 299 is sector 299 - 250 = 49 of b.bin, its last.
    EXPECT_EQ(raw(299), Bytes(audio.end() - kRaw, audio.end()));
}

TEST_F(Layout, AudioOnlyDiscOpensWithoutAVolumeAndKeepsSampleOrder) {
    // Ten sectors and 1,000 bytes: not a whole number of either sector size,
    // raw because the sheet puts an audio track in it.
    ASSERT_TRUE(discfix::write_file(file("audio.bin"), discfix::audio_track(10, 1000)));
    ASSERT_TRUE(discfix::write_text(file("audio.cue"), "FILE \"audio.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"));
    ASSERT_TRUE(reader.Open(file("audio.cue")));
    // The file has 10 x 2,352 + 1,000 = 24,520 bytes. Cooked sectors would give 11, so the count
    // also shows which sector size was used.
    EXPECT_EQ(reader.GetSectorCount(), 10u);
    EXPECT_TRUE(reader.TrackIsAudio(1));
    EXPECT_EQ(reader.GetVolumeID(), "");
    EXPECT_EQ(reader.GetRootDirectory(), std::make_pair(0u, 0u));
    EXPECT_TRUE(reader.ListFiles("").empty());
    // Stereo frame 3 x 588 + 1 = 1,765 (0x06E5) little-endian, right channel 0x86E5.
    const Bytes s = raw(3);
    // A stereo frame takes four bytes, left sample then right, so bytes 4 to 7 are frame 1 of this
    // sector. Swapped bytes would put 0x06 first.
    EXPECT_EQ(s[4], 0xE5);
    EXPECT_EQ(s[5], 0x06);
    EXPECT_EQ(s[6], 0xE5);
    EXPECT_EQ(s[7], 0x86);
}

TEST_F(Layout, VolumeIdentifierDropsEverySpace) {
    discfix::Volume v = discfix::small_volume();
    v.descriptor("MY DISC", 18, kCooked);
    ASSERT_TRUE(discfix::write_file(file("my.iso"), v.bytes()));
    ASSERT_TRUE(reader.Open(file("my.iso")));
    // The space inside the name goes as well as the padding after it, so "MY DISC" and "MYDISC"
    // cannot be told apart by this identifier.
    EXPECT_EQ(reader.GetVolumeID(), "MYDISC");
    EXPECT_EQ(reader.GetRootDirectory(), std::make_pair(18u, kCooked));
}

TEST_F(Layout, CloseReturnsToTheClosedState) {
    ASSERT_TRUE(discfix::write_file(file("small.iso"), discfix::small_volume().bytes()));
    ASSERT_TRUE(reader.Open(file("small.iso")));
    EXPECT_TRUE(reader.IsOpen());
    // Queries are still allowed after Close() and give empty answers: zero counts, empty strings,
    // a null span and refused reads.
    reader.Close();
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.GetSectorCount(), 0u);
    EXPECT_EQ(reader.TrackCount(), 0u);
    EXPECT_EQ(reader.GetVolumeID(), "");
    EXPECT_EQ(reader.GetBinPath(), "");
    EXPECT_EQ(reader.SpanForLBA(0), nullptr);
    uint8_t b[kCooked];
    EXPECT_FALSE(reader.ReadSector(0, b));
}

// ---- which files hold raw sectors ----

// A cooked image of 147 sectors is also 128 raw sectors (301,056 bytes);
// its descriptor at the cooked place decides.
TEST_F(Layout, CookedImageOf147SectorsReadsCooked) {
    const discfix::TreeDisc *tree = disctest::shared_tree();
    ASSERT_NE(tree, nullptr);
    // Works on a copy in memory and writes it to this test's own folder, because the tree's files
    // are shared with other tests.
    Bytes iso = discfix::read_file(tree->iso);
    ASSERT_LE(iso.size(), 147u * kCooked);
    discfix::pad_to_sectors(iso, 147, kCooked);
    ASSERT_EQ(iso.size(), 301056u);
    ASSERT_TRUE(discfix::write_file(file("padded.iso"), iso));
    ASSERT_TRUE(reader.Open(file("padded.iso")));
    // 147 x 2,048 and 128 x 2,352 are both 301,056, so the size fits either reading; a count of
    // 147 shows that cooked was chosen.
    EXPECT_EQ(reader.GetSectorCount(), 147u);
    EXPECT_EQ(reader.GetVolumeID(), "TREE_DISC");
    std::string cnf(200, '\0');
    cnf.resize(reader.ReadFile("SYSTEM.CNF", reinterpret_cast<uint8_t *>(cnf.data()), cnf.size()));
    EXPECT_EQ(cnf, discfix::kSystemCnf);
    uint8_t b[kRaw];
    EXPECT_FALSE(reader.ReadRawSector(0, b));
}

TEST_F(Layout, RawImageOf128SectorsStillReadsRaw) {
    const discfix::TreeDisc *tree = disctest::shared_tree();
    ASSERT_NE(tree, nullptr);
    Bytes iso = discfix::read_file(tree->iso);
    ASSERT_LE(iso.size(), 128u * kCooked);
    discfix::pad_to_sectors(iso, 128, kCooked);
    // Wrapping makes each 2,048-byte sector 2,352 bytes long, which gives the same file size as
    // the test above. The descriptor now lies at 16 x 2,352 + 24 = 37,656 instead of 16 x 2,048 =
    // 32,768, and that place is what tells the two apart.
    const Bytes image = discfix::wrap_raw(iso);
    ASSERT_EQ(image.size(), 301056u);
    ASSERT_TRUE(discfix::write_file(file("raw128.bin"), image));
    ASSERT_TRUE(reader.Open(file("raw128.bin")));
    EXPECT_EQ(reader.GetSectorCount(), 128u);
    EXPECT_EQ(reader.GetVolumeID(), "TREE_DISC");
    EXPECT_EQ(raw(127), Bytes(image.end() - kRaw, image.end()));
    EXPECT_EQ(reader.GetFileSize("DATA.TXT"), discfix::tree_data_txt().size());
}

TEST_F(Layout, RawTrackCutShortReadsItsWholeSectorsRaw) {
    const discfix::TreeDisc *tree = disctest::shared_tree();
    ASSERT_NE(tree, nullptr);
    Bytes image = discfix::read_file(tree->bin);
    const uint32_t sectors = uint32_t(image.size() / kRaw);
    // Cutting 100 bytes leaves a size that is no multiple of 2,352, so the reader cannot know the
    // file as raw by an even division.
    image.resize(image.size() - 100);
    ASSERT_TRUE(discfix::write_file(file("cut.bin"), image));
    ASSERT_TRUE(reader.Open(file("cut.bin")));
    EXPECT_EQ(reader.GetSectorCount(), sectors - 1);
    // The cut sector, number sectors - 1, is dropped whole, which makes sectors - 2 the last LBA
    // that can be read.
    EXPECT_EQ(raw(sectors - 2), Bytes(image.begin() + (sectors - 2) * kRaw, image.begin() + (sectors - 1) * kRaw));
    uint8_t b[kRaw];
    EXPECT_FALSE(reader.ReadRawSector(sectors - 1, b));
    EXPECT_EQ(reader.GetVolumeID(), "TREE_DISC");
    PS1::ISOFileEntry e;
    EXPECT_TRUE(reader.FindFile("SYSTEM.CNF", e));
}

}  // namespace
