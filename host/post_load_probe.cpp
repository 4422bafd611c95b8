// The post-load probe (host/post_load_probe.h).
#include "host/post_load_probe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cdrom/cdrom.h"
#include "core/dirty_ram_interp.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_cycles.h"
#include "core/psx_neighbours.h"
#include "core/psx_vsync_query_hle.h"
#include "core/traps.h"
#include "gpu/gpu.h"
#include "gpu/gpu_vram_dirty.h"
#include "host/diag_clock.h"
#include "host/diagnostics_neighbours.h"

namespace {

// Samples running counters once per vblank and prints how far each has moved, so that a guest
// which stops drawing after a state load can be located. post_load_probe_arm takes the first
// baseline and sets a countdown; post_load_probe_on_vblank works it off and returns at once when
// it is zero. Each step subtracts the baseline from a fresh reading, makes that reading the new
// baseline and samples the guest's position. The change in GP0 commands then decides between stall
// and drawing. The run's own state sits in s_post_load_probe, which no lock guards.
constexpr int kProbes = 300;
constexpr int kAlwaysPrinted = 32;  // probes 1..32 print
constexpr int kPrintEvery = 15;     // then every 15th
constexpr int kTallyPcs = 8;

// Every counter the probe prints as a change since the last probe.
struct Counters {
    // minus() treats this struct as a flat array of 64-bit words, so a new counter has to be a
    // uint64_t as well.
    uint64_t chk[6];  // interrupt-check paths
    uint64_t ci[6];   // native code's interrupt-check outcomes
    uint64_t hz_hits, hz_cycles;
    uint64_t gp0;
    uint64_t vb_raise, vb_deliver, vb_ack;
    uint64_t dirty_blocks, dirty_insns, dirty_pumps;
    uint64_t stores;
    uint64_t idle_count, idle_cycles;
    uint64_t cycles;
    uint64_t adv_calls, adv_sum, svc_calls;
    uint64_t host;  // performance counter
};

// A field added to Counters must be filled here too; left out, it stays 0 and its change always
// prints as 0.
Counters read_counters() {
    Counters c{};
    psx_interrupt_check_path_diag(&c.chk[0], &c.chk[1], &c.chk[2], &c.chk[3], &c.chk[4], &c.chk[5]);
    overlay_loader_get_ci_skip_diag(&c.ci[0], &c.ci[1], &c.ci[2], &c.ci[3], &c.ci[4], &c.ci[5]);
    psx_vsync_query_hle_horizon_totals(&c.hz_hits, &c.hz_cycles);
    c.gp0 = gpu_get_gp0_count();
    c.vb_raise = g_vblank_raise_count;
    c.vb_deliver = g_vblank_deliver_count;
    c.vb_ack = g_vblank_ack_count;
    c.dirty_blocks = g_dirty_ram_blocks_run;
    c.dirty_insns = g_dirty_ram_insns_run;
    c.dirty_pumps = g_dirty_pump_count;
    c.stores = g_guest_store_count;
    c.idle_count = g_idle_skip_count;
    c.idle_cycles = g_idle_skip_cycles;
    c.cycles = psx_get_cycle_count();
    c.adv_calls = g_plp_adv_calls;
    c.adv_sum = g_plp_adv_sum;
    c.svc_calls = g_plp_svc_calls;
    c.host = g_diag_clock.counter();
    return c;
}

// cur - base, field by field.
Counters minus(const Counters &cur, const Counters &base) {
    constexpr size_t kFields = sizeof(Counters) / sizeof(uint64_t);
    static_assert(sizeof(Counters) == kFields * sizeof(uint64_t));
    uint64_t a[kFields], b[kFields];
    std::memcpy(a, &cur, sizeof a);
    std::memcpy(b, &base, sizeof b);
    // Unsigned subtraction stays right across a wrap: a base of 2^64 - 2 and a current value of 1
    // give 3.
    for (size_t i = 0; i < kFields; ++i) a[i] -= b[i];
    Counters d;
    std::memcpy(&d, a, sizeof d);
    return d;
}

// Up to 8 distinct PCs with their hits (stopping at 0xFFFFFFFF); a new PC
// finds no room once 8 are listed.
struct PcTally {
    // Only the first n entries are meaningful, and they stay in the order in which the PCs were
    // first seen. A tally starts empty by value-initialisation, PcTally{}.
    uint32_t pc[kTallyPcs];
    uint32_t hits[kTallyPcs];
    int n;

    void add(uint32_t at) {
        for (int i = 0; i < n; ++i) {
            if (pc[i] != at) continue;
            if (hits[i] != 0xFFFFFFFFu) ++hits[i];
            return;
        }
        if (n == kTallyPcs) return;
        pc[n] = at;
        hits[n] = 1;
        ++n;
    }
    void print(const char *name, const char *when) const {
        if (!n) return;
        std::fprintf(stderr, "post_load_probe %s (%s):", name, when);
        for (int i = 0; i < n; ++i) std::fprintf(stderr, " 0x%08X\xC3\x97%u", pc[i], hits[i]);
        std::fprintf(stderr, "\n");
    }
};

// Where the guest is.
struct Position {
    uint32_t live, ra, gp, sr, cause, tcb;
    int32_t gp9f8, gpa48;
    uint32_t irq_pc, resume, func, store, idle;
    int unit, disp;
    int exc, cool;
};

// Gathers values as they stand at the moment of the call, not changes. Without a CPU pointer the
// register fields, tcb and the two gp-relative words stay 0, while the rest is still read.
Position read_position() {
    Position p{};
    if (CPUState *cpu = debug_cpu_ptr) {
        p.live = cpu->pc;
        p.ra = cpu->gpr[31];
        p.gp = cpu->gpr[28];
        p.sr = cpu->cop0[PSX_COP0_SR];
        p.cause = cpu->cop0[PSX_COP0_CAUSE];
        p.tcb = psx_sched_current_tcb(cpu);
        // The read hook may be null; both words then stay 0, which looks the same in the output as
        // a guest value of 0.
        if (cpu->read_word) {
            p.gp9f8 = int32_t(cpu->read_word(p.gp + 0x9F8));
            p.gpa48 = int32_t(cpu->read_word(p.gp + 0xA48));
        }
    }
    p.irq_pc = psx_last_irq_check_pc();
    p.resume = psx_compiled_irq_resume_pc();
    p.func = g_debug_current_func_addr;
    p.store = g_debug_last_store_pc;
    p.idle = g_idle_skip_last_pc;
    p.unit = overlay_loader_call_unit_depth();
    p.disp = g_psx_dispatch_depth;
    // The diagnostic delivers 64 bits, which are narrowed below for printing as an int.
    uint64_t cooldown = 0;
    psx_get_freeze_diag(nullptr, nullptr, &p.exc, &cooldown, nullptr, nullptr);
    p.cool = int(cooldown);
    return p;
}

struct Probe {
    int enabled = -1;  // PSX_POST_LOAD_PROBE; -1 until read
    int left = 0;      // probes still to run
    int i = 0;         // probe number, from 1
    // The reading of the previous probe, replaced on every step, whether or not a line is printed.
    Counters base{};
    uint64_t swap_tot = 0, skip_tot = 0, dirty_tot = 0, gp0_tot = 0;
    bool in_stall = false;
    // Vblanks in a row without a GP0 command; reset when drawing resumes.
    int stall_run = 0;
    PcTally stall{}, live{};
};
Probe s_post_load_probe;

void print_tallies(const char *when) {
    s_post_load_probe.stall.print("stall_pcs", when);
    s_post_load_probe.live.print("live_pcs", when);
}

// Values from d are changes since the last probe, while those from p, the display, the CD-ROM
// snapshot and the interrupt registers are current. The format string and the argument list run in
// parallel, so a field must be added or removed at the same place in both.
void print_probe(int turbo, int presented, uint64_t swaps, uint64_t skips, uint64_t dirty_marks, uint32_t force,
                 const Counters &d, const Position &p) {
    GpuDisplayInfo fb{};
    gpu_get_display_info(&fb);
    // An empty display area has no rectangle to ask about, so it reports 0.
    const int rect_dirty =
        fb.width && fb.height ? gl_renderer_present_rect_dirty(int(fb.display_x), int(fb.display_y), int(fb.width),
                                                               int(fb.height))
                              : 0;
    CdromDebugSnapshot cd{};
    cdrom_debug_snapshot(&cd);
    // Turns performance-counter ticks into milliseconds: 160,000 ticks at 10 MHz print as 16.00.
    const double host_ms = double(d.host) * 1000.0 / double(diag_clock_frequency());
    typedef unsigned long long ull;
    std::fprintf(
        stderr,
        "post_load_probe #%d: live=0x%08X ra=0x%08X irq_pc=0x%08X resume=0x%08X func=0x%08X store=0x%08X "
        "idle=0x%08X unit=%d disp=%d turbo=%d reached=%d swap=%llu skip=%llu dirty_marks=%llu force=%d "
        "rect_dirty=%d fb=%ux%u@(%u,%u) dis=%d d24=%d gp0=%llu cd(pend=%d cmd=0x%02X dly=%d read=%d rdly=%d xa=%d "
        "wait=%d boost=%d) exc=%d cool=%d istat=0x%X imask=0x%X vb(r=%llu d=%llu a=%llu) tcb=0x%08X gp9f8=%d "
        "gpA48=%d dirty_blks=%llu dins=%llu dpump=%llu stores=%llu sr=0x%08X iec=%d im2=%d cause=0x%08X cyc=%llu "
        "host_ms=%.2f chk(e=%llu fsr=%llu fn=%llu mid=%llu eval=%llu irq=%llu) ci(unit=%llu supp=%llu none=%llu "
        "sr=%llu deliv=%llu enter=%llu) adv(n=%llu sum=%llu max=%u svc=%llu) idle_skip(n=%llu cyc=%llu) "
        "hz(n=%llu cyc=%llu)\n",
        s_post_load_probe.i, p.live, p.ra, p.irq_pc, p.resume, p.func, p.store, p.idle, p.unit, p.disp, turbo,
        presented, (ull)swaps, (ull)skips, (ull)dirty_marks, int(force), rect_dirty, fb.width, fb.height,
        fb.display_x, fb.display_y, fb.disabled ? 1 : 0, fb.depth24 ? 1 : 0, (ull)d.gp0, int(cd.pending_active),
        unsigned(cd.pending_cmd), int(cd.pending_delay), int(cd.reading), int(cd.read_delay),
        cdrom_xa_stream_active(), cdrom_savestate_cd_wait_active(), cdrom_savestate_boost_vblanks_remaining(),
        p.exc, p.cool, i_stat, i_mask, (ull)d.vb_raise, (ull)d.vb_deliver, (ull)d.vb_ack, p.tcb, int(p.gp9f8),
        int(p.gpa48), (ull)d.dirty_blocks, (ull)d.dirty_insns, (ull)d.dirty_pumps, (ull)d.stores, p.sr,
        int(p.sr & 1u), int((p.sr >> 10) & 1u), p.cause, (ull)d.cycles, host_ms, (ull)d.chk[0], (ull)d.chk[1],
        (ull)d.chk[2], (ull)d.chk[3], (ull)d.chk[4], (ull)d.chk[5], (ull)d.ci[0], (ull)d.ci[1], (ull)d.ci[2],
        (ull)d.ci[3], (ull)d.ci[4], (ull)d.ci[5], (ull)d.adv_calls, (ull)d.adv_sum, g_plp_adv_max_chunk,
        (ull)d.svc_calls, (ull)d.idle_count, (ull)d.idle_cycles, (ull)d.hz_hits, (ull)d.hz_cycles);
}

}  // namespace

extern "C" {

// Calling this during a run starts over: the baseline, totals and tallies of the unfinished run
// are dropped without a DONE line.
void post_load_probe_arm(void) {
    Probe &s = s_post_load_probe;
    // The variable is looked up on the first call only; changing it later in the process has no
    // effect.
    if (s.enabled < 0) {
        const char *v = std::getenv("PSX_POST_LOAD_PROBE");
        s.enabled = v && v[0] == '1' ? 1 : 0;
    }
    if (!s.enabled) {
        s.left = 0;
        g_plp_cycle_diag = 0;
        return;
    }
    // Zeroed before the baseline is read. The other way round, a baseline of 500 and a later count
    // of 20 would give an unsigned change close to 2^64.
    g_plp_adv_calls = 0;
    g_plp_adv_sum = 0;
    g_plp_adv_max_chunk = 0;
    g_plp_svc_calls = 0;
    s.base = read_counters();
    g_plp_cycle_diag = 1;
    s.left = kProbes;
    s.i = 0;
    s.swap_tot = s.skip_tot = s.dirty_tot = s.gp0_tot = 0;
    s.in_stall = false;
    s.stall_run = 0;
    s.stall = PcTally{};
    s.live = PcTally{};
    gl_renderer_present_probe_reset();
    std::fprintf(stderr, "savestate: post_load_probe armed (300 vblanks; PSX_POST_LOAD_PROBE=1; live_pc/ci/adv diag on)\n");
    std::fflush(stderr);
}

void post_load_probe_on_vblank(int turbo, int presented) {
    Probe &s = s_post_load_probe;
    if (s.left <= 0) return;
    // i counts up as left counts down, so their sum stays 300 throughout a run.
    ++s.i;
    --s.left;

    uint64_t swaps = 0, skips = 0, dirty_marks = 0;
    uint32_t force = 0;
    // These arrive as amounts for this probe and are summed directly, unlike the counters, which
    // need the subtraction below.
    gl_renderer_present_probe_take(&skips, &swaps, &dirty_marks, &force);
    s.swap_tot += swaps;
    s.skip_tot += skips;
    s.dirty_tot += dirty_marks;
    const Counters cur = read_counters();
    const Counters d = minus(cur, s.base);
    s.base = cur;
    s.gp0_tot += d.gp0;
    const Position p = read_position();

    // Stays true through the stall branch, so every stalled probe prints; only the drawing branch
    // can turn it off.
    bool print = true;
    if (d.gp0 == 0) {
        ++s.stall_run;
        s.in_stall = true;
        // Zero stands for no PC, both for this fallback and for the tallies, which skip it. One
        // stalled vblank can add two entries, this PC and the current function.
        const uint32_t stall_pc = p.irq_pc ? p.irq_pc : p.resume;
        if (stall_pc) s.stall.add(stall_pc);
        if (p.func) s.stall.add(p.func);
        if (p.live) s.live.add(p.live);
    } else {
        // If probes 40 to 44 see no GP0 command and 45 does, this prints STALL_END at #45 after 5
        // vblanks. The tallies are printed before they are cleared, so the next stall starts
        // empty.
        if (s.in_stall) {
            std::fprintf(stderr,
                         "post_load_probe STALL_END at #%d after %d vblanks (irq_pc=0x%08X resume=0x%08X func=0x%08X "
                         "live=0x%08X ra=0x%08X unit=%d disp=%d)\n",
                         s.i, s.stall_run, p.irq_pc, p.resume, p.func, p.live, p.ra, p.unit, p.disp);
            print_tallies("end");
            s.in_stall = false;
            s.stall_run = 0;
            s.stall = PcTally{};
            s.live = PcTally{};
        }
        print = s.i <= kAlwaysPrinted || s.i % kPrintEvery == 0 || s.left == 0;
    }
    if (print) print_probe(turbo, presented, swaps, skips, dirty_marks, force, d, p);
    // A maximum cannot be subtracted from a baseline, so it is cleared on every step, printed or
    // not, and covers one probe interval.
    g_plp_adv_max_chunk = 0;

    if (s.left == 0) {
        // A stall that lasts to the final probe never reaches the STALL_END branch, so its tallies
        // are printed here.
        if (s.in_stall) print_tallies("done-still-stalled");
        // Stops the cycle core's extra counting. With left at 0, later vblanks return at the top
        // until the probe is armed again.
        g_plp_cycle_diag = 0;
        std::fprintf(stderr, "post_load_probe DONE: n=%d swap_tot=%llu skip_tot=%llu dirty_tot=%llu gp0_tot=%llu\n",
                     s.i, (unsigned long long)s.swap_tot, (unsigned long long)s.skip_tot,
                     (unsigned long long)s.dirty_tot, (unsigned long long)s.gp0_tot);
    }
    // Flushed on each step, so the last lines are out even if the process hangs or is killed.
    std::fflush(stderr);
}

}
