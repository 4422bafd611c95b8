// The section's layout: its size in every state, and every field at its
// offset, little-endian, with the reserved fields and the last-sector frame
// written as zero.
#include "state_world.h"

using namespace statetest;

namespace {

// ---- the size ----

TEST_F(StateWorld, TheSectionIs4935BytesInEveryState) {
    // Callers size their buffer from cdrom_snapshot_bytes() and then let cdrom_snapshot_write fill
    // it, so the figure must not depend on how much data, or how many responses or commands, the
    // drive holds at that moment.
    EXPECT_EQ(cdrom_snapshot_bytes(), kSection) << "idle with a disc";
    start_read(16, kModeDouble);
    ASSERT_TRUE(step_until([] { return flag() == 1; }));
    EXPECT_EQ(cdrom_snapshot_bytes(), kSection) << "reading, INT1 outstanding";
    // The command goes out while the INT1 is still set, so it has to wait. Acknowledging first
    // would leave nothing queued for the next check.
    command(0x09);
    EXPECT_EQ(cdrom_snapshot_bytes(), kSection) << "a command queued";
    acknowledge();
    debug_force_cd_reinsert();
    EXPECT_EQ(cdrom_snapshot_bytes(), kSection) << "tray open";
    mount(fs::path(scratch.path()) / "none.bin");
    EXPECT_EQ(cdrom_snapshot_bytes(), kSection) << "no disc";
    EXPECT_EQ(section().size(), kSection);
}

// ---- every field ----

// A field: offset, size, the value its little-endian bytes hold.
struct Field {
    const char *name;
    uint32_t offset, size;
    // Wide enough for the one 8-byte counter. Negative values are entered through uint32_t because
    // the test joins the bytes without sign extension: -2000 is expected as 0xFFFFF830.
    uint64_t value;
};

// Due times are absolute in the drive but distances in the section. With this base, a due time
// written as it stands would read 50,004,321 where the table expects 4,321.
constexpr uint64_t kNow = 50000000;

// The values the test gives the drive, each distinct; times are delays
// from kNow.
const Field kFields[] = {
    {"index_reg", 0, 1, 0x02},
    {"stat_reg", 1, 1, 0x22},
    {"request_reg", 2, 1, 0x80},
    {"irq_enable", 3, 1, 0x1D},
    {"irq_flag", 4, 1, 0x03},
    {"intc_request_latched", 5, 4, 1},
    {"irq_generation", 9, 4, 0x01020304},
    {"intc_latched_generation", 13, 4, 0x01020303},
    {"presentation delay", 17, 4, 4321},
    {"param_count", 37, 4, 5},
    {"response_read", 57, 4, 2},
    {"response_count", 61, 4, 7},
    {"slot read_pos", 2405, 4, 100},
    {"slot unread", 2409, 4, 1},
    {"slot size", 2413, 4, 2048},
    {"last_sector_lba", 4757, 4, 1234},
    {"last_sector_size", 4761, 4, 2340},
    {"reserved", 4777, 4, 0},
    {"last-sector frame", 4781, 4, 0},
    {"last_sector_mode", 4785, 1, 0xA0},
    {"last_sector_have_raw", 4786, 1, 1},
    {"last_sector_raw_mode", 4787, 1, 2},
    {"last_sector_xa_file", 4788, 1, 0x11},
    {"last_sector_xa_channel", 4789, 1, 0x12},
    {"last_sector_xa_submode", 4790, 1, 0x64},
    {"last_sector_xa_coding", 4791, 1, 0x05},
    {"seek_min", 4792, 1, 1},
    {"seek_sec", 4793, 1, 2},
    {"seek_sect", 4794, 1, 3},
    {"s_setloc_lba", 4795, 4, 5003},
    {"setloc_seek_far", 4799, 4, 1},
    {"reading", 4803, 4, 1},
    {"read_min", 4807, 4, 4},
    {"read_sec", 4811, 4, 5},
    {"read_sect", 4815, 4, 6},
    {"mode_reg", 4819, 1, 0x28},
    {"read_cmd", 4820, 1, 0x1B},
    {"read_delay", 4821, 4, 99999},
    {"filter_file", 4825, 1, 0x21},
    {"filter_channel", 4826, 1, 0x22},
    {"cd_muted", 4827, 1, 1},
    {"cdda_playing", 4828, 4, 1},
    {"cdda_track", 4832, 4, 2},
    {"cdda_lba", 4836, 4, 777},
    {"cdda_delay", 4840, 4, 123456},
    {"cdda_data_end_pending", 4844, 4, 1},
    {"xa_data_end_pending", 4848, 4, 1},
    {"cdda_sectors_played", 4852, 8, 0x0000000500000006ull},
    {"xa_hist_l prev1", 4860, 4, 1000},
    {"xa_hist_l prev2", 4864, 4, uint32_t(-2000)},
    {"xa_hist_r prev1", 4868, 4, 3000},
    {"xa_hist_r prev2", 4872, 4, uint32_t(-4000)},
    {"xa_stream_file", 4876, 1, 0x31},
    {"xa_stream_channel", 4877, 1, 0x32},
    {"xa_stream_coding", 4878, 1, 0x01},
    {"xa_stream_active", 4879, 4, 1},
    {"g_disc_speed_divisor", 4883, 4, 3},
    {"g_game_divisor", 4887, 4, 4},
    {"g_instant_max_per_frame", 4891, 4, 40},
    {"pending cmd", 4895, 1, 0x09},
    {"pending active", 4896, 4, 1},
    {"pending delay", 4900, 4, 7777},
    {"pending phase", 4904, 4, 1},
    {"queued cmd", 4908, 1, 0x0E},
    {"queued count", 4925, 4, 3},
    {"queued valid", 4929, 4, 1},
    {"pending_dataready", 4933, 1, 1},
    {"pending_dataready_stat", 4934, 1, 0x42},
};

// The byte arrays: offset, size, and byte i's value.
struct ByteRun {
    const char *name;
    uint32_t offset, size;
    // Lambdas without captures convert to this plain function pointer, so the table can compute
    // its expected bytes. The cast wraps them at 256: slot data byte 100 is 100 * 7 + 1 = 701,
    // which is kept as 189.
    uint8_t (*byte)(uint32_t i);
};
const ByteRun kRuns[] = {
    {"param_fifo", 21, 16, [](uint32_t i) { return uint8_t(0xA0 + i); }},
    {"response_fifo", 41, 16, [](uint32_t i) { return uint8_t(0xB0 + i); }},
    {"slot data", 65, 2340, [](uint32_t i) { return uint8_t(i * 7 + 1); }},
    {"last_sector_buffer", 2417, 2340, [](uint32_t i) { return uint8_t(i * 13 + 5); }},
    {"reserved", 4765, 12, [](uint32_t) { return uint8_t(0); }},
    {"queued params", 4909, 16, [](uint32_t i) { return uint8_t(0xC0 + i); }},
};

// Sets the drive's globals directly instead of reaching the state through commands, so that fields
// can hold values independent of each other. The values here and in the two tables must be changed
// together.
class Layout : public StateWorld {
protected:
    // The drive in the state the tables describe; the current slot is
    // slot 3 of the ring.
    void give_the_drive_every_value() {
        psx_cycle_count = kNow;
        CdromDrive &d = g_cdrom;
        CdromStream &st = g_cdrom_stream;
        d.index_reg = 0x02;
        d.stat_reg = 0x22;
        d.request_reg = 0x80;
        d.irq_enable = 0x1D;
        d.irq_flag = 0x03;
        d.intc_request_latched = 1;
        // Four different bytes, so the byte order shows: the section must hold 04 03 02 01. The
        // latched generation is one lower, which tells the two neighbouring fields apart.
        d.irq_generation = 0x01020304;
        d.intc_latched_generation = 0x01020303;
        d.irq_present_due = kNow + 4321;
        // All 16 entries are filled although the counts below are 5, 7 and 3, because the section
        // carries the whole arrays, including entries past the count.
        for (uint32_t i = 0; i < 16; ++i) {
            d.param_fifo[i] = uint8_t(0xA0 + i);
            d.response_fifo[i] = uint8_t(0xB0 + i);
            d.queued_cmd.params[i] = uint8_t(0xC0 + i);
        }
        d.param_count = 5;
        d.response_read = 2;
        d.response_count = 7;
        // The section has room for one slot, the one ring_read points at. Using a slot other than
        // 0 shows that the writer follows the index.
        st.ring_read = st.ring_write = 3;
        // The two buffers get different steps, so swapping them shows at byte 0 (1 against 5), and
        // a shift by one byte changes the values by 7 or 13.
        for (uint32_t i = 0; i < uint32_t(kSlotBytes); ++i) {
            st.ring[3].data[i] = uint8_t(i * 7 + 1);
            st.last_sector_buffer[i] = uint8_t(i * 13 + 5);
        }
        st.ring[3].read_pos = 100;
        // No line here assigns the value 1 that the table expects at offset 2409; the writer has
        // to supply it. The slot stands at 100 of 2,048 bytes.
        st.ring[3].size = 2048;
        d.last_sector_lba = 1234;
        st.last_sector_size = 2340;
        st.last_sector_frame = 77;  // written as 0
        st.last_sector_mode = 0xA0;
        d.last_sector_have_raw = 1;
        d.last_sector_raw_mode = 2;
        d.last_sector_xa_file = 0x11;
        d.last_sector_xa_channel = 0x12;
        d.last_sector_xa_submode = 0x64;
        d.last_sector_xa_coding = 0x05;
        d.seek_min = 1;
        d.seek_sec = 2;
        d.seek_sect = 3;
        // Deliberately out of step with the seek position above: 1:02:03 is (62 * 75 + 3) - 150 =
        // LBA 4503, so 5003 can only come from this field.
        d.setloc_lba = 5003;
        d.setloc_seek_far = 1;
        d.reading = 1;
        d.read_min = 4;
        d.read_sec = 5;
        d.read_sect = 6;
        d.mode_reg = 0x28;
        d.read_cmd = 0x1B;
        d.read_delay = 99999;
        d.filter_file = 0x21;
        d.filter_channel = 0x22;
        d.cd_muted = 1;
        d.cdda_playing = 1;
        d.cdda_track = 2;
        d.cdda_lba = 777;
        d.cdda_delay = 123456;
        d.cdda_data_end_pending = 1;
        d.xa_data_end_pending = 1;
        // The upper half is 5 and the lower half 6, so a counter cut to 32 bits would read back as
        // 6.
        d.cdda_sectors_played = 0x0000000500000006ull;
        g_cdrom_xa.hist_l[0] = 1000;
        g_cdrom_xa.hist_l[1] = -2000;
        g_cdrom_xa.hist_r[0] = 3000;
        g_cdrom_xa.hist_r[1] = -4000;
        g_cdrom_xa.stream_file = 0x31;
        g_cdrom_xa.stream_channel = 0x32;
        g_cdrom_xa.stream_coding = 0x01;
        g_cdrom_xa.stream_active = 1;
        g_disc_speed_divisor = 3;
        g_game_divisor = 4;
        g_instant_max_per_frame = 40;
        d.pending.cmd = 0x09;
        d.pending.active = 1;
        d.pending.due = kNow + 7777;
        d.pending.phase = 1;
        d.queued_cmd.cmd = 0x0E;
        d.queued_cmd.count = 3;
        d.queued_cmd.valid = 1;
        st.pending_dataready = 1;
        st.pending_dataready_stat = 0x42;
    }
    // The divisors are globals that outlive the fixture, so 3 and 4 would otherwise carry over
    // into whatever runs next in this process.
    void TearDown() override {
        g_disc_speed_divisor = 1;
        g_game_divisor = 1;
        StateWorld::TearDown();
    }
};

TEST_F(Layout, EveryFieldLiesAtItsOffset) {
    give_the_drive_every_value();
    // Taken without a service step in between: any cycle that passed would shorten the
    // presentation, read, CD-DA and second-response delays.
    const Bytes b = section();
    ASSERT_EQ(b.size(), kSection);
    std::vector<bool> covered(kSection, false);
    for (const Field &f : kFields) {
        uint64_t v = 0;
        // The lowest byte comes first. For the last-sector size the bytes 24 09 00 00 give 0x24 +
        // (0x09 << 8) = 36 + 2,304 = 2,340.
        for (uint32_t i = 0; i < f.size; ++i) v |= uint64_t(b[f.offset + i]) << (8 * i);
        EXPECT_EQ(v, f.value) << f.name << " at " << f.offset;
        for (uint32_t i = 0; i < f.size; ++i) covered[f.offset + i] = true;
    }
    for (const ByteRun &r : kRuns) {
        for (uint32_t i = 0; i < r.size; ++i) {
            covered[r.offset + i] = true;
            if (b[r.offset + i] != r.byte(i)) {
                ADD_FAILURE() << r.name << " byte " << i;
                // One report per run is enough, since a shifted array would differ at nearly every
                // byte. The bytes after the break stay uncovered, so the count at the end fails as
                // well.
                break;
            }
        }
    }
    // The tables cover the whole section, so no field is missing or moved.
    EXPECT_EQ(std::count(covered.begin(), covered.end(), false), 0);
}

// What the section stores comes back as it was: writing again at once
// gives the same bytes (the frame stays 0, the slot becomes slot 0).
TEST_F(Layout, ReadingItBackAtTheSameCycleRestoresEveryStoredField) {
    give_the_drive_every_value();
    const Bytes before = section();
    mount(image);
    psx_cycle_count = kNow;
    ASSERT_EQ(read_section(before), 1);
    // Delays are added to the clock by the read and subtracted again by the write, so they match
    // only because no cycle passes between the two calls.
    EXPECT_EQ(section(), before);
    // The slot number itself is not stored. The bytes that lay in slot 3 are now in slot 0, and
    // the comparison above still holds because the section describes only the current slot.
    EXPECT_EQ(g_cdrom_stream.ring_read, 0);
    EXPECT_EQ(g_cdrom_stream.last_sector_frame, 0u);
}

} // namespace
