// Which XA sectors play: the XA-ADPCM bit, mute and the filter; codings the
// decoder refuses; what the refused and muted ones become (the stream's
// data routing); the load queries while XA plays; the resets of the decoder
// and of the SPU's CD-audio input that the commands make; an XA end of
// file under auto-pause.
#include "audio_world.h"

using namespace audiotest;

namespace {

constexpr uint32_t kFirst = 20;
constexpr uint8_t kFile = 1;
constexpr uint8_t kStereo = 0x01;       // stereo 37,800 Hz: 2,352 frames a sector
constexpr size_t kSectorFrames = 2352;

// LBA 20-27: file 1, channels 0, 1, 2, 3, 0, 1, 2, 3; LBA 28: file 2,
// channel 2; all stereo 37,800 Hz.
struct Channels : AudioWorld {
    void SetUp() override {
        AudioWorld::SetUp();
        Rng rng{4242};
        std::vector<Bytes> image;
        for (uint32_t lba = 0; lba < kFirst; ++lba) image.push_back(data_sector(lba));
        for (uint32_t k = 0; k < 8; ++k) image.push_back(random_xa_sector(kFirst + k, kFile, uint8_t(k % 4), kStereo, rng));
        image.push_back(random_xa_sector(kFirst + 8, 2, 2, kStereo, rng));
        mount(write_sectors(scratch.path(), "channels.bin", image));
    }
    // Reads LBA 20-28, acknowledging everything; the INT1s seen.
    int read_all(uint8_t mode) {
        acked_command(0x0E, {mode});
        setloc(kFirst);
        acked_command(0x1B);
        int int1 = 0;
        EXPECT_TRUE(step_until([&int1] {
            if (const uint8_t f = flag()) {
                int1 += f == 1;
                acknowledge();
            }
            return cdrom_get_delivered_lba() == int32_t(kFirst + 8);
        }));
        if (const uint8_t f = flag()) {
            int1 += f == 1;
            acknowledge();
        }
        return int1;
    }
};

TEST_F(Channels, WithTheFilterOnlyItsFileAndChannelPlayAndTheOthersAreNotedAsSkipped) {
    acked_command(0x0D, {kFile, 2});
    EXPECT_EQ(read_all(kModeXa | kModeFilter | kModeDouble), 0) << "audio sectors are never data";
    EXPECT_EQ(take_cd_frames().size(), 2 * 2 * kSectorFrames) << "LBA 22 and 26";
    std::vector<std::pair<uint32_t, uint32_t>> skipped;
    for (const TraceRecord &r : traces_of(kTraceXaSkipped)) skipped.push_back({r.address, r.value});
    // The skip note: the LBA; file << 16 | channel << 8 | coding.
    EXPECT_EQ(skipped, (std::vector<std::pair<uint32_t, uint32_t>>{{20, 0x10001},
                                                                   {21, 0x10101},
                                                                   {23, 0x10301},
                                                                   {24, 0x10001},
                                                                   {25, 0x10101},
                                                                   {27, 0x10301},
                                                                   {28, 0x20201}}));
    EXPECT_EQ(traces_of(kTraceXaPlayed).size(), 2u);
}

TEST_F(Channels, WithoutTheFilterEveryChannelPlays) {
    acked_command(0x0D, {kFile, 2});
    EXPECT_EQ(read_all(kModeXa | kModeDouble), 0);
    EXPECT_EQ(take_cd_frames().size(), 9 * 2 * kSectorFrames);
    EXPECT_TRUE(traces_of(kTraceXaSkipped).empty());
    // The played note: the LBA; file << 24 | channel << 16 | coding << 8 |
    // frames / 32.
    const std::vector<TraceRecord> played = traces_of(kTraceXaPlayed);
    ASSERT_EQ(played.size(), 9u);
    EXPECT_EQ(played[3].address, kFirst + 3);
    EXPECT_EQ(played[3].value, 0x01030100u | kSectorFrames / 32);
}

// Muted, nothing is decoded; with the filter off the sectors are data.
TEST_F(Channels, MutedXaIsNotDecodedAndWithTheFilterOffReachesTheRingAsData) {
    acked_command(0x0B);
    EXPECT_EQ(read_all(kModeXa | kModeDouble), 9);
    EXPECT_TRUE(take_cd_frames().empty());
    EXPECT_EQ(cdrom_xa_stream_active(), 0);
    EXPECT_TRUE(traces_of(kTraceXaPlayed).empty());
    // The slot holds the sector's first 2,048 user bytes.
    Bytes sector(2048);
    request(0x80);
    for (uint8_t &b : sector) b = reg_read(2);
    const Bytes image = discfix::read_file(fs::path(scratch.path()) / "channels.bin");
    EXPECT_TRUE(std::equal(sector.begin(), sector.end(), image.begin() + (kFirst + 8) * 2352 + 24));

    // With the filter on they stay out of the ring, played or not.
    mount(fs::path(scratch.path()) / "channels.bin");
    acked_command(0x0B);
    acked_command(0x0D, {kFile, 2});
    EXPECT_EQ(read_all(kModeXa | kModeFilter | kModeDouble), 0);
    EXPECT_TRUE(take_cd_frames().empty());
}

// ---- codings the decoder refuses ----

struct RefusedCase {
    const char *name;
    uint8_t coding;
};
void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.name; }

struct Refused : AudioWorld, ::testing::WithParamInterface<RefusedCase> {
    void SetUp() override {
        AudioWorld::SetUp();
        Rng rng{99};
        std::vector<Bytes> image;
        for (uint32_t lba = 0; lba < kFirst; ++lba) image.push_back(data_sector(lba));
        image.push_back(random_xa_sector(kFirst, kFile, 0, GetParam().coding, rng));
        mount(write_sectors(scratch.path(), "refused.bin", image));
    }
    // Reads LBA 20; the interrupt it raised.
    uint8_t read_one(uint8_t mode) {
        acked_command(0x0E, {mode});
        setloc(kFirst);
        acked_command(0x1B);
        EXPECT_TRUE(step_until([] { return cdrom_get_delivered_lba() == int32_t(kFirst); }));
        return flag();
    }
};

TEST_P(Refused, IsNotPlayedAndFollowsTheDataRouting) {
    EXPECT_EQ(read_one(kModeXa | kModeDouble), 1) << "filter off: data";
    EXPECT_TRUE(take_cd_frames().empty());
    EXPECT_EQ(cdrom_xa_stream_active(), 0);
    const std::vector<TraceRecord> refused = traces_of(kTraceXaRefused);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].address, kFirst);
    EXPECT_EQ(refused[0].value, uint32_t(kFile) << 16 | GetParam().coding);

    mount(fs::path(scratch.path()) / "refused.bin");
    acked_command(0x0D, {kFile, 0});
    EXPECT_EQ(read_one(kModeXa | kModeFilter | kModeDouble), 0) << "filter on: a real-time audio sector, never data";
    EXPECT_TRUE(take_cd_frames().empty());
}

INSTANTIATE_TEST_SUITE_P(Codings, Refused,
                         ::testing::Values(RefusedCase{"rate_2", 0x09}, RefusedCase{"rate_3", 0x0C},
                                           RefusedCase{"eight_bit", 0x10}, RefusedCase{"eight_bit_stereo", 0x11},
                                           RefusedCase{"sample_size_3", 0x30}),
                         [](const ::testing::TestParamInfo<RefusedCase> &i) { return std::string(i.param.name); });

// ---- load queries and resets ----

// One stream: LBA 20-23 of file 1, channel 0; the last one ends the file.
struct Stream : AudioWorld {
    void SetUp() override {
        AudioWorld::SetUp();
        Rng rng{7};
        std::vector<Bytes> image;
        for (uint32_t lba = 0; lba < kFirst; ++lba) image.push_back(data_sector(lba));
        for (uint32_t k = 0; k < 4; ++k) {
            uint8_t data[kXaSectorBytes] = {};
            for (int i = 0; i < kXaGroups * kXaGroupBytes; ++i) data[i] = rng.byte();
            const uint8_t submode = k == 3 ? uint8_t(kXaSubmode | kCdSubmodeEof | kCdSubmodeEor) : kXaSubmode;
            image.push_back(form2_sector(kFirst + k, CdSubheader{kFile, 0, submode, kStereo}, data));
        }
        mount(write_sectors(scratch.path(), "stream.bin", image));
    }
    // ReadS from LBA 20 until LBA 20 has played; its frames stay in the ring.
    void play_first(uint8_t mode = kModeXa | kModeDouble) {
        acked_command(0x0E, {mode});
        setloc(kFirst);
        acked_command(0x1B);
        ASSERT_TRUE(step_until([] { return cdrom_get_delivered_lba() == int32_t(kFirst); }));
        ASSERT_EQ(g_spu_cd.frames, kSectorFrames);
    }
};

TEST_F(Stream, WhileXaPlaysTheDriveIsStreamingNotLoading) {
    s_frame_count = 100;
    play_first();
    EXPECT_EQ(cdrom_xa_stream_active(), 1);
    EXPECT_EQ(cdrom_load_in_progress(), 0);
    EXPECT_EQ(cdrom_data_read_active(), 0);
    EXPECT_EQ(cdrom_fmv_stream_pending(), 1);
    acked_command(0x09);
    EXPECT_EQ(cdrom_xa_stream_active(), 0);
    EXPECT_EQ(cdrom_fmv_stream_pending(), 0);
}

struct ResetCase {
    const char *name;
    uint8_t cmd;
    std::vector<uint8_t> params;
    bool empties;  // the SPU's CD-audio input
    bool resets;   // the decoder
};
void PrintTo(const ResetCase &c, std::ostream *os) { *os << c.name; }

struct Resets : Stream, ::testing::WithParamInterface<ResetCase> {};

TEST_P(Resets, CommandsResetTheDecoderAndEmptyTheSpuInputAsTheyShould) {
    const ResetCase &c = GetParam();
    play_first();
    if (flag()) acknowledge();
    if (c.cmd == 0x1B) setloc(kFirst + 2);  // a new stream elsewhere
    select_bank(0);
    for (uint8_t b : c.params) reg_write(2, b);
    reg_write(1, c.cmd);
    EXPECT_EQ(flag(), 3);
    EXPECT_EQ(g_spu_cd.frames, c.empties ? 0u : kSectorFrames);
    EXPECT_EQ(cdrom_xa_stream_active(), c.resets ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, Resets,
    ::testing::Values(ResetCase{"setfilter", 0x0D, {kFile, 0}, false, true},
                      ResetCase{"setfilter_one_parameter", 0x0D, {kFile}, false, false},
                      ResetCase{"setmode_keeping_xa", 0x0E, {kModeXa}, false, false},
                      ResetCase{"setmode_without_xa", 0x0E, {0x80}, true, true},
                      ResetCase{"pause", 0x09, {}, true, true}, ResetCase{"stop", 0x08, {}, true, true},
                      ResetCase{"init", 0x0A, {}, true, true}, ResetCase{"seekl", 0x15, {}, true, true},
                      ResetCase{"seekp", 0x16, {}, true, true}, ResetCase{"reads_elsewhere", 0x1B, {}, true, true},
                      ResetCase{"mute", 0x0B, {}, false, false}),
    [](const ::testing::TestParamInfo<ResetCase> &i) { return std::string(i.param.name); });

// The played sector that ends the file raises INT4 and, under auto-pause,
// stops the stream.
TEST_F(Stream, AnXaEndOfFileUnderAutoPauseStopsWithInt4) {
    acked_command(0x0E, {kModeXa | kModeAutoPause | kModeDouble});
    setloc(kFirst);
    acked_command(0x1B);
    ASSERT_TRUE(step_until([] { return cdrom_get_delivered_lba() == int32_t(kFirst + 3); }));
    EXPECT_EQ(flag(), 4);
    EXPECT_EQ(take_cd_frames().size(), 4 * 2 * kSectorFrames);
    acknowledge();
    step_until([] { return false; }, 4 * 225792);
    EXPECT_EQ(cdrom_get_delivered_lba(), int32_t(kFirst + 3)) << "stopped";
    EXPECT_EQ(flag(), 0);
}

} // namespace
