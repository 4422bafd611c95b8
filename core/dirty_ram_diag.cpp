// The mixed dispatch's diagnostics: the dispatch PC table and bitmaps, the
// per-frame site counters, the interpreted/translated boundary probe
// (xprobe), the one-record instruction log, and their JSON for the run
// report. Nothing the guest sees depends on them.
//
// Called from inside the dispatch loops, which guest longjmps cross: plain C
// style only.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/dirty_ram_interp.h"
#include "core/fntrace.h"
#include "core/memory.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"

// Collects dispatch statistics in static tables and rings and formats them as JSON into a buffer
// the caller supplies. For the xprobe, a call note loads the settings once, drops targets that are
// not on the watch list, closes the previous frame if the number changed, appends a detail record
// and then tests the trip threshold, which halts the program. Rings are indexed by a growing
// sequence number modulo their size, so the reports can work out which entries are still held and
// print them oldest first. The state is shared without locks.
static_assert(sizeof(DirtyRamPcRecord) == 48, "PC table records are 48 bytes");
static_assert(sizeof(DirtyRamSiteCounter) == 536, "site counters are 536 bytes");

extern "C" {

DirtyRamPcRecord g_dirty_ram_pc_table[DIRTY_RAM_PC_TABLE_SLOTS];

// A current frame of 0xFFFFFFFF means nothing has been counted yet; dirty_ram_site_count then
// opens a frame without writing a history entry.
DirtyRamSiteCounter g_site_dd954 = {{}, 0, 0, 0xFFFFFFFFu, 0};
DirtyRamSiteCounter g_site_dd264 = {{}, 0, 0, 0xFFFFFFFFu, 0};
DirtyRamSiteCounter g_site_interp = {{}, 0, 0, 0xFFFFFFFFu, 0};

DirtyRamInsnLogRecord g_dirty_ram_insn_log = {};
uint64_t g_dirty_ram_insn_log_seq = 0;
DirtyRamFlowLogRecord g_dirty_ram_flow_log = {};
uint64_t g_dirty_ram_flow_log_seq = 0;
uint32_t g_insn_freeze_on_target = 0;
uint32_t g_insn_gate_lo = 0, g_insn_gate_hi = 0;
uint32_t g_freeze_snap_valid = 0, g_freeze_snap_pc = 0, g_freeze_snap_insn = 0, g_freeze_snap_tcb = 0;
uint32_t g_freeze_snap_gpr[32] = {};

}  // extern "C"

namespace {

constexpr uint32_t kSiteA954 = 0x8001A954u;

// ------------------------------------------------------------- the xprobe

constexpr int kWatchMax = 32;
constexpr uint32_t kSummaryRing = 512;
constexpr uint32_t kDetailRing = 16384;
// An index into kOpNames, so these records print as "RES".
constexpr uint32_t kDetailOpNote = 6;
constexpr const char *kTripMessage =
    "xprobe: interp<->compiled boundary onset trip (per-frame crossings/host-stack over armed threshold "
    "\xE2\x80\x94 see xprobe rings)";
const char *const kOpNames[7] = {"JAL", "JALR", "JR", "J", "DD", "BR", "RES"};

struct XprobeSummary {
    uint32_t frame, crossings, a954;
    int32_t depth_max;
    uint32_t stack_max;
    uint64_t cycles;
};

struct XprobeDetail {  // 56 bytes
    uint64_t cycle;
    uint32_t frame, src, target, ds, sp, ra, stk, i_stat, i_mask;
    uint32_t depth, op, site;
};
// One 8-byte field and twelve 4-byte fields make 56, a multiple of 8, so the record has no
// padding.
static_assert(sizeof(XprobeDetail) == 56, "xprobe detail records are 56 bytes");

// Set by the first read of the environment or by dirty_ram_xprobe_arm, whichever comes first;
// after arming, the environment can no longer replace the values.
int s_xp_settings_read = 0;
int s_xp_frame_trip = 0, s_xp_stk_kb = 0, s_xp_warmup = 0;
int s_xp_tripped = 0;
uint32_t s_xp_trip_frame = 0;
int s_xp_watch_env_read = 0;
// Physical addresses: the top three bits are cleared on entry, and xprobe_watched clears them in
// the target as well.
uint32_t s_xp_watch[kWatchMax];
int s_xp_watch_n = 0;
// The frame being counted.
int s_xp_frame_open = 0;
uint32_t s_xp_frame = 0, s_xp_crossings = 0, s_xp_a954 = 0;
int32_t s_xp_depth_max = 0;
uint64_t s_xp_frame_cycle0 = 0;
uint64_t s_xp_detail_first_of_frame = 0;  // sequence of the frame's first detail record
int s_xp_frame_has_detail = 0;
// The first time the mixed depth was seen positive.
int s_xp_depth_seen = 0;
uint32_t s_xp_first_depth_frame = 0;
uint64_t s_xp_first_depth_cycle = 0;
XprobeSummary s_xp_summary[kSummaryRing];
uint64_t s_xp_summary_seq = 0;
XprobeDetail s_xp_detail[kDetailRing];
uint64_t s_xp_detail_seq = 0;

// Leaves *out alone when the variable is unset or empty, so the caller's default stands. Text that
// is not a decimal number gives 0.
int env_int(const char *name, int *out) {
    const char *v = std::getenv(name);
    if (!v || !v[0]) return 0;
    *out = (int)std::strtol(v, nullptr, 10);
    return 1;
}

void xprobe_read_settings() {
    if (s_xp_settings_read) return;
    s_xp_settings_read = 1;
    env_int("PSX_XPROBE_FRAME_TRIP", &s_xp_frame_trip);
    env_int("PSX_XPROBE_STK_KB", &s_xp_stk_kb);
    env_int("PSX_XPROBE_WARMUP", &s_xp_warmup);
}

// Replaces the whole list; null or empty text leaves it empty, and then no call is noted. Parsing
// stops at the first item that is not a number and keeps those before it; items beyond kWatchMax
// are ignored.
void xprobe_parse_watch(const char *text) {
    s_xp_watch_n = 0;
    if (!text) return;
    const char *p = text;
    while (s_xp_watch_n < kWatchMax) {
        while (*p == ' ' || *p == '\t' || *p == ',' || *p == ';') ++p;
        if (!*p) break;
        char *end = nullptr;
        // Base 0 takes the base from the prefix: 0x for hexadecimal, a leading 0 for octal,
        // otherwise decimal. So "0x8001A954;16" stores 0x0001A954 and 0x10.
        unsigned long v = std::strtoul(p, &end, 0);
        if (end == p) break;  // not a number
        s_xp_watch[s_xp_watch_n++] = (uint32_t)v & 0x1FFFFFFFu;
        p = end;
    }
}

void xprobe_read_watch_env() {
    if (s_xp_watch_env_read) return;
    s_xp_watch_env_read = 1;
    xprobe_parse_watch(std::getenv("PSX_XPROBE_WATCH"));
}

bool xprobe_watched(uint32_t target) {
    const uint32_t p = target & 0x1FFFFFFFu;
    for (int i = 0; i < s_xp_watch_n; ++i)
        if (s_xp_watch[i] == p) return true;
    return false;
}

void xprobe_push_summary() {
    XprobeSummary &s = s_xp_summary[s_xp_summary_seq++ % kSummaryRing];
    s.frame = s_xp_frame;
    s.crossings = s_xp_crossings;
    s.a954 = s_xp_a954;
    s.depth_max = s_xp_depth_max;
    s.stack_max = 0;
    // The frame opened at its first watched call, not at the guest frame's start, and closes at
    // the first watched call of another frame. With watched calls only in frames 10 and 13, the
    // summary of 10 covers the time up to the call in 13.
    s.cycles = psx_get_cycle_count() - s_xp_frame_cycle0;
}

// A new frame: the finished one's summary goes to the ring.
void xprobe_frame(uint32_t frame) {
    if (s_xp_frame_open && frame == s_xp_frame) return;
    if (s_xp_frame_open) {
        xprobe_push_summary();
        // This writes the shared depth, not a copy. The caller reads the depth after this
        // function, so the first note of a following frame sees zero.
        g_mixed_depth = 0;
    }
    s_xp_frame_open = 1;
    s_xp_frame = frame;
    s_xp_crossings = 0;
    s_xp_a954 = 0;
    s_xp_depth_max = 0;
    s_xp_frame_cycle0 = psx_get_cycle_count();
    s_xp_frame_has_detail = 0;
}

// Appends to buffer at *pos (never past size - 1); false when it did not fit.
__attribute__((format(printf, 4, 5))) bool put(char *buffer, int size, int *pos, const char *fmt, ...) {
    if (*pos >= size) return false;
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buffer + *pos, (size_t)(size - *pos), fmt, ap);
    va_end(ap);
    // vsnprintf answers the full length wanted, without the terminator: ten characters do not fit
    // in ten bytes. The terminator goes back to the old end, so no half-written piece stays in the
    // text.
    if (n < 0 || n >= size - *pos) {
        buffer[*pos] = 0;
        return false;
    }
    *pos += n;
    return true;
}

// A record takes at most 236 characters with the separator and the interrupt fields. The report
// loops demand 240 free bytes first, so a record is not cut between its separate writes.
bool put_detail(char *buffer, int size, int *pos, const char *sep, const XprobeDetail &d, bool with_irq) {
    const char *op = d.op < 7 ? kOpNames[d.op] : "?";
    if (!put(buffer, size, pos,
             "%s{\"f\":%u,\"cyc\":%llu,\"op\":\"%s\",\"site\":%u,\"src\":\"0x%08X\",\"tgt\":\"0x%08X\","
             "\"ds\":\"0x%08X\",\"sp\":\"0x%08X\",\"ra\":\"0x%08X\",\"d\":%u,\"stk\":%u",
             sep, d.frame, (unsigned long long)d.cycle, op, d.site, d.src, d.target, d.ds, d.sp, d.ra, d.depth, d.stk))
        return false;
    if (with_irq && !put(buffer, size, pos, ",\"ist\":\"0x%X\",\"imk\":\"0x%X\"", d.i_stat, d.i_mask)) return false;
    return put(buffer, size, pos, "}");
}

bool put_site(char *buffer, int size, int *pos, const char *name, const DirtyRamSiteCounter &c) {
    if (!put(buffer, size, pos, "  \"%s\": {\"max_per_frame\":%u,\"cur_frame\":%u,\"cur_count\":%u,\"history\":[", name,
             c.max_per_frame, c.cur_frame, c.cur_count))
        return false;
    // The history ring holds 32 frames. After 40 closed frames n is 32 and the loop starts at
    // entry 8, the oldest one left.
    const uint64_t n = c.history_seq < 32 ? c.history_seq : 32;
    for (uint64_t i = 0; i < n && size - *pos >= 96; ++i) {
        const DirtyRamSiteFrame &h = c.history[(c.history_seq - n + i) % 32];
        put(buffer, size, pos, "%s{\"f\":%u,\"n\":%u,\"cyc\":%llu}", i ? "," : "", h.frame, h.count,
            (unsigned long long)h.cycle);
    }
    return put(buffer, size, pos, "]},\n");
}

}  // namespace

extern "C" {

// -------------------------------------------------- PC table and bitmaps

DirtyRamPcRecord *dirty_ram_pc_record(uint32_t physical) { return dirty_ram_pc_record_inline(physical); }

void dirty_ram_note_dispatch_bits(uint32_t target) { dirty_ram_note_dispatch_bits_inline(target); }

// --------------------------------------------------------- site counters

void dirty_ram_site_count(DirtyRamSiteCounter *c) {
    const uint32_t frame = (uint32_t)s_frame_count;
    if (c->cur_frame == frame) {
        ++c->cur_count;
        return;
    }
    // A frame is closed by the first count in a different one, so the maximum leaves out the frame
    // still being counted, and the stored cycle is the time of closing. Frames without a count get
    // no entry.
    if (c->cur_frame != 0xFFFFFFFFu) {
        DirtyRamSiteFrame &h = c->history[c->history_seq++ % 32];
        h.frame = c->cur_frame;
        h.count = c->cur_count;
        h.cycle = psx_get_cycle_count();
        if (c->cur_count > c->max_per_frame) c->max_per_frame = c->cur_count;
    }
    c->cur_frame = frame;
    c->cur_count = 1;
}

// Writes members that each end in a comma, without enclosing braces, so the text must be placed
// inside an object with another member after it. Answers the length written.
int dirty_ram_re954_json(char *buffer, int size) {
    if (!buffer || size <= 0) return 0;
    int pos = 0;
    buffer[0] = 0;
    put_site(buffer, size, &pos, "reentry_interp_8001A954", g_site_interp);
    put_site(buffer, size, &pos, "dispatch_8001A954", g_site_dd954);
    put_site(buffer, size, &pos, "dispatch_80046264", g_site_dd264);
    return pos;
}

// ---------------------------------------------------------------- xprobe

void dirty_ram_xprobe_arm(int frame_trip, int stk_kb, int warmup) {
    s_xp_settings_read = 1;
    s_xp_frame_trip = frame_trip;
    s_xp_stk_kb = stk_kb;
    s_xp_warmup = warmup;
    // Arming again lets a probe that has tripped trip once more.
    s_xp_tripped = 0;
}

void dirty_ram_xprobe_watch_set(const char *text) {
    // Keeps the environment list from replacing this one at the next note or report, even when the
    // text is null.
    s_xp_watch_env_read = 1;
    xprobe_parse_watch(text);
}

int dirty_ram_xprobe_watch_get(int index, uint32_t *out) {
    if (index < 0 || index >= s_xp_watch_n) return 0;
    if (out) *out = s_xp_watch[index];
    return 1;
}

int dirty_ram_xprobe_watch_count(void) { return s_xp_watch_n; }

void dirty_ram_xprobe_call_note(CPUState *cpu, uint32_t target, uint32_t src, uint32_t flag) {
    xprobe_read_settings();
    xprobe_read_watch_env();
    // Leaves before any counting, so the crossings compared with the trip threshold are watched
    // calls only.
    if (!cpu || !xprobe_watched(target)) return;
    const uint32_t frame = (uint32_t)s_frame_count;
    const uint64_t now = psx_get_cycle_count();
    xprobe_frame(frame);
    ++s_xp_crossings;
    // Compares the full address, while the watch list ignores the segment bits: a call through
    // 0x0001A954 can be watched without counting here.
    if (target == kSiteA954) ++s_xp_a954;
    if (g_mixed_depth > s_xp_depth_max) s_xp_depth_max = g_mixed_depth;
    if (g_mixed_depth > 0 && !s_xp_depth_seen) {
        s_xp_depth_seen = 1;
        s_xp_first_depth_frame = frame;
        s_xp_first_depth_cycle = now;
    }
    if (!s_xp_frame_has_detail) {
        s_xp_frame_has_detail = 1;
        s_xp_detail_first_of_frame = s_xp_detail_seq;
    }
    XprobeDetail &d = s_xp_detail[s_xp_detail_seq++ % kDetailRing];
    d.cycle = now;
    d.frame = frame;
    d.src = src;
    d.target = target;
    // The low byte of flag picks the register: zero records a0 (r4), anything else v0 (r2).
    d.ds = (flag & 0xFFu) ? cpu->gpr[2] : cpu->gpr[4];
    d.sp = cpu->gpr[29];
    d.ra = cpu->gpr[31];
    d.stk = 0;
    d.i_stat = i_stat;
    d.i_mask = i_mask;
    // Clamped to 0-65535: a depth of -1 is stored as 0, and 70000 as 65535.
    d.depth = g_mixed_depth < 0 ? 0u : g_mixed_depth > 0xFFFF ? 0xFFFFu : (uint32_t)g_mixed_depth;
    d.op = kDetailOpNote;
    d.site = flag + 20u;
    // Both comparisons are strict: with a warm-up of 60 and a threshold of 100, the earliest trip
    // is the 101st watched call of frame 61.
    if (!s_xp_tripped && frame > (uint32_t)s_xp_warmup && s_xp_frame_trip > 0 &&
        s_xp_crossings > (uint32_t)s_xp_frame_trip) {
        // Set before the halt, so a report written while halting already shows the trip and its
        // frame.
        s_xp_tripped = 1;
        s_xp_trip_frame = frame;
        psx_fatal_halt(kTripMessage);
    }
}

int dirty_ram_xprobe_json(char *buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = 0;
    xprobe_read_settings();
    xprobe_read_watch_env();
    // Never armed and nothing noted: nothing to report.
    if (s_xp_detail_seq == 0 && !s_xp_frame_trip && !s_xp_stk_kb && !s_xp_warmup) return 0;
    // The frame stays open and goes on counting, so its later closing adds another summary under
    // the same frame number.
    if (s_xp_frame_open) xprobe_push_summary();  // the current frame so far
    int pos = 0;
    buffer[0] = 0;
    put(buffer, size, &pos,
        "{\n    \"tripped\": %d, \"trip_frame\": %u, \"mixed_depth_now\": %d,\n    \"first_depth_frame\": %u, "
        "\"first_depth_cycle\": %llu,\n    \"frame_trip\": %d, \"stk_kb_trip\": %d, \"warmup\": %d,\n",
        s_xp_tripped, s_xp_trip_frame, g_mixed_depth, s_xp_first_depth_frame,
        (unsigned long long)s_xp_first_depth_cycle, s_xp_frame_trip, s_xp_stk_kb, s_xp_warmup);

    // The range of sequence numbers still in the ring: after 20000 notes, 16384 are held and the
    // first is 3616.
    const uint64_t held = s_xp_detail_seq < kDetailRing ? s_xp_detail_seq : kDetailRing;
    const uint64_t first = s_xp_detail_seq - held;
    put(buffer, size, &pos, "    \"watched\": [");
    int listed = 0;
    // Runs from the oldest record, so when the buffer fills up it is the newest ones that are left
    // out.
    for (uint64_t seq = first; seq < s_xp_detail_seq && size - pos >= 240; ++seq) {
        const XprobeDetail &d = s_xp_detail[seq % kDetailRing];
        // Notes passed the watch list when they were made, so they are listed even if the list has
        // changed since.
        if (d.op != kDetailOpNote && !xprobe_watched(d.target)) continue;
        put_detail(buffer, size, &pos, listed ? "," : "", d, false);
        ++listed;
    }
    put(buffer, size, &pos, "],\n");

    put(buffer, size, &pos, "    \"summary\": [");
    const uint64_t sums = s_xp_summary_seq < kSummaryRing ? s_xp_summary_seq : kSummaryRing;
    for (uint64_t i = 0; i < sums && size - pos >= 160; ++i) {
        const XprobeSummary &s = s_xp_summary[(s_xp_summary_seq - sums + i) % kSummaryRing];
        put(buffer, size, &pos, "%s{\"f\":%u,\"cr\":%u,\"a954\":%u,\"dmax\":%d,\"stk\":%u,\"cyc\":%llu}", i ? "," : "",
            s.frame, s.crossings, s.a954, s.depth_max, s.stack_max, (unsigned long long)s.cycles);
    }
    put(buffer, size, &pos, "],\n");

    // The current frame's records, with the 24 before them.
    uint64_t from = s_xp_frame_has_detail ? s_xp_detail_first_of_frame : s_xp_detail_seq;
    // A frame whose first record is 100 starts the listing at 76; below 24 the subtraction would
    // wrap, so it starts at 0.
    from = from >= 24 ? from - 24 : 0;
    // Records before first have been overwritten, and their slots now hold newer ones.
    if (from < first) from = first;
    put(buffer, size, &pos, "    \"detail\": [");
    for (uint64_t seq = from; seq < s_xp_detail_seq && size - pos >= 240; ++seq)
        put_detail(buffer, size, &pos, seq != from ? "," : "", s_xp_detail[seq % kDetailRing], true);
    put(buffer, size, &pos, "]\n  }");
    return pos;
}

// ------------------------------------------------------------------ logs

void dirty_ram_log_marker(uint32_t pc, uint32_t value, uint32_t kind) {
    // While the log is frozen, the last record and the sequence number both stay as they are.
    if (g_insn_log_frozen) return;
    (void)kind;
    DirtyRamInsnLogRecord &r = g_dirty_ram_insn_log;
    r = DirtyRamInsnLogRecord{};
    r.seq = g_dirty_ram_insn_log_seq++;
    r.pc = pc;
    r.insn = value;
    r.frame = (uint32_t)s_frame_count;
}

}  // extern "C"
