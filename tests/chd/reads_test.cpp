// A CHD made by chdman from a generated three-track cue/bin against the
// cue/bin itself: the track table and sector count that the layout rules
// give for that sheet, every LBA's bytes raw and cooked, audio byte order,
// ISO9660 files, the flat interface; and the user data of every track type
// that chdman stores cooked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <libchdr/chd.h>

#include "cdrom/iso_reader.h"
#include "cdrom/iso_reader_c.h"
#include "chd_fixtures.h"
#include "shared_disc.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;
using chdfix::Bytes;
using discfix::kCooked;
using discfix::kRaw;

namespace {

Bytes raw_of(PS1::ISOReader &reader, uint32_t lba) {
    Bytes b(kRaw, 0xA5);
    EXPECT_TRUE(reader.ReadRawSector(lba, b.data())) << "raw LBA " << lba;
    return b;
}

Bytes cooked_of(PS1::ISOReader &reader, uint32_t lba) {
    Bytes b(kCooked, 0xA5);
    EXPECT_TRUE(reader.ReadSector(lba, b.data())) << "LBA " << lba;
    return b;
}

Bytes file_of(PS1::ISOReader &reader, const std::string &path) {
    Bytes b(64 * 1024);
    b.resize(reader.ReadFile(path, b.data(), b.size()));
    return b;
}

uint32_t round_up4(uint32_t v) { return (v + 3) / 4 * 4; }

class ChdDisc : public testing::Test {
protected:
    void SetUp() override {
        disc = chdtest::shared_disc();
        ASSERT_NE(disc, nullptr);
        ASSERT_TRUE(chd.Open(disc->chd.string())) << chd.LastOpenError();
        ASSERT_TRUE(cue.Open(disc->cue.string())) << cue.LastOpenError();
        n = disc->data_sectors;
        ASSERT_GT(n, 16u);
    }

    const chdfix::ThreeTrackDisc *disc = nullptr;
    PS1::ISOReader chd, cue;
    uint32_t n = 0;  // track 1's sectors
};

// The metadata text chdman wrote for entry i.
std::string metadata_text(const fs::path &path, uint32_t i) {
    chd_file *file = nullptr;
    if (chd_open(path.c_str(), CHD_OPEN_READ, nullptr, &file) != CHDERR_NONE) return "";
    char text[256] = {};
    uint32_t length = 0;
    chd_get_metadata(file, CDROM_TRACK_METADATA2_TAG, i, text, 255, &length, nullptr, nullptr);
    chd_close(file);
    return text;
}

TEST_F(ChdDisc, TrackTableAndSectorCountFollowTheSheet) {
    // chdman keeps track 2's INDEX 00 frames in the track (a V pregap type)
    // and leaves track 3's PREGAP out of the file.
    const std::string t2 = metadata_text(disc->chd, 1), t3 = metadata_text(disc->chd, 2);
    EXPECT_NE(t2.find("FRAMES:203 PREGAP:150 PGTYPE:V"), std::string::npos) << t2;
    EXPECT_NE(t3.find("FRAMES:101 PREGAP:150 PGTYPE:"), std::string::npos) << t3;
    EXPECT_EQ(t3.find("PGTYPE:V"), std::string::npos) << t3;

    struct Row {
        int number;
        bool audio;
        uint32_t start, pregap;
    };
    // Track 2's 150 INDEX 00 frames are its own; track 3's 150 gap LBAs are
    // silence between track 2's end and track 3's first frame.
    const Row want[] = {
        {1, false, 0, 0},
        {2, true, n + 150, n},
        {3, true, n + 203 + 150, n + 203},
    };
    const uint32_t total = n + 203 + 150 + 101;
    for (PS1::ISOReader *r : {&chd, &cue}) {
        SCOPED_TRACE(r == &chd ? "chd" : "cue");
        EXPECT_EQ(r->GetSectorCount(), total);
        ASSERT_EQ(r->TrackCount(), 3u);
        for (const Row &w : want) {
            EXPECT_EQ(r->TrackStartLBA(w.number), w.start) << w.number;
            EXPECT_EQ(r->TrackPregapLBA(w.number), w.pregap) << w.number;
            EXPECT_EQ(r->TrackIsAudio(w.number), w.audio) << w.number;
        }
        EXPECT_EQ(r->GetVolumeID(), "TREE_DISC");
    }
    EXPECT_EQ(chd.GetBinPath(), disc->chd.string());
    EXPECT_EQ(chd.SpanForLBA(0), nullptr);
}

TEST_F(ChdDisc, EveryLbaReadsAsFromTheCueBin) {
    const uint32_t total = cue.GetSectorCount();
    ASSERT_EQ(chd.GetSectorCount(), total);
    for (uint32_t lba = 0; lba < total; lba++) {
        ASSERT_EQ(raw_of(chd, lba), raw_of(cue, lba)) << "raw LBA " << lba;
        ASSERT_EQ(cooked_of(chd, lba), cooked_of(cue, lba)) << "LBA " << lba;
    }
    // The silent pregap of track 3.
    EXPECT_EQ(raw_of(chd, n + 203), Bytes(kRaw, 0));
    EXPECT_EQ(raw_of(chd, n + 203 + 149), Bytes(kRaw, 0));
    uint8_t b[kRaw];
    EXPECT_FALSE(chd.ReadRawSector(total, b));
    EXPECT_FALSE(chd.ReadSector(total, b));
    EXPECT_FALSE(chd.ReadSector(0, nullptr));
    EXPECT_FALSE(chd.ReadRawSector(0, nullptr));
}

TEST_F(ChdDisc, AudioIsStoredBigEndianAndReadLittleEndian) {
    // Track 2's first frame follows track 1's frames, rounded up to 4.
    const uint32_t frame = round_up4(n);
    chd_file *file = nullptr;
    ASSERT_EQ(chd_open(disc->chd.c_str(), CHD_OPEN_READ, nullptr, &file), CHDERR_NONE);
    const uint32_t hunk_bytes = chd_get_header(file)->hunkbytes;
    ASSERT_EQ(hunk_bytes, chdfix::kHunkFrames * chdfix::kFrame);
    Bytes hunk(hunk_bytes);
    ASSERT_EQ(chd_read(file, frame / chdfix::kHunkFrames, hunk.data()), CHDERR_NONE);
    chd_close(file);
    const uint8_t *stored = &hunk[(frame % chdfix::kHunkFrames) * chdfix::kFrame];

    const Bytes sector = raw_of(chd, n);
    const Bytes bin = discfix::read_file(disc->track2_bin);
    ASSERT_GE(bin.size(), kRaw);
    EXPECT_EQ(sector, Bytes(bin.begin(), bin.begin() + kRaw));
    // The first sample, left 0x1234 and right 0xEDCB.
    EXPECT_EQ(sector[0], 0x34);
    EXPECT_EQ(sector[1], 0x12);
    EXPECT_EQ(sector[2], 0xCB);
    EXPECT_EQ(sector[3], 0xED);
    for (size_t i = 0; i < kRaw; i += 2) {
        ASSERT_EQ(stored[i], sector[i + 1]) << i;
        ASSERT_EQ(stored[i + 1], sector[i]) << i;
    }
}

TEST_F(ChdDisc, FilesReadAsFromTheCueBin) {
    const Bytes cnf = file_of(chd, "SYSTEM.CNF");
    EXPECT_EQ(cnf, Bytes(discfix::kSystemCnf, discfix::kSystemCnf + std::strlen(discfix::kSystemCnf)));
    EXPECT_EQ(cnf, file_of(cue, "SYSTEM.CNF"));
    const Bytes exe = file_of(chd, discfix::kExeName);
    EXPECT_EQ(exe, discfix::tree_exe());
    EXPECT_EQ(exe, file_of(cue, discfix::kExeName));
    const std::string data = discfix::tree_data_txt();
    EXPECT_EQ(file_of(chd, "data.txt"), Bytes(data.begin(), data.end()));
    const Bytes inner = file_of(chd, "SUBDIR/INNER.TXT");
    EXPECT_EQ(inner, Bytes(discfix::kInnerText, discfix::kInnerText + std::strlen(discfix::kInnerText)));
}

TEST_F(ChdDisc, FlatInterfaceMountsAChdWhateverTheExtensionsCase) {
    ScratchDir scratch("chd_flat");
    ASSERT_TRUE(scratch.ok());
    const fs::path upper = fs::path(scratch.path()) / "DISC.CHD";
    fs::copy_file(disc->chd, upper);
    IsoHandle *h = iso_open(upper.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(iso_sector_count(h), cue.GetSectorCount());
    EXPECT_EQ(iso_track_count(h), 3);
    EXPECT_EQ(iso_track_start_lba(h, 3), n + 203 + 150);
    EXPECT_EQ(iso_track_is_audio(h, 2), 1);
    Bytes b(kRaw);
    ASSERT_EQ(iso_read_raw_sector(h, n + 160, b.data(), b.size()), 1);
    EXPECT_EQ(b, raw_of(cue, n + 160));
    EXPECT_EQ(iso_read_raw_sector(h, n + 160, b.data(), kRaw - 1), 0);
    ASSERT_EQ(iso_read_sector(h, 16, b.data(), kCooked), 1);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + kCooked), cooked_of(cue, 16));
    iso_close(h);
}

TEST_F(ChdDisc, AReaderKeepsNothingOfTheChdItMountedBefore) {
    chd.Close();
    EXPECT_FALSE(chd.IsOpen());
    EXPECT_EQ(chd.GetSectorCount(), 0u);
    EXPECT_EQ(chd.TrackCount(), 0u);
    uint8_t b[kRaw];
    EXPECT_FALSE(chd.ReadRawSector(0, b));

    ASSERT_TRUE(chd.Open(disc->chd.string()));
    ASSERT_TRUE(chd.Open(disc->data_bin.string())) << chd.LastOpenError();
    EXPECT_EQ(chd.GetSectorCount(), n);
    EXPECT_EQ(chd.TrackCount(), 1u);
    EXPECT_EQ(raw_of(chd, n - 1), raw_of(cue, n - 1));

    ASSERT_TRUE(chd.Open(disc->chd.string()));
    EXPECT_FALSE(chd.Open((disc->chd.parent_path() / "absent.chd").string()));
    EXPECT_EQ(chd.GetSectorCount(), 0u);
    EXPECT_EQ(chd.TrackCount(), 0u);
}

// Track types that chdman stores as less than a whole sector: each CHD,
// made from the disc tests' small volume, reads the volume's user data at
// every LBA and finds its files.
struct CookedCase {
    const char *name;
    const char *cue_type;
    std::function<Bytes(const Bytes &volume)> track;  // the track file from the 2,048-byte volume
};
void PrintTo(const CookedCase &c, std::ostream *os) { *os << c.name; }

// A Mode 1 sector: sync, the header (minute, second, frame in BCD, mode 1),
// user data, and the EDC/ECC area left zero.
Bytes mode1_raw(const Bytes &volume) {
    const size_t sectors = volume.size() / kCooked;
    Bytes out(sectors * kRaw, 0);
    for (size_t i = 0; i < sectors; i++) {
        uint8_t *s = &out[i * kRaw];
        s[0] = 0x00;
        std::memset(s + 1, 0xFF, 10);
        const uint32_t at = uint32_t(i) + 150;
        auto bcd = [](uint32_t v) { return uint8_t((v / 10) << 4 | v % 10); };
        s[12] = bcd(at / 75 / 60);
        s[13] = bcd(at / 75 % 60);
        s[14] = bcd(at % 75);
        s[15] = 1;
        std::memcpy(s + 16, &volume[i * kCooked], kCooked);
    }
    return out;
}

// Mode 2 sectors without their sync and header: 2,336 bytes from the subheader on.
Bytes mode2_2336(const Bytes &volume) {
    const Bytes raw = discfix::wrap_raw(volume);
    Bytes out;
    for (size_t at = 0; at < raw.size(); at += kRaw) out.insert(out.end(), raw.begin() + at + 16, raw.begin() + at + kRaw);
    return out;
}

class ChdCookedTracks : public testing::TestWithParam<CookedCase> {};

TEST_P(ChdCookedTracks, ReadTheirUserData) {
    ScratchDir scratch("chd_cooked");
    ASSERT_TRUE(scratch.ok());
    const fs::path dir = scratch.path();
    // Enough sectors for chdman to write a CHD that opens.
    Bytes volume = discfix::small_volume().bytes();
    discfix::pad_to_sectors(volume, 400, kCooked);
    ASSERT_TRUE(discfix::write_file(dir / "track.bin", GetParam().track(volume)));
    ASSERT_TRUE(discfix::write_text(dir / "disc.cue", std::string("FILE \"track.bin\" BINARY\n  TRACK 01 ") +
                                                          GetParam().cue_type + "\n    INDEX 01 00:00:00\n"));
    std::string error;
    ASSERT_TRUE(chdfix::make_cd_chd(dir / "disc.cue", dir / "disc.chd", dir, error)) << error;

    PS1::ISOReader reader;
    ASSERT_TRUE(reader.Open((dir / "disc.chd").string())) << reader.LastOpenError();
    ASSERT_EQ(reader.GetSectorCount(), 400u);
    for (uint32_t lba = 0; lba < 400; lba++)
        ASSERT_EQ(cooked_of(reader, lba), Bytes(volume.begin() + lba * kCooked, volume.begin() + (lba + 1) * kCooked))
            << lba;
    EXPECT_EQ(reader.GetVolumeID(), "SMALL");
    EXPECT_EQ(file_of(reader, "SYSTEM.CNF"),
              Bytes(discfix::kSmallCnf, discfix::kSmallCnf + std::strlen(discfix::kSmallCnf)));
    EXPECT_EQ(file_of(reader, "DIR/INNER.TXT"),
              Bytes(discfix::kSmallInner, discfix::kSmallInner + std::strlen(discfix::kSmallInner)));
}

INSTANTIATE_TEST_SUITE_P(
    Types, ChdCookedTracks,
    testing::Values(CookedCase{"mode1_2048", "MODE1/2048", [](const Bytes &v) { return v; }},
                    CookedCase{"mode1_2352", "MODE1/2352", mode1_raw},
                    CookedCase{"mode2_2048", "MODE2/2048", [](const Bytes &v) { return v; }},
                    CookedCase{"mode2_2336", "MODE2/2336", mode2_2336},
                    CookedCase{"mode2_2352", "MODE2/2352", [](const Bytes &v) { return discfix::wrap_raw(v); }}));

} // namespace
