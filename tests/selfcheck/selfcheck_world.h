// The world of the self-check tests on a booted machine that is not
// running: the snapshot tests' machine (every device on a zero BIOS) with
// the game counted as started and no resume latch set, the check forgotten
// and its variables unset, the savestate and netplay doubles passing
// through, idle skipping on. Nothing here reloads: a reload resumes the
// guest through the scheduler, which needs the run loop.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/dirty_ram_interp.h"
#include "core/fntrace.h"
#include "core/interrupts.h"
#include "core/psx_cycles.h"
#include "core/traps.h"
#include "overlays/overlay_loader.h"
#include "state/selfcheck.h"
#include "tests/bxsp/bxsp_world.h"

namespace sc {

using Env = std::vector<std::pair<const char *, const char *>>;

constexpr const char *kVariables[] = {
    "PSX_RB_SELFCHECK",       "PSX_RB_SELFCHECK_INTERVAL", "PSX_RB_SELFCHECK_SPAN",
    "PSX_RB_SELFCHECK_FAULT", "PSX_RB_SELFCHECK_PRIME",    "PSX_RB_SELFCHECK_MASH",
    "PSX_RB_SELFCHECK_MASH_RATE", "PSX_RB_SELFCHECK_MASH_SEED", "PSX_HLE_SCHEDULER",
};
constexpr uint32_t kResumePc = 0x80012340u;

// The doubles (selfcheck_doubles.cpp): -1 passes the call through, else
// the answer.
struct Doubles {
    int savestate_pending = -1;
    int netplay_active = -1;
};
Doubles &doubles();

inline std::string captured_stderr(const std::function<void()> &f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

inline SelfCheckTestView view() { return psx_selfcheck_view_for_tests(); }

class SelfCheckWorld : public ::testing::Test {
protected:
    CPUState cpu;

    void SetUp() override {
        for (const char *name : kVariables) unsetenv(name);
        psx_hle_scheduler_set_default(1);  // the mode decided afresh
        psx_selfcheck_reset_for_tests();
        overlay_loader_set_load_freeze(0);
        doubles() = Doubles{};
        bxsp::boot(cpu, bxsp::Machine{});
        cpu.pc = kResumePc;
        psx_irq_clear_resume_latches();
        g_dirty_safe_resume_pc = 0;
        fntrace_mark_game_started(&cpu);
        g_idle_skip_enabled = 1;
    }

    void TearDown() override {
        psx_selfcheck_reset_for_tests();
        overlay_loader_set_load_freeze(0);
        doubles() = Doubles{};
        for (const char *name : kVariables) unsetenv(name);
        psx_hle_scheduler_set_default(1);
    }

    // The check initialised with these variables (on, span 8 and interval
    // 120 unless they say otherwise); what it printed.
    std::string init(const Env &env = {}, bool defaults = true) {
        if (defaults) {
            setenv("PSX_RB_SELFCHECK", "1", 1);
            setenv("PSX_RB_SELFCHECK_SPAN", "8", 1);
            setenv("PSX_RB_SELFCHECK_INTERVAL", "120", 1);
        }
        for (const auto &[name, value] : env) setenv(name, value, 1);
        return captured_stderr([this] { psx_selfcheck_init(&cpu, bxsp::kBios, bxsp::kEntry); });
    }

    // n frame ends; what they printed.
    std::string frames(int n, int hold = 0) {
        return captured_stderr([n, hold] {
            for (int i = 0; i < n; ++i) psx_selfcheck_finish_frame(hold);
        });
    }

    // Frame ends until a window opens (at most 2000); false when none did.
    bool open_window() {
        for (int i = 0; i < 2000; ++i) {
            if (view().phase == SELFCHECK_SNAP_PENDING) return true;
            psx_selfcheck_finish_frame(0);
        }
        return view().phase == SELFCHECK_SNAP_PENDING;
    }

    // The poll with the check's own pc; what it printed.
    std::string poll(uint32_t pc = kResumePc) {
        return captured_stderr([this, pc] { psx_selfcheck_poll(&cpu, pc); });
    }

    // A window opened, its snapshot taken and its span recorded: the reload
    // waits for the present (phase 4).
    void record_window() {
        ASSERT_TRUE(open_window());
        poll();
        ASSERT_EQ(view().phase, SELFCHECK_RECORDING);
        frames(int(view().span));
        ASSERT_EQ(view().phase, SELFCHECK_LOAD_PENDING);
    }
};

}  // namespace sc
