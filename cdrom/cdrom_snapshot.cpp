// The controller's section of the machine snapshot (section 11): a fixed
// little-endian record of 4,935 bytes. One field table gives the layout;
// the emitter walks it to count, to write and to read, so size and layout
// cannot drift apart. Times are stored as delays from the current cycle,
// so a section restores at any later cycle. A read parses the whole
// section into a record and checks every field before the drive changes.
#include <cstddef>
#include <cstring>
#include <type_traits>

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

// The fields the section stores as the drive holds them, each with its
// place in the drive; `pair(stored, live)` is called for every one, so
// writing and restoring cannot take different fields.
template <typename Pair>
void plain_fields(CdromSnapRecord &r, Pair &&pair) {
    pair(r.index_reg, s.index_reg);
    pair(r.stat_reg, s.stat_reg);
    pair(r.request_reg, s.request_reg);
    pair(r.irq_enable, s.irq_enable);
    pair(r.irq_flag, s.irq_flag);
    pair(r.intc_request_latched, s.intc_request_latched);
    pair(r.irq_generation, s.irq_generation);
    pair(r.intc_latched_generation, s.intc_latched_generation);
    pair(r.param_fifo, s.param_fifo);
    pair(r.param_count, s.param_count);
    pair(r.response_fifo, s.response_fifo);
    pair(r.response_read, s.response_read);
    pair(r.response_count, s.response_count);
    pair(r.last_sector_buffer, st.last_sector_buffer);
    pair(r.last_sector_lba, s.last_sector_lba);
    pair(r.last_sector_size, st.last_sector_size);
    pair(r.last_sector_mode, st.last_sector_mode);
    pair(r.last_sector_have_raw, s.last_sector_have_raw);
    pair(r.last_sector_raw_mode, s.last_sector_raw_mode);
    pair(r.last_sector_xa_file, s.last_sector_xa_file);
    pair(r.last_sector_xa_channel, s.last_sector_xa_channel);
    pair(r.last_sector_xa_submode, s.last_sector_xa_submode);
    pair(r.last_sector_xa_coding, s.last_sector_xa_coding);
    pair(r.seek_min, s.seek_min);
    pair(r.seek_sec, s.seek_sec);
    pair(r.seek_sect, s.seek_sect);
    pair(r.setloc_lba, s.setloc_lba);
    pair(r.setloc_seek_far, s.setloc_seek_far);
    pair(r.reading, s.reading);
    pair(r.read_min, s.read_min);
    pair(r.read_sec, s.read_sec);
    pair(r.read_sect, s.read_sect);
    pair(r.mode_reg, s.mode_reg);
    pair(r.read_cmd, s.read_cmd);
    pair(r.read_delay, s.read_delay);
    pair(r.filter_file, s.filter_file);
    pair(r.filter_channel, s.filter_channel);
    pair(r.cd_muted, s.cd_muted);
    pair(r.cdda_playing, s.cdda_playing);
    pair(r.cdda_track, s.cdda_track);
    pair(r.cdda_lba, s.cdda_lba);
    pair(r.cdda_delay, s.cdda_delay);
    pair(r.cdda_data_end_pending, s.cdda_data_end_pending);
    pair(r.xa_data_end_pending, s.xa_data_end_pending);
    pair(r.cdda_sectors_played, s.cdda_sectors_played);
    pair(r.xa_hist_l, xa.hist_l);
    pair(r.xa_hist_r, xa.hist_r);
    pair(r.xa_stream_file, xa.stream_file);
    pair(r.xa_stream_channel, xa.stream_channel);
    pair(r.xa_stream_coding, xa.stream_coding);
    pair(r.xa_stream_active, xa.stream_active);
    pair(r.disc_speed_divisor, g_disc_speed_divisor);
    pair(r.game_divisor, g_game_divisor);
    pair(r.instant_max_per_frame, g_instant_max_per_frame);
    pair(r.pending_cmd, s.pending.cmd);
    pair(r.pending_active, s.pending.active);
    pair(r.pending_phase, s.pending.phase);
    pair(r.queued_cmd, s.queued_cmd.cmd);
    pair(r.queued_params, s.queued_cmd.params);
    pair(r.queued_count, s.queued_cmd.count);
    pair(r.queued_valid, s.queued_cmd.valid);
    pair(r.pending_dataready, st.pending_dataready);
    pair(r.pending_dataready_stat, st.pending_dataready_stat);
}

// A field or a byte array from one side to the other (same type both).
template <typename T>
void copy_field(T &to, const T &from) {
    if constexpr (std::is_array_v<T>)
        std::memcpy(to, from, sizeof to);
    else
        to = from;
}

void capture(CdromSnapRecord &r) {
    r = CdromSnapRecord{};
    plain_fields(r, [](auto &stored, auto &live) { copy_field(stored, live); });
    r.present_delay = delay_until(s.irq_present_due);
    const CdromSectorSlot &slot = st.ring[st.ring_read];
    std::memcpy(r.slot_data, slot.data, sizeof r.slot_data);
    r.slot_read_pos = slot.read_pos;
    r.slot_unread = slot.size > 0 && slot.read_pos < slot.size ? 1 : 0;
    r.slot_size = slot.size;
    r.pending_delay = s.pending.active ? delay_until(s.pending.due) : 0;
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

void commit(const CdromSnapRecord &stored) {
    const uint64_t now = psx_cycle_count;
    CdromSnapRecord r = stored;
    plain_fields(r, [](auto &from, auto &live) { copy_field(live, from); });
    s.irq_present_due = int32_t(r.present_delay) > 0 ? now + r.present_delay : 0;
    st.last_sector_frame = r.last_sector_frame;
    s.setloc_pending = 0;
    const int32_t pending_delay = int32_t(r.pending_delay);
    s.pending.due = r.pending_active ? now + uint64_t(pending_delay > 0 ? pending_delay : 0) : 0;

    // The current slot comes back as slot 0 of an otherwise empty ring; a
    // size or read position it cannot hold leaves it empty or unread.
    std::memset(st.ring, 0, sizeof st.ring);
    st.ring_read = st.ring_write = 0;
    CdromSectorSlot &slot = st.ring[0];
    std::memcpy(slot.data, r.slot_data, sizeof slot.data);
    slot.size = uint32_t(r.slot_size) > uint32_t(kSlotBytes) ? 0 : r.slot_size;
    slot.read_pos = r.slot_read_pos < 0 || r.slot_read_pos > slot.size ? 0 : r.slot_read_pos;

    // A deferred data-ready interrupt gets its time at the next acknowledge.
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
