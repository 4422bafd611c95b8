// The code probes and register watches through the dispatch in process:
// the PC probe's presets, list and limits, the cycle watch's arming and
// its recording step driven with arrivals the test makes at cycles it
// sets, the call/return watch's five forms, the register watches, the
// mixed-depth probe's watch list and the probe trace.
#include <gtest/gtest.h>

#include "code_world.h"
#include "core/psx_runtime.h"

namespace {

using namespace code_world;

// The probes keep their state in globals, so the fixture clears them on both sides of a test.
// SetUp does not rely on what ran before, and TearDown leaves nothing armed for others.
class CodeProbes : public ::testing::Test {
protected:
    void SetUp() override {
        memory_world::reset_all();
        reset_code();
        ask(cmd("pc_probe_clear"));
        ask(cmd("cyc_watch_clear"));
        ask(cmd("probe_clear"));
    }
    void TearDown() override {
        ask(cmd("pc_probe_clear"));
        ask(cmd("cyc_watch_clear"));
        reset_code();
        // arrive moves the global cycle count, so it goes back to 0.
        psx_cycle_count = 0;
    }
    // An arrival at target at cycle.
    static void arrive(uint32_t target, uint64_t cycle) {
        // The current cycle is the count plus the pending batch, so the batch is taken off first
        // to make the sum equal cycle.
        psx_cycle_count = cycle - g_psx_cyc_batch;
        // A failed ASSERT leaves only this helper, without making the step; the calling test goes
        // on and fails at its own checks.
        ASSERT_EQ(psx_get_cycle_count(), cycle);
        debug_server_cyc_watch_step(target);
    }
};

TEST_F(CodeProbes, PcProbeArmPresetsListsAndLimits) {
    const JsonValue seven = ask(cmd("pc_probe_arm", "\"qv_intro\":7"));
    // 7 lies outside the lists 1 to 5, yet the request arms.
    EXPECT_EQ(seven["n_pcs"].number, 9);  // the first list
    EXPECT_EQ(seven["qv_intro"].number, 7);
    EXPECT_EQ(seven["sample_max"].number, 32);
    // Slots hold physical addresses, so the segment bits at the top are gone and the same code is
    // matched through any of its mirrors.
    EXPECT_EQ(s_pc_probe[0].pc, 0x00044580u);
    EXPECT_EQ(s_pc_probe[8].pc, 0x00044EC8u);
    // Each request starts a new list instead of adding to the last. In the first row 0x80044580 is
    // already in the preset as 0x00044580, so the count stays at 9. Zeros in pcs are skipped, so
    // three values give 2. The sample limit is held to 1 to 64: 0 becomes 1 and 100 becomes 64.
    const struct {
        const char *keys;
        double n_pcs, sample_max;
    } cases[] = {
        {"\"qv_intro\":1,\"pcs\":\"0x80044580, 0x80044580\"", 9, 32},
        {"\"qv_intro\":2", 8, 32},
        {"\"qv_intro\":4,\"n\":0", 9, 1},
        {"\"pcs\":\"0x80010000,0,0x80010004\",\"n\":100", 2, 64},
        {"\"qv_intro\":3,\"pcs\":\"0x80010000\"", 9, 32},
    };
    for (const auto &c : cases) {
        const JsonValue v = ask(cmd("pc_probe_arm", c.keys));
        EXPECT_TRUE(v["ok"].boolean) << c.keys;
        EXPECT_EQ(v["armed"].number, 1) << c.keys;
        EXPECT_EQ(v["n_pcs"].number, c.n_pcs) << c.keys;
        EXPECT_EQ(v["sample_max"].number, c.sample_max) << c.keys;
    }
    std::string twenty;
    for (int i = 0; i < 20; ++i) {
        if (i) twenty += ',';
        // The constant is too large for int, so the sum is unsigned and the text is a positive
        // decimal, starting with 2147549184. The list thus takes decimal as well as 0x values.
        twenty += std::to_string(0x80010000 + 4 * i);
    }
    EXPECT_EQ(ask(cmd("pc_probe_arm", "\"pcs\":\"" + twenty + "\""))["n_pcs"].number, 16);
    // Sixteen of the twenty fit, and the surplus at the end is dropped. The last slot is
    // 0x80010000 + 4 * 15, stored as 0x0001003C.
    EXPECT_EQ(s_pc_probe[15].pc, 0x0001003Cu);

    // Both values are skipped as zeros, which leaves nothing to arm. The refused request still has
    // effects: the previous list is gone, the probe is off and the limit of 10 is taken over.
    const JsonValue none = ask(cmd("pc_probe_arm", "\"pcs\":\"0,0\",\"n\":10"));
    EXPECT_FALSE(none["ok"].boolean);
    EXPECT_EQ(none["error"].text, "pc_probe_arm needs pcs=... and/or qv_intro=1..5");
    EXPECT_EQ(s_pc_probe_armed, 0);
    EXPECT_EQ(s_pc_probe_n, 0);
    EXPECT_EQ(s_pc_probe_sample_max, 10);

    ask(cmd("pc_probe_arm", "\"qv_intro\":5"));
    // No guest code runs in this test, so a hit and a sample are written straight into the probe's
    // state for the dump to report.
    s_pc_probe[0].count = 3;
    s_pc_probe_samples[0].pc = 0x44580;
    s_pc_probe_sample_n = 1;
    const JsonValue dump = ask_whole(cmd("pc_probe_dump"));
    EXPECT_EQ(dump["armed"].number, 1);
    EXPECT_EQ(dump["n_pcs"].number, 8);
    ASSERT_EQ(dump["slots"].items.size(), 8u);
    EXPECT_EQ(dump["slots"][0]["pc"].text, "0x0006AAF0");
    EXPECT_EQ(dump["slots"][0]["count"].number, 3);
    ASSERT_EQ(dump["samples"].items.size(), 1u);
    EXPECT_EQ(dump["samples"][0]["pc"].text, "0x00044580");
    EXPECT_EQ(dispatch(cmd("pc_probe_clear")), "{\"id\":0,\"ok\":true}\n");
    EXPECT_EQ(s_pc_probe_n, 0);
    // Clearing also puts the sample limit back to its default, unlike the cycle watch, whose hit
    // limit survives a clear.
    EXPECT_EQ(s_pc_probe_sample_max, 32);
}

TEST_F(CodeProbes, CycleWatchArming) {
    // A request without pc is refused as a whole: its n of 4 is not taken over and the limit stays
    // 16.
    const JsonValue missing = ask(cmd("cyc_watch", "\"n\":4"));
    EXPECT_EQ(missing["error"].text, "cyc_watch requires pc");
    EXPECT_EQ(s_cyc_watch_armed, 0);
    EXPECT_EQ(s_cyc_watch_max_hits, 16u);
    // The hit limit is held to 1 to 1024. The third row follows a limit of 1024 and gets 16, so
    // leaving out n brings back the default. The addresses are read as hex without a 0x prefix.
    const struct {
        const char *keys;
        double region, max_hits;
    } cases[] = {
        {"\"pc\":\"80010000\",\"n\":0", 0, 1},
        {"\"pc\":\"80010000\",\"n\":5000", 0, 1024},
        {"\"pc\":\"80010000\"", 0, 16},
        {"\"pc\":\"80010000\",\"end\":\"80010100\"", 1, 16},
        {"\"pc\":\"80010000\",\"end\":\"A0000000\"", 0, 16},  // physical 0: point mode
    };
    for (const auto &c : cases) {
        const JsonValue v = ask(cmd("cyc_watch", c.keys));
        EXPECT_EQ(v["region"].number, c.region) << c.keys;
        EXPECT_EQ(v["max_hits"].number, c.max_hits) << c.keys;
        // The anchor is echoed as it was given, while the physical form next to it is the one
        // without segment bits.
        EXPECT_EQ(v["anchor"].text, "0x80010000") << c.keys;
        EXPECT_EQ(v["anchor_phys"].text, "0x00010000") << c.keys;
    }
    EXPECT_EQ(s_cyc_watch_armed, 1);
}

TEST_F(CodeProbes, PointWatchRecordsSixteenArrivalsThenDisarms) {
    ask(cmd("cyc_watch", "\"pc\":\"80010000\""));
    // The first arrival is recorded at once; the watch needs no earlier event to measure from.
    arrive(0x80010000u, 1000);
    // Same pc and same cycle as the last arrival, so it is not counted again.
    arrive(0x80010000u, 1000);  // the same arrival reported twice
    arrive(0x80020000u, 1005);  // another pc
    EXPECT_EQ(s_cyc_watch_hits, 1u);
    for (int i = 1; i < 16; ++i) {
        EXPECT_EQ(s_cyc_watch_armed, 1) << i;
        // Arrives through the mirror at 0x00010000, which still matches the anchor 0x80010000 by
        // physical address. The fifteen arrivals come at cycles 1010 to 1150.
        arrive(0x00010000u, 1000 + 10 * uint64_t(i));
    }
    EXPECT_EQ(s_cyc_watch_hits, 16u);
    // The sixteenth hit reaches the default limit and switches the watch off, so the arrival at
    // 5000 below leaves no trace.
    EXPECT_EQ(s_cyc_watch_armed, 0);
    arrive(0x80010000u, 5000);
    EXPECT_EQ(s_cyc_watch_hits, 16u);
    const JsonValue dump = ask_whole(cmd("cyc_watch_dump"));
    EXPECT_EQ(dump["armed"].number, 0);
    EXPECT_EQ(dump["hits"].number, 16);
    ASSERT_EQ(dump["entries"].items.size(), 16u);
    EXPECT_EQ(dump["entries"][0]["cycles"].number, 1000);
    EXPECT_EQ(dump["entries"][15]["cycles"].number, 1150);
    EXPECT_EQ(dump["entries"][15]["hit_index"].number, 15);
    // The entry keeps the address as it arrived, not the anchor's spelling.
    EXPECT_EQ(dump["entries"][15]["pc"].text, "0x00010000");
    ASSERT_TRUE(ask(cmd("cyc_watch_clear"))["ok"].boolean);
    EXPECT_EQ(s_cyc_watch_hits, 0u);
    EXPECT_EQ(s_cyc_watch_max_hits, 16u);      // kept
    EXPECT_EQ(s_cyc_watch_last_cycle, 1150u);  // nothing seen once disarmed
}

TEST_F(CodeProbes, RegionWatchRecordsEndMinusStartAndAnAnchorInsideDoesNotRestart) {
    // With end given, a hit is a completed pass from pc to end, so the limit of 2 counts passes
    // and not arrivals.
    ask(cmd("cyc_watch", "\"pc\":\"80010000\",\"end\":\"80010100\",\"n\":2"));
    arrive(0x80010100u, 50);   // an end before any start: nothing
    arrive(0x80010000u, 100);  // start
    arrive(0x80010000u, 200);  // inside: no restart
    arrive(0x80010100u, 350);
    EXPECT_EQ(s_cyc_watch_hits, 1u);
    // 350 - 100 = 250. Had the anchor at 200 restarted the measurement, this would be 150.
    EXPECT_EQ(s_cyc_watch_ring[0].cycles, 250u);
    // The end at 350 closed the region, so this anchor opens a new one, which gives 500 - 400 =
    // 100.
    arrive(0x80010000u, 400);
    arrive(0x80010100u, 500);
    EXPECT_EQ(s_cyc_watch_hits, 2u);
    EXPECT_EQ(s_cyc_watch_ring[1].cycles, 100u);
    // The second pass reaches the limit and disarms the watch.
    EXPECT_EQ(s_cyc_watch_armed, 0);
    const JsonValue dump = ask_whole(cmd("cyc_watch_dump"));
    EXPECT_EQ(dump["region"].number, 1);
    EXPECT_EQ(numbers(dump["entries"], "cycles"), (std::vector<double>{250, 100}));
}

TEST_F(CodeProbes, CallReturnWatchForms) {
    // The rows run in order and each starts from the window the one before left: the refused lo
    // without hi reports the bounds of the row above it. The replies end in two newlines, and the
    // comparison covers both.
    const struct {
        const char *keys, *reply;
    } cases[] = {
        {"\"disarm\":1", "{\"id\":0,\"ok\":true,\"armed\":false,\"lo\":\"0x00000000\",\"hi\":\"0x00000000\"}\n\n"},
        {"\"lo\":\"80010000\",\"hi\":\"80010100\"",
         "{\"id\":0,\"ok\":true,\"lo\":\"0x80010000\",\"hi\":\"0x80010100\",\"armed\":true}\n\n"},
        {"\"lo\":\"80010000\"",
         "{\"id\":0,\"ok\":false,\"error\":\"lo without "
         "hi\",\"armed\":true,\"lo\":\"0x80010000\",\"hi\":\"0x80010100\","
         "\"note\":\"pass BOTH lo and hi (hi > lo) to arm, or disarm=true to stop; window left unchanged\"}\n\n"},
        {"\"lo\":\"0\"",
         "{\"id\":0,\"ok\":true,\"armed\":false,\"lo\":\"0x00000000\",\"hi\":\"0x00000000\","
         "\"note\":\"disarmed (legacy lo=0 spelling; prefer disarm=true)\"}\n\n"},
        {"\"lo\":\"80010000\",\"hi\":\"80010000\"",
         "{\"id\":0,\"ok\":true,\"lo\":\"0x80010000\",\"hi\":\"0x80010000\",\"armed\":false,"
         "\"note\":\"empty window (hi <= lo) - NOT recording\"}\n\n"},
        // true is not a number: not a disarm, the lo and hi form arms.
        {"\"disarm\":true,\"lo\":\"80020000\",\"hi\":\"80020100\"",
         "{\"id\":0,\"ok\":true,\"lo\":\"0x80020000\",\"hi\":\"0x80020100\",\"armed\":true}\n\n"},
    };
    for (const auto &c : cases) EXPECT_EQ(dispatch(cmd("callret_watch", c.keys)), c.reply) << c.keys;
    // The last row has to leave the window armed, since the dump below is expected to report it
    // so.
    EXPECT_EQ(g_callret_lo, 0x80020000u);
    // The dump: the last 64 of 70 records, oldest first.
    for (uint32_t s = 0; s < 70; ++s) {
        // Fills the ring as a recorder would: the running number modulo the ring size picks the
        // slot and then advances, so it also serves as the total.
        DirtyRamCallRetRecord &r = g_callret_ring[g_callret_seq++ % DIRTY_RAM_CALLRET_RING];
        r = DirtyRamCallRetRecord{};
        r.jalr_pc = 0x80020000u + s;
        r.target = 0x80030000u;
    }
    // true is not a number here either, and with no lo or hi beside it the request falls through
    // to the dump and leaves the window armed.
    const std::string raw = dispatch(cmd("callret_watch", "\"disarm\":true"));
    const JsonValue dump = parse(raw);
    EXPECT_TRUE(dump["armed"].boolean);
    EXPECT_EQ(dump["total"].number, 70);
    ASSERT_EQ(dump["entries"].items.size(), 64u);
    // The pc of each record carries its number. Of 70 records the first 6 are left out, so the
    // oldest shown is number 6.
    EXPECT_EQ(dump["entries"][0]["pc"].text, "0x80020006");
    EXPECT_EQ(dump["entries"][63]["tgt"].text, "0x80030000");
    // The keys are compared as an ordered list, so adding, renaming or moving a field of an entry
    // breaks this check.
    EXPECT_EQ(dump["entries"][0].keys,
              (std::vector<std::string>{"cyc",  "f",    "pc",     "tgt",     "path",    "sp_b", "ra_b",     "s0_b",
                                        "s3_b", "pc_a", "ra_a",   "sp_a",    "s0_a",    "s3_a", "v0_a",     "bail",
                                        "rfe",  "esc",  "in_exc", "dstatic", "dblocks", "dexc", "last_func"}));
    // Zeroing the globals both disarms the watch and empties the dump, since bounds of 0 count as
    // off and the total is 0.
    g_callret_lo = g_callret_hi = 0;
    g_callret_seq = 0;
    const JsonValue empty = ask(cmd("callret_watch"));
    EXPECT_FALSE(empty["armed"].boolean);
    EXPECT_TRUE(empty["entries"].items.empty());
}

TEST_F(CodeProbes, RegisterWatchesReportAndSetTheirWindows) {
    g_s3_smear_lo = 0x10;
    g_s3_smear_hi = 0x20;
    const std::string only = dispatch(cmd("s3_smear_watch"));
    // This reply too ends in two newlines, which is why the raw text is taken before parsing.
    EXPECT_EQ(only.substr(only.size() - 2), "\n\n");
    EXPECT_EQ(parse(only)["lo"].text, "0x00000010");
    EXPECT_EQ(g_s3_smear_hi, 0x20u);
    // Stands for an earlier catch. Setting a new window has to drop it, which the valid of 0 in
    // the reply shows.
    g_s3_smear_valid = 1;
    const JsonValue set = ask(cmd("s3_smear_watch", "\"lo\":\"80010000\",\"hi\":\"80020000\",\"excl\":\"80010010\""));
    EXPECT_TRUE(set["armed"].boolean);
    EXPECT_EQ(set["lo"].text, "0x80010000");
    EXPECT_EQ(set["hi"].text, "0x80020000");
    EXPECT_EQ(set["excl"].text, "0x80010010");
    EXPECT_EQ(set["valid"].number, 0);
    EXPECT_EQ(set.keys, (std::vector<std::string>{"id", "ok", "armed", "lo", "hi", "excl", "valid", "pc", "insn",
                                                  "s3_old", "s3_new", "call_target", "frame"}));
    // Here lo alone is accepted and sets hi to 0, which leaves an empty window. The call/return
    // watch refuses the same request and keeps its window.
    EXPECT_FALSE(ask(cmd("s3_smear_watch", "\"lo\":\"80010000\""))["armed"].boolean);  // hi 0

    g_ra_load_watch = 0x1234;
    const JsonValue ra = ask(cmd("ra_load_watch"));
    EXPECT_EQ(ra["watch"].text, "0x00001234");
    // One key for each of the 32 registers, in register order, so index 30 is fp and 31 is ra.
    ASSERT_EQ(ra["regs"].keys.size(), 32u);
    EXPECT_EQ(ra["regs"].keys[0], "zero");
    EXPECT_EQ(ra["regs"].keys[30], "fp");
    EXPECT_EQ(ra["regs"].keys[31], "ra");
    // As with the window above, a new value to watch makes the old snapshot invalid.
    g_ra_load_snap_valid = 1;
    EXPECT_EQ(ask(cmd("ra_load_watch", "\"value\":\"80045678\""))["watch"].text, "0x80045678");
    EXPECT_EQ(g_ra_load_snap_valid, 0u);
}

TEST_F(CodeProbes, MixedDepthProbeAndTheProbeTrace) {
    const JsonValue none = ask(cmd("xprobe_watch"));
    EXPECT_EQ(none["count"].number, dirty_ram_xprobe_watch_count());
    // The count depends on what is being watched in this process, so the note is checked only when
    // it is 0.
    if (dirty_ram_xprobe_watch_count() == 0) {
        EXPECT_EQ(none["note"].text,
                  "no targets watched - the xprobe watched dump will be empty regardless of what the game calls; pass "
                  "targets=0x... to watch");
    }
    const JsonValue arm = ask(cmd("xprobe_arm", "\"frame_trip\":3,\"warmup\":2"));
    EXPECT_EQ(arm["frame_trip"].number, 3);
    EXPECT_EQ(arm["stk_kb"].number, 0);
    EXPECT_EQ(arm["warmup"].number, 2);
    // Takes the trip limits back to 0, so that the probe does not stay armed for later tests.
    dirty_ram_xprobe_arm(0, 0, 0);

    for (uint32_t s = 0; s < 5; ++s) {
        // Masking with the size minus 1 finds the slot only while the number of records is a power
        // of two.
        DebugProbeRecord &r = s_probe_trace[s_probe_trace_seq & (DEBUG_PROBE_TRACE_RECORDS - 1)];
        r = DebugProbeRecord{};
        r.seq = s_probe_trace_seq++;
        r.pc = 0x80010000u + s;
    }
    const std::string raw = dispatch(cmd("probe_trace", "\"count\":2"));
    EXPECT_EQ(raw.substr(raw.size() - 2), "\n\n");
    const JsonValue two = parse(raw);
    EXPECT_EQ(two["total"].number, 5);
    EXPECT_EQ(two["available"].number, 5);
    // A count picks the newest records but lists them oldest first, so of 0 to 4 it gives 3 and
    // then 4.
    EXPECT_EQ(numbers(two["entries"], "seq"), (std::vector<double>{3, 4}));
    // A negative count yields no entries; it is not taken as a request for everything.
    EXPECT_TRUE(parse(dispatch(cmd("probe_trace", "\"count\":-5")))["entries"].items.empty());
    EXPECT_EQ(parse(dispatch(cmd("probe_trace")))["entries"].items.size(), 5u);
    EXPECT_EQ(dispatch(cmd("probe_clear")), "{\"id\":0,\"ok\":true}\n");
    // Clearing restarts the numbering, so the next record gets number 0 again.
    EXPECT_EQ(s_probe_trace_seq, 0u);
}

}  // namespace
