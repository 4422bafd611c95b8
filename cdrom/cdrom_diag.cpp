// The drive's diagnostic rings: the trace of every register access and
// event, the command history, the sector history; the state record, the
// last sector's bytes, and the command lines of netplay's CD bisect mode.
// Every record is a fixed-size ring write; nothing the guest sees depends
// on them.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cdrom/cdrom_neighbours.h"
#include "cdrom/cdrom_state.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"

// Keeps three rings of fixed size, each with a 64-bit count of everything recorded since the last
// clear. A recording call takes the next count as its sequence number, wraps it to a slot and
// copies the drive's state of that moment, overwriting the oldest entry once the ring is full. The
// debug calls hand out the live ring with its count, or copy a one-off state record or sector
// bytes. In bisect mode, command records and completions also print a line to stderr. The drive
// and stream are seen through const references, so recording cannot alter them.
uint32_t g_cd_overwrite_count = 0;
uint8_t g_cd_overwrite_first_prev = 0, g_cd_overwrite_first_new = 0;
uint32_t g_cd_overwrite_first_frame = 0;
uint8_t g_cd_overwrite_last_prev = 0, g_cd_overwrite_last_new = 0;
uint32_t g_cd_overwrite_last_frame = 0;

namespace {

// A power of two lets seq & (N - 1) stand for seq % N: in a ring of 8, record 9 lands in slot 1.
// Any other size would leave some slots unused.
static_assert((CDROM_TRACE_ENTRIES & (CDROM_TRACE_ENTRIES - 1)) == 0, "ring sizes are powers of two");
static_assert((CDROM_COMMAND_HISTORY_ENTRIES & (CDROM_COMMAND_HISTORY_ENTRIES - 1)) == 0, "");
static_assert((CDROM_SECTOR_HISTORY_ENTRIES & (CDROM_SECTOR_HISTORY_ENTRIES - 1)) == 0, "");
// Changing the entry's fields can trip this. At 64 bytes each, 4 MiB is 65,536 entries.
static_assert(sizeof(CdromTraceEntry) == 64, "the trace ring is 4 MiB");

CdromTraceEntry cdrom_trace[CDROM_TRACE_ENTRIES];
// Each count is both the number of records made and the sequence number of the next one.
uint64_t cdrom_trace_seq = 0;
CdromCommandRecord command_history[CDROM_COMMAND_HISTORY_ENTRIES];
uint64_t command_history_seq = 0;
CdromSectorRecord sector_history[CDROM_SECTOR_HISTORY_ENTRIES];
uint64_t sector_history_seq = 0;

// Follows the record's own array, so resizing that array changes how much of each sector is
// copied.
constexpr uint16_t kSectorBytesKept = sizeof(CdromSectorRecord::bytes);

const CdromDrive &s = g_cdrom;
const CdromStream &st = g_cdrom_stream;

// The slot at the read index, which may be empty; slot_unread tells whether bytes remain in it.
const CdromSectorSlot &current_slot() { return st.ring[st.ring_read]; }
bool slot_unread(const CdromSectorSlot &slot) { return slot.size > 0 && slot.read_pos < slot.size; }
// Turns the absolute due cycle into cycles left. Inactive is tested first because a cancelled
// command leaves its old due time behind.
uint32_t pending_delay() { return s.pending.active ? cdrom_cycles_until(s.pending.due) : 0; }
// Here a due time of 0 itself means that nothing is waiting.
uint32_t presentation_delay() { return s.irq_present_due ? cdrom_cycles_until(s.irq_present_due) : 0; }

// ---- netplay's CD bisect mode ---------------------------------------------------------

constexpr uint8_t kGetTN = 0x13, kGetTD = 0x14;

constexpr uint8_t bcd_to_int(uint8_t b) { return uint8_t((b >> 4) * 10 + (b & 0x0F)); }

// Bytes as "%02x" joined by commas; "-" for none.
void hex_list(char *out, size_t size, const uint8_t *bytes, int count) {
    if (count <= 0) {
        std::snprintf(out, size, "-");
        return;
    }
    size_t at = 0;
    // snprintf returns the length it wanted, so after a truncation the position can pass the end.
    // The size test stops the loop before size - at would wrap around.
    for (int i = 0; i < count && at < size; ++i)
        at += size_t(std::snprintf(out + at, size - at, i ? ",%02x" : "%02x", bytes[i]));
}

// GetTD's target as the command computes it; -1 for other commands.
int64_t get_td_lba(uint8_t cmd, const uint8_t *params, int count) {
    if (cmd != kGetTD || !g_cdrom_disc) return -1;
    const uint8_t raw = count >= 1 ? params[0] : 0;
    const int track = bcd_to_int(raw);
    if (raw == 0x00 || raw == 0xAA || track == 0) return int64_t(iso_sector_count(g_cdrom_disc));
    return int64_t(iso_track_start_lba(g_cdrom_disc, track));
}

void bisect_line(const char *tag, uint8_t cmd, const uint8_t *params, int count) {
    char param_text[16 * 3 + 1], response_text[16 * 3 + 1];
    // Clamped before the bytes are read; the printed n is the clamped count, while rn shows the
    // response count as it stands.
    count = std::clamp(count, 0, kFifoBytes);
    hex_list(param_text, sizeof param_text, params, count);
    hex_list(response_text, sizeof response_text, s.response_fifo, std::clamp(s.response_count, 0, kFifoBytes));
    const int tracks = cmd == kGetTN ? (g_cdrom_disc ? std::max(iso_track_count(g_cdrom_disc), 1) : 1) : 0;
    std::fprintf(stderr,
                 "tolvane: rb cd-cmd %s sim=%u cyc=%llu csv=%u cmd=%02x n=%d params=%s stat=%02x rn=%d resp=%s "
                 "irq_f=%02x mode=%02x reading=%d pend=%d/%d pend_cmd=%02x seek=%02d:%02d:%02d lba=%d "
                 "rMSF=%02d:%02d:%02d tracks=%d td_lba=%d resim=%d\n",
                 tag, psx_netplay_sim_tick(), (unsigned long long)psx_cycle_count,
                 interrupts_get_cycles_since_vblank(), cmd, count, param_text, s.stat_reg, s.response_count,
                 response_text, s.irq_flag, s.mode_reg, s.reading, s.pending.active, int(pending_delay()),
                 s.pending.cmd, s.seek_min, s.seek_sec, s.seek_sect, s.setloc_lba, s.read_min, s.read_sec,
                 s.read_sect, tracks, int(get_td_lba(cmd, params, count)), psx_netplay_is_resimulating());
    // Pushes each line out at once, so the log is complete up to the last command if the program
    // dies.
    std::fflush(stderr);
}

} // namespace

// ---- recording points ---------------------------------------------------------------------

void cdrom_trace_record(uint8_t kind, uint32_t address, uint32_t value, uint8_t width) {
    // State is copied as it stands at the call, so the caller's order decides what an entry shows.
    // For a cancelled command the active flag is already 0 while pending_cmd still names it.
    const uint64_t seq = cdrom_trace_seq++;
    CdromTraceEntry &e = cdrom_trace[seq & (CDROM_TRACE_ENTRIES - 1)];
    const CdromSectorSlot &slot = current_slot();
    e.seq = seq;
    e.addr = address;
    e.val = value;
    e.func = g_debug_current_func_addr;
    e.pc = g_debug_last_store_pc;
    e.frame = uint32_t(s_frame_count);
    e.i_stat = i_stat;
    e.kind = kind;
    e.w = width;
    e.index = s.index_reg;
    e.stat = s.stat_reg;
    e.irq_enable = s.irq_enable;
    e.irq_flag = s.irq_flag;
    e.param = uint8_t(s.param_count);
    e.resp_read = uint8_t(s.response_read);
    e.resp_count = uint8_t(s.response_count);
    // These describe the sector slot being read, not the sector that the drive read last.
    e.sector_avail = slot_unread(slot) ? 1 : 0;
    e.request = s.request_reg;
    e.mode = s.mode_reg;
    e.pending_cmd = s.pending.cmd;
    e.pending = uint8_t(s.pending.active);
    e.reading = uint8_t(s.reading);
    e.read_cmd = s.read_cmd;
    e.sector_pos = slot.read_pos;
    e.sector_size = slot.size;
    e.pending_delay = int32_t(pending_delay());
    e.read_delay = s.read_delay;
}

void cdrom_command_history_record(uint8_t kind, uint8_t cmd, const uint8_t *params, int count) {
    const uint64_t seq = command_history_seq++;
    CdromCommandRecord &r = command_history[seq & (CDROM_COMMAND_HISTORY_ENTRIES - 1)];
    // Cleared first because parameters and responses are copied only up to their counts; otherwise
    // bytes from the overwritten record would show behind them.
    r = CdromCommandRecord{};
    r.seq = seq;
    r.cycle = psx_cycle_count;
    r.frame = uint32_t(s_frame_count);
    r.func = g_debug_current_func_addr;
    r.pc = g_debug_last_store_pc;
    r.i_stat = i_stat;
    r.kind = kind;
    r.cmd = cmd;
    count = std::clamp(count, 0, kFifoBytes);
    r.param_count = uint8_t(count);
    // A null pointer is accepted and leaves the parameter bytes zero, though the count is still
    // stored.
    if (params && count) std::memcpy(r.params, params, size_t(count));
    r.stat = s.stat_reg;
    r.request = s.request_reg;
    r.irq_enable = s.irq_enable;
    r.irq_flag = s.irq_flag;
    r.mode = s.mode_reg;
    r.seek_m = s.seek_min;
    r.seek_s = s.seek_sec;
    r.seek_f = s.seek_sect;
    r.read_m = uint8_t(s.read_min);
    r.read_s = uint8_t(s.read_sec);
    r.read_f = uint8_t(s.read_sect);
    r.read_cmd = s.read_cmd;
    r.reading = s.reading ? 1 : 0;
    r.pending_cmd = s.pending.cmd;
    r.pending = s.pending.active ? 1 : 0;
    r.queued_cmd = s.queued_cmd.cmd;
    r.queued = s.queued_cmd.valid ? 1 : 0;
    // For an executed command this is its first response, since cdrom_exec_command records after
    // the handler has run.
    const int responses = std::clamp(s.response_count, 0, kFifoBytes);
    r.response_count = uint8_t(responses);
    std::memcpy(r.response, s.response_fifo, size_t(responses));
    if (psx_netplay_cd_bisect_active()) bisect_line(kind == kTraceQueued ? "QUEUE" : "ISSUE", cmd, params, count);
}

// Adds nothing to the history ring. The parameters are gone by now, so the line shows none, while
// the response fields hold the completion.
void cdrom_diag_note_completed(uint8_t cmd) {
    if (psx_netplay_cd_bisect_active()) bisect_line("DONE", cmd, nullptr, 0);
}

// The caller must update the last-sector fields first, because mode and XA details come from
// there. The bytes must be readable for kSectorBytesKept whatever size says.
void cdrom_sector_history_record(int32_t lba, int32_t size, uint8_t data_delivered, uint8_t xa_audio,
                                 const uint8_t *bytes) {
    const uint64_t seq = sector_history_seq++;
    CdromSectorRecord &r = sector_history[seq & (CDROM_SECTOR_HISTORY_ENTRIES - 1)];
    r.seq = seq;
    r.lba = lba;
    r.size = size;
    r.frame = uint32_t(s_frame_count);
    r.mode = st.last_sector_mode;
    r.have_raw = s.last_sector_have_raw;
    r.raw_mode = s.last_sector_raw_mode;
    r.xa_file = s.last_sector_xa_file;
    r.xa_channel = s.last_sector_xa_channel;
    r.xa_submode = s.last_sector_xa_submode;
    r.xa_coding = s.last_sector_xa_coding;
    r.data_delivered = data_delivered;
    r.xa_audio_delivered = xa_audio;
    // Set for any sector whose data was not delivered, including one that went to XA audio.
    r.skip_reason = data_delivered ? 0 : 1;
    r.bytes_len = kSectorBytesKept;
    std::memcpy(r.bytes, bytes, kSectorBytesKept);
}

// Sequence numbers start again from 0, so a reader holding an older count will see it go
// backwards.
void cdrom_diag_reset() {
    cdrom_debug_clear_trace();
    cdrom_debug_clear_command_history();
    cdrom_debug_clear_sector_history();
}

// ---- what the debug server reads -------------------------------------------------------------

extern "C" {

// No copy is made: the pointer leads into the live ring, and a null one asks for the count alone.
// The newest entry is at (count - 1) & (N - 1). Once the count passes N, the oldest is at count &
// (N - 1); before that it is at 0.
uint64_t cdrom_debug_get_trace(const CdromTraceEntry **out) {
    if (out) *out = cdrom_trace;
    return cdrom_trace_seq;
}

uint64_t cdrom_debug_get_command_history(const CdromCommandRecord **out) {
    if (out) *out = command_history;
    return command_history_seq;
}

uint64_t cdrom_debug_get_sector_history(const CdromSectorRecord **out) {
    if (out) *out = sector_history;
    return sector_history_seq;
}

void cdrom_debug_clear_trace(void) {
    std::memset(cdrom_trace, 0, sizeof cdrom_trace);
    cdrom_trace_seq = 0;
}

void cdrom_debug_clear_command_history(void) {
    std::memset(command_history, 0, sizeof command_history);
    command_history_seq = 0;
}

void cdrom_debug_clear_sector_history(void) {
    std::memset(sector_history, 0, sizeof sector_history);
    sector_history_seq = 0;
}

// A null target is ignored. The record is zeroed before it is filled, so a field not set below
// reads as 0.
void cdrom_debug_snapshot(CdromDebugSnapshot *out) {
    if (!out) return;
    CdromDebugSnapshot &d = *out;
    d = CdromDebugSnapshot{};
    const CdromSectorSlot &slot = current_slot();
    const CdromStreamCounters &c = g_cdrom_stream_counters;
    // The trace count places this record in time: entries with a lower sequence number came before
    // it.
    d.seq = cdrom_trace_seq;
    d.index = s.index_reg;
    d.stat = s.stat_reg;
    d.request = s.request_reg;
    d.irq_enable = s.irq_enable;
    d.irq_flag = s.irq_flag;
    d.mode = s.mode_reg;
    d.seek_m = s.seek_min;
    d.seek_s = s.seek_sec;
    d.seek_f = s.seek_sect;
    // Keeps naming the last scheduled command after it completes or is cancelled; pending_active
    // tells whether it is still due.
    d.pending_cmd = s.pending.cmd;
    d.queued_cmd = s.queued_cmd.cmd;
    d.queued_valid = uint8_t(s.queued_cmd.valid);
    d.queued_param_count = uint8_t(s.queued_cmd.count);
    d.has_disc = cdrom_has_disc();
    d.param_count = s.param_count;
    d.response_read = s.response_read;
    d.response_count = s.response_count;
    d.sector_read_pos = slot.read_pos;
    d.sector_available = slot_unread(slot) ? 1 : 0;
    d.sector_size = slot.size;
    d.reading = s.reading;
    d.read_m = s.read_min;
    d.read_s = s.read_sec;
    d.read_f = s.read_sect;
    d.read_cmd = s.read_cmd;
    d.filter_file = s.filter_file;
    d.filter_channel = s.filter_channel;
    d.muted = s.cd_muted;
    d.read_delay = s.read_delay;
    d.presentation_delay = presentation_delay();
    d.pending_active = s.pending.active;
    d.pending_delay = pending_delay();
    d.pending_phase = s.pending.phase;
    d.speed_divisor = g_disc_speed_divisor;
    d.i_stat = i_stat;
    d.last_sector_lba = s.last_sector_lba;
    d.last_sector_size = st.last_sector_size;
    d.last_sector_frame = st.last_sector_frame;
    d.last_sector_mode = st.last_sector_mode;
    d.last_sector_have_raw = s.last_sector_have_raw;
    d.int1_pended = c.int1_pended;
    d.int1_lost = c.int1_lost;
    d.ring_starved = c.ring_starved;
    d.ring_dropped = c.ring_dropped;
    d.accel_consumer_waits = c.accel_consumer_waits;
    d.accel_consumer_wait_cycles = c.accel_consumer_wait_cycles;
    d.int1_pending_now = st.pending_dataready;
}

// The details are filled in even when no bytes are copied, so a caller can pass a null destination
// to ask about the sector alone.
int cdrom_debug_copy_last_sector(int offset, int size, uint8_t *dst, CdromLastSectorInfo *info) {
    if (info) {
        const CdromSectorSlot &slot = current_slot();
        *info = CdromLastSectorInfo{};
        info->available = slot_unread(slot) ? 1 : 0;
        info->read_pos = slot.read_pos;
        info->size = slot.size;
        info->last_sector_lba = s.last_sector_lba;
        info->last_sector_size = st.last_sector_size;
        info->last_sector_frame = st.last_sector_frame;
        info->last_sector_mode = st.last_sector_mode;
        info->last_sector_have_raw = s.last_sector_have_raw;
    }
    // A negative offset or size would read before the buffer or copy a
    // count that wrapped around.
    const int held = std::clamp(st.last_sector_size, 0, int(kSlotBytes));
    if (!dst || offset < 0 || size < 0 || offset >= held) return 0;
    // With 2,048 bytes held, offset 2000 and size 100 copy 48. Subtracting from held cannot
    // overflow as offset + size could.
    const int n = std::min(size, held - offset);
    std::memcpy(dst, st.last_sector_buffer + offset, size_t(n));
    return n;
}

} // extern "C"
