// Malformed audio input stays inside its buffers (this label runs under the
// sanitizers): sectors of random bytes offered to the decoder with every
// coding byte, a CD-DA track file shorter than its cue sheet says, and an
// XA file whose last sector the image cuts short.
#include "cdda_world.h"

using namespace audiotest;

namespace {

TEST_F(AudioWorld, RandomSectorsWithEveryCodingByteDecodeWithinTheirBuffers) {
    mount(fs::path(scratch.path()) / "no disc");
    acked_command(0x0E, {kModeXa | kModeDouble});
    Rng rng{0xBADC0DEu};
    for (int coding = 0; coding < 256; ++coding) {
        // Exactly a raw sector on the heap, so a read past it is caught.
        std::vector<uint8_t> raw(kCdRawSectorSize);
        for (uint8_t &b : raw) b = rng.byte();
        const CdromSectorHeader h{2, raw[16], raw[17], kXaSubmode, uint8_t(coding)};
        const int played = cdrom_maybe_deliver_xa_audio(raw.data(), 20, h);
        const int rate = xa_coding_rate(uint8_t(coding));
        ASSERT_EQ(played, rate ? 1 : 0) << "coding 0x" << std::hex << coding;
        const size_t frames = take_cd_frames().size() / 2;
        const size_t want = rate == 0 ? 0 : (coding & 1 ? 2352 : 4704) * size_t(rate == 18900 ? 2 : 1);
        ASSERT_EQ(frames, want) << "coding 0x" << std::hex << coding;
    }
    // Not Mode 2, or not real-time audio: not offered to the decoder's
    // arithmetic at all.
    std::vector<uint8_t> raw(kCdRawSectorSize, 0xA5);
    EXPECT_EQ(cdrom_maybe_deliver_xa_audio(raw.data(), 20, CdromSectorHeader{1, 0, 0, kXaSubmode, 1}), 0);
    EXPECT_EQ(cdrom_maybe_deliver_xa_audio(raw.data(), 20, CdromSectorHeader{2, 0, 0, 0x24, 1}), 0);
    EXPECT_EQ(cdrom_maybe_deliver_xa_audio(raw.data(), 20, CdromSectorHeader{2, 0, 0, 0x60, 1}), 0);
    EXPECT_EQ(cdrom_maybe_deliver_xa_audio(nullptr, 20, CdromSectorHeader{2, 0, 0, kXaSubmode, 1}), 0);
}

// Track 2's file holds 100 and a half sectors, but the sheet places track 3
// 150 sectors into it: track 2 plays its 100 whole sectors, and play runs
// on into track 3, past the end of the image, as silence, then stops.
TEST_F(AudioWorld, ACddaTrackFileShorterThanItsCueSaysPlaysSilencePastItsEnd) {
    const fs::path dir = scratch.path();
    Bytes data;
    for (uint32_t lba = 0; lba < 30; ++lba) {
        const Bytes s = data_sector(lba);
        data.insert(data.end(), s.begin(), s.end());
    }
    ASSERT_TRUE(discfix::write_file(dir / "data.bin", data));
    Bytes audio;
    for (uint32_t k = 0; k < 100 * 1176u + 588; ++k) {
        const uint16_t v = uint16_t(k * 7 + 1);
        audio.push_back(uint8_t(v));
        audio.push_back(uint8_t(v >> 8));
    }
    ASSERT_TRUE(discfix::write_file(dir / "audio.bin", audio));
    ASSERT_TRUE(discfix::write_text(dir / "short.cue",
                                    "FILE \"data.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                                    "FILE \"audio.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
                                    "  TRACK 03 AUDIO\n    INDEX 01 00:02:00\n"));
    mount(dir / "short.cue");
    ASSERT_EQ(iso_sector_count(g_cdrom_disc), 130u);
    const uint64_t at = now();
    acked_command(0x03, {0x02});
    serve(at + 102 * uint64_t(kCddaPeriod) - now());
    EXPECT_EQ(flag(), 4) << "the end of play";
    acknowledge();
    const Frames got = take_cd_frames();
    ASSERT_EQ(got.size(), 101u * 2 * kFramesPerCddaSector);
    for (size_t i = 0; i < 100u * 1176; ++i)
        ASSERT_EQ(uint16_t(got[i]), uint16_t(i * 7 + 1)) << "sample " << i;
    EXPECT_TRUE(std::all_of(got.begin() + 100 * 1176, got.end(), [](int16_t v) { return v == 0; }));
}

// LBA 20-23 are XA sectors; the image ends 1,000 bytes into LBA 23, which
// then cannot be read: it comes as data of zeros, the others play.
TEST_F(AudioWorld, AnXaFileWhoseLastSectorIsCutShortPlaysTheRest) {
    Rng rng{31337};
    std::vector<Bytes> image;
    for (uint32_t lba = 0; lba < 20; ++lba) image.push_back(data_sector(lba));
    for (uint32_t k = 0; k < 4; ++k) image.push_back(random_xa_sector(20 + k, 1, 0, 0x01, rng));
    const fs::path path = write_sectors(scratch.path(), "cut.bin", image, 24);
    fs::resize_file(path, 23 * uint64_t(kCdRawSectorSize) + 1000);
    mount(path);
    EXPECT_EQ(read_through(20, 23, kModeXa | kModeDouble).size(), 3u * 2 * 2352);
    EXPECT_EQ(g_cdrom_stream.ring[g_cdrom_stream.ring_write].size, 2048);
    request(0x80);
    bool zeros = true;
    for (int i = 0; i < 2048; ++i) zeros = zeros && reg_read(2) == 0;
    EXPECT_TRUE(zeros);
}

} // namespace
