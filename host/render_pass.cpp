// The checkpointed render pass: its status, the plan, one pass from
// checkpoint through the guest run (under the cycle freeze and its
// watchdog) to the restore, the faults, and the session's counters.
//
// The watchdog leaves the guest by a long jump from inside whatever guest
// code runs back to the abort point here, so nothing between the two keeps
// a C++ object with a destructor alive: the checkpoint and the session are
// plain file-scope records, and the frame that sets the abort point holds
// nothing but scalars.
#include "host/render_pass.h"

#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/dirty_ram_interp.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_bios_backend.h"
#include "core/psx_cycles.h"
#include "core/psx_icache.h"
#include "core/psx_precise_slice.h"
#include "core/psx_runtime.h"
#include "core/timers.h"
#include "devices/dma.h"
#include "gpu/gpu.h"
#include "host/host_speedups.h"
#include "host/render_pass_neighbours.h"

namespace {

// Runs guest code through a callback for an extra drawing pass, then puts the saved guest state
// back. A plan call obtains phases from the renderer and opens a generation; the next pass the
// renderer accepts claims it, fills s_cp, freezes the clock, runs the callback, reports the
// outcome to the renderer and restores. s_session links one call to the next and s_stats counts
// what happened. Writes outside the rectangle or watchdog overruns add up to a limit at which the
// status check refuses further work until the session is reset.
constexpr uint32_t kMinRequestBytes = 16;
constexpr uint32_t kMaxTag = 0xFFFF;
constexpr uint32_t kMaxPlanFrames = 8;
constexpr uint64_t kWatchdogCycles = 8000000;
constexpr uint64_t kMinWatchdogCycles = 1000;
// Faults (VRAM writes outside the rectangle plus watchdog overruns) that
// disable passes, and how many of each kind of line are printed.
constexpr uint64_t kFaultLimit = 8;
constexpr uint64_t kReportedFaults = 4;
constexpr uint64_t kReportedMismatches = 8;
constexpr size_t kDetailBytes = 192;

// The host's bookkeeping of nested guest execution, which guest code
// changes as it runs and a long jump out of it leaves behind.
struct HostScopes {
    uint64_t guest_stores;
    uint64_t mmio_accesses;
    uint32_t last_store_pc;
    uint32_t current_func;
    int dispatch_depth;
    int call_bail;
    int call_unit_depth;
    int32_t dma_depth;
    int32_t dma_channel;
    int host_store_depth;
    uint32_t dma_madr;
    uint32_t dma_bcr;
    uint32_t dma_initiator_pc;
    int interp_active;
    int exec_phase;
    int precise_mode;
    uint32_t safe_resume_pc;
    // Not a plain global: it is read and written through the interpreter's own save and restore
    // calls.
    DirtyRamLdDelayState load_delay;
    int native_depth;
    int native_in_progress;
    // When set, the pass calls it to bring the guest clock up to date before reading it.
    void (*pending_cycles)(void);
};

// What checkpoint_save copies and checkpoint_restore writes back; the GPU keeps its own copy
// elsewhere. One record is enough because pass_status refuses a pass while another is running.
struct Checkpoint {
    CPUState cpu;
    uint8_t *ram; // grown to the RAM size, kept between passes
    uint32_t ram_capacity;
    // The RAM size at this pass and the length of both copies; it may be smaller than the
    // capacity, which only grows.
    uint32_t ram_bytes;
    uint8_t scratchpad[PSX_SCRATCHPAD_BYTES];
    uint32_t icache[PSX_ICACHE_WORDS];
    uint32_t i_stat;
    uint32_t i_mask;
    uint32_t since_vblank;
    uint16_t timer_counts[3];
    uint32_t timer_modes[3];
    uint16_t timer_targets[3];
    uint32_t timer_toggles[3];
    uint32_t timer_fractions[3];
    uint8_t *dma; // allocated at the first pass
    uint32_t dma_bytes;
    HostScopes host;
    // Filled by psx_cycle_freeze_begin rather than checkpoint_save, and used up by
    // psx_cycle_freeze_end.
    PsxCycleFreezeState freeze;
};

struct Session {
    int nesting;
    int generation_open; // a granted plan's generation, for the next pass
    // Rises with each granted plan; a pass can continue an earlier one only under the same serial.
    uint64_t plan_serial;
    uint32_t plan_period;
    int restored_valid; // the last restore, for a continuation
    uint64_t restored_serial;
    uint64_t restored_clock;
    uint64_t restored_stores;
    int ms_per_tick_read;
    double ms_per_tick;
    // The renderer's running count when the pass began; what is added to it by the end belongs to
    // this pass.
    uint64_t leaks_before;
    uint64_t watchdog_limit; // 0 until read
    int verify = -1;         // until read
    // 1 only while the frame that called setjmp is still live, since a long jump into a frame that
    // has returned is undefined.
    int abort_armed;
    // Built after an abort, printed with the fault and then emptied.
    char detail[kDetailBytes];
};

Checkpoint s_cp;
Session s_session;
RenderPassStats s_stats;
std::jmp_buf s_abort;
// What the guarded run leaves for the pass (statics: a long jump lands
// between their writes and their reads).
int s_callback_result;

uint64_t now_cycles() { return psx_get_cycle_count(); }

// Must stay the mirror of scopes_restore: a field added to one needs its line in the other, or the
// restore writes a stale value.
void scopes_save(HostScopes &h) {
    h.guest_stores = g_guest_store_count;
    h.mmio_accesses = g_mmio_access_count;
    h.last_store_pc = g_debug_last_store_pc;
    h.current_func = g_debug_current_func_addr;
    h.dispatch_depth = g_psx_dispatch_depth;
    h.call_bail = g_psx_call_bail;
    h.call_unit_depth = g_call_unit_depth;
    h.dma_depth = g_dma_exec_depth;
    h.dma_channel = g_dma_cur_ch;
    h.host_store_depth = g_host_store_depth;
    h.dma_madr = g_dma_cur_madr;
    h.dma_bcr = g_dma_cur_bcr;
    h.dma_initiator_pc = g_dma_initiator_pc;
    h.interp_active = g_dirty_interp_active;
    h.exec_phase = g_exec_phase;
    h.precise_mode = g_precise_mode;
    h.safe_resume_pc = g_dirty_safe_resume_pc;
    dirty_ram_ld_delay_save(&h.load_delay);
    overlay_loader_native_nesting(&h.native_depth, &h.native_in_progress);
    h.pending_cycles = g_overlay_flush_pending_cycles;
}

void scopes_restore(const HostScopes &h) {
    g_guest_store_count = h.guest_stores;
    g_mmio_access_count = h.mmio_accesses;
    g_debug_last_store_pc = h.last_store_pc;
    g_debug_current_func_addr = h.current_func;
    g_psx_dispatch_depth = h.dispatch_depth;
    g_psx_call_bail = h.call_bail;
    g_call_unit_depth = h.call_unit_depth;
    g_dma_exec_depth = h.dma_depth;
    g_dma_cur_ch = h.dma_channel;
    g_host_store_depth = h.host_store_depth;
    g_dma_cur_madr = h.dma_madr;
    g_dma_cur_bcr = h.dma_bcr;
    g_dma_initiator_pc = h.dma_initiator_pc;
    g_dirty_interp_active = h.interp_active;
    g_exec_phase = h.exec_phase;
    g_precise_mode = h.precise_mode;
    g_dirty_safe_resume_pc = h.safe_resume_pc;
    dirty_ram_ld_delay_restore(&h.load_delay);
    overlay_loader_set_native_nesting(uint32_t(h.native_depth), h.native_in_progress);
    g_overlay_flush_pending_cycles = h.pending_cycles;
}

int native_depth_now() {
    int depth = 0;
    overlay_loader_native_nesting(&depth, nullptr);
    return depth;
}

// The nested scopes a pass must leave as it found them.
bool scopes_balanced(const HostScopes &h) {
    // Counters, last-seen addresses and the DMA register copies are left out, since a run that
    // nested correctly may still change them; the restore puts them back without a check.
    return g_call_unit_depth == h.call_unit_depth && g_dma_exec_depth == h.dma_depth &&
           g_host_store_depth == h.host_store_depth && g_dirty_interp_active == h.interp_active &&
           g_exec_phase == h.exec_phase && g_precise_mode == h.precise_mode && native_depth_now() == h.native_depth &&
           g_overlay_flush_pending_cycles == h.pending_cycles;
}

__attribute__((format(printf, 1, 2))) void detail_add(const char *format, ...) {
    char item[64];
    va_list args;
    va_start(args, format);
    std::vsnprintf(item, sizeof item, format, args);
    va_end(args);
    char *d = s_session.detail;
    const size_t used = std::strlen(d);
    // Items are joined by commas, as in "DMA depth +1, precise flag". Text past 191 characters is
    // cut, so the length in use stays below the buffer size and the remaining size never wraps.
    std::snprintf(d + used, kDetailBytes - used, "%s%s", used ? ", " : "", item);
}

// The scopes the abort found open, as the fault line names them.
void detail_build(const HostScopes &h) {
    s_session.detail[0] = 0;
    DirtyRamLdDelayState load{};
    dirty_ram_ld_delay_save(&load);
    if (g_psx_cyc_bb_defer != s_cp.freeze.bb_defer)
        detail_add("cycle deferral %+d", g_psx_cyc_bb_defer - s_cp.freeze.bb_defer);
    // Differences are the present value minus the saved one: a depth of 5 against a saved 3 prints
    // "call unit +2", two units entered and not left.
    if (g_call_unit_depth != h.call_unit_depth)
        detail_add("call unit %+d", g_call_unit_depth - h.call_unit_depth);
    if (native_depth_now() != h.native_depth)
        detail_add("shard stack %+d", native_depth_now() - h.native_depth);
    if (g_overlay_flush_pending_cycles != h.pending_cycles)
        detail_add("shard cycle hook");
    if (g_dma_exec_depth != h.dma_depth)
        detail_add("DMA depth %+d", int(g_dma_exec_depth - h.dma_depth));
    if (g_host_store_depth != h.host_store_depth)
        detail_add("host store depth %+d", g_host_store_depth - h.host_store_depth);
    if (g_dirty_interp_active != h.interp_active)
        detail_add("interpreter flag");
    if (g_precise_mode != h.precise_mode)
        detail_add("precise flag");
    // Prints the phase the abort found, then the one the restore brings back.
    if (g_exec_phase != h.exec_phase)
        detail_add("exec phase %d->%d", g_exec_phase, h.exec_phase);
    if (load.armed != h.load_delay.armed)
        detail_add("pending load");
}

// A moving average that gives the new sample a tenth: 2.0 followed by 3.0 becomes 2.1. An old
// value of 0 means no sample yet, so the first is taken whole and the average does not have to
// climb from zero.
double average(double old, double sample) { return old > 0.0 ? 0.1 * sample + 0.9 * old : sample; }

// Unset, empty or beginning with 0 is off, so "01" is off as well; other text is on.
bool feature_on(const char *name) {
    const char *v = std::getenv(name);
    return v && v[0] && v[0] != '0';
}

uint64_t watchdog_limit() {
    if (s_session.watchdog_limit == 0) {
        s_session.watchdog_limit = kWatchdogCycles;
        if (const char *v = std::getenv("PSX_RENDER_PASS_WATCHDOG")) {
            const unsigned long long n = std::strtoull(v, nullptr, 10);
            // The variable can only lower the limit: 1,000 to 7,999,999 is accepted. Text that is
            // not a number parses as 0 and leaves the default, as do values out of range.
            if (n >= kMinWatchdogCycles && n < kWatchdogCycles) {
                s_session.watchdog_limit = n;
                std::fprintf(stderr, "tolvane: render pass watchdog lowered to %llu guest cycles "
                                     "(PSX_RENDER_PASS_WATCHDOG)\n",
                             n);
            }
        }
    }
    return s_session.watchdog_limit;
}

bool verify_on() {
    // The environment is read once; a change made later in the process is not noticed.
    if (s_session.verify < 0)
        s_session.verify = feature_on("PSX_RENDER_PASS_VERIFY") ? 1 : 0;
    return s_session.verify == 1;
}

// Used by both the plan and the pass, so the conditions are tested again when a granted plan is
// carried out. The order decides which reason is reported when several apply. The last test covers
// momentary guest state: a pass inside a pass, an exception handler or a running GPU linked-list
// transfer.
int pass_status() {
    if (s_stats.disabled)
        return RENDER_PASS_DISABLED;
    if (psx_netplay_active() || psx_netplay_is_resimulating() || psx_selfcheck_resim_active() ||
        psx_rewind_is_open() || g_ls_mode || g_ls_replay_active)
        return RENDER_PASS_SESSION_BUSY;
    if (psx_presentation_fast_forward())
        return RENDER_PASS_FAST_FORWARD;
    if (const int refusal = gl_renderer_pass_unavailable())
        return refusal;
    if (s_session.nesting || g_psx_render_pass_active || psx_get_in_exception() || dma_gpu_linked_list_active())
        return RENDER_PASS_NOT_NOW;
    return RENDER_PASS_OK;
}

// Handed to the cycle freeze, which calls it when the limit is passed. The counters are raised
// before the jump because nothing after it runs, and the flag is dropped first so that one arming
// allows one jump. Unarmed, it counts the overrun and returns.
void watchdog_overrun(uint64_t) {
    ++s_stats.watchdog_overruns;
    s_stats.watchdog_fired = 1;
    if (s_session.abort_armed) {
        s_session.abort_armed = 0;
        std::longjmp(s_abort, 1);
    }
}

void note_fault(const char *text) {
    ++s_stats.faults;
    if (s_stats.faults <= kReportedFaults) {
        const bool repaired = s_session.detail[0] != 0;
        std::fprintf(stderr, "tolvane: render pass rolled back (%s%s%s)\n", text,
                     repaired ? "; restored skipped exits: " : "", s_session.detail);
    }
    // Emptied even when nothing was printed, so the next fault does not inherit this one's list.
    s_session.detail[0] = 0;
    // Compares stray writes, not faulty passes: three overruns and one pass with five writes
    // outside reach the limit of 8, although s_stats.faults is only 4.
    if (s_stats.vram_writes_outside + s_stats.watchdog_overruns >= kFaultLimit && !s_stats.disabled) {
        s_stats.disabled = 1;
        std::fprintf(stderr, "tolvane: render passes disabled for this session after %u faults\n",
                     unsigned(kFaultLimit));
    }
}

// The buffers the checkpoint needs, and the GPU's own checkpoint.
bool checkpoint_prepare() {
    const uint32_t ram_bytes = memory_get_ram_bytes();
    if (s_cp.ram_capacity < ram_bytes) {
        // The result goes to a separate pointer because a failed realloc leaves the old block
        // valid; buffer and capacity then still agree.
        void *grown = std::realloc(s_cp.ram, ram_bytes);
        if (!grown)
            return false;
        s_cp.ram = static_cast<uint8_t *>(grown);
        s_cp.ram_capacity = ram_bytes;
    }
    s_cp.ram_bytes = ram_bytes;
    if (!s_cp.dma) {
        const uint32_t bytes = dma_snapshot_bytes();
        // malloc(0) may answer null, which would look like a failure, so at least one byte is
        // asked for.
        s_cp.dma = static_cast<uint8_t *>(std::malloc(bytes ? bytes : 1));
        if (!s_cp.dma)
            return false;
        s_cp.dma_bytes = bytes;
    }
    // Comes after the allocations, so a failed allocation leaves no GPU checkpoint to undo.
    return gpu_pass_checkpoint_save() == 1;
}

// Needs checkpoint_prepare first, which sizes the buffers and sets ram_bytes. It changes no guest
// state itself.
void checkpoint_save(const CPUState *cpu) {
    s_cp.cpu = *cpu;
    std::memcpy(s_cp.ram, memory_get_ram_ptr(), s_cp.ram_bytes);
    std::memcpy(s_cp.scratchpad, memory_get_scratchpad_ptr(), PSX_SCRATCHPAD_BYTES);
    std::memcpy(s_cp.icache, g_psx_icache_tv, sizeof s_cp.icache);
    s_cp.i_stat = i_stat;
    s_cp.i_mask = i_mask;
    s_cp.since_vblank = interrupts_get_cycles_since_vblank();
    timers_get_snapshot(s_cp.timer_counts, s_cp.timer_modes, s_cp.timer_targets, s_cp.timer_toggles,
                        s_cp.timer_fractions);
    dma_snapshot_write(s_cp.dma);
    scopes_save(s_cp.host);
}

// Everything back as the checkpoint found it; the clock last, with the
// freeze.
void checkpoint_restore(CPUState *cpu) {
    gpu_pass_checkpoint_restore();
    dma_snapshot_read(s_cp.dma, s_cp.dma_bytes);
    timers_set_snapshot(s_cp.timer_counts, s_cp.timer_modes, s_cp.timer_targets, s_cp.timer_toggles,
                        s_cp.timer_fractions);
    interrupts_set_cycles_since_vblank(s_cp.since_vblank);
    i_stat = s_cp.i_stat;
    i_mask = s_cp.i_mask;
    std::memcpy(memory_get_ram_ptr(), s_cp.ram, s_cp.ram_bytes);
    std::memcpy(memory_get_scratchpad_ptr(), s_cp.scratchpad, PSX_SCRATCHPAD_BYTES);
    std::memcpy(g_psx_icache_tv, s_cp.icache, sizeof s_cp.icache);
    ++g_psx_fetch_gen;
    *cpu = s_cp.cpu;
    // Placed after i_stat, i_mask and the CPU record are back, so that the refresh does not work
    // from what the pass left there.
    psx_irq_refresh_cause_ip2();
    // After the steps above, so that anything they changed in these globals is overwritten too,
    // the store count included.
    scopes_restore(s_cp.host);
    psx_cycle_freeze_end(&s_cp.freeze);
}

// The callback with the abort point armed: 1 when it returned (its answer
// in s_callback_result), 0 when the watchdog jumped back.
__attribute__((noinline)) int run_guarded(CPUState *cpu, uint32_t tag, RenderPassCallback callback, void *user) {
    // Answers 0 on the direct call and 1 when the watchdog jumps back. In the second case the flag
    // is already cleared and s_callback_result may be left from an earlier pass, so the caller
    // must not read it.
    if (setjmp(s_abort) != 0)
        return 0;
    s_session.abort_armed = 1;
    s_callback_result = callback(cpu, user, tag);
    // Disarmed before the return, because the abort point dies with this frame.
    s_session.abort_armed = 0;
    return 1;
}

double ticks_ms(uint64_t from, uint64_t to) { return double(to - from) * s_session.ms_per_tick; }

} // namespace

extern "C" {

int psx_mod_render_pass_status(void) { return pass_status(); }

// Accepts a period of 1 to 8 frames and a lead of 0 to 8, and answers how many phases the caller
// may use; 0 stands for bad arguments, a refusing status and an empty plan alike.
uint32_t psx_mod_render_pass_plan(uint32_t period, uint32_t lead, uint32_t *phases, uint32_t capacity) {
    // Closed before any check, so a refused plan also cancels an earlier grant that no pass has
    // claimed.
    s_session.generation_open = 0;
    if (!phases || capacity == 0 || period < 1 || period > kMaxPlanFrames || lead > kMaxPlanFrames ||
        pass_status() != RENDER_PASS_OK)
        return 0;
    int candidates = 0;
    const int max = capacity > 0x7FFFFFFFu ? 0x7FFFFFFF : int(capacity);
    const int planned = gl_renderer_pass_plan(int(period), int(lead), phases, max, &candidates);
    // A negative answer counts as 0 and one above the capacity is cut to it, so the caller never
    // reads past its array.
    const uint32_t count = planned > 0 ? uint32_t(planned) < capacity ? uint32_t(planned) : capacity : 0;
    if (candidates > 0)
        s_stats.plan_candidates += uint64_t(candidates);
    if (count == 0) {
        if (candidates > 0)
            ++s_stats.plans_refused;
        return 0;
    }
    // The new serial also ends continuation: the last restore was recorded under the old one.
    ++s_session.plan_serial;
    s_session.plan_period = period;
    s_session.generation_open = 1;
    ++s_stats.plans_granted;
    s_stats.phases_planned += count;
    return count;
}

// Answers 1 only when the callback succeeded and nothing was written outside the rectangle. A tag
// of 0 is refused because 0 is what the renderer is given for a failed pass.
int psx_mod_render_pass(CPUState *cpu, const RenderPassRequest *request, RenderPassCallback callback, void *user) {
    if (!cpu || !request || !callback || request->size < kMinRequestBytes || request->width == 0 ||
        request->height == 0 || request->tag < 1 || request->tag > kMaxTag || pass_status() != RENDER_PASS_OK)
        return 0;

    // The guest clock exact, then the timing.
    if (g_overlay_flush_pending_cycles)
        g_overlay_flush_pending_cycles();
    const uint64_t t0 = gl_renderer_perf_ticks();
    if (!s_session.ms_per_tick_read) {
        const uint64_t frequency = gl_renderer_perf_frequency();
        // At 1,000,000 ticks per second this is 0.001, so 2,500 ticks make 2.5 ms. An unknown
        // frequency gives 0, and the times then read as zero.
        s_session.ms_per_tick = frequency ? 1000.0 / double(frequency) : 0.0;
        s_session.ms_per_tick_read = 1;
    }

    // Nothing ran since the last pass of the same plan: this one continues
    // it, and the renderer may keep that pass's backup.
    const int opened = s_session.generation_open;
    // The first pass of a new plan is never a continuation. For later ones an unchanged clock and
    // store count stand as the sign that no guest code has run since the restore.
    const int continues = !opened && s_session.restored_valid && s_session.restored_serial == s_session.plan_serial &&
                          s_session.restored_clock == now_cycles() && s_session.restored_stores == g_guest_store_count;
    // Once this succeeds, every way out below must call gl_renderer_pass_end. A refusal leaves the
    // generation open for the next attempt.
    if (!gl_renderer_pass_begin(request->x, request->y, request->width, request->height, opened,
                                int(s_session.plan_period), continues))
        return 0;
    s_session.generation_open = 0;
    s_session.leaks_before = gl_renderer_pass_leaks();

    // No guest code has run yet, so closing the renderer's pass is enough.
    if (!checkpoint_prepare()) {
        gl_renderer_pass_end(0, 0);
        return 0;
    }
    checkpoint_save(cpu);
    const bool verify = verify_on();
    const uint64_t hash_before = verify ? state_hash(cpu) : 0;

    const uint64_t t1 = gl_renderer_perf_ticks();
    // From here pass_status answers not now, which stops the callback from starting a pass of its
    // own.
    s_session.nesting = 1;
    const uint64_t pass_start = psx_cycle_count; // where the freeze starts the pass's clock
    // If the freeze is refused, the copies in s_cp can be dropped, as the guest has not moved; the
    // GPU checkpoint and the renderer's pass are closed explicitly.
    if (!psx_cycle_freeze_begin(&s_cp.freeze, watchdog_limit(), watchdog_overrun)) {
        gpu_pass_checkpoint_restore();
        s_session.nesting = 0;
        gl_renderer_pass_end(0, 0);
        return 0;
    }

    int result = 0;
    if (run_guarded(cpu, request->tag, callback, user)) {
        result = s_callback_result != 0;
        if (!result)
            ++s_stats.callbacks_failed;
        // Checked before the restore, which would hide an imbalance, and only after a normal
        // return, since an abort is expected to leave scopes open.
        if (verify && !scopes_balanced(s_cp.host)) {
            ++s_stats.verify_mismatches;
            std::fprintf(stderr, "tolvane: RENDER PASS VERIFY mismatch (host nesting not balanced after the pass)\n");
        }
    } else {
        // The watchdog jumped out of the guest code: the clock exact, then
        // the scopes it left open, which the restore repairs.
        if (g_overlay_flush_pending_cycles)
            g_overlay_flush_pending_cycles();
        detail_build(s_cp.host);
        if (s_session.detail[0])
            ++s_stats.restored_exit_aborts;
    }

    // Taken before the restore puts the clock back.
    s_stats.last_guest_cycles = now_cycles() - pass_start;
    const uint64_t t2 = gl_renderer_perf_ticks();
    const uint64_t leaks = gl_renderer_pass_leaks();
    // The count runs on across passes: 12 before and 15 after means three stray writes here, which
    // fail the pass even if the callback reported success.
    const bool leaked = leaks > s_session.leaks_before;
    if (leaked) {
        s_stats.vram_writes_outside += leaks - s_session.leaks_before;
        result = 0;
    }
    gl_renderer_pass_end(result ? request->tag : 0, result);
    const uint64_t t3 = gl_renderer_perf_ticks();

    checkpoint_restore(cpu);
    s_session.nesting = 0;
    // Recorded after the restore and for failed passes too; the next pass compares the clock and
    // store count with these values.
    s_session.restored_valid = 1;
    s_session.restored_serial = s_session.plan_serial;
    s_session.restored_clock = now_cycles();
    s_session.restored_stores = g_guest_store_count;
    const uint64_t t4 = gl_renderer_perf_ticks();

    // The second hash and the VRAM check run after t4, so they add to last_ms but to none of these
    // four averages.
    s_stats.avg_setup_ms = average(s_stats.avg_setup_ms, ticks_ms(t0, t1));
    s_stats.avg_guest_ms = average(s_stats.avg_guest_ms, ticks_ms(t1, t2));
    s_stats.avg_end_ms = average(s_stats.avg_end_ms, ticks_ms(t2, t3));
    s_stats.avg_restore_ms = average(s_stats.avg_restore_ms, ticks_ms(t3, t4));

    if (verify) {
        ++s_stats.verifications;
        const uint64_t hash_after = state_hash(cpu);
        // A differing hash already decides the matter and skips the VRAM check. When VRAM alone
        // differs, the printed line shows two equal hashes.
        if (hash_after != hash_before || gl_renderer_pass_verify_vram() != 1) {
            if (++s_stats.verify_mismatches <= kReportedMismatches)
                std::fprintf(stderr, "tolvane: RENDER PASS VERIFY mismatch (state %016llx -> %016llx)\n",
                             (unsigned long long)hash_before, (unsigned long long)hash_after);
        }
    }

    const uint64_t t5 = gl_renderer_perf_ticks();
    s_stats.last_ms = ticks_ms(t0, t5);
    s_stats.avg_ms = average(s_stats.avg_ms, s_stats.last_ms);
    gl_renderer_pass_note_cost(t5 - t0);

    // One pass notes at most one fault, and stray writes are named ahead of the watchdog. A
    // callback that merely answered 0 is no fault and shows only in callbacks_failed.
    if (result)
        ++s_stats.passes_completed;
    else if (leaked)
        note_fault("VRAM write outside the pass rect");
    else if (s_stats.watchdog_fired)
        note_fault("guest-cycle watchdog");
    // Cleared here so that the flag describes a single pass.
    s_stats.watchdog_fired = 0;

    // Comes last, with the guest state back and nesting at 0.
    gl_renderer_pass_service_presents();
    return result;
}

void render_pass_get_stats(RenderPassStats *out) {
    if (!out)
        return;
    *out = s_stats;
    // These counters live in a global outside s_stats, so they are laid over the copy.
    std::memcpy(out->dropped_writes, g_render_pass_dropped_writes, sizeof out->dropped_writes);
}

void render_pass_reset_session(void) {
    // Clears the disabled flag with the counters, so passes may run again. The plan serial, the
    // cached environment settings and the checkpoint buffers are kept.
    s_stats = RenderPassStats{};
    std::memset(g_render_pass_dropped_writes, 0, sizeof g_render_pass_dropped_writes);
    s_session.generation_open = 0;
    // Without a valid restore the next pass cannot count as a continuation.
    s_session.restored_valid = 0;
}

} // extern "C"
