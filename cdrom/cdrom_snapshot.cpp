// The controller's section of the machine snapshot (section 11): a fixed
// little-endian record of 4,935 bytes. One field table gives the layout;
// the emitter walks it to count, to write and to read, so size and layout
// cannot drift apart. Times are stored as delays from the current cycle,
// so a section restores at any later cycle. A read parses the whole
// section into a record and checks every field before the drive changes.
#include <cstddef>
#include <cstring>

#include "cdrom/cdrom_state.h"
#include "core/psx_runtime.h"

namespace {

constexpr uint32_t kSectionBytes = 4935;

// The section's fields, as stored.
struct CdromSnapRecord {
    uint8_t index_reg, stat_reg, request_reg, irq_enable, irq_flag;
    int32_t intc_request_latched;
    uint32_t irq_generation, intc_latched_generation;
    uint32_t present_delay;  // cycles until the interrupt may be presented
    uint8_t param_fifo[kFifoBytes];
    int32_t param_count;
    uint8_t response_fifo[kFifoBytes];
    int32_t response_read, response_count;
    uint8_t slot_data[kSlotBytes];  // the current sector slot
    int32_t slot_read_pos;
    int32_t slot_unread;  // written for readers of the file; ignored when read
    int32_t slot_size;
    uint8_t last_sector_buffer[kSlotBytes];
    int32_t last_sector_lba, last_sector_size;
    uint8_t reserved_a[12];
    uint32_t reserved_b;
    uint32_t last_sector_frame;  // written as 0
    uint8_t last_sector_mode, last_sector_have_raw, last_sector_raw_mode;
    uint8_t last_sector_xa_file, last_sector_xa_channel, last_sector_xa_submode, last_sector_xa_coding;
    uint8_t seek_min, seek_sec, seek_sect;
    int32_t setloc_lba, setloc_seek_far;
    int32_t reading, read_min, read_sec, read_sect;
    uint8_t mode_reg, read_cmd;
    int32_t read_delay;
    uint8_t filter_file, filter_channel, cd_muted;
    int32_t cdda_playing, cdda_track, cdda_lba, cdda_delay, cdda_data_end_pending;
    int32_t xa_data_end_pending;
    uint64_t cdda_sectors_played;
    int32_t xa_hist_l[2], xa_hist_r[2];  // prev1 (the most recent sample), prev2
    uint8_t xa_stream_file, xa_stream_channel, xa_stream_coding;
    int32_t xa_stream_active;
    int32_t disc_speed_divisor, game_divisor, instant_max_per_frame;
    uint8_t pending_cmd;
    int32_t pending_active;
    uint32_t pending_delay;  // cycles until the second response
    int32_t pending_phase;
    uint8_t queued_cmd;
    uint8_t queued_params[kFifoBytes];
    int32_t queued_count, queued_valid;
    uint8_t pending_dataready, pending_dataready_stat;
};

// One field: its place in the record, its size, and whether it is a
// little-endian integer of 4 or 8 bytes or bytes as they are.
struct SnapField {
    uint16_t offset, size;
    bool integer;
};

#define BYTES(member) {offsetof(CdromSnapRecord, member), sizeof(CdromSnapRecord::member), false}
#define INT(member) {offsetof(CdromSnapRecord, member), sizeof(CdromSnapRecord::member), true}
constexpr SnapField kFields[] = {
    BYTES(index_reg), BYTES(stat_reg), BYTES(request_reg), BYTES(irq_enable), BYTES(irq_flag),
    INT(intc_request_latched), INT(irq_generation), INT(intc_latched_generation), INT(present_delay),
    BYTES(param_fifo), INT(param_count), BYTES(response_fifo), INT(response_read), INT(response_count),
    BYTES(slot_data), INT(slot_read_pos), INT(slot_unread), INT(slot_size),
    BYTES(last_sector_buffer), INT(last_sector_lba), INT(last_sector_size),
    BYTES(reserved_a), INT(reserved_b), INT(last_sector_frame),
    BYTES(last_sector_mode), BYTES(last_sector_have_raw), BYTES(last_sector_raw_mode),
    BYTES(last_sector_xa_file), BYTES(last_sector_xa_channel), BYTES(last_sector_xa_submode),
    BYTES(last_sector_xa_coding),
    BYTES(seek_min), BYTES(seek_sec), BYTES(seek_sect), INT(setloc_lba), INT(setloc_seek_far),
    INT(reading), INT(read_min), INT(read_sec), INT(read_sect), BYTES(mode_reg), BYTES(read_cmd), INT(read_delay),
    BYTES(filter_file), BYTES(filter_channel), BYTES(cd_muted),
    INT(cdda_playing), INT(cdda_track), INT(cdda_lba), INT(cdda_delay), INT(cdda_data_end_pending),
    INT(xa_data_end_pending), INT(cdda_sectors_played),
    INT(xa_hist_l[0]), INT(xa_hist_l[1]), INT(xa_hist_r[0]), INT(xa_hist_r[1]),
    BYTES(xa_stream_file), BYTES(xa_stream_channel), BYTES(xa_stream_coding), INT(xa_stream_active),
    INT(disc_speed_divisor), INT(game_divisor), INT(instant_max_per_frame),
    BYTES(pending_cmd), INT(pending_active), INT(pending_delay), INT(pending_phase),
    BYTES(queued_cmd), BYTES(queued_params), INT(queued_count), INT(queued_valid),
    BYTES(pending_dataready), BYTES(pending_dataready_stat),
};
#undef BYTES
#undef INT

constexpr uint32_t fields_bytes() {
    uint32_t n = 0;
    for (const SnapField &f : kFields) n += f.size;
    return n;
}
static_assert(fields_bytes() == kSectionBytes, "the section's layout is fixed");

// ---- the cursor ------------------------------------------------------------------------

// Where the next byte goes (or comes from), the end, and the bytes passed;
// with no position a writer only counts.
template <typename Byte>
struct PstCursor {
    Byte *pos;
    const uint8_t *end;
    uint32_t counted;
};
using PstOut = PstCursor<uint8_t>;
using PstIn = PstCursor<const uint8_t>;

template <typename Byte>
bool pst_fits(const PstCursor<Byte> &c, uint32_t n) {
    return !c.pos || uint64_t(c.end - c.pos) >= n;
}

bool pst_w_bytes(PstOut &c, const void *src, uint32_t n) {
    if (!pst_fits(c, n)) return false;
    if (c.pos) {
        std::memcpy(c.pos, src, n);
        c.pos += n;
    }
    c.counted += n;
    return true;
}

bool pst_w_u32(PstOut &c, uint32_t v) {
    const uint8_t le[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return pst_w_bytes(c, le, 4);
}

bool pst_r_bytes(PstIn &c, void *dst, uint32_t n) {
    if (!c.pos || !pst_fits(c, n)) return false;
    std::memcpy(dst, c.pos, n);
    c.pos += n;
    c.counted += n;
    return true;
}

bool pst_r_u32(PstIn &c, uint32_t &v) {
    uint8_t le[4];
    if (!pst_r_bytes(c, le, 4)) return false;
    v = uint32_t(le[0]) | uint32_t(le[1]) << 8 | uint32_t(le[2]) << 16 | uint32_t(le[3]) << 24;
    return true;
}

// One field out of the record into the cursor, or back.
bool snap_field(PstOut &c, const SnapField &f, CdromSnapRecord &r) {
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&r) + f.offset;
    if (!f.integer) return pst_w_bytes(c, p, f.size);
    for (uint16_t word = 0; word < f.size; word += 4) {
        uint32_t v;
        std::memcpy(&v, p + word, 4);  // the low word first on this little-endian host
        if (!pst_w_u32(c, v)) return false;
    }
    return true;
}

bool snap_field(PstIn &c, const SnapField &f, CdromSnapRecord &r) {
    uint8_t *p = reinterpret_cast<uint8_t *>(&r) + f.offset;
    if (!f.integer) return pst_r_bytes(c, p, f.size);
    for (uint16_t word = 0; word < f.size; word += 4) {
        uint32_t v;
        if (!pst_r_u32(c, v)) return false;
        std::memcpy(p + word, &v, 4);
    }
    return true;
}

// The section's fields in order through the cursor; stops at the first
// that does not fit.
template <typename Byte>
bool cdrom_snap_emit(PstCursor<Byte> &c, CdromSnapRecord &r) {
    for (const SnapField &f : kFields)
        if (!snap_field(c, f, r)) return false;
    return true;
}

// ---- the drive and the record ----------------------------------------------------------------

CdromDrive &s = g_cdrom;
CdromStream &st = g_cdrom_stream;
CdromXaDecoder &xa = g_cdrom_xa;

uint32_t delay_until(uint64_t due) { return due ? cdrom_cycles_until(due) : 0; }

void capture(CdromSnapRecord &r) {
    r = CdromSnapRecord{};
    r.index_reg = s.index_reg;
    r.stat_reg = s.stat_reg;
    r.request_reg = s.request_reg;
    r.irq_enable = s.irq_enable;
    r.irq_flag = s.irq_flag;
    r.intc_request_latched = s.intc_request_latched;
    r.irq_generation = s.irq_generation;
    r.intc_latched_generation = s.intc_latched_generation;
    r.present_delay = delay_until(s.irq_present_due);
    std::memcpy(r.param_fifo, s.param_fifo, sizeof r.param_fifo);
    r.param_count = s.param_count;
    std::memcpy(r.response_fifo, s.response_fifo, sizeof r.response_fifo);
    r.response_read = s.response_read;
    r.response_count = s.response_count;
    const CdromSectorSlot &slot = st.ring[st.ring_read];
    std::memcpy(r.slot_data, slot.data, sizeof r.slot_data);
    r.slot_read_pos = slot.read_pos;
    r.slot_unread = slot.size > 0 && slot.read_pos < slot.size ? 1 : 0;
    r.slot_size = slot.size;
    std::memcpy(r.last_sector_buffer, st.last_sector_buffer, sizeof r.last_sector_buffer);
    r.last_sector_lba = s.last_sector_lba;
    r.last_sector_size = st.last_sector_size;
    r.last_sector_mode = st.last_sector_mode;
    r.last_sector_have_raw = s.last_sector_have_raw;
    r.last_sector_raw_mode = s.last_sector_raw_mode;
    r.last_sector_xa_file = s.last_sector_xa_file;
    r.last_sector_xa_channel = s.last_sector_xa_channel;
    r.last_sector_xa_submode = s.last_sector_xa_submode;
    r.last_sector_xa_coding = s.last_sector_xa_coding;
    r.seek_min = s.seek_min;
    r.seek_sec = s.seek_sec;
    r.seek_sect = s.seek_sect;
    r.setloc_lba = s.setloc_lba;
    r.setloc_seek_far = s.setloc_seek_far;
    r.reading = s.reading;
    r.read_min = s.read_min;
    r.read_sec = s.read_sec;
    r.read_sect = s.read_sect;
    r.mode_reg = s.mode_reg;
    r.read_cmd = s.read_cmd;
    r.read_delay = s.read_delay;
    r.filter_file = s.filter_file;
    r.filter_channel = s.filter_channel;
    r.cd_muted = s.cd_muted;
    r.cdda_playing = s.cdda_playing;
    r.cdda_track = s.cdda_track;
    r.cdda_lba = s.cdda_lba;
    r.cdda_delay = s.cdda_delay;
    r.cdda_data_end_pending = s.cdda_data_end_pending;
    r.xa_data_end_pending = s.xa_data_end_pending;
    r.cdda_sectors_played = s.cdda_sectors_played;
    std::memcpy(r.xa_hist_l, xa.hist_l, sizeof r.xa_hist_l);
    std::memcpy(r.xa_hist_r, xa.hist_r, sizeof r.xa_hist_r);
    r.xa_stream_file = xa.stream_file;
    r.xa_stream_channel = xa.stream_channel;
    r.xa_stream_coding = xa.stream_coding;
    r.xa_stream_active = xa.stream_active;
    r.disc_speed_divisor = g_disc_speed_divisor;
    r.game_divisor = g_game_divisor;
    r.instant_max_per_frame = g_instant_max_per_frame;
    r.pending_cmd = s.pending.cmd;
    r.pending_active = s.pending.active;
    r.pending_delay = s.pending.active ? delay_until(s.pending.due) : 0;
    r.pending_phase = s.pending.phase;
    r.queued_cmd = s.queued_cmd.cmd;
    std::memcpy(r.queued_params, s.queued_cmd.params, sizeof r.queued_params);
    r.queued_count = s.queued_cmd.count;
    r.queued_valid = s.queued_cmd.valid;
    r.pending_dataready = st.pending_dataready;
    r.pending_dataready_stat = st.pending_dataready_stat;
}

// The read position's parts and every stored LBA stay where the drive's
// 32-bit position arithmetic (an M:S:F to an LBA, a sector further on)
// cannot overflow: M:S:F parts of 0..65,535 and LBAs from the lead-in's
// first sector to the last sector those reach.
constexpr int32_t kMsfPartMax = 65535;
constexpr int64_t kLbaMin = -kLeadIn;
constexpr int64_t kLbaMax = cdrom_lba_of(kMsfPartMax, 59, 74);
// Decoded samples are 16-bit; larger histories would overflow the filter.
constexpr int32_t kSampleMin = -32768, kSampleMax = 32767;
constexpr int32_t kMaxTrack = 99;

bool within(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

// Whether the drive can take the record: nothing in it may index past an
// array, divide by zero or overflow the arithmetic that uses it.
bool acceptable(const CdromSnapRecord &r) {
    const bool fifos = within(r.param_count, 0, kFifoBytes) && within(r.response_count, 0, kFifoBytes) &&
                       within(r.response_read, 0, r.response_count) && within(r.queued_count, 0, kFifoBytes);
    const bool registers = r.index_reg <= 3 && within(r.last_sector_size, 0, kSlotBytes);
    const bool speed = r.disc_speed_divisor >= 0 && r.game_divisor >= 0 && within(r.instant_max_per_frame, 1, 4096);
    const bool positions = within(r.read_min, 0, kMsfPartMax) && within(r.read_sec, 0, kMsfPartMax) &&
                           within(r.read_sect, 0, kMsfPartMax) && within(r.cdda_lba, kLbaMin, kLbaMax) &&
                           within(r.last_sector_lba, kLbaMin, kLbaMax) && within(r.setloc_lba, kLbaMin, kLbaMax);
    const bool countdown = r.read_delay >= 0 && within(r.cdda_track, 0, kMaxTrack);
    bool history = true;
    for (int i = 0; i < 2; ++i)
        history = history && within(r.xa_hist_l[i], kSampleMin, kSampleMax) &&
                  within(r.xa_hist_r[i], kSampleMin, kSampleMax);
    return fifos && registers && speed && positions && countdown && history;
}

void commit(const CdromSnapRecord &r) {
    const uint64_t now = psx_cycle_count;
    s.index_reg = r.index_reg;
    s.stat_reg = r.stat_reg;
    s.request_reg = r.request_reg;
    s.irq_enable = r.irq_enable;
    s.irq_flag = r.irq_flag;
    s.intc_request_latched = r.intc_request_latched;
    s.irq_generation = r.irq_generation;
    s.intc_latched_generation = r.intc_latched_generation;
    s.irq_present_due = int32_t(r.present_delay) > 0 ? now + r.present_delay : 0;
    std::memcpy(s.param_fifo, r.param_fifo, sizeof s.param_fifo);
    s.param_count = r.param_count;
    std::memcpy(s.response_fifo, r.response_fifo, sizeof s.response_fifo);
    s.response_read = r.response_read;
    s.response_count = r.response_count;

    // The current slot comes back as slot 0 of an otherwise empty ring; a
    // size or read position it cannot hold leaves it empty or unread.
    std::memset(st.ring, 0, sizeof st.ring);
    st.ring_read = st.ring_write = 0;
    CdromSectorSlot &slot = st.ring[0];
    std::memcpy(slot.data, r.slot_data, sizeof slot.data);
    slot.size = uint32_t(r.slot_size) > uint32_t(kSlotBytes) ? 0 : r.slot_size;
    slot.read_pos = r.slot_read_pos < 0 || r.slot_read_pos > slot.size ? 0 : r.slot_read_pos;

    std::memcpy(st.last_sector_buffer, r.last_sector_buffer, sizeof st.last_sector_buffer);
    s.last_sector_lba = r.last_sector_lba;
    st.last_sector_size = r.last_sector_size;
    st.last_sector_frame = r.last_sector_frame;
    st.last_sector_mode = r.last_sector_mode;
    s.last_sector_have_raw = r.last_sector_have_raw;
    s.last_sector_raw_mode = r.last_sector_raw_mode;
    s.last_sector_xa_file = r.last_sector_xa_file;
    s.last_sector_xa_channel = r.last_sector_xa_channel;
    s.last_sector_xa_submode = r.last_sector_xa_submode;
    s.last_sector_xa_coding = r.last_sector_xa_coding;
    s.seek_min = r.seek_min;
    s.seek_sec = r.seek_sec;
    s.seek_sect = r.seek_sect;
    s.setloc_lba = r.setloc_lba;
    s.setloc_pending = 0;
    s.setloc_seek_far = r.setloc_seek_far;
    s.reading = r.reading;
    s.read_min = r.read_min;
    s.read_sec = r.read_sec;
    s.read_sect = r.read_sect;
    s.mode_reg = r.mode_reg;
    s.read_cmd = r.read_cmd;
    s.read_delay = r.read_delay;
    s.filter_file = r.filter_file;
    s.filter_channel = r.filter_channel;
    s.cd_muted = r.cd_muted;
    s.cdda_playing = r.cdda_playing;
    s.cdda_track = r.cdda_track;
    s.cdda_lba = r.cdda_lba;
    s.cdda_delay = r.cdda_delay;
    s.cdda_data_end_pending = r.cdda_data_end_pending;
    s.xa_data_end_pending = r.xa_data_end_pending;
    s.cdda_sectors_played = r.cdda_sectors_played;
    std::memcpy(xa.hist_l, r.xa_hist_l, sizeof xa.hist_l);
    std::memcpy(xa.hist_r, r.xa_hist_r, sizeof xa.hist_r);
    xa.stream_file = r.xa_stream_file;
    xa.stream_channel = r.xa_stream_channel;
    xa.stream_coding = r.xa_stream_coding;
    xa.stream_active = r.xa_stream_active;
    g_disc_speed_divisor = r.disc_speed_divisor;
    g_game_divisor = r.game_divisor;
    g_instant_max_per_frame = r.instant_max_per_frame;

    s.pending.cmd = r.pending_cmd;
    s.pending.active = r.pending_active;
    s.pending.phase = r.pending_phase;
    const int32_t pending_delay = int32_t(r.pending_delay);
    s.pending.due = r.pending_active ? now + uint64_t(pending_delay > 0 ? pending_delay : 0) : 0;
    s.queued_cmd.cmd = r.queued_cmd;
    std::memcpy(s.queued_cmd.params, r.queued_params, sizeof s.queued_cmd.params);
    s.queued_cmd.count = r.queued_count;
    s.queued_cmd.valid = r.queued_valid;

    // A deferred data-ready interrupt gets its time at the next acknowledge.
    st.pending_dataready = r.pending_dataready;
    st.pending_dataready_stat = r.pending_dataready_stat;
    st.pending_dataready_slot = 0;
    st.pending_present_due = 0;
    if (!s.reading)
        st.next_due = 0;
    else if (s.read_delay > 0)
        st.next_due = now + uint64_t(s.read_delay);

    // The tray: closed, unless the status shows it open, which starts a
    // fresh open period (without a new INT5).
    s.lid = CdromLidState{};
    s.lid_irq_pending = 0;
    if (g_cdrom_disc) {
        if ((s.stat_reg & kStatTrayOpen) == kStatTrayOpen) {
            s.lid.close_due = now + kTrayOpenCycles;
            s.lid.tray_open = 1;
            s.lid.shell_latch = 1;
        } else if (s.stat_reg & kStatShellOpen) {
            s.lid.shell_latch = 1;
        }
    }
}

} // namespace

extern "C" {

uint32_t cdrom_snapshot_bytes(void) {
    CdromSnapRecord r{};
    PstOut counter{nullptr, nullptr, 0};
    cdrom_snap_emit(counter, r);
    return counter.counted;
}

void cdrom_snapshot_write(uint8_t *buffer) {
    if (!buffer) return;
    CdromSnapRecord r;
    capture(r);
    PstOut out{buffer, buffer + cdrom_snapshot_bytes(), 0};
    cdrom_snap_emit(out, r);
}

int cdrom_snapshot_read(const uint8_t *data, uint32_t length) {
    if (!data || length == 0 || length != cdrom_snapshot_bytes()) return 0;
    CdromSnapRecord r{};
    PstIn in{data, data + length, 0};
    if (!cdrom_snap_emit(in, r) || !acceptable(r)) return 0;
    commit(r);
    return 1;
}

} // extern "C"
