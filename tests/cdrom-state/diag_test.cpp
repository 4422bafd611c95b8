// The diagnostic rings and queries: the trace of register accesses and
// events, the command and sector histories, the state record, the last
// sector's bytes and the timing records' bounds (the read bursts are the
// stream tests').
#include <algorithm>
#include <map>

#include "state_world.h"

using namespace statetest;

namespace {

// ---- the trace ring ----

TEST_F(StateWorld, The65537thRegisterAccessOverwritesTheOldestTraceRecord) {
    cdrom_debug_clear_trace();
    for (int i = 0; i < 65537; ++i) status();
    const CdromTraceEntry *ring = nullptr;
    ASSERT_EQ(cdrom_debug_get_trace(&ring), 65537u);
    EXPECT_EQ(ring[0].seq, 65536u) << "slot 0 holds the newest";
    EXPECT_EQ(ring[1].seq, 1u);
    EXPECT_EQ(cdrom_debug_get_trace(nullptr), 65537u);
    cdrom_debug_clear_trace();
    EXPECT_EQ(cdrom_debug_get_trace(nullptr), 0u);
    EXPECT_EQ(ring[0].seq, 0u);
}

// A register write's record: the access, who ran, and the registers as the
// write found them.
TEST_F(StateWorld, ARegisterRecordCarriesTheAccessAndTheDriveAfterIt) {
    g_debug_current_func_addr = 0x80012340u;
    g_debug_last_store_pc = 0x80012358u;
    s_frame_count = 0x100000007ull;
    const uint64_t from = cdrom_debug_get_trace(nullptr);
    params({0x20, 0x21});
    const std::vector<CdromTraceEntry> t = trace_since(from);
    ASSERT_EQ(t.size(), 3u);  // the bank, two parameters
    const CdromTraceEntry &e = t[2];
    EXPECT_EQ(e.seq, from + 2);
    EXPECT_EQ(e.kind, 0x57);
    EXPECT_EQ(e.addr, CDROM_REG_BASE + 2);
    EXPECT_EQ(e.val, 0x21u);
    EXPECT_EQ(e.w, 1);
    EXPECT_EQ(e.func, 0x80012340u);
    EXPECT_EQ(e.pc, 0x80012358u);
    EXPECT_EQ(e.frame, 7u) << "the frame counter's low half";
    EXPECT_EQ(e.param, 1) << "the record comes before the write's effect";
    EXPECT_EQ(e.stat, 0x02);
    EXPECT_EQ(e.irq_enable, 0x1F);
    g_debug_current_func_addr = g_debug_last_store_pc = 0;
}

// The kinds a short session writes, in order: (kind, value) as each event
// happens.
TEST_F(StateWorld, EveryEventLeavesItsKindOfRecord) {
    mount(image);
    const CdromTraceEntry *ring = nullptr;
    ASSERT_EQ(cdrom_debug_get_trace(&ring), 1u);
    EXPECT_EQ(ring[0].kind, 0x4E) << "cdrom_init ends with its record";
    EXPECT_EQ(ring[0].val, 1u) << "a disc is present";

    auto kinds_of = [](const std::vector<CdromTraceEntry> &t) {
        std::vector<std::pair<uint8_t, uint32_t>> events;  // all but register accesses
        for (const CdromTraceEntry &e : t)
            if (e.kind != 0x52 && e.kind != 0x57) events.push_back({e.kind, e.val});
        return events;
    };
    using Events = std::vector<std::pair<uint8_t, uint32_t>>;

    // A command: executed, its interrupt set, presented 5,000 cycles later.
    uint64_t from = cdrom_debug_get_trace(nullptr);
    command(0x01);
    run(kPresent);
    EXPECT_EQ(kinds_of(trace_since(from)), (Events{{0x43, 0x01}, {0x49, 3}, {0x46, 3}}));

    // Queued behind it, run by the acknowledge; a second response
    // cancelled by the next command.
    from = cdrom_debug_get_trace(nullptr);
    command(0x0A);
    acknowledge();
    EXPECT_EQ(kinds_of(trace_since(from)), (Events{{0x51, 0x0A}, {0x43, 0x0A}, {0x49, 3}}));
    acknowledge();
    from = cdrom_debug_get_trace(nullptr);
    command(0x01);
    EXPECT_EQ(kinds_of(trace_since(from)), (Events{{0x43, 0x01}, {0x58, 0x0A}, {0x49, 3}}));
    acknowledge();

    // A masked flag.
    enable_irqs(0);
    from = cdrom_debug_get_trace(nullptr);
    command(0x01);
    EXPECT_EQ(kinds_of(trace_since(from)), (Events{{0x43, 0x01}, {0x49, 3}, {0x66, 3}, {0x66, 3}}));
    acknowledge();
    enable_irqs(0x1F);

    // Sectors: read, one due over an unread slot, one whose deferred INT1
    // is replaced.
    start_read(16, kModeDouble);
    from = cdrom_debug_get_trace(nullptr);
    ASSERT_TRUE(step_until([] { return flag() == 1; }));
    EXPECT_EQ(kinds_of(trace_since(from)), (Events{{0x53, 16}, {0x49, 1}}));
    acknowledge();
    from = cdrom_debug_get_trace(nullptr);
    ASSERT_TRUE(step_until([] { return flag() == 1; }));
    EXPECT_EQ(kinds_of(trace_since(from)), (Events{{0x4F, 17}, {0x53, 17}, {0x49, 1}}));
    from = cdrom_debug_get_trace(nullptr);
    run(2 * kDouble);  // INT1 left set: two sectors deferred, the first replaced
    EXPECT_EQ(kinds_of(trace_since(from)), (Events{{0x46, 1}, {0x53, 18}, {0x53, 19}, {0x50, 19}}));
    acknowledge();

    // The tray: opens (its INT5 taken at once), closes.
    from = cdrom_debug_get_trace(nullptr);
    debug_force_cd_reinsert();
    acknowledge();
    run(67737600);
    EXPECT_EQ(kinds_of(trace_since(from)), (Events{{0x49, 5}, {0x4F, 67737600}, {0x77, 1}}));
}

// A sector kept out of the ring as audio: its record of kind 0x73.
TEST_F(StateWorld, AnAudioSectorKeptOutOfTheRingIsNotedWithItsSubheader) {
    mount(write_stream_image(scratch.path(), "xa.bin", 40, 20, 1));
    acked_command(0x0D, {1, 0});
    start_read(20, 0x40 | 0x08 | kModeDouble);
    const uint64_t from = cdrom_debug_get_trace(nullptr);
    ASSERT_TRUE(step_until([] { return cdrom_get_delivered_lba() == 20; }));
    std::vector<uint32_t> not_data;
    for (const CdromTraceEntry &e : trace_since(from))
        if (e.kind == 0x73) not_data.push_back(e.val);
    EXPECT_EQ(not_data, (std::vector<uint32_t>{0x01006401u}));  // file 1, channel 0, submode 0x64, coding 1
}

// ---- the command history ----

// An executed command's record holds the parameters it ran with and its
// response; a queued one those it waits with.
TEST_F(StateWorld, CommandRecordsHoldTheParametersTheCommandRanOrWaitsWith) {
    cdrom_debug_clear_command_history();
    command(0x02, {0x00, 0x02, 0x16});
    CdromCommandRecord r = last_command();
    EXPECT_EQ(r.seq, 0u);
    EXPECT_EQ(r.kind, 0x43);
    EXPECT_EQ(r.cmd, 0x02);
    EXPECT_EQ(r.cycle, now());
    ASSERT_EQ(r.param_count, 3);
    EXPECT_EQ(Bytes(r.params, r.params + 3), (Bytes{0x00, 0x02, 0x16}));
    EXPECT_EQ(r.seek_m, 0);
    EXPECT_EQ(r.seek_s, 2);
    EXPECT_EQ(r.seek_f, 16);
    EXPECT_EQ(r.irq_flag, 3);
    ASSERT_EQ(r.response_count, 1);
    EXPECT_EQ(r.response[0], 0x02);

    // Written while INT3 is outstanding: queued with its parameter; the
    // parameters written after it are not its own.
    command(0x0E, {0x80});
    params({0x11});
    r = last_command();
    EXPECT_EQ(r.kind, 0x51);
    EXPECT_EQ(r.cmd, 0x0E);
    ASSERT_EQ(r.param_count, 1);
    EXPECT_EQ(r.params[0], 0x80);
    EXPECT_EQ(r.queued, 1);
    EXPECT_EQ(r.queued_cmd, 0x0E);

    acknowledge();
    r = last_command();
    EXPECT_EQ(r.seq, 2u);
    EXPECT_EQ(r.kind, 0x43);
    EXPECT_EQ(r.cmd, 0x0E);
    ASSERT_EQ(r.param_count, 1);
    EXPECT_EQ(r.params[0], 0x80);
    EXPECT_EQ(r.mode, 0x80);
    EXPECT_EQ(r.queued, 0);
    EXPECT_EQ(cdrom_debug_get_command_history(nullptr), 3u);
}

// ---- the sector history ----

TEST_F(StateWorld, SectorRecordsKeepTheHeaderAndTheFirst128Bytes) {
    cdrom_debug_clear_sector_history();
    start_read(16, kModeDouble | 0x20);
    ASSERT_TRUE(step_until([] { return flag() == 1; }));
    const CdromSectorRecord *ring = nullptr;
    ASSERT_EQ(cdrom_debug_get_sector_history(&ring), 1u);
    const CdromSectorRecord &r = ring[0];
    EXPECT_EQ(r.lba, 16);
    EXPECT_EQ(r.size, 2340);
    EXPECT_EQ(r.mode, kModeDouble | 0x20);
    EXPECT_EQ(r.have_raw, 1);
    EXPECT_EQ(r.raw_mode, 2);
    EXPECT_EQ(r.xa_file, 1);
    EXPECT_EQ(r.xa_submode, kCdSubmodeData);
    EXPECT_EQ(r.data_delivered, 1);
    EXPECT_EQ(r.xa_audio_delivered, 0);
    EXPECT_EQ(r.skip_reason, 0);
    EXPECT_EQ(r.bytes_len, 128);
    const Bytes raw = raw_sector(16, data_subheader(16));
    EXPECT_TRUE(std::equal(r.bytes, r.bytes + 128, raw.begin() + 12)) << "whole sectors from the header";
}

// ---- the state record and the last sector ----

TEST_F(StateWorld, TheStateRecordShowsTheDriveAndItsCounters) {
    start_read(16, kModeDouble);
    ASSERT_TRUE(step_until([] { return flag() == 1; }));
    request(0x80);
    for (int i = 0; i < 8; ++i) reg_read(2);
    command(0x09);  // queued behind INT1
    const CdromDebugSnapshot d = debug_snapshot();
    EXPECT_EQ(d.seq, cdrom_debug_get_trace(nullptr));
    EXPECT_EQ(d.stat, 0x22);
    EXPECT_EQ(d.irq_flag, 1);
    EXPECT_EQ(d.mode, kModeDouble);
    EXPECT_EQ(d.request, 0x80);
    EXPECT_EQ(d.queued_cmd, 0x09);
    EXPECT_EQ(d.queued_valid, 1);
    EXPECT_EQ(d.has_disc, 1);
    EXPECT_EQ(d.sector_read_pos, 8);
    EXPECT_EQ(d.sector_available, 1);
    EXPECT_EQ(d.sector_size, 2048);
    EXPECT_EQ(d.reading, 1);
    EXPECT_EQ(d.read_cmd, 0x06);
    EXPECT_EQ(d.read_delay, int32_t(kDouble)) << "a full period to the next sector";
    EXPECT_EQ(d.presentation_delay, kPresent);
    EXPECT_EQ(d.speed_divisor, 1);
    EXPECT_EQ(d.last_sector_lba, 16);
    EXPECT_EQ(d.last_sector_size, 2048);
    EXPECT_EQ(d.last_sector_mode, kModeDouble);
    EXPECT_EQ(d.last_sector_have_raw, 1);
    EXPECT_EQ(d.int1_pending_now, 0);
    EXPECT_EQ(d.read_hold_cycles, 0u);
    const uint64_t fires = cdrom_get_dataready_fires();
    acknowledge();
    ASSERT_EQ(flag(), 3) << "the queued Pause ran";
    acknowledge();
    start_read(16, kModeDouble);
    ASSERT_TRUE(step_until([] { return flag() == 1; }));
    EXPECT_EQ(cdrom_get_dataready_fires(), fires + 1);
}

TEST_F(StateWorld, TheLastSectorCopiesOnlyFromInsideIt) {
    start_read(16, kModeDouble);
    ASSERT_TRUE(step_until([] { return flag() == 1; }));
    const Bytes user = user_data(16);
    CdromLastSectorInfo info;
    uint8_t dst[64];

    struct Case {
        int offset, size, copied;
    };
    for (const Case &c : {Case{0, 64, 64}, Case{2040, 64, 8}, Case{2047, 1, 1}, Case{2048, 64, 0},
                          Case{5000, 8, 0}, Case{-1, 8, 0}, Case{-2048, 64, 0}, Case{0, -1, 0}, Case{10, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " size " << c.size);
        std::fill(std::begin(dst), std::end(dst), uint8_t(0xEE));
        EXPECT_EQ(cdrom_debug_copy_last_sector(c.offset, c.size, dst, &info), c.copied);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(dst[i], i < c.copied ? user[size_t(c.offset + i)] : 0xEE) << "byte " << i;
    }
    EXPECT_EQ(cdrom_debug_copy_last_sector(0, 64, nullptr, &info), 0);
    EXPECT_EQ(info.available, 1);
    EXPECT_EQ(info.read_pos, 0);
    EXPECT_EQ(info.size, 2048);
    EXPECT_EQ(info.last_sector_lba, 16);
    EXPECT_EQ(info.last_sector_size, 2048);
    EXPECT_EQ(info.last_sector_mode, kModeDouble);
    EXPECT_EQ(info.last_sector_have_raw, 1);
    EXPECT_EQ(cdrom_debug_copy_last_sector(0, 64, dst, nullptr), 64) << "the info is optional";
}

// ---- timing records ----

// Records among the last 4,096 come back; older ones and all ones do not.
TEST_F(StateWorld, TimingRecordsAreKeptForTheLast4096Sectors) {
    cdrom_set_speed(0);
    cdrom_set_instant_rate(4096);
    start_read(16, 0x00);
    const uint64_t first = cdrom_timing_total();
    while (cdrom_timing_total() < first + CDROM_TIMING_ENTRIES + 1) {
        step();
        if (flag()) acknowledge();
    }
    const uint64_t total = cdrom_timing_total();
    CdromTimingRecord r;
    EXPECT_EQ(cdrom_timing_record(total - 1, &r), 1);
    EXPECT_EQ(r.seq, total - 1);
    EXPECT_EQ(r.flags & 0x01, 0x01);
    EXPECT_EQ(cdrom_timing_record(total - CDROM_TIMING_ENTRIES, &r), 1);
    EXPECT_EQ(cdrom_timing_record(total - CDROM_TIMING_ENTRIES - 1, &r), 0) << "overwritten";
    EXPECT_EQ(cdrom_timing_record(total, &r), 0) << "not written yet";
    EXPECT_EQ(cdrom_timing_record(~uint64_t(0), &r), 0);
    EXPECT_EQ(cdrom_timing_record(total - 1, nullptr), 0);
}

} // namespace
