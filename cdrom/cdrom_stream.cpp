// The CD-ROM read stream: ReadN/ReadS read one sector at a time from the
// mounted image at the drive's pace, offer each to the XA decoder, put data
// sectors into an eight-slot ring and raise INT1 for each. The guest takes
// the bytes through the data register or DMA channel 3.
//
// Pace: real time is 75 sectors a second (150 at double speed), the first
// sector after twice the period. A speed divisor n above 1 makes the
// period p / n, instant mode (divisor 0) the instant rate's share of a
// 564,480-cycle frame, never below 500 cycles. An accelerated stream holds,
// for up to one real-time period, while its last INT1 waits to be taken
// and no DMA runs; XA and filtered streams always run in real time.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "cdrom/cdrom_neighbours.h"
#include "cdrom/cdrom_state.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"

CdromStream g_cdrom_stream;
CdromStreamCounters g_cdrom_stream_counters;

namespace {

CdromDrive &s = g_cdrom;
CdromStream &st = g_cdrom_stream;
CdromStreamCounters &counters = g_cdrom_stream_counters;

// Sector periods in guest cycles (33,868,800 a second).
constexpr int32_t kPeriodSingle = 451584;  // 75 sectors a second
constexpr int32_t kPeriodDouble = 225792;  // 150
// A deferred INT1 is set this long after the acknowledge that frees the flag.
constexpr uint64_t kDeferredInt1Delay = 500;
// A burst of reads ends when this many frames pass without a sector.
constexpr uint32_t kBurstGapFrames = 30;
constexpr int kBursts = 128;
// Event ring: a stream started (kind 9, detail 18, the first delay).
constexpr int kEventScheduled = 9;
constexpr int kDetailStreamStart = 18;
// Submode bits of a Mode 2 subheader.
constexpr uint8_t kSubmodeAudio = 0x04;
constexpr uint8_t kSubmodeRealTime = 0x40;
constexpr uint8_t kSubmodeEndOfFile = 0x80;
// The sectors that end a file: audio sectors marked end of file.
constexpr uint8_t kEndOfFileBits = kSubmodeEndOfFile | kSubmodeAudio;

CdromBurst s_bursts[kBursts];
uint32_t s_burst_count = 0;

constexpr uint8_t int_to_bcd(int32_t v) { return uint8_t(((v / 10) << 4) | (v % 10)); }
constexpr int32_t lba_of(int32_t m, int32_t s_, int32_t f) { return (m * 60 + s_) * 75 + f - kLeadIn; }
int32_t read_position_lba() { return lba_of(s.read_min, s.read_sec, s.read_sect); }

int32_t sector_period() { return (s.mode_reg & kModeDoubleSpeed) ? kPeriodDouble : kPeriodSingle; }

// XA audio plays, or the mode streams in real time (XA-ADPCM or the filter).
bool real_time_stream() {
    return cdrom_xa_stream_active() || (s.mode_reg & (kModeXaAdpcm | kModeXaFilter));
}

// The interval at a warm route's rate, at least 500.
int32_t warm_interval(int32_t rate) {
    return int32_t(std::max<uint32_t>(kFrameBudget / uint32_t(rate), kDelayFloor));
}

// PSX_CD_DMA_TRACE: a trace record for every word DMA takes; read once.
bool dma_trace_on() {
    static const bool on = [] {
        const char *v = std::getenv("PSX_CD_DMA_TRACE");
        return v && v[0] && v[0] != '0';
    }();
    return on;
}

uint64_t host_ms() {
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// ---- the ring --------------------------------------------------------------------

CdromSectorSlot &current_slot() { return st.ring[st.ring_read]; }
int32_t unread(const CdromSectorSlot &slot) { return slot.size - slot.read_pos; }

// Data wanted from a slot that is empty or used up while a newer one waits.
void note_starved() {
    if (st.ring_read != st.ring_write) ++counters.ring_starved;
}

// The burst the delivered sector belongs to: a new one after a gap of more
// than 30 frames.
void record_burst() {
    const uint32_t frame = uint32_t(s_frame_count);
    const uint64_t ms = host_ms();
    CdromBurst *b = s_burst_count ? &s_bursts[(s_burst_count - 1) % kBursts] : nullptr;
    if (!b || b->end_frame + kBurstGapFrames < frame) {
        b = &s_bursts[s_burst_count % kBursts];
        *b = CdromBurst{};
        b->start_frame = frame;
        b->start_ms = ms;
        ++s_burst_count;
    }
    ++b->sectors;
    b->end_frame = frame;
    b->end_ms = ms;
    if (const int32_t rate = cdrom_warm_route_rate()) {
        b->rate = uint32_t(rate);
        b->divisor = 0;
        cdrom_warm_route_note_sector();
    } else {
        b->rate = uint32_t(g_instant_max_per_frame);
        b->divisor = uint32_t(g_disc_speed_divisor);
    }
}

// The sector into the next slot, in the form the mode asks for: the 2,048
// user bytes; in whole-sector mode raw bytes 12-2,351 (header, subheader,
// data), or, without a raw sector, a header of BCD minute, second and
// frame and mode 2, eight zero bytes and the user data.
void deliver(const uint8_t *raw, const uint8_t *user, int32_t m, int32_t sec, int32_t f) {
    const int32_t k = (st.ring_write + 1) % kSectorSlots;
    CdromSectorSlot &slot = st.ring[k];
    if (unread(slot) > 0) ++counters.ring_dropped;
    if (!(s.mode_reg & kModeWholeSector)) {
        std::memcpy(slot.data, user, 2048);
        slot.size = 2048;
    } else if (raw) {
        std::memcpy(slot.data, raw + 12, kSlotBytes);
        slot.size = kSlotBytes;
    } else {
        const uint8_t header[12] = {int_to_bcd(m), int_to_bcd(sec), int_to_bcd(f), 0x02};
        std::memcpy(slot.data, header, sizeof header);
        std::memcpy(slot.data + sizeof header, user, 2048);
        slot.size = int32_t(sizeof header) + 2048;
    }
    std::memset(slot.data + slot.size, 0, size_t(kSlotBytes - slot.size));
    slot.read_pos = 0;
    st.ring_write = k;
    std::memcpy(st.last_sector_buffer, slot.data, size_t(slot.size));
    st.last_sector_size = slot.size;
    record_burst();
}

// Reads the sector at absolute M:S:F and routes it: XA audio to the
// decoder, data into the ring. Answers whether it was delivered as data.
// An audio sector marked end of file ends the file (INT4 follows; with
// auto-pause the stream stops); with the XA filter on, only when it is of
// the filter's file and channel.
bool read_sector_at(int32_t m, int32_t sec, int32_t f) {
    const int32_t lba = lba_of(m, sec, f);
    uint8_t raw[2352];
    const uint8_t *user = raw + 24;
    bool have_raw = false;
    CdromSectorHeader h = {};
    if (g_cdrom_disc && lba >= 0 && iso_read_raw_sector(g_cdrom_disc, uint32_t(lba), raw, sizeof raw)) {
        have_raw = true;
        h.raw_mode = raw[15];
        if (h.raw_mode == 2) {
            h.file = raw[16];
            h.channel = raw[17];
            h.submode = raw[18];
            h.coding = raw[19];
        }
    } else {
        // An image of 2,048-byte sectors, a read error, no disc or a
        // position before the first sector: the user data alone, zeros
        // when it cannot be read either.
        std::memset(raw, 0, sizeof raw);
        if (g_cdrom_disc && lba >= 0 && !iso_read_sector(g_cdrom_disc, uint32_t(lba), raw + 24, 2048))
            std::memset(raw + 24, 0, 2048);
    }

    const bool played = cdrom_maybe_deliver_xa_audio(raw, lba, h) != 0;
    const bool filter = (s.mode_reg & kModeXaFilter) != 0;
    const bool audio = played || (filter && h.raw_mode == 2 &&
                                  (h.submode & (kSubmodeRealTime | kSubmodeAudio)) == (kSubmodeRealTime | kSubmodeAudio));
    const bool filtered_in = h.file == s.filter_file && h.channel == s.filter_channel;
    if ((h.submode & kEndOfFileBits) == kEndOfFileBits && (!filter || filtered_in)) {
        s.xa_data_end_pending = 1;
        if (s.mode_reg & kModeAutoPause) cdrom_stream_stop();
    }

    if (!audio) {
        deliver(have_raw ? raw : nullptr, user, m, sec, f);
    } else {
        std::memcpy(st.last_sector_buffer, user, 2048);
        std::memset(st.last_sector_buffer + 2048, 0, size_t(kSlotBytes - 2048));
        st.last_sector_size = 2048;
    }
    s.last_sector_lba = lba;
    s.last_sector_have_raw = have_raw ? 1 : 0;
    s.last_sector_raw_mode = h.raw_mode;
    s.last_sector_xa_file = h.file;
    s.last_sector_xa_channel = h.channel;
    s.last_sector_xa_submode = h.submode;
    s.last_sector_xa_coding = h.coding;
    st.last_sector_mode = s.mode_reg;
    st.last_sector_frame = uint32_t(s_frame_count);
    cdrom_sector_history_record(lba, st.last_sector_size, audio ? 0 : 1, played ? 1 : 0, st.last_sector_buffer);
    cdrom_trace_record(kTraceSector, 0, uint32_t(lba), 0);
    if (audio)
        cdrom_trace_record(kTraceNotData, 0,
                           uint32_t(h.file) << 24 | uint32_t(h.channel) << 16 | uint32_t(h.submode) << 8 | h.coding,
                           0);
    return !audio;
}

// The next sector: frames to 75, seconds to 60, the minute without limit.
void advance_read_position() {
    if (++s.read_sect < 75) return;
    s.read_sect = 0;
    if (++s.read_sec < 60) return;
    s.read_sec = 0;
    ++s.read_min;
}

// The countdown to the sector after this one.
void schedule_next_sector() {
    st.accel_block_accum = 0;
    const int32_t p = sector_period();
    if (real_time_stream()) {
        s.read_delay = s.read_delay + p > 0 ? s.read_delay + p : p;
    } else if (const int32_t rate = cdrom_warm_route_rate()) {
        s.read_delay += warm_interval(rate);
        if (s.read_delay <= 0) s.read_delay = warm_interval(rate);
    } else {
        const int32_t d = int32_t(cdrom_scaled_delay(uint32_t(p)));
        s.read_delay += d;
        if (s.read_delay < 1) s.read_delay = d;
    }
    st.next_due = psx_cycle_count + uint64_t(s.read_delay);
}

// The guest has not taken the last sector: its INT1 waits deferred, or
// another interrupt is outstanding and no DMA transfer is draining the ring.
bool consumer_behind() {
    return st.pending_dataready || (s.irq_flag && !dma_cdrom_transfer_active());
}

// The cycles an accelerated stream still holds for its untaken sector; 0
// when it does not hold.
int32_t accelerated_hold_left() {
    const bool accelerated = g_disc_speed_divisor != 1 && !cdrom_xa_stream_active() &&
                             !(s.mode_reg & (kModeXaFilter | kModeWholeSector | kModeXaAdpcm));
    if (!accelerated || !consumer_behind()) return 0;
    return std::max(sector_period() - st.accel_block_accum, 0);
}

// A sector came due: read it, then raise its interrupt, let a running
// DMA transfer continue into it, or defer its INT1 behind the outstanding
// interrupt (replacing a deferred one, which is lost).
void sector_due() {
    cdrom_timing_open(st.next_due ? st.next_due : psx_cycle_count, read_position_lba());
    if (s.irq_flag == 0) {
        if (unread(current_slot()) > 0) cdrom_trace_record(kTraceUnreadSlot, 0, uint32_t(read_position_lba()), 0);
        const bool delivered = read_sector_at(s.read_min, s.read_sec, s.read_sect);
        advance_read_position();
        if (s.xa_data_end_pending) {
            s.xa_data_end_pending = 0;
            cdrom_set_interrupt(kIntDataEnd, &s.stat_reg, 1);
            cdrom_timing_note(kTimingData | kTimingIrq);
        } else if (delivered) {
            cdrom_set_interrupt(kIntDataReady, &s.stat_reg, 1);
            st.ring_read = st.ring_write;
            ++counters.dataready_fires;
            cdrom_timing_note(kTimingData | kTimingIrq);
        } else {
            cdrom_timing_note(kTimingData);
        }
    } else if (dma_cdrom_transfer_active()) {
        if (read_sector_at(s.read_min, s.read_sec, s.read_sect)) st.ring_read = st.ring_write;
        advance_read_position();
        cdrom_timing_note(kTimingData | kTimingDma);
    } else {
        const int32_t lba = read_position_lba();
        const bool delivered = read_sector_at(s.read_min, s.read_sec, s.read_sect);
        advance_read_position();
        if (delivered) {
            st.ring_read = st.ring_write;
            if (st.pending_dataready) {
                ++counters.int1_lost;
                cdrom_trace_record(kTraceInt1Replaced, 0, uint32_t(lba), 0);
                cdrom_timing_note_deferred_lost();
            }
            st.pending_dataready = 1;
            st.pending_dataready_stat = s.stat_reg;
            st.pending_dataready_slot = st.ring_write;
            ++counters.int1_pended;
            cdrom_timing_note(kTimingData | kTimingDeferred);
        } else {
            cdrom_timing_note(kTimingData);
        }
    }
}

void empty_ring() {
    for (CdromSectorSlot &slot : st.ring) slot.size = slot.read_pos = 0;
    st.ring_read = st.ring_write = 0;
}

} // namespace

void cdrom_stream_reset() {
    std::memset(&st, 0, sizeof st);
}

void cdrom_stream_start(uint8_t cmd) {
    s.request_reg &= 0x7Fu;
    cdrom_cdda_stop();
    s.stat_reg &= uint8_t(~kStatPlay);
    empty_ring();
    st.pending_dataready = 0;
    st.pending_dataready_stat = 0;
    st.pending_dataready_slot = 0;
    st.pending_present_due = 0;
    st.accel_block_accum = 0;
    if (s.mode_reg & kModeXaAdpcm) {
        cdrom_xa_reset();
        spu_cd_audio_reset();
    }
    s.read_min = s.seek_min;
    s.read_sec = s.seek_sec;
    s.read_sect = s.seek_sect;
    s.setloc_pending = 0;

    const int32_t first = 2 * sector_period();
    int32_t delay = first;
    if (!real_time_stream()) {
        const int32_t rate = cdrom_warm_route_rate();
        delay = rate ? warm_interval(rate) : int32_t(cdrom_scaled_delay(uint32_t(first)));
    }
    s.read_delay = delay;
    st.next_due = psx_cycle_count + uint64_t(delay);
    s.stat_reg |= kStatRead;
    s.reading = 1;
    s.read_cmd = cmd;
    cdrom_timing_note_stream_start(uint32_t(delay));
    event_ring_record_aux(kEventScheduled, kDetailStreamStart, uint32_t(delay));
}

void cdrom_stream_stop() {
    s.reading = 0;
    s.read_cmd = 0;
    s.read_delay = 0;
    st.next_due = 0;
    st.pending_dataready = 0;
    st.pending_present_due = 0;
}

void cdrom_stream_forget_disc() {
    empty_ring();
    s.last_sector_lba = -1;
    st.last_sector_size = 0;
}

void cdrom_stream_step(uint32_t cycles) {
    if (st.pending_present_due && psx_cycle_count >= st.pending_present_due) {
        st.pending_present_due = 0;
        // With another interrupt set by now, the next acknowledge gives it a
        // new time.
        if (st.pending_dataready && s.irq_flag == 0) {
            cdrom_set_interrupt(kIntDataReady, &st.pending_dataready_stat, 1);
            st.ring_read = st.pending_dataready_slot;
            st.pending_dataready = 0;
            ++counters.dataready_fires;
            cdrom_timing_note_deferred_set();
        }
    }
    if (!s.reading) return;

    if (const int32_t rate = cdrom_warm_route_rate(); rate && consumer_behind()) {
        cdrom_warm_route_note_wait(cycles);
        return;
    }
    if (accelerated_hold_left() > 0) {
        st.accel_block_accum = int32_t(std::min<int64_t>(int64_t(st.accel_block_accum) + cycles, INT32_MAX));
        ++counters.accel_consumer_waits;
        counters.accel_consumer_wait_cycles += cycles;
        return;
    }

    s.read_delay -= int32_t(std::min<uint32_t>(cycles, INT32_MAX));
    if (s.read_delay > 0) return;
    sector_due();
    if (s.reading) schedule_next_sector();  // auto-pause may have stopped it
}

uint32_t cdrom_stream_cycles_to_event() {
    uint32_t r = 0xFFFFFFFFu;
    if (st.pending_present_due) {
        const uint64_t now = psx_cycle_count;
        r = st.pending_present_due <= now ? 0 : uint32_t(std::min<uint64_t>(st.pending_present_due - now, 0x7FFFFFFFu));
    }
    const bool warm_held = cdrom_warm_route_rate() && consumer_behind();
    if (s.reading && !warm_held) {
        // A hold ends on a cycle of its own; the countdown runs after it.
        if (const int32_t hold = accelerated_hold_left(); hold > 0)
            r = std::min(r, uint32_t(hold));
        else if (s.read_delay > 0)
            r = std::min(r, uint32_t(s.read_delay));
    }
    return r;
}

void cdrom_stream_on_acknowledge() {
    if (st.pending_dataready && st.pending_present_due == 0)
        st.pending_present_due = psx_cycle_count + kDeferredInt1Delay;
}

int cdrom_stream_data_pending() {
    return (s.request_reg & 0x80u) && unread(current_slot()) > 0 ? 1 : 0;
}

uint8_t cdrom_stream_read_byte() {
    if (!(s.request_reg & 0x80u)) return 0;
    CdromSectorSlot &slot = current_slot();
    if (unread(slot) <= 0) {
        note_starved();
        return 0;
    }
    return slot.data[slot.read_pos++];
}

void cdrom_stream_rewind_sector() { current_slot().read_pos = 0; }

extern "C" {

int cdrom_dma_ready(void) {
    if (!(s.request_reg & 0x80u)) return 0;
    const int32_t left = unread(current_slot());
    if (left >= 4) return 1;
    if (left <= 0) note_starved();
    return 0;
}

uint32_t cdrom_dma_read(void) {
    if (!(s.request_reg & 0x80u)) return 0;
    CdromSectorSlot &slot = current_slot();
    if (unread(slot) < 4) return 0;
    const uint8_t *p = slot.data + slot.read_pos;
    const uint32_t word = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    slot.read_pos += 4;
    if (dma_trace_on()) cdrom_trace_record(kTraceDmaWord, 0, word, 4);
    return word;
}

uint32_t cdrom_dma_sector_word_count(void) {
    const CdromSectorSlot &slot = current_slot();
    if (slot.size == 0) return (s.mode_reg & kModeWholeSector) ? 585u : 512u;
    return uint32_t(slot.size + 3) / 4u;
}

int32_t cdrom_get_delivered_lba(void) { return s.last_sector_lba; }

int cdrom_load_in_progress(void) {
    if (cdrom_xa_stream_active()) return 0;
    if (s.reading) return 1;
    if (s_burst_count == 0) return 0;
    const CdromBurst &newest = s_bursts[(s_burst_count - 1) % kBursts];
    return newest.end_frame + kBurstGapFrames >= uint32_t(s_frame_count) ? 1 : 0;
}

int cdrom_data_read_active(void) { return s.reading && !cdrom_xa_stream_active() ? 1 : 0; }

int cdrom_fmv_stream_pending(void) {
    if (cdrom_xa_stream_active()) return 1;
    return s.reading && (s.mode_reg & (kModeXaFilter | kModeWholeSector | kModeXaAdpcm)) ? 1 : 0;
}

int cdrom_get_bursts(CdromBurst *out, int max) {
    if (!out || max <= 0) return 0;
    const int n = int(std::min<uint32_t>({uint32_t(max), uint32_t(kBursts), s_burst_count}));
    for (int i = 0; i < n; ++i) out[i] = s_bursts[(s_burst_count - 1 - uint32_t(i)) % kBursts];
    return n;
}

uint32_t cdrom_get_burst_total(void) { return s_burst_count; }

} // extern "C"
