// Code that changes under the interpreter while it runs (guest/code_rewrite):
// a store over the instruction right after it, run at once, and a DMA
// transfer from VRAM over a function that ran fifty times before. The
// untranslated (side-loaded) road and the interpreter forced end with the
// new code's answers and with the registers, memory and cycle count that
// this interpreter has always given for the program (the figures below).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace {

struct End {
    int status = -1;
    std::string tty, regs, ram, mailbox, output;
    unsigned long long cycles = 0;
};

End run(bool interp) {
    ScratchDir dir("interp_rewrite");
    const std::string exe = std::string(PSX_GUEST_DIR) + "/code_rewrite.exe";
    ToolRun r = run_tool(PSX_HEADLESS, " --exe " + shell_word(exe) + "--until-exit --frames 0 " +
                                           (interp ? "--interp " : "") + "--tty " + shell_word(dir.file("tty")) +
                                           "--regs " + shell_word(dir.file("regs")) + "--ram " +
                                           shell_word(dir.file("ram")) + "0x80000000 0x200000");
    End e;
    e.status = r.status;
    e.output = r.output;
    e.tty = dir.read("tty");
    e.regs = dir.read("regs");
    e.ram = dir.read("ram");
    if (e.ram.size() == 0x200000u) e.mailbox = e.ram.substr(0x1FFF00u, 0x100u);
    const size_t at = r.output.rfind("cycles=");
    if (at != std::string::npos) e.cycles = std::stoull(r.output.substr(at + 7));
    return e;
}

uint32_t result(const End &e, int k) {
    const size_t at = 0x20 + 4 * size_t(k);
    if (e.mailbox.size() < at + 4) return 0xDEADDEADu;
    const auto b = [&](size_t i) { return uint32_t(uint8_t(e.mailbox[at + i])); };
    return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

uint64_t fnv1a(const std::string &bytes) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (const char c : bytes) h = (h ^ uint8_t(c)) * 0x100000001B3ull;
    return h;
}

// The program's end as this interpreter has always left it.
constexpr unsigned long long kCycles = 276037;
constexpr uint64_t kRamDigest = 0xC9618A204EE7D666ull;
const char *const kRegs =
    "r0=0x00000000\nr1=0x00000000\nr2=0x00000000\nr3=0x0000002D\nr4=0x00000000\nr5=0x00000001\n"
    "r6=0x00000000\nr7=0x00000000\nr8=0x801FFF00\nr9=0x00000006\nr10=0x000000A0\nr11=0x00000001\n"
    "r12=0x801FFE65\nr13=0x00000000\nr14=0x00000000\nr15=0x00000000\nr16=0x80000000\nr17=0x00000000\n"
    "r18=0x00000000\nr19=0x00000000\nr20=0x00000000\nr21=0x00000000\nr22=0x00000000\nr23=0x00000000\n"
    "r24=0x00000000\nr25=0x00000000\nr26=0x00000000\nr27=0x00000000\nr28=0x80018A60\nr29=0x801FFEF0\n"
    "r30=0x801FFEF0\nr31=0x80010088\nhi=0x00000009\nlo=0x00000000\npc=0x000000A0\n";

class Rewrite : public testing::TestWithParam<bool> {};

TEST_P(Rewrite, TheNewCodeRunsWithTheSameEnd) {
    const End e = run(GetParam());
    ASSERT_EQ(e.status, 0) << e.output;
    EXPECT_EQ(e.tty, "code_rewrite 4950 50 7 9\n");
    EXPECT_EQ(result(e, 0), 4950u);  // each call ran the word its own store had just put after it
    EXPECT_EQ(result(e, 1), 50u);    // the function as loaded, fifty times
    EXPECT_EQ(result(e, 2), 7u);     // then as the first DMA transfer left it
    EXPECT_EQ(result(e, 3), 9u);     // and the second
    EXPECT_EQ(e.regs, kRegs);
    ASSERT_EQ(e.ram.size(), 0x200000u);
    EXPECT_EQ(fnv1a(e.ram), kRamDigest) << "memory digest";
    EXPECT_EQ(e.cycles, kCycles);
}

INSTANTIATE_TEST_SUITE_P(Roads, Rewrite, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &i) {
                             return std::string(i.param ? "Interpreted" : "SegmentMiss");
                         });

}  // namespace
