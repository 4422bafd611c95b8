// The read stream's timing records: one per sector that came due (when it
// was scheduled, read, when its interrupt was set and presented, what
// happened to it), the statistics over them since the last reset, the
// probe counters of the commands' long delays, and the stream-start line
// of PSX_RB_CD_BISECT. Never cleared by cdrom_init.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "cdrom/cdrom_state.h"
#include "core/interrupts.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"

namespace {

// Slots are picked by masking a sequence number with the size minus one, which equals the
// remainder only for a power of two.
static_assert((CDROM_TIMING_ENTRIES & (CDROM_TIMING_ENTRIES - 1)) == 0, "the ring size is a power of two");

// As a sequence number this means that no record is followed; the statistics also use it as the
// starting value of a minimum.
constexpr uint64_t kNone = ~uint64_t(0);
// A presentation later than one single-speed sector period after the read.
constexpr uint64_t kOneSectorCycles = 451584;

CdromTimingRecord s_cd_timing[CDROM_TIMING_ENTRIES];
// Doubles as the next sequence number. A reset leaves it alone, so sequence numbers already held
// keep their meaning.
uint64_t s_cd_timing_total = 0;
uint64_t s_cd_timing_stream_starts = 0;
uint64_t s_cd_timing_reset_seq = 0;
uint64_t s_cd_timing_reset_cycle = 0;

// The records being followed: the sector in hand, the one whose INT1 is
// deferred, and the one whose INT1 (of that interrupt generation) waits
// to be presented.
uint64_t s_timing_open = kNone;
// One is enough: the stream holds a single deferred INT1, and a newer one replaces it.
uint64_t s_timing_deferred = kNone;
uint64_t s_timing_int1 = kNone;
uint32_t s_timing_int1_generation = 0;

// Count and summed delay of each kind of long wait: first sectors, and
// the second responses of Pause, SeekL/SeekP, MotorOn and Stop (indexed by
// CdromProbe).
struct ProbeCounter {
    uint64_t count, cycles;
};
ProbeCounter s_probe_read_start;
ProbeCounter s_probes[4];

CdromTimingRecord *record_of(uint64_t seq) {
    // Only the last CDROM_TIMING_ENTRIES numbers still have a slot. With N entries and a total of
    // N + 5, number 5 is the oldest that passes; number 4 was overwritten by N + 4.
    if (seq == kNone || seq >= s_cd_timing_total || s_cd_timing_total - seq > CDROM_TIMING_ENTRIES) return nullptr;
    CdromTimingRecord &r = s_cd_timing[seq & (CDROM_TIMING_ENTRIES - 1)];
    return r.seq == seq ? &r : nullptr;
}

// The current interrupt is the data-ready one of the sector `seq`.
void arm(CdromTimingRecord &r) {
    r.flags |= kTimingIrq;
    r.irq_arm = psx_cycle_count;
    // A sector that raised the data-end interrupt also comes through here. It gets its flag and
    // time, but only a data-ready interrupt is followed on to its presentation.
    if (g_cdrom.irq_flag == kIntDataReady) {
        s_timing_int1 = r.seq;
        s_timing_int1_generation = g_cdrom.irq_generation;
    }
}

// PSX_RB_CD_BISECT: a line for every stream start; read once.
bool bisect_on() {
    static const bool on = [] {
        const char *v = std::getenv("PSX_RB_CD_BISECT");
        return v && v[0] && v[0] != '0';
    }();
    return on;
}

// The statistics' sums over one kind of delay.
struct Spread {
    uint64_t count = 0, sum = 0, max = 0;
    void add(uint64_t v) {
        ++count;
        sum += v;
        max = std::max(max, v);
    }
    // Rounds down to whole cycles; the test avoids dividing by zero when nothing was added.
    unsigned long long avg() const { return count ? (unsigned long long)(sum / count) : 0; }
};

} // namespace

// ---- recording points ---------------------------------------------------------------------

void cdrom_timing_open(uint64_t due, int32_t lba) {
    const uint64_t seq = s_cd_timing_total++;
    CdromTimingRecord &r = s_cd_timing[seq & (CDROM_TIMING_ENTRIES - 1)];
    // The slot may hold an old record, and the later notes only OR flags in, so it has to start
    // from zero.
    r = CdromTimingRecord{};
    r.seq = seq;
    r.due = due;
    r.buffer = psx_cycle_count;
    r.frame = uint32_t(s_frame_count);
    r.lba = lba;
    // The notes that follow carry no sequence number and apply to this record until the next
    // sector is opened.
    s_timing_open = seq;
}

void cdrom_timing_note(uint8_t flags) {
    CdromTimingRecord *r = record_of(s_timing_open);
    if (!r) return;
    // The interrupt flag is left to arm(), which sets it together with the time and the
    // generation. The stream sets the interrupt before it notes it, because arm() reads the
    // drive's current state.
    r->flags |= uint8_t(flags & ~kTimingIrq);
    if (flags & kTimingIrq) arm(*r);
    // When one deferred INT1 replaces another, the loss must be noted before this runs; otherwise
    // the new sector would be marked lost instead of the old one.
    if (flags & kTimingDeferred) s_timing_deferred = r->seq;
}

void cdrom_timing_note_deferred_lost() {
    if (CdromTimingRecord *r = record_of(s_timing_deferred)) r->flags |= kTimingLost;
    s_timing_deferred = kNone;
}

void cdrom_timing_note_deferred_set() {
    // The arming time is that of the late setting, so the arm delay of this record covers the
    // whole wait behind the other interrupt. Its deferred flag stays, and it counts as both pended
    // and armed.
    if (CdromTimingRecord *r = record_of(s_timing_deferred)) arm(*r);
    s_timing_deferred = kNone;
}

void cdrom_timing_note_int1_presented() {
    CdromTimingRecord *r = record_of(s_timing_int1);
    // The latched interrupt may be a different one from the INT1 being followed. The record then
    // stays followed, so a later call with the matching generation can still complete it.
    if (!r || g_cdrom.intc_latched_generation != s_timing_int1_generation) return;
    r->flags |= kTimingPresented;
    r->intc = psx_cycle_count;
    // Forgetting the record keeps a repeated call from moving its presentation time.
    s_timing_int1 = kNone;
}

void cdrom_timing_note_stream_start(uint32_t first_delay) {
    ++s_cd_timing_stream_starts;
    ++s_probe_read_start.count;
    s_probe_read_start.cycles += first_delay;
    // The counters above are kept whether or not the line is wanted. The stream start calls this
    // once position, mode and command are in place, so the line shows the new stream's values.
    if (!bisect_on()) return;
    const CdromDrive &s = g_cdrom;
    const uint32_t present = s.irq_present_due ? cdrom_cycles_until(s.irq_present_due) : 0;
    std::fprintf(stderr,
                 "tolvane: rb cd-bisect ReadN-arm cyc=%llu csv=%u rd0=%d mode=%02x div=%d cmd=%02x lba=%d "
                 "seek=%02d:%02d:%02d irq_f=%02x present_d=%d\n",
                 (unsigned long long)psx_cycle_count, interrupts_get_cycles_since_vblank(), int(first_delay),
                 s.mode_reg, g_disc_speed_divisor, s.read_cmd,
                 int(cdrom_lba_of(s.read_min, s.read_sec, s.read_sect)), s.read_min, s.read_sec, s.read_sect,
                 s.irq_flag, int(present));
    std::fflush(stderr);
}

void cdrom_timing_note_probe(CdromProbe probe, uint64_t delay) {
    // The probe's value is the index unchecked, so the enumeration must stay within the four
    // elements of the array.
    ProbeCounter &c = s_probes[uint8_t(probe)];
    ++c.count;
    c.cycles += delay;
}

// ---- queries ------------------------------------------------------------------------------

extern "C" {

uint64_t cdrom_timing_total(void) { return s_cd_timing_total; }

int cdrom_timing_record(uint64_t seq, CdromTimingRecord *out) {
    const CdromTimingRecord *r = record_of(seq);
    // Fails for a number not yet issued as well as for one already overwritten.
    if (!r || !out) return 0;
    *out = *r;
    return 1;
}

void cdrom_timing_reset(void) {
    s_cd_timing_stream_starts = 0;
    s_probe_read_start = ProbeCounter{};
    for (ProbeCounter &c : s_probes) c = ProbeCounter{};
    // The records themselves stay in the ring and can still be fetched by number; only the start
    // of the statistics' window moves.
    s_cd_timing_reset_seq = s_cd_timing_total;
    s_cd_timing_reset_cycle = psx_cycle_count;
}

// Writes the members of a JSON object without the enclosing braces, which the caller has to
// supply. Text that does not fit is cut off, still ending in a zero byte.
void cdrom_timing_stats_json(char *buffer, int size) {
    if (!buffer || size <= 0) return;
    const uint64_t records = s_cd_timing_total - s_cd_timing_reset_seq;
    // The window can be longer than the ring. With N entries and N + 100 records since the reset,
    // the newest N are examined and 100 are reported as dropped.
    const uint64_t kept = std::min<uint64_t>(records, CDROM_TIMING_ENTRIES);
    uint64_t data = 0, exact = 0, early = 0, pended = 0, lost = 0, dma = 0, over_one_sector = 0;
    uint64_t bins[5] = {};
    Spread late, arm_delay, exposure;
    uint64_t first_due = kNone, last_buffer = 0;
    for (uint64_t seq = s_cd_timing_total - kept; seq < s_cd_timing_total; ++seq) {
        const CdromTimingRecord *r = record_of(seq);
        if (!r || !(r->flags & kTimingData)) continue;
        ++data;
        // The unsigned difference wraps when the read came before its due time, and the cast turns
        // it negative: due 1,000 and read at 990 gives -10, an early sector.
        const int64_t lateness = int64_t(r->buffer - r->due);
        if (lateness == 0) {
            ++exact;
            ++bins[0];
        } else if (lateness < 0) {
            ++early;
        } else {
            late.add(uint64_t(lateness));
            // Bin 0 holds the exact ones, then come 1-64, 65-1,024, 1,025-5,000 and anything
            // above: 1,024 cycles late falls in bin 2, 1,025 in bin 3. Early sectors enter no bin,
            // and the late average leaves out the exact ones.
            ++bins[lateness <= 64 ? 1 : lateness <= 1024 ? 2 : lateness <= 5000 ? 3 : 4];
        }
        if (r->flags & kTimingIrq) arm_delay.add(r->irq_arm - r->buffer);
        if (r->flags & kTimingPresented) {
            exposure.add(r->intc - r->buffer);
            // The limit is the single-speed period even for sectors read at double speed.
            if (r->intc - r->buffer > kOneSectorCycles) ++over_one_sector;
        }
        pended += (r->flags & kTimingDeferred) ? 1 : 0;
        lost += (r->flags & kTimingLost) ? 1 : 0;
        dma += (r->flags & kTimingDma) ? 1 : 0;
        first_due = std::min(first_due, r->due);
        last_buffer = std::max(last_buffer, r->buffer);
    }
    // From the earliest due time to the latest read. Without data sectors the minimum is still
    // kNone, so the span is given as 0.
    const uint64_t span = data && last_buffer > first_due ? last_buffer - first_due : 0;
    const ProbeCounter &rs = s_probe_read_start, &pa = s_probes[uint8_t(CdromProbe::Pause)],
                       &se = s_probes[uint8_t(CdromProbe::Seek)], &mo = s_probes[uint8_t(CdromProbe::Motor)],
                       &sp = s_probes[uint8_t(CdromProbe::Stop)];
    // These counters do not depend on the ring, so they cover the whole window even when records
    // were dropped.
    const uint64_t latency = rs.cycles + pa.cycles + se.cycles + mo.cycles + sp.cycles;
    using ull = unsigned long long;
    std::snprintf(buffer, size_t(size),
                  "\"stream_starts\":%llu,\"records\":%llu,\"dropped\":%llu,\"data_sectors\":%llu,"
                  "\"schedule_exact\":%llu,\"schedule_early\":%llu,\"schedule_late\":%llu,"
                  "\"late_cycles_avg\":%llu,\"late_cycles_max\":%llu,\"late_bins\":[%llu,%llu,%llu,%llu,%llu],"
                  "\"irq_armed\":%llu,\"arm_delay_avg\":%llu,\"arm_delay_max\":%llu,"
                  "\"intc_exposed\":%llu,\"exposure_delay_avg\":%llu,\"exposure_delay_max\":%llu,"
                  "\"exposure_over_1x_sector\":%llu,\"pended\":%llu,\"lost\":%llu,\"dma_refills\":%llu,"
                  "\"data_span_cycles\":%llu,\"window_cycles\":%llu,"
                  "\"read_start_count\":%llu,\"read_start_cycles\":%llu,\"pause_count\":%llu,\"pause_cycles\":%llu,"
                  "\"seek_count\":%llu,\"seek_cycles\":%llu,\"motor_count\":%llu,\"motor_cycles\":%llu,"
                  "\"stop_count\":%llu,\"stop_cycles\":%llu,\"latency_upper_cycles\":%llu",
                  ull(s_cd_timing_stream_starts), ull(records), ull(records - kept), ull(data), ull(exact),
                  ull(early), ull(late.count), late.avg(), ull(late.max), ull(bins[0]), ull(bins[1]), ull(bins[2]),
                  ull(bins[3]), ull(bins[4]), ull(arm_delay.count), arm_delay.avg(), ull(arm_delay.max),
                  ull(exposure.count), exposure.avg(), ull(exposure.max), ull(over_one_sector), ull(pended),
                  ull(lost), ull(dma), ull(span), ull(psx_cycle_count - s_cd_timing_reset_cycle), ull(rs.count),
                  ull(rs.cycles), ull(pa.count), ull(pa.cycles), ull(se.count), ull(se.cycles), ull(mo.count),
                  ull(mo.cycles), ull(sp.count), ull(sp.cycles), ull(latency));
}

// Counts INT1s set at once and those set after a deferral, but not data-end interrupts;
// cdrom_timing_reset does not clear it.
uint64_t cdrom_get_dataready_fires(void) { return g_cdrom_stream_counters.dataready_fires; }

} // extern "C"
