// Where a sector goes: data into the ring with INT1; an audio sector marked
// end of file ends the file (INT4 instead of INT1; with auto-pause the
// stream stops); with the XA filter on, real-time audio sectors stay out of
// the ring and only the filter's file and channel end it. None of these
// modes turns XA-ADPCM on, so no sector is played as audio (the XA cases
// are the CD-audio tests'). Then the load-activity queries and the burst
// records.
#include "stream_world.h"

using namespace streamtest;

namespace {

constexpr uint32_t kLba = 20;          // the sector under test
constexpr uint8_t kFilterFile = 1, kFilterChannel = 2;

struct RouteCase {
    const char *name;
    CdSubheader subheader;  // of sector 20
    uint8_t mode;           // besides double speed
    uint8_t irq;            // the interrupt it raises, 0 for none
    bool delivered;         // it went into the ring
    bool stops;             // the stream stopped
};
void PrintTo(const RouteCase &c, std::ostream *os) { *os << c.name; }

class Routing : public StreamWorld, public ::testing::WithParamInterface<RouteCase> {
protected:
    CdSubheader subheader_of(uint32_t lba) override { return lba == kLba ? GetParam().subheader : data_subheader(lba); }
};

TEST_P(Routing, SectorsAreDeliveredOrEndTheFileAsTheirSubheaderSays) {
    const RouteCase &c = GetParam();
    acked_command(0x0D, {kFilterFile, kFilterChannel});
    start_read(kLba, uint8_t(kModeDouble | c.mode));
    ASSERT_TRUE(step_until([] { return cdrom_get_delivered_lba() == int32_t(kLba); }));
    EXPECT_EQ(flag(), c.irq);
    EXPECT_EQ(g_cdrom_stream.ring_write != 0, c.delivered);
    EXPECT_EQ(cdrom_data_read_active(), c.stops ? 0 : 1);
    acknowledge();
    EXPECT_EQ(acked_command(0x10).at(6), c.subheader.submode) << "GetlocL: the last sector read, delivered or not";
    if (c.stops) {
        step_until([] { return false; }, 3 * kDouble);
        EXPECT_EQ(cdrom_get_delivered_lba(), int32_t(kLba)) << "no sector after the stop";
        EXPECT_EQ(flag(), 0);
    } else {
        ASSERT_TRUE(step_until([] { return cdrom_get_delivered_lba() == int32_t(kLba + 1); }));
        EXPECT_EQ(flag(), 1) << "the next data sector";
    }
}

constexpr uint8_t kData = kCdSubmodeData;
constexpr uint8_t kEndOfFile = kCdSubmodeEof | kCdSubmodeAudio;  // 0x84
constexpr uint8_t kRealTimeAudio = kCdSubmodeRealTime | kCdSubmodeAudio;
constexpr uint8_t kAutoPause = 0x02, kFilter = 0x08;

INSTANTIATE_TEST_SUITE_P(
    Subheaders, Routing,
    ::testing::Values(
        RouteCase{"data", {1, 2, kData, 0}, 0, 1, true, false},
        RouteCase{"data_marked_end_of_record_and_file", {1, 2, kData | 0x81, 0}, 0, 1, true, false},
        RouteCase{"end_of_file", {1, 2, kEndOfFile, 0}, 0, 4, true, false},
        RouteCase{"end_of_file_auto_pause", {1, 2, kEndOfFile, 0}, kAutoPause, 4, true, true},
        RouteCase{"filter_end_of_file_of_its_channel", {1, 2, kEndOfFile, 0}, kFilter, 4, true, false},
        RouteCase{"filter_end_of_file_of_another_channel", {1, 3, kEndOfFile, 0}, kFilter, 1, true, false},
        RouteCase{"filter_end_of_file_of_another_file", {7, 2, kEndOfFile, 0}, kFilter | kAutoPause, 1, true, false},
        RouteCase{"filter_real_time_audio", {1, 2, kRealTimeAudio, 0}, kFilter, 0, false, false},
        RouteCase{"filter_real_time_audio_end", {1, 2, kRealTimeAudio | kCdSubmodeEof, 0}, kFilter, 4, false, false},
        RouteCase{"filter_real_time_audio_end_auto_pause", {1, 2, kRealTimeAudio | kCdSubmodeEof, 0},
                  kFilter | kAutoPause, 4, false, true},
        RouteCase{"filter_real_time_audio_end_other_file", {4, 2, kRealTimeAudio | kCdSubmodeEof, 0}, kFilter, 0,
                  false, false},
        RouteCase{"real_time_audio_without_filter_is_data", {1, 2, kRealTimeAudio, 0}, 0, 1, true, false}),
    [](const ::testing::TestParamInfo<RouteCase> &i) { return std::string(i.param.name); });

class EndOfFile : public StreamWorld {
protected:
    CdSubheader subheader_of(uint32_t lba) override {
        return lba == kLba ? CdSubheader{1, 2, kEndOfFile, 0} : data_subheader(lba);
    }
};

// INT4 takes the place of the sector's INT1, so the current slot stays the
// one before: wanting data from it, empty while a newer one waits, counts a
// starved read.
TEST_F(EndOfFile, DataWantedAfterTheEndOfFileFindsTheSlotBeforeIt) {
    const uint64_t starved = g_cdrom_stream_counters.ring_starved;
    start_read(kLba, kModeDouble);
    ASSERT_TRUE(step_until([] { return flag() != 0; }));
    EXPECT_EQ(flag(), 4);
    request(0x80);
    EXPECT_EQ(cdrom_dma_ready(), 0);
    EXPECT_EQ(g_cdrom_stream_counters.ring_starved - starved, 1u);
}

// ---- load activity ----

class Loads : public StreamWorld {
protected:
    // `count` sectors, each INT1 taken.
    void take_sectors(int count) {
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(step_until([] { return flag() == 1; }));
            acknowledge();
        }
    }
    void pause() {
        acked_command(0x09);
        ASSERT_TRUE(step_until([] { return flag() == 2; }));
        acknowledge();
    }
};

TEST_F(Loads, ALoadIsInProgressWhileReadingAndFor30FramesAfterTheLastSector) {
    s_frame_count = 1000;
    EXPECT_EQ(cdrom_data_read_active(), 0);
    start_read(16, kModeDouble);
    EXPECT_EQ(cdrom_load_in_progress(), 1);
    EXPECT_EQ(cdrom_data_read_active(), 1);
    EXPECT_EQ(cdrom_fmv_stream_pending(), 0);
    take_sectors(3);
    s_frame_count = 1004;  // the last sector's frame
    take_sectors(1);
    pause();
    EXPECT_EQ(cdrom_data_read_active(), 0);
    for (uint64_t f = 1004; f <= 1034; ++f) {
        s_frame_count = f;
        EXPECT_EQ(cdrom_load_in_progress(), 1) << "frame " << f;
    }
    s_frame_count = 1035;
    EXPECT_EQ(cdrom_load_in_progress(), 0);
}

TEST_F(Loads, StreamingModesMarkAnFmvStream) {
    const std::pair<uint8_t, int> cases[] = {{0x80, 0}, {0x88, 1}, {0xA0, 1}, {0xC0, 1}, {0x82, 0}};
    for (const auto &[mode, fmv] : cases) {
        start_read(16, mode);
        EXPECT_EQ(cdrom_fmv_stream_pending(), fmv) << "mode 0x" << std::hex << int(mode);
        acked_command(0x09);  // Pause stops the stream at once
        EXPECT_EQ(cdrom_fmv_stream_pending(), 0);
        mount(raw);
    }
}

// A burst ends when more than 30 frames pass without a sector; each
// records the speed it ran at.
TEST_F(Loads, AGapOfMoreThan30FramesBeginsANewBurst) {
    const uint32_t total = cdrom_get_burst_total();
    s_frame_count = 5000;
    start_read(16, kModeDouble);
    take_sectors(2);
    s_frame_count = 5030;  // 30 frames on: the same burst
    take_sectors(1);
    s_frame_count = 5061;  // 31 frames on: a new one, in instant mode
    cdrom_set_speed(0);
    cdrom_set_instant_rate(64);
    take_sectors(1);

    EXPECT_EQ(cdrom_get_burst_total(), total + 2);
    CdromBurst b[3] = {};
    ASSERT_EQ(cdrom_get_bursts(b, 2), 2);
    EXPECT_EQ(b[0].start_frame, 5061u);
    EXPECT_EQ(b[0].end_frame, 5061u);
    EXPECT_EQ(b[0].sectors, 1u);
    EXPECT_EQ(b[0].rate, 64u);
    EXPECT_EQ(b[0].divisor, 0u);
    EXPECT_EQ(b[1].start_frame, 5000u);
    EXPECT_EQ(b[1].end_frame, 5030u);
    EXPECT_EQ(b[1].sectors, 3u);
    EXPECT_EQ(b[1].rate, 32u);
    EXPECT_EQ(b[1].divisor, 1u);
    EXPECT_LE(b[1].start_ms, b[1].end_ms);
    EXPECT_LE(b[1].end_ms, b[0].start_ms);
    EXPECT_EQ(cdrom_get_bursts(b, 0), 0);
    EXPECT_EQ(cdrom_get_bursts(nullptr, 2), 0);
}

} // namespace
