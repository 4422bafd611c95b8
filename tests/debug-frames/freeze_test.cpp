// freeze_check's snapshot (its 16-entry histogram with the replacement
// rule and stable order, its window, its size) and the freeze report's
// ring writers: "[]" for an empty ring, nothing without a file, the newest
// entries within the limit, the frame history in the fatal dump.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "debug/debug_server_start.h"
#include "debug/kernel_trace_rings.h"
#include "frames_world.h"
#include "host/freeze_dump_sources.h"
#include "host/freeze_heartbeat.h"
#include "tests/support/device_world.h"
#include "tests/support/scratch_cwd.h"

namespace {

using namespace frames_world;

uint32_t fn(int k) { return 0x80010000u + 0x100u * uint32_t(k); }

void fill_fn_entry(const std::vector<int> &functions) {
    ASSERT_TRUE(debug_stores_allocate_function_rings());
    for (size_t i = 0; i < functions.size(); ++i) {
        DebugFnEntryRecord &r = s_fn_entry[i % DEBUG_FN_RECORDS];
        r = {};
        r.seq = i;
        r.func = fn(functions[i]);
        r.ra = 0x80001000u + uint32_t(i);
        r.frame = uint32_t(i / 4);
    }
    s_fn_entry_seq = functions.size();
}

struct Hist {
    int func, count;
};

void expect_hist(const JsonValue &v, const std::vector<Hist> &expected) {
    ASSERT_EQ(v["hist"].items.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "0x%08X", fn(expected[i].func));
        EXPECT_EQ(v["hist"].items[i]["func"].text, name) << i;
        EXPECT_EQ(v["hist"].items[i]["count"].number, expected[i].count) << i;
    }
}

JsonValue freeze_check(const std::string &keys) {
    const std::string text = dispatch("{\"cmd\":\"freeze_check\",\"id\":3" + keys + "}");
    EXPECT_LE(text.size(), 8192u);
    return parse(text.substr(0, text.find('\n')));
}

TEST(FreezeCheck, AnEmptyRing) {
    ASSERT_TRUE(debug_stores_allocate_function_rings());
    const JsonValue v = freeze_check("");
    EXPECT_TRUE(v["ok"].boolean);
    EXPECT_EQ(v["recent_total"].number, 0);
    EXPECT_EQ(v["recent_func_min"].text, "0x00000000");
    EXPECT_EQ(v["recent_func_max"].text, "0x00000000");
    EXPECT_EQ(v["hist"].items.size(), 0u);
    EXPECT_EQ(v["window"].number, 256);
    EXPECT_EQ(v["paused"].number, 0);
    EXPECT_EQ(v["client_connected"].number, 0);
    // The keys in their order.
    const std::vector<std::string> first = {"id", "ok", "current_func", "last_store_pc", "total_checks"};
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(v.keys[i], first[i]);
    EXPECT_EQ(v.keys.back(), "hist");
    EXPECT_EQ(v.keys[v.keys.size() - 2], "nestgate_iec");
}

TEST(FreezeCheck, HistogramReplacesOnlyCountsOfOneAndSortsStably) {
    // F1 three times, F2..F16 once (the table full), F5 twice more, F17
    // (takes F2's entry, the first of count 1), F17 again, F2 (takes F3's
    // entry), F3 (takes that entry back from F2): F1 3, F17 2, F3 1, F4 1,
    // F5 3, F6..F16 1 in table order.
    std::vector<int> seq = {1, 1, 1};
    for (int k = 2; k <= 16; ++k) seq.push_back(k);
    for (int k : {5, 5, 17, 17, 2, 3}) seq.push_back(k);
    fill_fn_entry(seq);
    JsonValue v = freeze_check("");
    EXPECT_EQ(v["recent_total"].number, double(seq.size()));
    EXPECT_EQ(v["fn_entry_total"].number, double(seq.size()));
    EXPECT_EQ(v["recent_func_min"].text, "0x80010100");
    EXPECT_EQ(v["recent_func_max"].text, "0x80011100");
    std::vector<Hist> expected = {{1, 3}, {5, 3}, {17, 2}, {3, 1}, {4, 1}};
    for (int k = 6; k <= 16; ++k) expected.push_back({k, 1});
    expect_hist(v, expected);

    // Every entry above 1: a new function is not counted.
    std::vector<int> twice;
    for (int r = 0; r < 2; ++r)
        for (int k = 1; k <= 16; ++k) twice.push_back(k);
    twice.push_back(17);
    fill_fn_entry(twice);
    std::vector<Hist> all_two;
    for (int k = 1; k <= 16; ++k) all_two.push_back({k, 2});
    expect_hist(freeze_check(""), all_two);

    // The window: the last records only, clamped to 1..65,536.
    const JsonValue w = freeze_check(",\"window\":0");
    EXPECT_EQ(w["window"].number, 1);
    EXPECT_EQ(w["recent_total"].number, 1);
    expect_hist(w, {{17, 1}});
    EXPECT_EQ(freeze_check(",\"window\":100000")["window"].number, 65536);
    fill_fn_entry({});
}

// Each writer into a temporary file, read back.
std::string written(void (*writer)(FILE *, uint32_t), uint32_t max) {
    FILE *f = std::tmpfile();
    writer(f, max);
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    return text;
}

TEST(FreezeDumps, EmptyRingsAndNoFile) {
    void (*const writers[])(FILE *, uint32_t) = {
        debug_server_freeze_dump_wtrace_all_json,     debug_server_freeze_dump_wtrace_json,
        debug_server_freeze_dump_frame_history_json,  debug_server_freeze_dump_sio_pc_json,
        debug_server_freeze_dump_thread_trace_json,   debug_server_freeze_dump_restore_trace_json,
        debug_server_freeze_dump_fn_entry_json,       debug_server_freeze_dump_dirty_block_json,
    };
    fill_fn_entry({});
    s_history_count = 0;
    for (auto writer : writers) {
        EXPECT_EQ(written(writer, 65536), "[]");
        writer(nullptr, 65536);  // nothing, no crash
    }
}

TEST(FreezeDumps, TheNewestEntriesWithinTheLimit) {
    fill_fn_entry({1, 2, 3, 4, 5});
    const JsonValue v = parse(written(debug_server_freeze_dump_fn_entry_json, 2));
    ASSERT_EQ(v.items.size(), 2u);
    EXPECT_EQ(v.items[0]["seq"].number, 3);
    EXPECT_EQ(v.items[1]["func"].text, "0x80010500");
    EXPECT_EQ(v.items[1]["ra"].text, "0x80001004");
    fill_fn_entry({});

    // The kernel rings through their layouts (no recorder fills them).
    s_thread_trace[0] = {};
    s_thread_trace[0].kind = 8;
    s_thread_trace[0].target_tcb = 0x80012000u;
    s_thread_trace_seq = 1;
    s_restore_trace[0] = {};
    s_restore_trace[0].kind = 9;
    s_restore_trace_seq = 1;
    const JsonValue t = parse(written(debug_server_freeze_dump_thread_trace_json, 65536));
    EXPECT_EQ(t.items[0]["name"].text, "switch_to");
    EXPECT_EQ(t.items[0]["target_tcb"].text, "0x80012000");
    EXPECT_EQ(parse(written(debug_server_freeze_dump_restore_trace_json, 65536)).items[0]["name"].text, "unknown");
    s_thread_trace_seq = s_restore_trace_seq = 0;
    s_thread_trace[0] = {};
    s_restore_trace[0] = {};
}

class FatalDump : public ScratchCwdTest {
protected:
    FatalDump() : ScratchCwdTest("debug_frames_dump") {}
};

// The fatal dump (once per process) with frames recorded: the file parses
// and its frame history lists them.
TEST_F(FatalDump, ListsTheRecordedFrames) {
    CPUState cpu{};
    device_world_init(&cpu, 0);
    reset_all();
    ASSERT_TRUE(debug_stores_allocate_traces());
    debug_server_set_cpu(&cpu);
    for (uint64_t f = 5; f < 8; ++f) {
        s_frame_count = f;
        cpu.cop0[12] = 0x100u + uint32_t(f);
        debug_server_record_frame();
    }
    debug_server_set_cpu(nullptr);
    freeze_heartbeat_fatal_dump("test");
    std::vector<std::string> dumps;
    for (const auto &e : std::filesystem::directory_iterator(scratch.path()))
        if (e.path().filename().string().rfind("psx_freeze_dump_", 0) == 0) dumps.push_back(e.path().string());
    ASSERT_EQ(dumps.size(), 1u);
    std::ifstream in(dumps[0]);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const JsonValue v = parse(text);
    const JsonValue &frames = v["frame_history"];
    ASSERT_EQ(frames.items.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(frames.items[i]["frame"].number, 5 + i);
        EXPECT_EQ(frames.items[i]["verify"].number, -1);
        EXPECT_EQ(frames.items[i]["last_func"].text, "(no tracking)");
    }
    EXPECT_EQ(frames.items[2]["sr"].text, "0x00000107");
    EXPECT_EQ(v["fn_entry"].items.size(), 0u);
    reset_all();
}

}  // namespace
