// Windows on the machine that does not run: when one opens, the resume
// pcs its snapshot takes and refuses, the recording, the queries of every
// phase reached, and each abort that needs no reload (no resume pc, a
// savestate request while recording, no load at the present, a snapshot
// the reader refuses with the machine restored, a load with no CPU), each
// with its line and the next window an interval later; a netplay session
// ends the check for good.
#include "selfcheck_world.h"

#include <cstdio>
#include <cstring>

#include "core/memory.h"
#include "core/psx_neighbours.h"
#include "gpu/gpu.h"

namespace sc {
namespace {

using WindowsTest = SelfCheckWorld;

std::string aborted(uint32_t window, const char *reason) {
    return "tolvane: selfcheck win#" + std::to_string(window) + " aborted (" + reason + ")\n";
}

TEST_F(WindowsTest, TheFirstWindowOpensAtBoundary900) {
    init();
    EXPECT_EQ(frames(899), "");
    EXPECT_EQ(view().phase, SELFCHECK_ARMED);
    EXPECT_EQ(overlay_loader_load_frozen(), 0);
    EXPECT_EQ(frames(1), "");
    const SelfCheckTestView v = view();
    EXPECT_EQ(v.boundary, 900u);
    EXPECT_EQ(v.phase, SELFCHECK_SNAP_PENDING);
    EXPECT_EQ(v.window_no, 1u);
    EXPECT_EQ(overlay_loader_load_frozen(), 1) << "shard loading frozen from the opening";
}

// Each of these keeps a window from opening while it lasts; the first
// frame end after it opens the window.
TEST_F(WindowsTest, WhatKeepsAWindowShut) {
    const struct {
        const char *what;
        std::function<void(CPUState &)> on, off;
        int hold;
    } rows[] = {
        {"hold", [](CPUState &) {}, [](CPUState &) {}, 1},
        {"savestate request", [](CPUState &) { doubles().savestate_pending = 1; },
         [](CPUState &) { doubles().savestate_pending = 0; }, 0},
        {"24-bit display", [](CPUState &) { gpu_write_gp1(0x08000010u); },
         [](CPUState &) { gpu_write_gp1(0x08000000u); }, 0},
        {"game not started", [](CPUState &) { fntrace_set_game_range(0x80010000u); },
         [](CPUState &c) { fntrace_mark_game_started(&c); }, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        psx_selfcheck_reset_for_tests();
        init();
        frames(890);
        row.on(cpu);
        frames(20, row.hold);
        EXPECT_EQ(view().phase, SELFCHECK_ARMED);
        EXPECT_EQ(view().window_no, 0u);
        row.off(cpu);
        frames(1);
        EXPECT_EQ(view().phase, SELFCHECK_SNAP_PENDING);
        EXPECT_EQ(view().boundary, 911u);
    }
}

// The resume pcs a snapshot takes and refuses; the first that passes of
// the poll's pc, the last interrupt check's pc, the compiled resume pc,
// r31 and the CPU's pc, with " (picked)" unless it is the poll's own.
TEST_F(WindowsTest, TheSnapshotsResumePc) {
    const struct {
        uint32_t pc;
        bool usable;
    } pcs[] = {
        {0x80012340u, true},  {0x00012340u, true},  {0xA0012340u, true},  {0xBFC00100u, true},
        {0xBFCFFFFCu, true},  {0x80001000u, true},  {0x801FFFFCu, true},  {0x00000000u, false},
        {0x80000048u, false}, {0x80012342u, false}, {0x80000000u, false}, {0x80000080u, false},
        {0xBFC00180u, false}, {0x80000FFCu, false}, {0x80200000u, false}, {0x1F800000u, false},
        {0xBFD00000u, false}, {0x9FC00100u, false},
    };
    for (const auto &row : pcs) {
        char name[16];
        std::snprintf(name, sizeof name, "0x%08X", row.pc);
        SCOPED_TRACE(name);
        psx_selfcheck_reset_for_tests();
        init();
        ASSERT_TRUE(open_window());
        // Only r31 offers a pc.
        cpu.pc = 0;
        cpu.gpr[31] = row.pc;
        const std::string printed = poll(0);
        if (!row.usable) {
            EXPECT_EQ(printed, "");
            EXPECT_EQ(view().phase, SELFCHECK_SNAP_PENDING);
            EXPECT_EQ(view().blob, nullptr);
            continue;
        }
        EXPECT_EQ(view().phase, SELFCHECK_RECORDING);
        ASSERT_NE(view().blob, nullptr);
        uint32_t resume = 0;
        EXPECT_TRUE(boot_state_peek_resume_pc(view().blob, view().blob_len, &resume));
        EXPECT_EQ(resume, row.pc);
        char want[64];
        std::snprintf(want, sizeof want, " pc=0x%08x bytes=%zu span=8 ", row.pc, view().blob_len);
        EXPECT_NE(printed.find(want), std::string::npos) << printed;
        EXPECT_NE(printed.find(" (picked)\n"), std::string::npos) << printed;
        EXPECT_EQ(cpu.pc, 0u) << "the live CPU keeps its pc";
    }
}

TEST_F(WindowsTest, CandidatesInTheirOrder) {
    const struct {
        uint32_t hint, r31, pc;
        uint32_t taken;
        bool picked;
    } rows[] = {
        {0x80012340u, 0x80020000u, 0x80030000u, 0x80012340u, false},
        {0x80000080u, 0x80020000u, 0x80030000u, 0x80020000u, true},
        {0, 0x80000048u, 0x80030000u, 0x80030000u, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.taken);
        psx_selfcheck_reset_for_tests();
        init();
        ASSERT_TRUE(open_window());
        cpu.gpr[31] = row.r31;
        cpu.pc = row.pc;
        const std::string printed = poll(row.hint);
        char want[160];
        std::snprintf(want, sizeof want,
                      "tolvane: selfcheck win#1 snap boundary=900 pc=0x%08x bytes=%zu span=8 csv=%u host_f=%llu%s\n",
                      row.taken, view().blob_len, interrupts_get_cycles_since_vblank(),
                      (unsigned long long)s_frame_count, row.picked ? " (picked)" : "");
        EXPECT_EQ(printed, want);
    }
}

// The recording: the staged pads of each frame and its digests; the
// queries of every phase up to the reload.
TEST_F(WindowsTest, RecordingAndTheQueriesOfEachPhase) {
    const auto queries = [] {
        return std::vector<int>{psx_selfcheck_enabled(), psx_selfcheck_defer_present(), psx_selfcheck_resim_active(),
                                psx_selfcheck_replay_input(), psx_selfcheck_input_locked()};
    };
    EXPECT_EQ(queries(), (std::vector<int>{0, 0, 0, 0, 0})) << "off";
    init();
    EXPECT_EQ(queries(), (std::vector<int>{1, 0, 0, 0, 0})) << "armed";
    ASSERT_TRUE(open_window());
    EXPECT_EQ(queries(), (std::vector<int>{1, 1, 0, 0, 0})) << "waiting for the snapshot";
    psx_selfcheck_note_pad(0, 0x1234, 1, 2, 3, 4, 1);  // staged, then dropped at the frame end
    frames(1);
    poll();
    EXPECT_EQ(queries(), (std::vector<int>{1, 1, 1, 0, 1})) << "recording";
    for (int i = 0; i < 8; ++i) {
        psx_selfcheck_note_pad(0, uint16_t(0xFF00 | i), 0x80, 0x80, 0x80, 0x80, 0);
        if (i == 2) psx_selfcheck_note_pad(5, 0xFFFE, 9, 8, 7, 6, 1);
        psx_selfcheck_note_pad(8, 0, 0, 0, 0, 0, 0);   // no such slot
        psx_selfcheck_note_pad(-1, 0, 0, 0, 0, 0, 0);
        frames(1);
    }
    EXPECT_EQ(view().phase, SELFCHECK_LOAD_PENDING);
    EXPECT_EQ(queries(), (std::vector<int>{1, 1, 1, 1, 1})) << "reload pending";
    EXPECT_EQ(view().load_after_present, 1);
    // Pads noted now are not staged.
    psx_selfcheck_note_pad(0, 0, 0, 0, 0, 0, 0);
    // The poll leaves a reload that waits for the present alone.
    EXPECT_EQ(poll(), "");
    EXPECT_EQ(view().phase, SELFCHECK_LOAD_PENDING);
}

TEST_F(WindowsTest, NoResumePcForTenFramesAborts) {
    init();
    ASSERT_TRUE(open_window());
    const uint32_t opened = view().boundary;
    cpu.pc = 0;
    cpu.gpr[31] = 0;
    std::string printed;
    for (int i = 0; i < 10; ++i) {
        printed += poll(0);
        printed += frames(1);
    }
    EXPECT_EQ(printed, "");
    EXPECT_EQ(view().phase, SELFCHECK_SNAP_PENDING) << "ten frames after the opening";
    printed = poll(0) + frames(1);
    EXPECT_EQ(printed, aborted(1, "no BB-edge save opportunity"));
    const SelfCheckTestView v = view();
    EXPECT_EQ(v.boundary, opened + 11);
    EXPECT_EQ(v.phase, SELFCHECK_ARMED);
    EXPECT_EQ(v.next_window, v.boundary + 120);
    EXPECT_EQ(overlay_loader_load_frozen(), 0);
    // The next window an interval later.
    frames(119);
    EXPECT_EQ(view().phase, SELFCHECK_ARMED);
    frames(1);
    EXPECT_EQ(view().phase, SELFCHECK_SNAP_PENDING);
    EXPECT_EQ(view().window_no, 2u);
}

TEST_F(WindowsTest, ASavestateRequestWhileRecordingAborts) {
    init();
    ASSERT_TRUE(open_window());
    poll();
    frames(3);
    doubles().savestate_pending = 1;
    EXPECT_EQ(frames(1), aborted(1, "user savestate during record"));
    const SelfCheckTestView v = view();
    EXPECT_EQ(v.phase, SELFCHECK_ARMED);
    EXPECT_EQ(v.next_window, v.boundary + 120);
    EXPECT_EQ(v.blob, nullptr);
    EXPECT_EQ(overlay_loader_load_frozen(), 0);
    EXPECT_EQ(psx_selfcheck_resim_active(), 0);
}

TEST_F(WindowsTest, NoLoadAtThePresentForTenFramesAborts) {
    init();
    record_window();
    EXPECT_EQ(frames(10), "");
    EXPECT_EQ(frames(1), aborted(1, "no BB-edge load opportunity"));
    EXPECT_EQ(view().next_window, view().boundary + 120);
    EXPECT_EQ(view().load_after_present, 0);
    EXPECT_EQ(psx_selfcheck_replay_input(), 0);
}

// A window snapshot the reader refuses at a device, after its whole check
// passed: the machine is put back as it was, the window aborts.
TEST_F(WindowsTest, ARefusedSnapshotAbortsWithTheMachineRestored) {
    init();
    record_window();
    // The GPU section's record, all 0xFF (which the GPU refuses).
    SelfCheckTestView v = view();
    ASSERT_NE(v.blob, nullptr);
    size_t at = 36;
    bool found = false;
    for (uint32_t n = 0; n < bxsp::u32_at(bxsp::Bytes(v.blob, v.blob + 36), 28) && at + 16 <= v.blob_len; ++n) {
        uint32_t id, flags;
        uint64_t stored;
        std::memcpy(&id, v.blob + at, 4);
        std::memcpy(&flags, v.blob + at + 4, 4);
        std::memcpy(&stored, v.blob + at + 8, 8);
        at += 16;
        if (id == 7) {
            ASSERT_EQ(flags, 0u) << "raw snapshots are stored";
            std::memset(v.blob + at, 0xFF, size_t(stored));
            found = true;
            break;
        }
        at += size_t(stored);
    }
    ASSERT_TRUE(found);
    // The live machine differs from the snapshot.
    memory_get_ram_ptr()[0x6000] ^= 0x77;
    cpu.gpr[4] ^= 0x1111u;
    const bxsp::Bytes before = bxsp::raw_snapshot(cpu);
    const std::string printed = captured_stderr([] { psx_selfcheck_flush_load(); });
    EXPECT_EQ(printed.rfind("tolvane: selfcheck win#1 load ambient pre pass=0 via=present dirty_resume=", 0), 0u)
        << printed;
    EXPECT_NE(printed.find("\nboot_state: reject — section 7: refused by the device: "), std::string::npos)
        << printed;
    const std::string tail = aborted(1, "snap load failed");
    ASSERT_GE(printed.size(), tail.size());
    EXPECT_EQ(printed.substr(printed.size() - tail.size()), tail) << printed;
    EXPECT_TRUE(bxsp::raw_snapshot(cpu) == before) << "the machine as it was";
    v = view();
    EXPECT_EQ(v.phase, SELFCHECK_ARMED);
    EXPECT_EQ(v.next_window, v.boundary + 120);
    EXPECT_EQ(v.blob, nullptr);
    EXPECT_EQ(v.warming, 0);
    EXPECT_EQ(overlay_loader_load_frozen(), 0);
}

TEST_F(WindowsTest, ALoadWithNoCpuAborts) {
    setenv("PSX_RB_SELFCHECK", "1", 1);
    setenv("PSX_RB_SELFCHECK_SPAN", "4", 1);
    captured_stderr([] { psx_selfcheck_init(nullptr, bxsp::kBios, bxsp::kEntry); });
    ASSERT_TRUE(open_window());
    poll();
    frames(4);
    ASSERT_EQ(view().phase, SELFCHECK_LOAD_PENDING);
    EXPECT_EQ(captured_stderr([] { psx_selfcheck_flush_load(); }), aborted(1, "load with null cpu"));
    EXPECT_EQ(view().next_window, view().boundary + 600);
}

TEST_F(WindowsTest, ANetplaySessionEndsTheCheck) {
    init();
    ASSERT_TRUE(open_window());
    poll();
    frames(2);
    ASSERT_EQ(overlay_loader_load_frozen(), 1);
    doubles().netplay_active = 1;
    EXPECT_EQ(poll(), "") << "no poll during a session";
    EXPECT_EQ(frames(1), "tolvane: selfcheck off (netplay active)\n");
    SelfCheckTestView v = view();
    EXPECT_EQ(v.phase, SELFCHECK_OFF);
    EXPECT_EQ(v.blob, nullptr);
    EXPECT_EQ(overlay_loader_load_frozen(), 0);
    const uint32_t boundary = v.boundary;
    // For the rest of the run, the session over or not.
    doubles().netplay_active = 0;
    EXPECT_EQ(frames(2000), "");
    EXPECT_EQ(poll(), "");
    v = view();
    EXPECT_EQ(v.phase, SELFCHECK_OFF);
    EXPECT_EQ(v.boundary, boundary);
    EXPECT_EQ(psx_selfcheck_enabled(), 0);
}

}  // namespace
}  // namespace sc
