// Translated against interpreted: every trap-free guest program run from its
// own runner (its translated units linked) and with the interpreter forced
// ends with the same guest text, mailbox and registers (k0/k1 excluded:
// the exception handler's) at its exit call; programs that take no
// interrupts also with the same cycle count. Translating only every second
// function changes nothing; a program that rewrites one of its own
// translated functions, and one that stores into a translated RAM-kernel
// function, get the new code's answers. Untranslated, side-loaded programs
// (the segment-miss road) end as the interpreter forced does.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace {

struct Outcome {
    int status = -1;
    std::string tty, mailbox, regs, output;
    unsigned long long cycles = 0, interpreted = 0;
};

// The registers file without k0 and k1.
std::string without_k0_k1(const std::string &regs) {
    std::istringstream in(regs);
    std::string line, out;
    while (std::getline(in, line))
        if (line.rfind("r26=", 0) != 0 && line.rfind("r27=", 0) != 0) out += line + "\n";
    return out;
}

Outcome run(const std::string &runner, const std::string &program, bool interp, const char *extra = "",
            const std::string &env = "") {
    ScratchDir dir("codegen_diff");
    const std::string exe = std::string(PSX_GUEST_DIR) + "/" + program + ".exe";
    const std::string tool = std::string(PSX_RUNNER_DIR) + "/" + runner;
    ToolRun r = run_tool(tool, "--exe " + shell_word(exe) + "--until-exit --frames 200 " + (interp ? "--interp " : "") +
                                   extra + " --tty " + shell_word(dir.file("tty")) + "--regs " +
                                   shell_word(dir.file("regs")) + "--ram " + shell_word(dir.file("mbx")) +
                                   "0x801FFF00 0x60",
                       env);
    Outcome o;
    o.status = r.status;
    o.output = r.output;
    o.tty = dir.read("tty");
    o.mailbox = dir.read("mbx");
    o.regs = without_k0_k1(dir.read("regs"));
    size_t at = r.output.rfind("interpreted: ");
    if (at != std::string::npos) o.interpreted = std::stoull(r.output.substr(at + 13));
    at = r.output.rfind("cycles=");
    if (at != std::string::npos) o.cycles = std::stoull(r.output.substr(at + 7));
    return o;
}

struct Program {
    const char *name;
    bool interrupts;  // takes interrupts: compared on results only
};

class Differential : public testing::TestWithParam<Program> {};

TEST_P(Differential, TranslatedAndInterpretedEndAlike) {
    const Program &p = GetParam();
    const std::string runner = std::string("psx-headless-") + p.name;
    Outcome native = run(runner, p.name, false), interp = run(runner, p.name, true);
    ASSERT_EQ(native.status, 0) << native.output;
    ASSERT_EQ(interp.status, 0) << interp.output;
    EXPECT_EQ(native.tty, interp.tty);
    EXPECT_FALSE(native.tty.empty());
    EXPECT_EQ(native.mailbox, interp.mailbox);
    // The game code really ran natively, and in the interpreter.
    EXPECT_GT(interp.interpreted, native.interpreted + 100) << native.output << interp.output;
    if (!p.interrupts) {
        EXPECT_EQ(native.regs, interp.regs);
        EXPECT_EQ(native.cycles, interp.cycles);
    }
}

INSTANTIATE_TEST_SUITE_P(Guest, Differential,
                         testing::Values(Program{"hello", false}, Program{"sum1to1000", false},
                                         Program{"tty_format", false}, Program{"gpu_fill", false},
                                         Program{"gte_rtps", false}, Program{"gpu_prims", false},
                                         Program{"gpu_ot", false}, Program{"selfmod", false},
                                         Program{"kernel_patch", false}, Program{"kernel_threads", true},
                                         Program{"ws_cull", false}, Program{"ws_2d", false},
                                         Program{"load_overlap", false}),
                         [](const testing::TestParamInfo<Program> &i) { return std::string(i.param.name); });

TEST(Differential, TranslatingEverySecondFunctionChangesNothing) {
    Outcome all = run("psx-headless-tty_format", "tty_format", false);
    Outcome half = run("psx-headless-tty_format-every2", "tty_format", false);
    ASSERT_EQ(half.status, 0) << half.output;
    EXPECT_EQ(half.tty, all.tty);
    EXPECT_EQ(half.mailbox, all.mailbox);
    EXPECT_EQ(half.regs, all.regs);
    EXPECT_EQ(half.cycles, all.cycles);
    EXPECT_GT(half.interpreted, all.interpreted);  // the other half ran in the interpreter
}

// The passes of spin loops taken at once (guest/spin_wait: loops of one
// and of two blocks polling a word that a root counter's interrupt handler
// counts up) end the run as running every pass does, in the same units
// built to run them pass by pass, and as the interpreter: the same text,
// mailbox, registers and cycle count.
unsigned long long spin_passes(const Outcome &o) {
    const size_t at = o.output.rfind("spin passes taken: ");
    return at == std::string::npos ? 0 : std::stoull(o.output.substr(at + 19));
}

TEST(Differential, SpinLoopPassesTakenAtOnceEndAsEveryPassRun) {
    const Outcome taken = run("psx-headless-spin_wait", "spin_wait", false);
    const Outcome each = run("psx-headless-spin_wait-pass_by_pass", "spin_wait", false);
    const Outcome interp = run("psx-headless-spin_wait", "spin_wait", true);
    for (const Outcome *o : {&taken, &each, &interp}) ASSERT_EQ(o->status, 0) << o->output;
    ASSERT_NE(taken.tty.find("spin_wait done"), std::string::npos) << taken.tty;
    // 600 waits of 20,000 cycles at 10 to 14 a pass: most passes are taken.
    EXPECT_GT(spin_passes(taken), 600000u) << taken.output;
    EXPECT_EQ(spin_passes(each), 0u) << each.output;
    for (const Outcome *o : {&each, &interp}) {
        EXPECT_EQ(taken.tty, o->tty);
        EXPECT_EQ(taken.mailbox, o->mailbox);
        EXPECT_EQ(taken.regs, o->regs);
        EXPECT_EQ(taken.cycles, o->cycles);
    }
    EXPECT_GT(taken.cycles, 600u * 20000u);
}

uint32_t result(const Outcome &o, int k) {
    const std::string &m = o.mailbox;
    size_t at = 0x20 + 4 * size_t(k);
    if (m.size() < at + 4) return 0xDEADDEADu;
    return uint8_t(m[at]) | uint8_t(m[at + 1]) << 8 | uint8_t(m[at + 2]) << 16 | uint32_t(uint8_t(m[at + 3])) << 24;
}

// answer() is a translated function (it has a dispatch row: the program
// calls it directly); its second call runs the rewritten code, interpreted,
// and only those few instructions run in the interpreter.
TEST(Differential, RewrittenGameCodeRunsItsNewForm) {
    Outcome o = run("psx-headless-selfmod", "selfmod", false);
    ASSERT_EQ(o.status, 0) << o.output;
    EXPECT_EQ(result(o, 0), 1u);  // translated, as loaded
    EXPECT_EQ(result(o, 1), 2u);  // rewritten: interpreted
    EXPECT_EQ(o.tty, "selfmod 1 2\n");
    EXPECT_GT(o.interpreted, 0u);
    EXPECT_LT(o.interpreted, 16u) << o.output;
}

// The C0h table's entry is translated kernel code; after the program's store
// into it, its calls run the new code in the interpreter.
TEST(Differential, AStoreIntoATranslatedKernelFunctionEndsItsNativeRuns) {
    Outcome o = run("psx-headless-kernel_patch", "kernel_patch", false);
    ASSERT_EQ(o.status, 0) << o.output;
    EXPECT_EQ(result(o, 0), 0u);
    EXPECT_EQ(result(o, 1), 0x1234u);
    EXPECT_EQ(o.tty, "kernel_patch 0 0x1234\n");
    EXPECT_GT(o.interpreted, 0u);
    EXPECT_LT(o.interpreted, 16u) << o.output;
}

// Guest registers live across every kind of call that leaves translated
// code (guest/live_regs: the bus's callbacks, system calls, an interrupt at
// a block end, and under precise slices one inside the block, left by a
// long jump): the answers, which fold the registers, are the interpreter's,
// and every probe took its one interrupt (exit code 0).
TEST(Differential, RegistersLiveAcrossRuntimeCallsKeepTheirValues) {
    const std::string runner = "psx-headless-live_regs";
    const Outcome interp = run(runner, "live_regs", true);
    ASSERT_EQ(interp.status, 0) << interp.output;
    ASSERT_NE(interp.tty.find("live_regs done"), std::string::npos) << interp.tty;
    EXPECT_EQ(result(interp, 6), 6u);
    for (const char *env : {"", "PSX_PRECISE_SLICE=1 "}) {
        SCOPED_TRACE(env);
        const Outcome native = run(runner, "live_regs", false, "", env);
        ASSERT_EQ(native.status, 0) << native.output;
        EXPECT_EQ(native.tty, interp.tty);
        EXPECT_EQ(native.mailbox, interp.mailbox);
        EXPECT_GT(interp.interpreted, native.interpreted + 100) << native.output;
    }
}

// The segment-miss road (the plain runner side-loading the program: its
// code is clean game text with no translation) against the interpreter
// forced: the same guest text, registers, memory and cycle count.
struct RoadEnd {
    int status = -1;
    std::string tty, regs, ram, output;
    unsigned long long cycles = 0;
};

RoadEnd run_road(const std::string &program, bool interp, const char *until) {
    ScratchDir dir("codegen_road");
    const std::string exe = std::string(PSX_GUEST_DIR) + "/" + program + ".exe";
    const std::string tool = std::string(PSX_RUNNER_DIR) + "/psx-headless";
    const std::string stop = until ? "--until-tty " + shell_word(until) : std::string("--until-exit ");
    ToolRun r = run_tool(tool, "--exe " + shell_word(exe) + stop + "--frames 0 " + (interp ? "--interp " : "") +
                                   "--tty " + shell_word(dir.file("tty")) + "--regs " + shell_word(dir.file("regs")) +
                                   "--ram " + shell_word(dir.file("ram")) + "0x80000000 0x200000");
    RoadEnd o;
    o.status = r.status;
    o.output = r.output;
    o.tty = dir.read("tty");
    o.regs = dir.read("regs");
    o.ram = dir.read("ram");
    const size_t at = r.output.rfind("cycles=");
    if (at != std::string::npos) o.cycles = std::stoull(r.output.substr(at + 7));
    return o;
}

void expect_roads_alike(const std::string &program, const char *until) {
    const RoadEnd miss = run_road(program, false, until), interp = run_road(program, true, until);
    ASSERT_EQ(miss.status, 0) << miss.output;
    ASSERT_EQ(interp.status, 0) << interp.output;
    EXPECT_FALSE(miss.tty.empty());
    EXPECT_EQ(miss.tty, interp.tty);
    EXPECT_EQ(miss.regs, interp.regs);
    ASSERT_EQ(miss.ram.size(), 0x200000u);
    EXPECT_EQ(std::hash<std::string>()(miss.ram), std::hash<std::string>()(interp.ram)) << "memory checksum";
    EXPECT_GT(miss.cycles, 0u);
    EXPECT_EQ(miss.cycles, interp.cycles);
}

TEST(SegmentMissRoad, EndsAsTheInterpreterOnCpuMix) { expect_roads_alike("cpu_mix", "round 3: "); }

TEST(SegmentMissRoad, EndsAsTheInterpreterOnSelfModifyingText) { expect_roads_alike("selfmod", nullptr); }

}  // namespace
