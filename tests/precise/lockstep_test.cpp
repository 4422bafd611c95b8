// Lockstep record and replay: the trace's replay against other accesses
// (the mismatch kinds with their values, running past the end, records
// left), its overflow, the shadow check's owner rules and what the bus
// feeds it, the per-function check's counts around translated game calls
// and its replay comparison, the per-block check at the leaders of a
// hand-written translated block, and the two JSON writers read back by
// python3's json module.
#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "precise_world.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace {

using namespace mips;

constexpr uint32_t kA = 0x80010000u, kB = 0x80010004u;

class Lockstep : public PreciseWorld {
protected:
    // R4:kA=1, W4:kB=2 recorded by the shadow check.
    void record_two() {
        ASSERT_EQ(ls_shadow_record_begin(), 1);
        EXPECT_EQ(ls_read_hook(kA, 4, 1), 1u);
        ls_write_hook(kB, 4, 2);
        uint32_t count = 0;
        int exception = -1;
        ASSERT_EQ(ls_shadow_record_end(&count, &exception), 1);
        EXPECT_EQ(count, 2u);
        EXPECT_EQ(exception, 0);
    }

    // A JSON object through python3: its top-level keys and their values
    // (strings bare, everything else as JSON text).
    std::map<std::string, std::string> parsed(const std::string &json) {
        ScratchDir dir("precise_json");
        std::ofstream(dir.file("out.json")) << json;
        const ToolRun r = run_tool(PSX_PYTHON3,
                                   "-c 'import json,sys\n"
                                   "for k, v in json.load(open(sys.argv[1])).items():\n"
                                   "  print(k, v if isinstance(v, str) else "
                                   "json.dumps(v, separators=(\",\",\":\")))' " +
                                       shell_word(dir.file("out.json")));
        EXPECT_EQ(r.status, 0) << r.output << json;
        std::map<std::string, std::string> out;
        std::istringstream lines(r.output);
        std::string key, value;
        while (lines >> key >> value) out[key] = value;
        return out;
    }
    std::map<std::string, std::string> diverge() {
        char buf[4096];
        ls_get_diverge_json(buf, sizeof buf);
        return parsed(buf);
    }
    std::map<std::string, std::string> func() {
        char buf[4096];
        ls_get_func_json(buf, sizeof buf);
        return parsed(buf);
    }
};

// ------------------------------------------------------------ the trace

struct ReplayCase {
    const char *name;
    bool read_other;       // the replay reads another address
    uint32_t write_addr;   // then writes here
    uint32_t write_value;
    bool extra_read;       // then reads once more, past the end
    int matched;
    uint32_t kind, expected, actual, position;
};

const ReplayCase kReplays[] = {
    {"Matches", false, kB, 2, false, 1, 0, 0, 0, 2},
    {"ReadsAnotherAddress", true, kB, 2, false, 0, LS_MISMATCH_READ_ADDR, kA + 8, kA, 2},
    {"WritesAnotherAddress", false, kB + 8, 2, false, 0, LS_MISMATCH_WRITE_ADDR, kB + 8, kB, 2},
    {"WritesAnotherValue", false, kB, 3, false, 0, LS_MISMATCH_WRITE_VALUE, 3, 2, 2},
    {"RunsPastTheEnd", false, kB, 2, true, 0, 0, 0, 0, 2},
};

class Replays : public Lockstep, public ::testing::WithParamInterface<ReplayCase> {};

TEST_P(Replays, AgainstTheRecordedTrace) {
    const ReplayCase &c = GetParam();
    record_two();
    ASSERT_EQ(ls_shadow_replay_begin(), 1);
    EXPECT_EQ(g_ls_mode, 2);
    EXPECT_EQ(g_ls_replay_active, 1);
    EXPECT_EQ(ls_read_hook(c.read_other ? kA + 8 : kA, 4, 0), c.read_other ? 0u : 1u);
    ls_write_hook(c.write_addr, 4, c.write_value);
    if (c.extra_read) {
        EXPECT_EQ(ls_read_hook(kA, 4, 0x55), 0u) << "past the end answers 0";
    }
    uint32_t position = 99, kind = 99, pc = 99, address = 99, expected = 99, actual = 99;
    EXPECT_EQ(ls_shadow_replay_end(&position, &kind, &pc, &address, &expected, &actual), c.matched);
    EXPECT_EQ(position, c.position);
    EXPECT_EQ(kind, c.kind);
    if (c.kind) {
        EXPECT_EQ(expected, c.expected);
        EXPECT_EQ(actual, c.actual);
    }
    EXPECT_EQ(g_ls_mode, 0);
    EXPECT_EQ(g_ls_replay_active, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, Replays, ::testing::ValuesIn(kReplays),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Lockstep, ATraceWithRecordsLeftDoesNotMatch) {
    record_two();
    ASSERT_EQ(ls_shadow_replay_begin(), 1);
    EXPECT_EQ(ls_read_hook(kA, 4, 0), 1u);
    uint32_t position = 0, kind = 99;
    EXPECT_EQ(ls_shadow_replay_end(&position, &kind, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(position, 1u);
    EXPECT_EQ(kind, 0u);
}

TEST_F(Lockstep, The65537thRecordOverflowsAndTheTraceCannotBeReplayed) {
    ASSERT_EQ(ls_shadow_record_begin(), 1);
    for (uint32_t i = 0; i < LS_TRACE_RECORDS; ++i) ls_read_hook(kA, 4, i);
    uint32_t count = 0;
    int exception = 0;
    EXPECT_EQ(ls_shadow_record_end(&count, &exception), 1) << "65,536 records fit";
    ASSERT_EQ(ls_shadow_record_begin(), 1);
    for (uint32_t i = 0; i <= LS_TRACE_RECORDS; ++i) ls_read_hook(kA, 4, i);
    EXPECT_EQ(ls_shadow_record_end(&count, &exception), 0);
    EXPECT_EQ(count, LS_TRACE_RECORDS);
    EXPECT_EQ(ls_shadow_replay_begin(), 0);
}

// ------------------------------------------------------------ the owners

CPUState *s_busy_cpu;

TEST_F(Lockstep, RecordingIsRefusedWhileAnythingElseRecordsOrReplays) {
    s_busy_cpu = &cpu;
    cpu.gpr[ra] = kDirtyCode;
    const std::pair<const char *, void (*)()> busy[] = {
        {"record mode", [] { g_ls_mode = 1; }},
        {"replay mode", [] { g_ls_mode = 2; }},
        {"a replay", [] { g_ls_replay_active = 1; }},
        {"a shadow recording", [] { ASSERT_EQ(ls_shadow_record_begin(), 1); }},
        {"a per-function check", [] {
             ls_func_set_window(0, 10);
             ls_func_enter(PG_ENTRY, s_busy_cpu);
         }},
        {"a per-block recording", [] {
             ls_set_window(0, 10);
             ls_at_leader(PG_BLOCK, s_busy_cpu);
             ASSERT_EQ(g_ls_mode, 1);
         }},
    };
    for (const auto &[what, make_busy] : busy) {
        ls_reset();
        make_busy();
        EXPECT_EQ(ls_shadow_record_begin(), 0) << what;
        ls_reset();
    }
    EXPECT_EQ(ls_shadow_record_begin(), 1) << "nothing in the way";
    ls_shadow_abort();
}

TEST_F(Lockstep, EndAndReplayWorkOnlyForTheirOwnerAndAbortClearsEverything) {
    uint32_t count = 0;
    int exception = 0;
    EXPECT_EQ(ls_shadow_record_end(&count, &exception), 0) << "no recording";
    EXPECT_EQ(ls_shadow_replay_end(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0) << "no replay";
    ASSERT_EQ(ls_shadow_record_begin(), 1);
    EXPECT_EQ(ls_shadow_replay_end(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0) << "the recorder's";
    EXPECT_EQ(ls_shadow_replay_begin(), 0) << "while recording";
    EXPECT_EQ(g_ls_mode, 1);
    ls_shadow_abort();
    EXPECT_EQ(g_ls_mode, 0);
    EXPECT_EQ(ls_shadow_record_end(&count, &exception), 0) << "aborted";
    record_two();
    ASSERT_EQ(ls_shadow_replay_begin(), 1);
    EXPECT_EQ(ls_shadow_record_end(&count, &exception), 0) << "the replay's";
    ls_shadow_abort();
    EXPECT_EQ(g_ls_mode, 0);
    EXPECT_EQ(g_ls_replay_active, 0);
    EXPECT_EQ(ls_shadow_record_begin(), 1) << "nothing left in the way";
    ls_shadow_abort();
}

// The bus feeds the recording outside handlers; a store under cache
// isolation makes it unreplayable, and an exception entered meanwhile is
// noted.
TEST_F(Lockstep, WhatTheBusFeedsTheShadowRecording) {
    poke(kData, 0x77);
    ASSERT_EQ(ls_shadow_record_begin(), 1);
    EXPECT_EQ(cpu.read_word(kData), 0x77u);
    cpu.write_word(kData + 4, 0x88);
    cpu.cop0[PSX_COP0_SR] = 0x401;
    i_mask = kTimer2Irq;
    i_stat = kTimer2Irq;
    psx_irq_refresh_cause_ip2();
    psx_check_interrupts_at(&cpu, kDirtyCode);  // the handler's store to I_STAT is not recorded
    ASSERT_EQ(pb_obs.irq_runs, 1);
    uint32_t count = 0;
    int exception = 0;
    EXPECT_EQ(ls_shadow_record_end(&count, &exception), 1);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(exception, 1);

    ASSERT_EQ(ls_shadow_record_begin(), 1);
    cpu.cop0[PSX_COP0_SR] = 0x00010000u;  // IsC: stores reach the instruction cache only
    cpu.write_word(kData, 1);
    cpu.cop0[PSX_COP0_SR] = 0;
    EXPECT_EQ(ls_shadow_record_end(&count, &exception), 0);
    EXPECT_EQ(peek(kData), 0x77u);
}

TEST_F(Lockstep, SuppressionNestsAndNeverGoesBelowZero) {
    ls_suppress_end();
    EXPECT_EQ(g_ls_suppress_record, 0);
    ls_suppress_begin();
    ls_suppress_begin();
    ls_suppress_end();
    EXPECT_EQ(g_ls_suppress_record, 1);
    ls_suppress_end();
    ls_suppress_end();
    EXPECT_EQ(g_ls_suppress_record, 0);
}

// ---------------------------------------------------- per-function check

TEST_F(Lockstep, PerFunctionChecksAreCountedAndInThisBuildEndUnhandled) {
    cpu.gpr[ra] = kDirtyCode;
    ls_func_enter(PG_ENTRY, &cpu);  // window off: nothing
    ls_func_set_window(5, 10);
    s_frame_count = 2;
    ls_func_enter(PG_ENTRY, &cpu);  // outside the window
    s_frame_count = 7;
    ls_func_enter(0x80001000u, &cpu);  // the low 64 KiB: ignored
    ls_func_exit(0x80001000u, &cpu, 1);
    ls_func_enter(PG_ENTRY, &cpu);
    ls_func_enter(PG_ENTRY, &cpu);  // in conflict with the running one
    ls_func_exit(PG_WILD_SP, &cpu, 1);  // another target: a conflict, the check ends
    ASSERT_EQ(ls_shadow_record_begin(), 1);
    ls_func_enter(PG_ENTRY, &cpu);  // in conflict with a recording
    ls_shadow_abort();
    // A handler's call of game code through the interpreter's call step.
    pb_irq_calls_game = 1;
    cpu.cop0[PSX_COP0_SR] = 0x401;
    i_mask = kTimer2Irq;
    i_stat = kTimer2Irq;
    psx_irq_refresh_cause_ip2();
    psx_check_interrupts_at(&cpu, kDirtyCode);
    ASSERT_EQ(pb_obs.irq_runs, 1);
    // Translated game calls from the interpreter and the mixed dispatch: no
    // leader starts their recording in this build.
    EXPECT_EQ(interp_enter_compiled(&cpu, PG_ENTRY), 1);
    EXPECT_EQ(cpu.gpr[v0], 0x600Du);
    cpu.pc = 0;
    EXPECT_EQ(dirty_ram_dispatch(&cpu, PG_ENTRY, 0), 1);

    auto j = func();
    EXPECT_EQ(j["found"], "0");
    EXPECT_EQ(j["kind"], "none");
    EXPECT_EQ(j["skipped_disabled"], "1");
    EXPECT_EQ(j["skipped_conflict"], "3");
    EXPECT_EQ(j["skipped_irq"], "1");
    EXPECT_EQ(j["skipped_unhandled"], "2");
    EXPECT_EQ(j["segments_checked"], "0");
    EXPECT_EQ(j["window"], "[5,10]");
}

// With a leader hook at the translated function's block start (as a build
// with leader hooks would have), the call is recorded and replayed through
// the interpreter from its first leader; a translation that leaves another
// v0 than its guest code diverges at register 2.
TEST_F(Lockstep, ARecordedCallIsReplayedAndComparedRegisterByRegister) {
    ls_func_set_window(0, 10);
    pg_entry_leader_hook = 1;
    cpu.gpr[ra] = kDirtyCode;
    ASSERT_EQ(interp_enter_compiled(&cpu, PG_ENTRY), 1);
    auto j = func();
    EXPECT_EQ(j["found"], "0");
    EXPECT_EQ(j["segments_checked"], "1");
    EXPECT_EQ(j["steps"], "2") << "addiu, then jr with its delay slot";

    pg_entry_delta = 1;
    ASSERT_EQ(interp_enter_compiled(&cpu, PG_ENTRY), 1);
    j = func();
    EXPECT_EQ(j["found"], "1");
    EXPECT_EQ(j["kind"], "gpr");
    EXPECT_EQ(j["reg"], "2");
    EXPECT_EQ(j["entry"], "0x80180834");
    EXPECT_EQ(j["interp_expected"], "0x0000600D");
    EXPECT_EQ(j["compiled_actual"], "0x0000600E");
    EXPECT_EQ(j["segments_checked"], "2");
    // Once found, the checks stop.
    ASSERT_EQ(interp_enter_compiled(&cpu, PG_ENTRY), 1);
    EXPECT_EQ(func()["segments_checked"], "2");
}

// ------------------------------------------------------- per-block check

struct BlockCase {
    const char *name;
    uint32_t delta;  // what the translation adds to the stored value
    const char *found, *kind, *interp, *compiled, *trace;
};

const BlockCase kBlocks[] = {
    {"AgreeingBlock", 0, "0", "none", "0x00000000", "0x00000000", "[]"},
    {"StoreDiffersFromTheGuestInstruction", 1, "1", "write-val", "0x00001234", "0x00001235",
     "[\"W4:80120000=00001235\"]"},
};

class Blocks : public Lockstep, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(Blocks, AreReplayedAtTheNextLeader) {
    const BlockCase &c = GetParam();
    ls_set_window(0, 10);
    s_frame_count = 3;
    cpu.gpr[a0] = kData;
    cpu.gpr[t0] = 0x1234;
    cpu.gpr[t1] = 7;
    pg_block_run(&cpu, c.delta);
    EXPECT_EQ(peek(kData), 0x1234u + c.delta) << "the translated store went to RAM";
    ls_set_window(0, 0);
    auto j = diverge();
    EXPECT_EQ(j["found"], c.found);
    EXPECT_EQ(j["kind"], c.kind);
    EXPECT_EQ(j["interp_expected"], c.interp);
    EXPECT_EQ(j["compiled_actual"], c.compiled);
    EXPECT_EQ(j["trace"], c.trace);
    EXPECT_EQ(j["blocks_checked"], "1");
    if (std::string(c.found) == "1") {
        EXPECT_EQ(j["block"], "0x80180900");
        EXPECT_EQ(j["pc"], "0x80180900");
        EXPECT_EQ(j["addr"], "0x80120000");
        EXPECT_EQ(j["frame"], "3");
        EXPECT_EQ(j["div_idx"], "0");
    }
    EXPECT_EQ(g_ls_mode, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, Blocks, ::testing::ValuesIn(kBlocks),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Lockstep, NoBlockIsRecordedOutsideTheWindowWhileObservingOrInTheKernelArea) {
    const std::pair<const char *, void (*)()> off[] = {
        {"window off", [] {}},
        {"outside the window", [] {
             ls_set_window(5, 10);
             s_frame_count = 11;
         }},
        {"dirty observe", [] {
             ls_set_window(0, 10);
             g_ls_dirty_observe = 1;
         }},
    };
    for (const auto &[what, setup] : off) {
        ls_reset();
        s_frame_count = 0;
        setup();
        ls_at_leader(PG_BLOCK, &cpu);
        EXPECT_EQ(g_ls_mode, 0) << what;
    }
    ls_reset();
    s_frame_count = 0;
    ls_set_window(0, 10);
    ls_at_leader(0x80001000u, &cpu);
    EXPECT_EQ(g_ls_mode, 0) << "the kernel area";
    ls_at_leader(PG_BLOCK, &cpu);
    EXPECT_EQ(g_ls_mode, 1);
    ls_set_window(0, 0);
    EXPECT_EQ(g_ls_mode, 0) << "switched off";
}

// ------------------------------------------------------------ JSON

// A block that read forty words before its store: the replay's store meets
// the first read ("write-addr"), and the divergence keeps 41 records.
void forty_reads_then_a_store(CPUState *c) {
    ls_at_leader(PG_BLOCK, c);
    for (uint32_t i = 0; i < 40; ++i) c->read_word(kData + 4 * i);
    c->write_word(kData, c->gpr[t0]);
    ls_at_leader(PG_NEXT, c);
}

TEST_F(Lockstep, TheDivergenceJsonListsItsTraceWhileThereIsRoom) {
    ls_set_window(0, 10);
    cpu.gpr[a0] = kData;
    forty_reads_then_a_store(&cpu);
    char full[4096];
    const int n = ls_get_diverge_json(full, sizeof full);
    ASSERT_GT(n, 0);
    const std::string text(full, (size_t)n);
    auto j = parsed(text);
    EXPECT_EQ(j["kind"], "write-addr");
    EXPECT_EQ(j["interp_expected"], "0x80120000");
    EXPECT_EQ(j["compiled_actual"], "0x80120000");
    EXPECT_EQ(j["div_idx"], "0");
    const std::string first = "\"R4:80120000=00000000\"";
    EXPECT_EQ(j["trace"].substr(0, first.size() + 1), "[" + first);
    EXPECT_EQ(j["trace"].find("\"W4:80120000=00000000\"]"), j["trace"].size() - 23) << j["trace"];

    // Smaller buffers: an entry goes in only while 48 bytes or more are left
    // (22 bytes the first, 23 with its comma the others).
    const size_t header = text.find("\"trace\":[") + 9;
    for (int extra : {3, 47, 48, 70, 71, 200}) {  // 3: room for "]}" and the end
        const int size = (int)header + extra;
        char cut[4096];
        const int m = ls_get_diverge_json(cut, size);
        ASSERT_LT(m, size);
        int expect = 0;
        for (int room = size - (int)header; room >= 48 && expect < 41; ++expect) room -= expect ? 23 : 22;
        auto k = parsed(std::string(cut, (size_t)m));
        const std::string trace = k["trace"];
        const int entries = trace == "[]" ? 0 : (int)std::count(trace.begin(), trace.end(), ',') + 1;
        EXPECT_EQ(entries, expect) << "room " << extra;
    }
    EXPECT_EQ(ls_get_diverge_json(full, 0), 0);
}

TEST_F(Lockstep, TheFunctionJsonParsesWithItsFields) {
    const auto j = func();
    const char *keys[] = {"found", "kind", "frame", "entry", "pc", "addr", "interp_expected", "compiled_actual",
                          "reg", "segments_checked", "skipped_irq", "skipped_overflow", "skipped_unhandled",
                          "skipped_conflict", "skipped_disabled", "window", "trace_ops", "replay_ops", "steps",
                          "div_idx", "trace"};
    EXPECT_EQ(j.size(), sizeof keys / sizeof *keys);
    for (const char *k : keys) EXPECT_EQ(j.count(k), 1u) << k;
    EXPECT_EQ(j.at("kind"), "none");
    EXPECT_EQ(j.at("div_idx"), "-1");
    EXPECT_EQ(j.at("trace"), "[]");
}

}  // namespace
