// The timing statistics over a scripted stream, worked out by hand, and
// the DMA controller's CD history reading the drive's record, both with
// the real DMA controller draining channel 3.
#include "state_world.h"
#include "tests/cdrom-stream/dma_channel3.h"

using namespace statetest;
using namespace dmacd;

namespace {

constexpr uint64_t kP = kDouble;  // the sector period at double speed

class WithDma : public StateWorld {
protected:
    static void SetUpTestSuite() { bring_up_bus(); }
    void SetUp() override {
        StateWorld::SetUp();
        bring_up_channel3();
    }
    // Service steps up to exactly `cycle`.
    static void serve_to(uint64_t cycle) {
        while (now() < cycle) service_step(cycle - now());
    }
    // One step of exactly `cycles`.
    static void one_step(uint64_t cycles) {
        psx_cycle_count += cycles;
        cdrom_advance(uint32_t(cycles));
        dma_advance(uint32_t(cycles));
    }
    // A transfer of `words` from the drive into RAM.
    static void start_dma(uint32_t words) {
        dma_write(kMadr3, kRamBase);
        dma_write(kBcr3, words);
        dma_write(kChcr3, kChcrStart);
    }
};

// Eleven sectors at double speed from LBA 16 (the first due 2 periods
// after ReadN, then one a period): three exact; four late by 10, 500, 3,000
// and 9,000 cycles (one in each late bin); two due behind an INT3, of
// which the first's INT1 is lost to the second's, set 500 cycles after
// the acknowledge 1,000 cycles on; one exact whose INT1 stays set while a
// DMA transfer drains it, and one refilled during that transfer. Every
// INT1 set is presented 5,000 cycles later. Then Pause and Stop.
TEST_F(WithDma, StatisticsOfAScriptedStream) {
    const uint64_t reset_at = now();
    cdrom_timing_reset();
    const uint64_t read_at = start_read(16, kModeDouble);
    auto due = [read_at](int k) { return read_at + 2 * kP + uint64_t(k) * kP; };
    auto present_and_take = [](uint64_t set_at) {
        serve_to(set_at + kPresent);
        ASSERT_TRUE(irq2());
        i_stat = 0;
        acknowledge();
    };

    for (int k = 0; k < 3; ++k) {
        serve_to(due(k));
        ASSERT_EQ(flag(), 1) << "sector " << k;
        present_and_take(due(k));
    }
    const uint64_t late[] = {10, 500, 3000, 9000};
    for (int k = 3; k < 7; ++k) {
        const uint64_t by = late[k - 3];
        serve_to(due(k) - 1);
        ASSERT_EQ(flag(), 0);
        one_step(by + 1);
        ASSERT_EQ(flag(), 1) << "sector " << k;
        present_and_take(due(k) + by);
    }

    command(0x01);  // INT3, left set
    serve_to(due(8));
    EXPECT_EQ(g_cdrom_stream_counters.int1_lost, 1u);
    serve_to(due(8) + 1000);
    acknowledge();
    serve_to(due(8) + 1500);
    ASSERT_EQ(flag(), 1) << "the deferred INT1";
    present_and_take(due(8) + 1500);

    serve_to(due(9));
    ASSERT_EQ(flag(), 1);
    serve_to(due(9) + kPresent);
    i_stat = 0;
    request(0x80);
    start_dma(1024);  // takes sector 9's 512 words, then waits for sector 10
    serve_to(due(10) + 600);
    EXPECT_EQ(dma_read(kChcr3) & kBusy, 0u) << "the transfer ran on into the refilled slot";
    acknowledge();

    acked_command(0x09);  // Pause at LBA 27: 27 * 42,596 / 4,500 + 1,124,584 at double speed
    acked_command(0x08);  // Stop: 30,000

    char json[2048];
    cdrom_timing_stats_json(json, sizeof json);
    const unsigned long long window = now() - reset_at, span = 10 * kP;
    char want[2048];
    std::snprintf(want, sizeof want,
                  "\"stream_starts\":1,\"records\":11,\"dropped\":0,\"data_sectors\":11,"
                  "\"schedule_exact\":7,\"schedule_early\":0,\"schedule_late\":4,"
                  "\"late_cycles_avg\":3127,\"late_cycles_max\":9000,\"late_bins\":[7,1,1,1,1],"
                  "\"irq_armed\":9,\"arm_delay_avg\":166,\"arm_delay_max\":1500,"
                  "\"intc_exposed\":9,\"exposure_delay_avg\":5166,\"exposure_delay_max\":6500,"
                  "\"exposure_over_1x_sector\":0,\"pended\":2,\"lost\":1,\"dma_refills\":1,"
                  "\"data_span_cycles\":%llu,\"window_cycles\":%llu,"
                  "\"read_start_count\":1,\"read_start_cycles\":451584,\"pause_count\":1,\"pause_cycles\":1124839,"
                  "\"seek_count\":0,\"seek_cycles\":0,\"motor_count\":0,\"motor_cycles\":0,"
                  "\"stop_count\":1,\"stop_cycles\":30000,\"latency_upper_cycles\":1606423",
                  span, window);
    EXPECT_STREQ(json, want);

    // Each record as the script made it.
    const uint64_t first = cdrom_timing_total() - 11;
    CdromTimingRecord r;
    ASSERT_EQ(cdrom_timing_record(first + 7, &r), 1);
    EXPECT_EQ(r.flags, 0x01 | 0x04 | 0x08) << "deferred, then lost";
    EXPECT_EQ(r.lba, 23);
    ASSERT_EQ(cdrom_timing_record(first + 8, &r), 1);
    EXPECT_EQ(r.flags, 0x01 | 0x04 | 0x10 | 0x20);
    EXPECT_EQ(r.irq_arm, due(8) + 1500);
    EXPECT_EQ(r.intc, due(8) + 6500);
    ASSERT_EQ(cdrom_timing_record(first + 10, &r), 1);
    EXPECT_EQ(r.flags, 0x01 | 0x02);

    // A reset starts the statistics afresh.
    cdrom_timing_reset();
    cdrom_timing_stats_json(json, sizeof json);
    EXPECT_EQ(std::string(json).rfind("\"stream_starts\":0,\"records\":0,\"dropped\":0,\"data_sectors\":0,", 0), 0u)
        << json;
    EXPECT_NE(std::string(json).find("\"window_cycles\":0,"), std::string::npos);
    EXPECT_NE(std::string(json).find("\"latency_upper_cycles\":0"), std::string::npos);
}

TEST_F(WithDma, TheStatisticsFragmentIsCutAsSnprintfCutsIt) {
    char small[16];
    std::fill(std::begin(small), std::end(small), 'x');
    cdrom_timing_stats_json(small, sizeof small);
    EXPECT_STREQ(small, "\"stream_starts\"");
    char untouched[4] = {'a', 'b', 'c', 0};
    cdrom_timing_stats_json(untouched, 0);
    cdrom_timing_stats_json(untouched, -1);
    cdrom_timing_stats_json(nullptr, 64);
    EXPECT_STREQ(untouched, "abc");
}

// The DMA controller's CD history takes the sector fields from the drive's
// record: the last sector's LBA, size and mode and the slot's read
// position at the start and end of the transfer.
TEST_F(WithDma, TheDmaHistoryRecordsTheDrivesSectorFields) {
    dma_debug_clear_cdrom_history();
    const uint64_t read_at = start_read(20, kModeDouble | 0x20);
    serve_to(read_at + 2 * kP);
    ASSERT_EQ(flag(), 1);
    acknowledge();
    request(0x80);
    for (int i = 0; i < 8; ++i) reg_read(2);
    start_dma(583);  // the rest of the 2,340-byte sector
    serve_to(now() + 1000);
    ASSERT_EQ(dma_read(kChcr3) & kBusy, 0u);
    const CdDmaHistoryEntry *ring = nullptr;
    ASSERT_EQ(dma_debug_get_cdrom_history(&ring), 1u);
    const CdDmaHistoryEntry &e = ring[0];
    EXPECT_EQ(e.sector_lba, 20u);
    EXPECT_EQ(e.sector_bytes, 2340u);
    EXPECT_EQ(e.sector_mode, kModeDouble | 0x20);
    EXPECT_EQ(e.read_pos_start, 8u);
    EXPECT_EQ(e.read_pos_end, 2340u);
    EXPECT_EQ(e.data_remaining_start, 1);
    EXPECT_EQ(e.data_remaining_end, 0);
    EXPECT_EQ(e.words_transferred, 583u);
}

} // namespace
