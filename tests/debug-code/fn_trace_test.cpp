// The function entry and exit rings, the function-entry trace and the
// call-focus ring through the dispatch in process, with the rings
// allocated as server start does and records the test appends: the range
// dumps' clamping and function filter, the tail's slot check, the
// call-focus filters and order, the trace's newest-first walk and its
// sequence window, the arming replies and the empty rings.
#include <gtest/gtest.h>

#include "code_world.h"

namespace {

using namespace code_world;

// The tests append records with the code_world helpers, which write the ring slot and advance its
// sequence counter directly, then ask for dumps and compare the sequence numbers listed. A
// record's slot is its sequence number masked by the ring size, so a full ring overwrites its
// oldest records, and the dumps have to work out which sequences are still held. Rings, counters
// and armed targets are shared by all the tests, so each must start from sequence 0 for the
// literal numbers to hold.
class FnRings : public ::testing::Test {
protected:
    void SetUp() override {
        memory_world::reset_all();
        reset_code();
        // Allocation comes first: the clear commands below and the append helpers work on these
        // rings.
        ASSERT_EQ(debug_stores_allocate_function_rings(), 1);
        for (const char *c : {"fn_clear", "call_focus_reset", "fntrace_clear", "fntrace_arm_clear"})
            ASSERT_TRUE(ask(cmd(c))["ok"].boolean) << c;
    }
    // The two commands empty the entry, exit and call-focus rings, which reset_code leaves alone;
    // reset_code itself clears the function-entry trace and its targets.
    void TearDown() override {
        ask(cmd("fn_clear"));
        ask(cmd("call_focus_reset"));
        reset_code();
    }
};

TEST_F(FnRings, EmptyRingsAnswerTotalZeroAndTheStatsTheirStartValues) {
    for (const char *c : {"fn_entry_dump", "fn_exit_dump", "fn_entry_tail", "call_focus_dump", "fntrace_dump"}) {
        const JsonValue v = ask(cmd(c));
        EXPECT_TRUE(v["ok"].boolean) << c;
        EXPECT_EQ(v["total"].number, 0) << c;
        EXPECT_TRUE(v["entries"].items.empty()) << c;
        EXPECT_EQ(v["emitted"].number, 0) << c;
    }
    const JsonValue stats = ask(cmd("fn_stats"));
    EXPECT_EQ(stats["entry_capacity"].number, 262144);
    EXPECT_EQ(stats["exit_capacity"].number, 262144);
    EXPECT_EQ(stats["filter_lo"].text, "0x00000000");
    EXPECT_EQ(stats["filter_hi"].text, "0xFFFFFFFF");
    EXPECT_EQ(stats["active"].number, 0);
    const JsonValue focus = ask(cmd("call_focus_stats"));
    EXPECT_EQ(focus["capacity"].number, 1048576);
    EXPECT_EQ(focus["total"].number, 0);
    // An empty ring answers 0, which is also the number of a first record, so only total tells the
    // two cases apart.
    EXPECT_EQ(focus["newest_seq"].number, 0);
}

TEST_F(FnRings, FilterSwitchesAndClear) {
    // Addresses are read as hexadecimal with or without the 0x prefix, unlike the address of
    // dispatch_check.
    const std::string on = dispatch(cmd("fn_filter", "\"lo\":\"80010000\",\"hi\":\"0x80020000\""));
    EXPECT_EQ(on, "{\"id\":0,\"ok\":true,\"lo\":\"0x80010000\",\"hi\":\"0x80020000\",\"active\":1}\n\n");
    const JsonValue stats = ask(cmd("fn_stats"));
    EXPECT_EQ(stats["filter_lo"].text, "0x80010000");
    EXPECT_EQ(stats["active"].number, 1);
    EXPECT_EQ(dispatch(cmd("fn_disable")), "{\"id\":0,\"ok\":true,\"active\":0}\n\n");
    // The helpers write to the rings directly, so these records land although recording has just
    // been disabled, and fn_clear has something to remove.
    entry_append(0x80010000u, 1);
    exit_append(0x80010000u, 2);
    s_fn_tail_calls = 4;
    EXPECT_EQ(dispatch(cmd("fn_clear")), "{\"id\":0,\"ok\":true}\n");
    EXPECT_EQ(s_fn_entry_seq, 0u);
    EXPECT_EQ(s_fn_exit_seq, 0u);
    EXPECT_EQ(s_fn_tail_calls, 0u);
    // Clearing must wipe the slots as well as the counters, or the old record would remain in slot
    // 0.
    EXPECT_EQ(s_fn_entry[0].func, 0u);
}

TEST_F(FnRings, EntryDumpClampsItsWindowToTheRecordsHeldAndFiltersByFunction) {
    // 300,000 records: the oldest held is 300,000 - 262,144 = 37,856.
    for (uint32_t s = 0; s < 300000; ++s) entry_append(0x80010000u + (s % 4) * 0x100u, s / 100);
    // Unlike addresses, a quoted sequence without a prefix is decimal; 0x30D48 is 200,008. Bounds
    // outside the held records are pulled in to 37,856 and 300,000, and seq_hi is one past the
    // last sequence.
    const struct {
        const char *keys;
        double seq_lo, seq_hi;
    } windows[] = {
        {"", 37856, 300000},
        {"\"seq_lo\":\"0\",\"seq_hi\":\"999999999\"", 37856, 300000},
        {"\"seq_lo\":\"200000\",\"seq_hi\":\"0x30D48\"", 200000, 200008},
        {"\"seq_lo\":200000", 200000, 300000},  // a bare number: its value
    };
    for (const auto &w : windows) {
        const JsonValue v = ask(cmd("fn_entry_dump", w.keys));
        EXPECT_EQ(v["total"].number, 300000) << w.keys;
        EXPECT_EQ(v["oldest"].number, 37856) << w.keys;
        EXPECT_EQ(v["seq_lo"].number, w.seq_lo) << w.keys;
        EXPECT_EQ(v["seq_hi"].number, w.seq_hi) << w.keys;
        ASSERT_FALSE(v["entries"].items.empty()) << w.keys;
        EXPECT_EQ(v["entries"][0]["seq"].number, w.seq_lo) << w.keys;
    }
    // addr_hi is exclusive: 0x80010200 is left out.
    const JsonValue f = ask(cmd("fn_entry_dump", "\"addr_lo\":\"80010100\",\"addr_hi\":\"80010200\",\"count\":5"));
    // Functions repeat every four records and 37,856 is a multiple of 4, so 0x80010100 first
    // appears at 37,857 and then at every fourth sequence. The count of 5 limits the matches
    // listed, not the records examined.
    EXPECT_EQ(numbers(f["entries"], "seq"), (std::vector<double>{37857, 37861, 37865, 37869, 37873}));
    for (const JsonValue &e : f["entries"].items) EXPECT_EQ(e["func"].text, "0x80010100");
    EXPECT_EQ(f["emitted"].number, 5);
    const JsonValue &e = f["entries"][0];
    EXPECT_EQ(e.keys, (std::vector<std::string>{"seq", "func", "ra", "a0", "a1", "a2", "a3", "t1", "s0", "s1", "s2",
                                                "s3", "depth", "frame", "exit_seq"}));
    // Frames advance once per 100 records: 37,857 / 100 gives 378.
    EXPECT_EQ(e["frame"].number, 378);
    // count is clamped to 1..2,048.
    EXPECT_EQ(ask(cmd("fn_entry_dump", "\"count\":0"))["emitted"].number, 1);
    EXPECT_EQ(ask(cmd("fn_entry_dump", "\"count\":99999"))["emitted"].number, 2048);
}

TEST_F(FnRings, EntryTailListsTheNewestAndSkipsASlotHoldingAnotherSequence) {
    for (uint32_t s = 0; s < 10; ++s) entry_append(0x80020000u + s, s);
    // Slot 7 should hold sequence 7; the mismatch marks its contents as belonging to another
    // record.
    s_fn_entry[7].seq = 99;  // overwritten out of turn
    const JsonValue v = ask(cmd("fn_entry_tail", "\"count\":5"));
    EXPECT_EQ(v["total"].number, 10);
    // The window is the last five sequences, 5 to 9. The skipped 7 is not made up for with the
    // older 4, so emitted can be lower than count.
    EXPECT_EQ(numbers(v["entries"], "seq"), (std::vector<double>{5, 6, 8, 9}));
    EXPECT_EQ(v["emitted"].number, 4);
    EXPECT_EQ(v["entries"][0].keys, (std::vector<std::string>{"seq", "func", "ra", "a0", "a1", "a2", "a3", "t1", "s0",
                                                              "s1", "s2", "s3", "frame"}));
    EXPECT_EQ(ask(cmd("fn_entry_tail", "\"count\":64"))["emitted"].number, 9);
    EXPECT_EQ(ask(cmd("fn_entry_tail", "\"count\":0"))["emitted"].number, 1);
}

TEST_F(FnRings, ExitDumpKeysAndFilter) {
    // Even sequences go to 0x80040000 and odd ones to 0x80030000, with v0 equal to the sequence.
    // The lower bound alone is enough to filter, and it includes its own address.
    for (uint32_t s = 0; s < 6; ++s) exit_append(s % 2 ? 0x80030000u : 0x80040000u, s);
    const JsonValue v = ask(cmd("fn_exit_dump", "\"addr_lo\":\"80040000\""));
    EXPECT_EQ(numbers(v["entries"], "seq"), (std::vector<double>{0, 2, 4}));
    EXPECT_EQ(v["entries"][1]["v0"].text, "0x00000002");
    EXPECT_EQ(v["entries"][0].keys,
              (std::vector<std::string>{"seq", "entry_seq", "func", "v0", "v1", "depth", "frame"}));
}

TEST_F(FnRings, CallFocusDumpFiltersOrdersAndChecksSlots) {
    // Sequences 0, 3, 6 and 9 belong to 0x80050000, and each frame equals its sequence. Spoiling
    // slot 6 removes it from every list below that would otherwise include it.
    for (uint32_t s = 0; s < 12; ++s) focus_append(s % 3 == 0 ? 0x80050000u : 0x80060000u, s);
    s_call_focus[6].seq = 1234;  // a slot holding another sequence
    // "func" wins over func_lo and func_hi (which would leave it out).
    const JsonValue one =
        ask(cmd("call_focus_dump", "\"func\":\"80050000\",\"func_lo\":\"80060000\",\"func_hi\":\"80070000\""));
    EXPECT_EQ(numbers(one["entries"], "seq"), (std::vector<double>{0, 3, 9}));
    const JsonValue range = ask(cmd("call_focus_dump", "\"func_lo\":\"80060000\",\"func_hi\":\"80070000\""));
    EXPECT_EQ(numbers(range["entries"], "seq"), (std::vector<double>{1, 2, 4, 5, 7, 8, 10, 11}));
    const JsonValue newest = ask(cmd("call_focus_dump", "\"func\":\"80050000\",\"newest\":1"));
    EXPECT_EQ(numbers(newest["entries"], "seq"), (std::vector<double>{9, 3, 0}));
    const JsonValue frames = ask(cmd("call_focus_dump", "\"frame_lo\":\"4\",\"frame_hi\":\"0x8\",\"count\":2"));
    // Counting stops at two matches, so frames 4 and 5 fill the reply before the upper bound
    // matters.
    EXPECT_EQ(numbers(frames["entries"], "seq"), (std::vector<double>{4, 5}));
    const JsonValue window = ask(cmd("call_focus_dump", "\"seq_lo\":\"10\",\"seq_hi\":\"500\""));
    EXPECT_EQ(window["seq_lo"].number, 10);
    EXPECT_EQ(window["seq_hi"].number, 12);
    EXPECT_EQ(window["oldest"].number, 0);
    // This counts the sequences in the ring, including 6, whose slot no longer matches.
    EXPECT_EQ(window["available"].number, 12);
    const JsonValue &e = one["entries"][0];
    ASSERT_EQ(e.keys.size(), 51u);
    EXPECT_EQ(e.keys.front(), "seq");
    EXPECT_EQ(e.keys[1], "func");
    EXPECT_EQ(e.keys.back(), "objea");
    EXPECT_EQ(e["obj3c"].text, "0x00000000");
    // obj34 is sent as a JSON number while obj3c is hexadecimal text, so a client has to read the
    // two differently.
    EXPECT_EQ(e["obj34"].kind, JsonValue::kNumber);
    const JsonValue stats = ask(cmd("call_focus_stats"));
    EXPECT_EQ(stats["total"].number, 12);
    EXPECT_EQ(stats["newest_seq"].number, 11);
    EXPECT_EQ(stats["oldest_seq"].number, 0);
    ASSERT_TRUE(ask(cmd("call_focus_reset"))["ok"].boolean);
    EXPECT_EQ(ask(cmd("call_focus_stats"))["total"].number, 0);
}

TEST_F(FnRings, TraceDumpNewestFirstWithoutSequenceKeysAndItsWindowOtherwise) {
    // The first five records have one target and the last five another; a0 repeats the sequence,
    // so a listed entry can be matched to its record.
    for (uint32_t s = 0; s < 10; ++s) fntrace_append(s < 5 ? 0x80070000u : 0x80080000u, s, s / 2);
    const std::string raw = dispatch(cmd("fntrace_dump", "\"count\":3"));
    EXPECT_EQ(raw.substr(raw.size() - 3), "}\n\n");
    // The whole JSON object has to be on the first line, since the text cut at the first newline
    // must still parse.
    const JsonValue v = parse(raw.substr(0, raw.find('\n')));
    EXPECT_EQ(numbers(v["entries"], "seq"), (std::vector<double>{9, 8, 7}));
    // Both bounds read 0 when no sequence key was sent, whatever sequences are listed.
    EXPECT_EQ(v["seq_lo"].number, 0);
    EXPECT_EQ(v["seq_hi"].number, 0);
    EXPECT_EQ(v["total"].number, 10);
    EXPECT_EQ(v["available"].number, 10);
    EXPECT_EQ(v["entries"][0]["a0"].text, "0x00000009");
    EXPECT_EQ(v["entries"][0].keys,
              (std::vector<std::string>{"seq", "target", "ra", "a0", "a1", "a2", "a3", "s3", "sp", "frame"}));
    // The presence of a sequence key, even with the value 0, switches to a window listed oldest
    // first. In it seq_hi is exclusive, and a seq_hi of 0 means up to the newest record. Target
    // bounds work in both modes: target_lo is inclusive and target_hi exclusive, so 0x80080000 as
    // the upper bound leaves sequences 4 to 0.
    const struct {
        const char *keys;
        std::vector<double> seqs;
    } cases[] = {
        {"\"seq_lo\":\"11\"", {}},
        {"\"seq_lo\":\"7\",\"seq_hi\":\"0\"", {7, 8, 9}},
        {"\"seq_hi\":\"3\"", {0, 1, 2}},
        {"\"seq_lo\":\"2\",\"seq_hi\":\"50\",\"count\":2", {2, 3}},
        {"\"target_lo\":\"80080000\",\"seq_lo\":\"0\"", {5, 6, 7, 8, 9}},
        {"\"target_hi\":\"80080000\"", {4, 3, 2, 1, 0}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(numbers(ask(cmd("fntrace_dump", c.keys))["entries"], "seq"), c.seqs) << c.keys;
    const JsonValue over = ask(cmd("fntrace_dump", "\"seq_lo\":\"11\""));
    // A start past the end is lowered to the total, 10, which makes the window empty and not an
    // error.
    EXPECT_EQ(over["seq_lo"].number, 10);
    EXPECT_EQ(over["emitted"].number, 0);
    ASSERT_TRUE(ask(cmd("fntrace_clear"))["ok"].boolean);
    EXPECT_EQ(g_fntrace_seq, 0u);
}

TEST_F(FnRings, ArmingTargets) {
    EXPECT_EQ(ask(cmd("fntrace_arm"))["error"].text, "missing target");
    const JsonValue one = ask(cmd("fntrace_arm", "\"target\":\"80010754\""));
    EXPECT_EQ(one["target"].text, "0x80010754");
    EXPECT_EQ(one["armed"].number, 1);
    // Arming a listed target again adds no second entry, with or without the prefix in its text.
    EXPECT_EQ(ask(cmd("fntrace_arm", "\"target\":\"0x80010754\""))["armed"].number, 1);  // once
    EXPECT_EQ(ask(cmd("fntrace_arm", "\"target\":\"80020000\""))["armed"].number, 2);
    // Every entry recorded: the count of listed targets stays.
    EXPECT_EQ(ask(cmd("fntrace_arm", "\"target\":\"0xFFFFFFFF\""))["armed"].number, 2);
    // The value that records every entry is not itself listed, so only the two real addresses come
    // back, in the order they were armed.
    const JsonValue armed = ask(cmd("fntrace_armed"));
    EXPECT_EQ(armed["count"].number, 2);
    ASSERT_EQ(armed["targets"].items.size(), 2u);
    EXPECT_EQ(armed["targets"][0].text, "0x80010754");
    EXPECT_EQ(armed["targets"][1].text, "0x80020000");
    // Target 0 disarms everything and gets the short reply, without target or armed.
    EXPECT_EQ(dispatch(cmd("fntrace_arm", "\"target\":\"0\"")), "{\"id\":0,\"ok\":true}\n");
    EXPECT_EQ(ask(cmd("fntrace_armed"))["count"].number, 0);
    // Arms one target again so that the clear command has something to remove.
    ask(cmd("fntrace_arm", "\"target\":\"80010754\""));
    EXPECT_EQ(dispatch(cmd("fntrace_arm_clear")), "{\"id\":0,\"ok\":true}\n");
    EXPECT_EQ(fntrace_arm_count(), 0);
}

}  // namespace
