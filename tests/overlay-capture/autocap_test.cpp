// The auto-capture tick over the frame and millisecond seams: its gates,
// the sampling thresholds, what holds a snapshot back, the retries of a
// failed write and of a refused request, the futility back-off, and the
// shutdown order with a failed job.
#include "cdrom/cdrom_state.h"
#include "tests/overlay-capture/capture_world.h"
#include "tests/overlay-capture/provider_double.h"

namespace {

// Time stands still for the tick unless a test moves these by hand. They outlive each test, so
// SetUp puts them back.
uint64_t s_frame = 0, s_ms = 0;
uint64_t test_frame() { return s_frame; }
uint64_t test_ms() { return s_ms; }

class AutoCapture : public CaptureWorld {
protected:
    void SetUp() override {
        CaptureWorld::SetUp();
        cdrom_init(nullptr);
        g_dirty_window_dispatches = 0;
        g_dirty_ram_insns_run = 0;
        g_provider = ProviderDouble{};
        s_frame = 1000;
        s_ms = 0;
        overlay_autocapture_set_clock_for_tests(test_frame, test_ms);
        // Enabled is not yet active: until a test calls activate(), the tick reports "disabled".
        overlay_autocapture_set_enabled(1);
    }

    // Runs one tick before reading the name, so each call moves the state machine on; a check of
    // gate() is also a step of the test.
    static std::string gate() {
        overlay_autocapture_tick();
        return overlay_autocapture_gate_name();
    }
    // 0 is at rest and 2 is a finished write waiting for the tick that joins it.
    static int state() {
        int s = 0;
        overlay_autocapture_get_gates(nullptr, &s, nullptr, nullptr, nullptr, nullptr);
        return s;
    }
    // Stays 1 after a failed write has been joined, since the job is kept for the retry.
    static int has_job() {
        int j = 0;
        overlay_autocapture_get_gates(nullptr, nullptr, &j, nullptr, nullptr, nullptr);
        return j;
    }
    static uint32_t job_attempts() {
        uint32_t n = 0;
        overlay_autocapture_get_gates(nullptr, nullptr, nullptr, &n, nullptr, nullptr);
        return n;
    }
    // Counts refused requests; an accepted one puts it back to 0.
    static uint32_t provider_attempts() {
        uint32_t n = 0;
        overlay_autocapture_get_gates(nullptr, nullptr, nullptr, nullptr, nullptr, &n);
        return n;
    }
    static uint32_t triggers() {
        uint32_t t = 0;
        overlay_autocapture_get_status(nullptr, &t, nullptr);
        return t;
    }
    static uint32_t factor() {
        uint32_t f = 0;
        overlay_autocapture_get_futility(&f, nullptr);
        return f;
    }

    // The same code ran again: same bytes and bits, and enough dispatches.
    static void activity(uint32_t seed) {
        // The bytes depend on the seed alone, so the same seed gives the same capture again and
        // another seed gives a new one.
        fill_ram(0x60000, 0x61000, seed);
        mark_executed(0x60000u);
        dirty_ram_note_dispatch_bits(0x80060000u);
        // Exactly the dispatch threshold: 127 would not bring a snapshot.
        g_dirty_window_dispatches += 128;
    }
    // The next sample: past the interval and both next-allowed marks.
    static void later() {
        // Far beyond even the longest back-off, 300 x 64 = 19200 frames or 320000 ms.
        s_frame += 100000;
        s_ms += 10000000;
    }
    // Waits for the writer, then the tick that joins it.
    static void join() {
        // The writer works in real time while the test clocks stand still, so this polls the state
        // without ticking. A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(wait_for([] { return state() == 2; }));
        EXPECT_EQ(gate(), "write-join");
        EXPECT_EQ(state(), 0);
    }
    // A snapshot and its write.
    void capture_round(uint32_t seed) {
        activity(seed);
        later();
        EXPECT_EQ(gate(), "none");
        ASSERT_EQ(has_job(), 1);
        join();
    }
};

TEST_F(AutoCapture, SamplesAfterTheIntervalAndSnapshotsOnlyABusyInterpreter) {
    EXPECT_EQ(gate(), "disabled");  // capture not active yet
    activate();
    EXPECT_EQ(overlay_autocapture_ms_since_sample(), 0u);
    // Both clocks are one short of their interval, 120 frames or 2000 ms; below, the frame count
    // alone is enough.
    s_frame = 119;  // since the last check at 0
    s_ms = 1999;
    EXPECT_EQ(gate(), "interval");
    s_frame = 120;
    EXPECT_EQ(gate(), "none");
    // The sample was taken at 1999 ms, hence 101.
    s_ms = 2100;
    EXPECT_EQ(overlay_autocapture_ms_since_sample(), 101u);
    EXPECT_EQ(has_job(), 0);

    struct Case {
        // Either count reaches its threshold alone, and two near misses do not add up. The deltas
        // start afresh at each sample, so the 127 dispatches are not carried into the second case.
        uint64_t dispatches, insns;
        int snapshot;
    } cases[] = {{127, 99999, 0}, {128, 0, 1}, {0, 100000, 1}};
    for (const Case &c : cases) {
        s_ms += 2000;  // the interval by the clock alone
        g_dirty_window_dispatches += c.dispatches;
        g_dirty_ram_insns_run += c.insns;
        // The sum differs for each case, so no snapshot repeats an earlier one and counts as
        // futile.
        fill_ram(0x60000, 0x61000, uint32_t(c.dispatches + c.insns));
        mark_executed(0x60000u);
        s_frame += 1;
        s_ms += 5000;  // past the next-allowed millisecond
        EXPECT_EQ(gate(), "none");
        uint64_t dispatch_delta = 0;
        overlay_autocapture_get_status(nullptr, nullptr, &dispatch_delta);
        EXPECT_EQ(dispatch_delta, c.dispatches);
        EXPECT_EQ(overlay_autocapture_last_insns_delta(), c.insns);
        EXPECT_EQ(has_job(), c.snapshot) << c.dispatches << " " << c.insns;
        if (c.snapshot) {
            EXPECT_FALSE(executed(0x60000u));  // the live evidence starts afresh
            join();
            // The case with 128 dispatches is the first trigger, the one with 100000 instructions
            // the second.
            EXPECT_EQ(triggers(), c.insns ? 2u : 1u);
        }
    }
}

TEST_F(AutoCapture, ALoadInProgressOrABusyProviderHoldsTheSnapshotBack) {
    activate();
    activity(1);
    cdrom_stream_start(0x06);
    ASSERT_EQ(cdrom_load_in_progress(), 1);
    later();
    // The gate reads "none" whether or not a snapshot was taken; the missing job is what shows the
    // hold.
    EXPECT_EQ(gate(), "none");
    EXPECT_EQ(has_job(), 0);
    cdrom_stream_stop();
    ASSERT_EQ(cdrom_load_in_progress(), 0);

    g_provider.busy = 1;
    // Fresh activity before each sample leaves the busy provider as the one thing that can stop
    // the snapshot.
    activity(1);
    later();
    EXPECT_EQ(gate(), "none");
    EXPECT_EQ(has_job(), 0);
    g_provider.busy = 0;

    activity(1);
    later();
    EXPECT_EQ(gate(), "none");
    EXPECT_EQ(has_job(), 1);
    join();
}

TEST_F(AutoCapture, AFailedWriteIsRetriedSixFramesPerAttemptAtMostSixty) {
    // A plain file used as a folder makes the write fail whatever the user's permissions.
    const std::string blocker = scratch.file("not_a_folder");
    write_text(blocker, "x");
    capture_path = blocker + "/overlay_captures.json";
    activate();
    activity(1);
    later();
    EXPECT_EQ(gate(), "none");
    // Each pass joins failed write n and starts the next: a wait of 6 frames after the first, 60
    // from the tenth on. The millisecond clock stays put, so the spacing is by frames.
    for (uint32_t n = 1; n <= 12; ++n) {
        join();
        ASSERT_EQ(has_job(), 1);
        ASSERT_EQ(job_attempts(), n);
        const uint64_t spacing = std::min<uint64_t>(6 * n, 60);
        s_frame += spacing - 1;
        // The gate name is the same while waiting and when the write restarts, so the state tells
        // them apart.
        EXPECT_EQ(gate(), "write-retry");
        EXPECT_EQ(state(), 0) << n;
        s_frame += 1;
        EXPECT_EQ(gate(), "write-retry");
        EXPECT_NE(state(), 0) << n;
    }
    // The last pass started a thirteenth write, which has to be joined before the test ends.
    join();
    EXPECT_EQ(g_provider.requests, 0);
}

TEST_F(AutoCapture, ARefusedRequestIsRetriedLikewise) {
    activate();
    // Set before the round, because the tick that joins the write already makes the first request.
    g_provider.accept = 0;
    capture_round(1);
    for (uint32_t n = 1; n <= 12; ++n) {
        ASSERT_EQ(provider_attempts(), n);
        ASSERT_EQ(g_provider.requests, int(n));
        s_frame += std::min<uint64_t>(6 * n, 60) - 1;
        EXPECT_EQ(gate(), "provider-pending");
        EXPECT_EQ(g_provider.requests, int(n));
        s_frame += 1;
        EXPECT_EQ(gate(), "provider-pending");
    }
    g_provider.accept = 1;
    s_frame += 60;
    EXPECT_EQ(gate(), "provider-pending");
    EXPECT_EQ(triggers(), 1u);
    EXPECT_EQ(provider_attempts(), 0u);
    // Starts at 1 so that the 0 must come from the call.
    int pending = 1;
    overlay_autocapture_get_gates(nullptr, nullptr, nullptr, nullptr, &pending, nullptr);
    EXPECT_EQ(pending, 0);
}

TEST_F(AutoCapture, TheSameCaptureAgainBacksOffUpToSixtyFourAndRequestsNothing) {
    activate();
    capture_round(7);
    EXPECT_EQ(g_provider.requests, 1);
    EXPECT_EQ(factor(), 1u);
    // Each identical capture doubles the factor, up to 64.
    const uint32_t want[] = {2, 4, 8, 16, 32, 64, 64};
    for (uint32_t i = 0; i < 7; ++i) {
        capture_round(7);
        uint32_t f = 0, futile = 0;
        overlay_autocapture_get_futility(&f, &futile);
        EXPECT_EQ(f, want[i]);
        EXPECT_EQ(futile, i + 1);
        EXPECT_EQ(g_provider.requests, 1);
    }
    // Backed off: the next snapshot waits 300 x 64 frames (or 320 s).
    activity(7);
    // One frame short of the wait, with the clock barely moved so that the 320 s cannot end it
    // instead.
    s_frame += 300 * 64 - 1;
    s_ms += 1;
    EXPECT_EQ(gate(), "none");
    EXPECT_EQ(has_job(), 0);
    // Other code: accepted, the factor back to 1.
    capture_round(8);
    EXPECT_EQ(g_provider.requests, 2);
    EXPECT_EQ(triggers(), 2u);
    EXPECT_EQ(factor(), 1u);
}

TEST_F(AutoCapture, ShutdownHandsAFailedJobToThePreserveWriter) {
    const std::string good = capture_path;
    const std::string blocker = scratch.file("not_a_folder");
    write_text(blocker, "x");
    capture_path = blocker + "/overlay_captures.json";
    activate();
    activity(3);
    later();
    EXPECT_EQ(gate(), "none");
    join();
    ASSERT_EQ(has_job(), 1);

    // The job failed on the blocked path; from here on files can be written, and history is on so
    // that the addendum records each write.
    capture_path = good;
    ASSERT_EQ(overlay_capture_set_path(good.c_str()), 1);
    overlay_capture_configure_history(1, nullptr, "TEST");
    overlay_autocapture_shutdown();
    EXPECT_EQ(has_job(), 1);  // idle: nothing to join
    // This writes the kept job. It comes before the final write, which gives the order of the two
    // addendum lines.
    overlay_capture_wait_pending();
    EXPECT_EQ(has_job(), 0);
    EXPECT_EQ(state(), 0);
    overlay_capture_write_json();
    const std::vector<std::string> lines = lines_of(read_text(addendum_path()));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("\"reason\":\"preserve-outgoing\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\"reason\":\"shutdown-or-manual\""), std::string::npos) << lines[1];
    EXPECT_EQ(g_provider.requests, 0);
}

}  // namespace
