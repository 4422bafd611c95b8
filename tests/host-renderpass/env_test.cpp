// The switches a pass reads once per process, PSX_RENDER_PASS_WATCHDOG and
// PSX_RENDER_PASS_VERIFY: each case runs in a child process of its own (a
// death test re-running this binary), which checks what it saw and exits 0,
// or names what was wrong on its standard error and exits 1.
#include "pass_world.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Reported by the child, which then fails.
bool s_ok = true;
void check(bool ok, const std::string &what) {
    if (!ok) {
        std::fprintf(stderr, "child: %s\n", what.c_str());
        s_ok = false;
    }
}
[[noreturn]] void finish() { std::exit(s_ok ? 0 : 1); }

size_t count_of(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class EnvSwitches : public PassWorld {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process: nothing read yet
        PassWorld::SetUp();
    }

    // Two endless passes under the given watchdog setting.
    [[noreturn]] void watchdog_child(const char *value, uint64_t limit, bool notice) {
        setenv("PSX_RENDER_PASS_WATCHDOG", value, 1);
        place_endless_loop();
        GuestCall call;
        testing::internal::CaptureStderr();
        uint64_t cycles[2];
        for (uint64_t &c : cycles) {
            check(pass(call) == 0, "an endless pass failed");
            c = stats().last_guest_cycles;
        }
        const std::string err = testing::internal::GetCapturedStderr();
        for (uint64_t c : cycles)
            check(c > limit && c <= limit + PSX_SERVICE_HORIZON + 64u,
                  "the watchdog stopped the pass after " + std::to_string(c) + " cycles");
        const std::string line =
            "tolvane: render pass watchdog lowered to 5000 guest cycles (PSX_RENDER_PASS_WATCHDOG)\n";
        check(count_of(err, "watchdog lowered") == (notice ? 1u : 0u), "notices in: " + err);
        check(!notice || err.rfind(line, 0) == 0, "the notice first: " + err);
        check(count_of(err, "rolled back (guest-cycle watchdog") == 2, "two faults in: " + err);
        finish();
    }
};

TEST_F(EnvSwitches, WatchdogBelowTheRangeKeepsTheDefault) {
    EXPECT_EXIT(watchdog_child("500", 8000000, false), ::testing::ExitedWithCode(0), "");
}

TEST_F(EnvSwitches, WatchdogAboveTheDefaultKeepsIt) {
    EXPECT_EXIT(watchdog_child("9000000", 8000000, false), ::testing::ExitedWithCode(0), "");
}

TEST_F(EnvSwitches, WatchdogLoweredWithOneNotice) {
    EXPECT_EXIT(watchdog_child("5000", 5000, true), ::testing::ExitedWithCode(0), "");
}

void unbalance_host_stores(CPUState *) { ++g_host_store_depth; }

// A correct pass verifies silently; a renderer that left VRAM changed and a
// pass that left a host scope open are mismatches, each with its line.
TEST_F(EnvSwitches, Verification) {
    EXPECT_EXIT(
        {
            setenv("PSX_RENDER_PASS_VERIFY", "1", 1);
            using namespace mips;
            place(kCode, {lui(t0, 0x1F80), ori(t1, zero, 0x77), sw(t1, 0x0020, t0), // scratchpad
                          lui(t3, 0xE100), ori(t3, t3, 0x0208), sw(t3, 0x1810, t0), // GP0 draw mode
                          sh(t1, 0x1C00, t0),                                       // SPU, dropped
                          lui(t5, kData >> 16), sw(t1, 0, t5), jr(ra), nop()});
            GuestCall call;
            testing::internal::CaptureStderr();
            check(pass(call) == 1, "the correct pass failed");
            std::string err = testing::internal::GetCapturedStderr();
            check(err.empty(), "the correct pass printed: " + err);
            RenderPassStats s = stats();
            check(s.verifications == 1 && s.verify_mismatches == 0, "one verification, no mismatch");

            renderer_double::g_verify_vram = 0;
            const uint64_t hash = state_hash(&cpu);
            char expected[128];
            std::snprintf(expected, sizeof expected, "tolvane: RENDER PASS VERIFY mismatch (state %016llx -> %016llx)\n",
                          (unsigned long long)hash, (unsigned long long)hash);
            testing::internal::CaptureStderr();
            pass(call);
            err = testing::internal::GetCapturedStderr();
            check(err == expected, "the VRAM mismatch line: " + err);
            renderer_double::g_verify_vram = 1;

            call.inside = unbalance_host_stores;
            const int depth = g_host_store_depth;
            testing::internal::CaptureStderr();
            pass(call);
            err = testing::internal::GetCapturedStderr();
            check(err == "tolvane: RENDER PASS VERIFY mismatch (host nesting not balanced after the pass)\n",
                  "the nesting line: " + err);
            check(g_host_store_depth == depth, "the scope restored");
            s = stats();
            check(s.verifications == 3 && s.verify_mismatches == 2, "three verifications, two mismatches");
            finish();
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
