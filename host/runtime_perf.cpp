// The runtime-performance accounting (host/runtime_diagnostics.h): the
// host frame's time split, the benchmark window and the cadence line.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/dirty_ram_interp.h"
#include "core/psx_neighbours.h"
#include "devices/audio_trace.h"
#include "host/audio_output.h"
#include "host/crash_report_sources.h"
#include "host/diag_clock.h"
#include "host/diagnostics_neighbours.h"
#include "host/runtime_diagnostics.h"
#include "host/runtime_diagnostics_parts.h"

namespace {

// Keeps running totals of the host frame's timed sections and reports them as differences between
// two snapshots. On each frame runtime_perf_frame books the time since the last
// runtime_perf_frame_end as guest work, then runs the benchmark window and the cadence line;
// runtime_perf_add feeds the other sections in between. The totals are not reset, so the two
// reports can cover overlapping spans: the benchmark keeps its start in g_runtime_perf, the
// cadence line its own in s_cadence. The state is shared without locks, so the calls must stay on
// one thread.
constexpr uint32_t kDefaultIntervalMs = 5000;
constexpr long long kIntervalMinMs = 250, kIntervalMaxMs = 600000;

struct RuntimePerf {
    bool initialised = false;
    bool enabled = false;
    uint32_t interval_ms = kDefaultIntervalMs;
    // Replaced by the clock's frequency when the diagnostics start; 1 until then keeps the
    // divisions by it defined.
    uint64_t freq = 1;
    // False until a frame end has been recorded, so the first frame does not count everything
    // since counter value 0 as guest work.
    bool have_frame_end = false;
    uint64_t frame_end = 0;  // the counter at the end of the last host frame
    uint64_t guest_ticks = 0, pacer_ticks = 0, autocapture_ticks = 0, provider_poll_ticks = 0;
    // Configured: a valid window was read. Started: its start frame was seen and bench_start_snap
    // holds data. Done: the line is printed and must not come again.
    bool bench_configured = false, bench_started = false, bench_done = false;
    uint64_t bench_start = 0, bench_end = 0;
    RuntimePerfSnapshot bench_start_snap{};
};
RuntimePerf g_runtime_perf;

// What the cadence line measures from.
struct CadenceBaseline {
    bool valid = false;
    RuntimePerfSnapshot snap{};
    uint64_t spu_frames = 0, underruns = 0, overflows = 0;
    GlUploadDiag gl{};
    uint64_t load_total_us = 0;
};
CadenceBaseline s_cadence;

// Only the first character counts: unset, "", "0" and "01" are off, "1" and "yes" are on.
bool feature_on(const char *v) { return v && v[0] && v[0] != '0'; }

// A complete unsigned decimal (digits only) into *out.
bool parse_u64(const char *begin, const char *end, uint64_t *out) {
    // An empty half, as in ":200" or "100:", is refused rather than read as 0.
    if (begin == end) return false;
    uint64_t v = 0;
    for (const char *p = begin; p != end; ++p) {
        if (*p < '0' || *p > '9') return false;
        const uint64_t d = uint64_t(*p - '0');
        // Tests for overflow before multiplying. With v = 1844674407370955161, a digit of 5 still
        // fits (it gives UINT64_MAX), while 6 lowers the limit to 1844674407370955160 and is
        // refused.
        if (v > (UINT64_MAX - d) / 10) return false;
        v = v * 10 + d;
    }
    *out = v;
    return true;
}

void read_interval() {
    const char *v = std::getenv("PSX_RUNTIME_PERF_DIAG_MS");
    if (!v) return;
    // A sign or a digit first (strtoll would pass over blanks); out of
    // range is clamped like any value beyond the bounds.
    char *end = nullptr;
    const long long ms = std::strtoll(v, &end, 10);
    const bool starts = (*v >= '0' && *v <= '9') || *v == '-' || *v == '+';
    // The whole text must be a number: "500ms" stops at the "m", and a lone "+" leaves end at v.
    // Both keep the default interval.
    if (!starts || end == v || *end) {
        std::fprintf(stderr, "tolvane: ignoring invalid PSX_RUNTIME_PERF_DIAG_MS='%s'\n", v);
        return;
    }
    // "100" and "-5" become 250, "900000" becomes 600000. Clamping before the cast also keeps the
    // value within uint32_t.
    g_runtime_perf.interval_ms =
        uint32_t(ms < kIntervalMinMs ? kIntervalMinMs : ms > kIntervalMaxMs ? kIntervalMaxMs : ms);
}

void read_bench_window() {
    const char *v = std::getenv("PSX_BENCH_WINDOW");
    if (!v) return;
    const char *colon = std::strchr(v, ':');
    uint64_t start = 0, end = 0;
    // The second half is parsed up to the end of the string, so "10:20:30" fails on its second
    // colon. The window is stored only after both halves pass, so a refused one leaves the
    // benchmark unconfigured.
    if (!colon || !parse_u64(v, colon, &start) || !parse_u64(colon + 1, colon + std::strlen(colon), &end) ||
        start < 1 || end <= start) {
        std::fprintf(stderr,
                     "tolvane: ignoring invalid PSX_BENCH_WINDOW='%s' (expected start:end, start >= 1, end > start)\n",
                     v);
        return;
    }
    g_runtime_perf.bench_configured = true;
    g_runtime_perf.bench_start = start;
    g_runtime_perf.bench_end = end;
}

void runtime_perf_start() {
    RuntimePerf &p = g_runtime_perf;
    // Set before the switch is tested, so that with the diagnostics off the environment is not
    // read again on every frame.
    p.initialised = true;
    p.enabled = feature_on(std::getenv("PSX_RUNTIME_PERF_DIAG"));
    if (!p.enabled) return;
    p.freq = diag_clock_frequency();
    read_interval();
    read_bench_window();
    std::printf("tolvane: runtime perf diagnostics enabled: interval=%u ms", p.interval_ms);
    if (p.bench_configured)
        std::printf(", bench=%llu:%llu", (unsigned long long)p.bench_start, (unsigned long long)p.bench_end);
    std::printf("\n");
    std::fflush(stdout);
}

// At 10,000,000 ticks a second, 25,000 ticks are 2.5 ms.
double ticks_ms(uint64_t ticks) { return double(ticks) * 1000.0 / double(g_runtime_perf.freq); }

// a is the snapshot at the window's start, b the one at its end. The values are differences,
// except capture_last_dispatch_delta, which is no running total and is printed as b holds it.
void bench_print(const RuntimePerfSnapshot &a, const RuntimePerfSnapshot &b) {
    const RuntimePerf &p = g_runtime_perf;
    std::printf("[BENCH] window=%llu:%llu frames=%llu wall_ms=%.3f guest_work_ms=%.3f pacer_ms=%.3f "
                "autocapture_main_ms=%.3f provider_poll_ms=%.3f dirty_insns=+%llu dirty_dispatches=+%llu "
                "overlay_native=+%llu overlay_interp=+%llu overlay_loads=+%u overlay_invalidations=+%u "
                "overlay_unregistered=+%u overlay_stale=+%llu overlay_revalidations=+%u capture_triggers=+%u "
                "capture_overlays=+%d capture_last_dispatch_delta=%llu\n",
                (unsigned long long)p.bench_start, (unsigned long long)p.bench_end,
                (unsigned long long)(b.frame - a.frame), ticks_ms(b.counter - a.counter),
                ticks_ms(b.guest_ticks - a.guest_ticks), ticks_ms(b.pacer_ticks - a.pacer_ticks),
                ticks_ms(b.autocapture_ticks - a.autocapture_ticks),
                ticks_ms(b.provider_poll_ticks - a.provider_poll_ticks),
                (unsigned long long)(b.dirty_insns - a.dirty_insns),
                (unsigned long long)(b.dirty_dispatches - a.dirty_dispatches),
                (unsigned long long)(b.overlay_native - a.overlay_native),
                (unsigned long long)(b.overlay_interp - a.overlay_interp),
                unsigned(b.overlay_loads - a.overlay_loads), unsigned(b.overlay_invalidations - a.overlay_invalidations),
                unsigned(b.overlay_unregistered - a.overlay_unregistered),
                (unsigned long long)(b.overlay_stale - a.overlay_stale),
                unsigned(b.overlay_revalidations - a.overlay_revalidations),
                unsigned(b.capture_triggers - a.capture_triggers), b.capture_overlays - a.capture_overlays,
                (unsigned long long)b.capture_last_dispatch_delta);
    std::fflush(stdout);
}

// The frames are matched by equality, on the frame count at the time of the call. For "100:200"
// the snapshots are taken in the steps of frames 100 and 200, so the line reports frames=100. If
// no call sees the start frame, bench_started stays false and the end frame prints nothing.
void bench_frame(uint64_t now) {
    RuntimePerf &p = g_runtime_perf;
    if (!p.bench_configured || p.bench_done) return;
    if (s_frame_count == p.bench_start) {
        p.bench_start_snap = runtime_perf_snapshot(now);
        p.bench_started = true;
    } else if (s_frame_count == p.bench_end && p.bench_started) {
        bench_print(p.bench_start_snap, runtime_perf_snapshot(now));
        p.bench_done = true;
    }
}

}  // namespace

void runtime_perf_frame() {
    RuntimePerf &p = g_runtime_perf;
    if (!p.initialised) runtime_perf_start();
    if (!p.enabled) return;
    const uint64_t now = g_diag_clock.counter();
    // Booked before either report takes its snapshot, so both include the guest work that led up
    // to this frame. A counter that went backwards is skipped, since the unsigned difference would
    // be enormous.
    if (p.have_frame_end && p.frame_end <= now) p.guest_ticks += now - p.frame_end;
    bench_frame(now);
    runtime_perf_diag_tick();
}

RuntimePerfSnapshot runtime_perf_snapshot(uint64_t now) {
    const RuntimePerf &p = g_runtime_perf;
    RuntimePerfSnapshot s{};
    s.counter = now;
    s.frame = s_frame_count;
    s.guest_ticks = p.guest_ticks;
    s.pacer_ticks = p.pacer_ticks;
    s.autocapture_ticks = p.autocapture_ticks;
    s.provider_poll_ticks = p.provider_poll_ticks;
    s.dirty_insns = g_dirty_ram_insns_run;
    s.dirty_dispatches = g_dirty_window_dispatches;
    // The loader returns these along with the counters; the snapshot has no use for them.
    uint32_t last_write_pc = 0, last_write_addr = 0, last_write_size = 0;
    int regions = 0;
    overlay_loader_get_counters(&s.overlay_loads, &s.overlay_invalidations, &s.overlay_unregistered,
                                &s.overlay_native, &s.overlay_interp, &s.overlay_stale, &last_write_pc,
                                &last_write_addr, &last_write_size, &regions, &s.overlay_revalidations);
    // Taking the count restarts it, so a benchmark snapshot also uses up activations that the next
    // cadence line would have shown. That is why the cadence line prints the count without
    // subtracting and marks it ">=".
    overlay_loader_take_hot_native(&s.hot_native_owner, &s.hot_native_activations);
    overlay_loader_get_shadow_summary(&s.shadow_runs, &s.shadow_divergences, &s.shadow_first_div);
    overlay_autocapture_get_status(nullptr, &s.capture_triggers, &s.capture_last_dispatch_delta);
    s.capture_overlays = overlay_capture_count();
    return s;
}

void runtime_perf_diag_tick() {
    const RuntimePerf &p = g_runtime_perf;
    if (!p.enabled) return;
    const uint64_t now = g_diag_clock.counter();
    CadenceBaseline &base = s_cadence;
    // The interval in ticks: 5000 ms at 10,000,000 ticks a second is 50,000,000. Multiplying first
    // keeps the precision when the frequency is no multiple of 1000. If the counter is behind the
    // baseline, nothing is printed until it has caught up.
    if (base.valid && (now < base.snap.counter || now - base.snap.counter < uint64_t(p.interval_ms) * p.freq / 1000))
        return;

    // Gathered in full before anything is compared, and then kept as the next baseline, so
    // consecutive lines cover adjoining spans with no gap between them.
    CadenceBaseline cur;
    cur.valid = true;
    cur.snap = runtime_perf_snapshot(now);
    AudioTraceStats audio{};
    audio_trace_get_stats(&audio);
    cur.spu_frames = audio.frames[0];
    // Fill and correction are momentary levels, not totals, so they are printed as read and have
    // no place in the baseline.
    double fill_ms = 0, correction = 0;
    psx_audio_out_stats(&fill_ms, nullptr, &cur.underruns, &cur.overflows, &correction, nullptr, nullptr);
    gl_renderer_runtime_diag(&cur.gl);
    // The maximum and the last load time are printed as read too; only the total is subtracted.
    uint64_t load_max_us = 0, load_last_us = 0;
    overlay_loader_get_load_timing(&cur.load_total_us, &load_max_us, &load_last_us);

    if (base.valid) {
        const RuntimePerfSnapshot &a = base.snap, &b = cur.snap;
        // The seconds really elapsed, which may exceed the interval because the check runs once a
        // frame. 300 frames in 5 s give 60 Hz; 1000 ms of guest work in 5 s give 200 ms/s, a fifth
        // of the time.
        const double w = double(b.counter - a.counter) / double(p.freq);
        auto rate = [w](uint64_t d) { return w > 0 ? double(d) / w : 0.0; };
        auto ms_rate = [&](uint64_t ticks) { return w > 0 ? ticks_ms(ticks) / w : 0.0; };
        std::printf(
            "tolvane: runtime cadence: guest=%.2f Hz, spu=%.1f Hz, audio_fill=%.1f ms, underruns=+%llu, "
            "overflows=+%llu, corr=%+.5f; GL upload=%.1f calls/s %.1f rect/s %.2f Mpix/s, cpu=%.1f tex=%.1f "
            "draw=%.1f ms/s; work guest=%.1f pacer=%.1f autocapture=%.1f provider_poll=%.1f ms/s, dirty=%.0f "
            "insn/s %.0f dispatch/s; overlay native=+%llu interp=+%llu hot_native_owner=0x%08X/activations>=+%llu "
            "shadow=+%llu div=+%llu first_div=0x%08X loads=+%u revalidations=+%u load_wall=%.1f ms max=%.1f "
            "last=%.1f ms; capture triggers=+%u overlays=+%d last_dispatch_delta=%llu\n",
            rate(b.frame - a.frame), rate(cur.spu_frames - base.spu_frames), fill_ms,
            (unsigned long long)(cur.underruns - base.underruns), (unsigned long long)(cur.overflows - base.overflows),
            correction, rate(cur.gl.calls - base.gl.calls), rate(cur.gl.rects - base.gl.rects),
            rate(cur.gl.pixels - base.gl.pixels) / 1e6, ms_rate(cur.gl.cpu_ticks - base.gl.cpu_ticks),
            ms_rate(cur.gl.tex_ticks - base.gl.tex_ticks), ms_rate(cur.gl.draw_ticks - base.gl.draw_ticks),
            ms_rate(b.guest_ticks - a.guest_ticks), ms_rate(b.pacer_ticks - a.pacer_ticks),
            ms_rate(b.autocapture_ticks - a.autocapture_ticks), ms_rate(b.provider_poll_ticks - a.provider_poll_ticks),
            rate(b.dirty_insns - a.dirty_insns), rate(b.dirty_dispatches - a.dirty_dispatches),
            (unsigned long long)(b.overlay_native - a.overlay_native),
            (unsigned long long)(b.overlay_interp - a.overlay_interp), b.hot_native_owner,
            (unsigned long long)b.hot_native_activations, (unsigned long long)(b.shadow_runs - a.shadow_runs),
            (unsigned long long)(b.shadow_divergences - a.shadow_divergences), b.shadow_first_div,
            unsigned(b.overlay_loads - a.overlay_loads), unsigned(b.overlay_revalidations - a.overlay_revalidations),
            double(cur.load_total_us - base.load_total_us) / 1000.0, double(load_max_us) / 1000.0,
            double(load_last_us) / 1000.0, unsigned(b.capture_triggers - a.capture_triggers),
            b.capture_overlays - a.capture_overlays, (unsigned long long)b.capture_last_dispatch_delta);
        std::fflush(stdout);
    }
    base = cur;
}

extern "C" {

// Answers 0 until the first runtime_perf_frame has read the setting.
int runtime_perf_enabled(void) { return g_runtime_perf.enabled ? 1 : 0; }

// Adds to one section's total; nothing is kept while the diagnostics are off, and an unknown
// section is dropped. The ticks must come from a counter running at diag_clock_frequency(),
// because ticks_ms divides by that.
void runtime_perf_add(int section, uint64_t ticks) {
    RuntimePerf &p = g_runtime_perf;
    if (!p.enabled) return;
    switch (section) {
    case RUNTIME_PERF_AUTOCAPTURE: p.autocapture_ticks += ticks; break;
    case RUNTIME_PERF_PROVIDER_POLL: p.provider_poll_ticks += ticks; break;
    case RUNTIME_PERF_PACER: p.pacer_ticks += ticks; break;
    default: break;
    }
}

// Whatever runs between this call and the next runtime_perf_frame is counted as guest work, so it
// belongs after the pacer's wait; called earlier, the wait would be counted in both sections.
void runtime_perf_frame_end(void) {
    RuntimePerf &p = g_runtime_perf;
    if (!p.enabled) return;
    p.frame_end = g_diag_clock.counter();
    p.have_frame_end = true;
}

}
