// The diagnostics that their variables switch on, read once per process,
// so every case runs in a child of its own: the frame report
// (PSX_FRAME_REPORT_MS) and the runtime-performance accounting
// (PSX_RUNTIME_PERF_DIAG, its interval, the benchmark window and the
// cadence line), all timed by the diagnostics' clock seam.
#include <cmath>

#include "diag_world.h"

namespace {

using namespace diag_test;

// A null value removes the variable, so a child does not inherit one from the environment the
// tests were started in. An empty string leaves it set but empty, which the cases below treat as a
// separate input.
void set_env(const char *name, const char *value) {
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

// ---- frame report ---------------------------------------------------------------------

// Frames at the NTSC rate for 3.5 s; every line the report prints is the
// one the clock's figures give.
[[noreturn]] void frame_report_child(const char *value, bool on) {
    Child c;
    set_env("PSX_FRAME_REPORT_MS", value);
    use_test_clock();
    testing::internal::CaptureStdout();
    // Taken before the first frame, because the elapsed time and the average rate are measured
    // from that frame's tick, 5000 ms on the test clock.
    const uint64_t first = test_ticks_ms();
    uint64_t last = first, last_count = 0;
    std::vector<std::string> expected;
    for (int i = 0; i < 210; ++i) {
        // Read before frame(), which runs the diagnostics at the current time and only then moves
        // the clock on. Read afterwards, it would be one frame later than the tick the report saw.
        const uint64_t now = test_ticks_ms();
        frame(kNtscFrameUs);
        // The first frame only sets the baseline for the interval rate, while the average counts
        // it too. The first line comes at i = 60, when 60 * 16683 us have brought the tick to
        // 6000: fps is (61 - 1) * 1000 / 1000 = 60.0, and avg_fps is 61 * 1000 / 1000 = 61.0.
        if (i == 0) last_count = s_frame_count;
        if (now - last < 1000) continue;
        const double fps = double(s_frame_count - last_count) * 1000.0 / double(now - last);
        const double avg = double(s_frame_count) * 1000.0 / double(now - first);
        expected.push_back(format("tolvane: frames=%llu elapsed_ms=%llu fps=%.1f avg_fps=%.1f",
                                  (unsigned long long)s_frame_count, (unsigned long long)(now - first), fps, avg));
        // The next interval starts at the tick that printed, not at an exact multiple of 1000 ms.
        // The ticks are 6000, 7001 and 8002, so 210 frames give three lines.
        last = now;
        last_count = s_frame_count;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const std::vector<std::string> announce = lines_with(out, "tolvane: frame report every ");
    const std::vector<std::string> report = lines_with(out, "tolvane: frames=");
    if (on) {
        c.check(announce == std::vector<std::string>{"tolvane: frame report every 1000 ms"}, "announced once: " + out);
        c.check(expected.size() == 3, "three seconds passed");
        c.check(report == expected, "the report's lines: " + out);
        c.check(out.rfind("tolvane: frame report every 1000 ms\n", 0) == 0, "the announcement first: " + out);
    } else {
        c.check(out.empty(), "nothing printed: " + out);
    }
    c.finish();
}

TEST(FrameReport, OnlyAPositiveIntervalReports) {
    struct Case {
        const char *value;
        bool on;
    };
    // The empty string and the null pointer are separate cases: set to nothing, and not set at
    // all.
    for (const Case &k : {Case{"1000", true}, Case{"-1000", false}, Case{"", false}, Case{nullptr, false}}) {
        SCOPED_TRACE(k.value ? k.value : "(unset)");
        // In the threadsafe style the child runs this test again from its start but executes only
        // its own death test, so the variables set for earlier cases never reach it.
        in_child([&] { frame_report_child(k.value, k.on); });
    }
}

// ---- runtime-performance settings -----------------------------------------------------

// The settings line and the refusals that one frame with the variables
// given prints.
[[noreturn]] void perf_settings_child(const char *interval, const char *bench, const std::string &enabled,
                                      const std::string &refusal) {
    Child c;
    setenv("PSX_RUNTIME_PERF_DIAG", "1", 1);
    set_env("PSX_RUNTIME_PERF_DIAG_MS", interval);
    set_env("PSX_BENCH_WINDOW", bench);
    use_test_clock();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // One frame is enough to have the settings read and announced. Both streams are then compared
    // whole, so any further line, such as an early cadence line, fails the case.
    frame(kNtscFrameUs);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    c.check(out == enabled + "\n", "standard output: " + out);
    c.check(err == (refusal.empty() ? "" : refusal + "\n"), "standard error: " + err);
    c.check(runtime_perf_enabled() == 1, "on");
    c.finish();
}

TEST(RuntimePerf, TheIntervalIsADecimalClampedTo250Through600000) {
    struct Case {
        const char *value;
        unsigned interval;
        bool refused;
    };
    // A whole decimal outside the range is clamped without complaint, even a negative one: -7
    // becomes 250. Text that is not purely a number, including a leading blank or a trailing unit,
    // is refused and leaves the default of 5000. An unset variable gives the same default with no
    // refusal.
    const Case cases[] = {
        {"100", 250, false},     {"250", 250, false},      {"1000", 1000, false}, {"600000", 600000, false},
        {"600001", 600000, false}, {"-7", 250, false},     {"10ms", 5000, true},  {"", 5000, true},
        {" 900", 5000, true},    {"ms", 5000, true},       {nullptr, 5000, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.value ? k.value : "(unset)");
        const std::string enabled = format("tolvane: runtime perf diagnostics enabled: interval=%u ms", k.interval);
        // The refusal is formatted only for refused cases, which keeps the null value of the unset
        // case away from %s.
        const std::string refusal =
            k.refused ? format("tolvane: ignoring invalid PSX_RUNTIME_PERF_DIAG_MS='%s'", k.value) : "";
        in_child([&] { perf_settings_child(k.value, nullptr, enabled, refusal); });
    }
}

TEST(RuntimePerf, TheBenchWindowIsStartColonEnd) {
    const std::string base = "tolvane: runtime perf diagnostics enabled: interval=5000 ms";
    // Each of these breaks one part of the form: a start below 1, an end not after the start, a
    // missing or non-numeric side, trailing text, or no colon. The settings line must then carry
    // no bench part, while the accounting itself stays on.
    for (const char *bad : {"0:10", "10:10", "10:", "a:b", ":20", "20:10", "10:20x", "1020", "-1:5"}) {
        SCOPED_TRACE(bad);
        const std::string refusal =
            format("tolvane: ignoring invalid PSX_BENCH_WINDOW='%s' (expected start:end, start >= 1, end > start)", bad);
        in_child([&] { perf_settings_child(nullptr, bad, base, refusal); });
    }
    in_child([&] { perf_settings_child(nullptr, "10:20", base + ", bench=10:20", ""); });
    // Both variables together; 1:2 is the smallest window the rule accepts.
    in_child([&] {
        perf_settings_child("750", "1:2", "tolvane: runtime perf diagnostics enabled: interval=750 ms, bench=1:2", "");
    });
}

// Off unless set, non-empty and not starting with "0": nothing is printed
// and nothing is counted.
TEST(RuntimePerf, OffUnlessSwitchedOn) {
    // The cast is needed because a bare nullptr has a type of its own, and the list's element type
    // could not be deduced from it and the string literals together.
    for (const char *value : {"0", "", "0yes", static_cast<const char *>(nullptr)}) {
        SCOPED_TRACE(value ? value : "(unset)");
        in_child([&] {
            Child c;
            set_env("PSX_RUNTIME_PERF_DIAG", value);
            setenv("PSX_BENCH_WINDOW", "1:2", 1);
            use_test_clock();
            testing::internal::CaptureStdout();
            // 200 frames of 50049 us come to about 10 s, past the default interval of 5000 ms and
            // well past the window's end at frame 2. Accounting that was on would therefore have
            // had both kinds of line to print.
            for (int i = 0; i < 200; ++i) frame(kNtscFrameUs * 3);
            const std::string out = testing::internal::GetCapturedStdout();
            c.check(out.empty(), "printed: " + out);
            c.check(runtime_perf_enabled() == 0, "off");
            c.finish();
        });
    }
}

// ---- the benchmark window and the cadence line -------------------------------------------

double ms(uint64_t us) { return double(us) / 1000.0; }

TEST(RuntimePerf, TheBenchmarkLinePrintsOnceAtItsEndFrame) {
    in_child([&] {
        Child c;
        setenv("PSX_RUNTIME_PERF_DIAG", "1", 1);
        setenv("PSX_BENCH_WINDOW", "10:20", 1);
        use_test_clock();
        constexpr uint64_t kPacerUs = 4000;
        uint64_t start_us = 0;
        std::string before, at_end, after;
        testing::internal::CaptureStdout();
        while (s_frame_count < 19) {
            // frame() raises the count before it runs the diagnostics, so a count of 9 here means
            // frame 10 is about to run and the clock already shows the time it will see.
            if (s_frame_count + 1 == 10) start_us = g_now_us;
            frame(kNtscFrameUs, kPacerUs);
        }
        // GoogleTest allows one capture of standard output at a time, so each must be collected
        // before the next begins.
        before = testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        const uint64_t end_us = g_now_us;
        frame(kNtscFrameUs, kPacerUs);  // host frame 20
        at_end = testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        for (int i = 0; i < 100; ++i) frame(kNtscFrameUs, kPacerUs);
        after = testing::internal::GetCapturedStdout();

        c.check(lines_with(before, "[BENCH]").empty(), "nothing before frame 20: " + before);
        c.check(lines_with(after, "[BENCH]").empty(), "nothing after frame 20: " + after);
        const std::vector<std::string> bench = lines_with(at_end, "[BENCH]");
        c.check(bench.size() == 1, "one line at frame 20: " + at_end);
        // check() records a failure and carries on, so the line may be read only when there is
        // one.
        if (bench.size() == 1) {
            const std::string &line = bench[0];
            c.check(line.rfind("[BENCH] window=10:20 frames=10 ", 0) == 0, line);
            // Ten frames of guest work and pacer time between the snapshots:
            // each frame's guest work is counted at the next frame's start.
            c.check(field(line, "wall_ms") == format("%.3f", ms(end_us - start_us)), "wall: " + line);
            // Ten periods of 16683 us make 166.830 ms, the same as the wall time, because frame()
            // reports its pacer time without moving the clock. The pacer's share is 10 * 4000 us,
            // or 40.000 ms.
            c.check(field(line, "guest_work_ms") == format("%.3f", ms(10 * kNtscFrameUs)), "guest: " + line);
            c.check(field(line, "pacer_ms") == format("%.3f", ms(10 * kPacerUs)), "pacer: " + line);
            c.check(field(line, "autocapture_main_ms") == "0.000", line);
            c.check(field(line, "dirty_insns") == "+0" && field(line, "overlay_loads") == "+0", line);
            c.check(field(line, "capture_last_dispatch_delta") == "0", line);
        }
        c.finish();
    });
}

TEST(RuntimePerf, TheFirstCadenceLineComesOneIntervalAfterTheFirstTick) {
    in_child([&] {
        Child c;
        setenv("PSX_RUNTIME_PERF_DIAG", "1", 1);
        setenv("PSX_RUNTIME_PERF_DIAG_MS", "1000", 1);
        use_test_clock();
        constexpr uint64_t kPacerUs = 5000;
        const uint64_t first_us = g_now_us;
        std::vector<std::pair<uint64_t, std::string>> lines;  // frame, line
        for (int i = 0; i < 200; ++i) {
            // Capturing frame by frame ties each line to the host frame that printed it.
            testing::internal::CaptureStdout();
            frame(kNtscFrameUs, kPacerUs);
            for (const std::string &l : lines_with(testing::internal::GetCapturedStdout(), "tolvane: runtime cadence"))
                lines.emplace_back(s_frame_count, l);
        }
        // The baseline at frame 1; the first frame at least 1 s later prints.
        const uint64_t want = 1 + (1000000 + kNtscFrameUs - 1) / kNtscFrameUs;
        c.check(lines.size() == 3, format("%zu lines", lines.size()));
        if (!lines.empty()) {
            const auto &[at, line] = lines[0];
            c.check(at == want, format("first line at frame %llu, not %llu", (unsigned long long)at,
                                       (unsigned long long)want));
            // The rates divide by the time that really passed, 60 * 16683 us = 1.00098 s, not by
            // the nominal second. This gives 59.94 frames, 1000.0 ms of guest work and 299.7 ms of
            // pacer time per second.
            const double w = double((want - 1) * kNtscFrameUs) / 1e6;
            c.check(field(line, "guest") == format("%.2f", double(want - 1) / w), "guest rate: " + line);
            // The line holds "guest=" twice, and field() returns the first, which is the frame
            // rate. The guest work is found by the word before it instead.
            c.check(line.find("work guest=" + format("%.1f", ms((want - 1) * kNtscFrameUs) / w)) != std::string::npos,
                    "guest work: " + line);
            c.check(field(line, "pacer") == format("%.1f", ms((want - 1) * kPacerUs) / w), "pacer: " + line);
            c.check(field(line, "hot_native_owner") == "0x00000000/activations>=+0", line);
            c.check(line.find("; capture triggers=+0 overlays=+0 last_dispatch_delta=0") != std::string::npos, line);
        }
        (void)first_us;
        c.finish();
    });
}

}  // namespace
