// The comparison's texts: part lists over frame digests that differ in
// chosen fields (in the fixed order, core, the serial port's tail and the
// pads never listed) and over real changes of the machine, the live pc
// left out of the cpu digest, and the register differences.
#include "selfcheck_world.h"

#include <cstdio>

#include "core/memory.h"
#include "devices/spu.h"

namespace sc {
namespace {

using TextsTest = SelfCheckWorld;

using Field = uint32_t SelfCheckFrame::*;

// Pairs the name the text prints with a pointer to the member, so one row can both alter a field
// and supply the word expected for it.
struct Named {
    const char *name;
    Field field;
};

// The row order is itself the expectation: the all-fields case joins the names from top to bottom
// and compares that with the printed list. A new row also changes the count of 14 checked there.
constexpr Named kCompared[] = {
    {"cpu", &SelfCheckFrame::cpu},     {"clk", &SelfCheckFrame::clk},     {"tim", &SelfCheckFrame::tim},
    {"ram", &SelfCheckFrame::ram},     {"dirty", &SelfCheckFrame::dirty}, {"av", &SelfCheckFrame::av},
    {"aux", &SelfCheckFrame::aux},     {"cd", &SelfCheckFrame::cd},       {"spad", &SelfCheckFrame::spad},
    {"dma", &SelfCheckFrame::dma},     {"sioR", &SelfCheckFrame::sio_r},  {"sioP", &SelfCheckFrame::sio_p},
    {"sioM", &SelfCheckFrame::sio_m},  {"sioT", &SelfCheckFrame::sio_t},
};

// Returns the text and hands the count out only when asked for. The buffer starts uninitialised,
// so even an empty difference relies on the callee writing a terminator. All fourteen names take
// 47 characters and 13 commas, 60 in all, which fits in 128 bytes.
std::string parts(const SelfCheckFrame &a, const SelfCheckFrame &b, int *count = nullptr) {
    char text[128];
    const int n = psx_selfcheck_diff_parts(&a, &b, text, sizeof text);
    if (count) *count = n;
    return text;
}

TEST_F(TextsTest, PartListsComeInTheirOrder) {
    SelfCheckFrame a;
    psx_selfcheck_frame_take(&cpu, &a);
    const struct {
        // The order here need not match the wanted text: sio_t before cpu must still print
        // "cpu,sioT", so the order has to come from the comparison.
        std::vector<Field> changed;
        const char *want;
        int count;
    } rows[] = {
        {{}, "", 0},
        {{&SelfCheckFrame::aux}, "aux", 1},
        {{&SelfCheckFrame::sio_t, &SelfCheckFrame::cpu}, "cpu,sioT", 2},
        {{&SelfCheckFrame::dma, &SelfCheckFrame::clk, &SelfCheckFrame::ram, &SelfCheckFrame::sio_r},
         "clk,ram,dma,sioR",
         4},
        {{&SelfCheckFrame::core}, "", 0},
        {{&SelfCheckFrame::sio_tail}, "", 0},
        {{&SelfCheckFrame::core, &SelfCheckFrame::sio_tail, &SelfCheckFrame::tim}, "tim", 1},
        {{&SelfCheckFrame::spad, &SelfCheckFrame::av, &SelfCheckFrame::sio_m, &SelfCheckFrame::dirty,
          &SelfCheckFrame::cd, &SelfCheckFrame::sio_p},
         "dirty,av,cd,spad,sioP,sioM", 6},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.want);
        SelfCheckFrame b = a;
        // XOR with a nonzero constant changes the digest whatever it held, so the row does not
        // depend on the values the frame was taken with.
        for (Field f : row.changed) b.*f ^= 0x80000001u;
        // Starts at a value no row expects, so a count that was never written fails the check.
        int n = -1;
        EXPECT_EQ(parts(a, b, &n), row.want);
        EXPECT_EQ(n, row.count);
        EXPECT_EQ(parts(b, a), row.want) << "either way round";
    }
    // Every compared field at once: all fourteen, in order.
    SelfCheckFrame all = a;
    std::string want;
    for (const Named &p : kCompared) {
        // Adding 1 also gives a different value for every digest, as 0xFFFFFFFF wraps to 0.
        all.*p.field += 1;
        if (!want.empty()) want += ",";
        want += p.name;
    }
    int n = 0;
    EXPECT_EQ(parts(a, all, &n), want);
    EXPECT_EQ(n, 14);
    // The pads are not compared.
    SelfCheckFrame pads = a;
    pads.pads[3].buttons ^= 0x4000;
    pads.pads[7].valid = 1;
    EXPECT_EQ(parts(a, pads), "");
    // A short text is cut, the count still whole.
    char small[8];
    // "cpu,clk" is seven characters, which with the terminator fills the eight bytes exactly. The
    // return value counts the fields that differ, not the names that fitted.
    EXPECT_EQ(psx_selfcheck_diff_parts(&a, &all, small, sizeof small), 14);
    EXPECT_EQ(std::string(small), "cpu,clk");
}

// Real changes of the machine land in their parts.
TEST_F(TextsTest, MachineChangesLandInTheirParts) {
    const struct {
        const char *want;
        // Each change must be its own inverse, because the loop runs it a second time to restore
        // the machine. The RAM changes go through the global pointer and ignore the CPU argument.
        std::function<void(CPUState &)> change;
    } rows[] = {
        {"cpu", [](CPUState &c) { c.gpr[9] ^= 0x55u; }},
        {"ram", [](CPUState &) { memory_get_ram_ptr()[0x5000] ^= 0x5Au; }},
        {"aux", [](CPUState &) { spu_get_ram_ptr()[0x7FFF0] ^= 0x5Au; }},
        {"cpu,ram", [](CPUState &c) {
             c.hi ^= 1u;
             memory_get_ram_ptr()[0x1FFFF0] ^= 1u;
         }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.want);
        SelfCheckFrame before, after;
        psx_selfcheck_frame_take(&cpu, &before);
        row.change(cpu);
        psx_selfcheck_frame_take(&cpu, &after);
        EXPECT_EQ(parts(before, after), row.want);
        // XOR with the same constant cancels, so the next row starts from the same machine. A
        // change that did not cancel would leak into the rows after it.
        row.change(cpu);  // undone
    }
}

TEST_F(TextsTest, TheLivePcIsLeftOut) {
    SelfCheckFrame a, b;
    cpu.pc = 0x80012340u;
    psx_selfcheck_frame_take(&cpu, &a);
    cpu.pc = 0xBFC01234u;
    psx_selfcheck_frame_take(&cpu, &b);
    EXPECT_EQ(parts(a, b), "");
    EXPECT_EQ(a.cpu, b.cpu);
    // Compared directly because the part list never names core; an empty text alone would not show
    // that it stayed equal.
    EXPECT_EQ(a.core, b.core);
    // Rules out a digest left at zero, with which the equality above would hold without proving
    // anything.
    EXPECT_NE(a.cpu, 0u);
    // The digest is of the copy: the live pc stays.
    EXPECT_EQ(cpu.pc, 0xBFC01234u);
}

TEST_F(TextsTest, RegisterDifferences) {
    uint32_t expected[32];
    // Gives each register its own value, so a wrong index shows in the text: r10 holds 0x1000 * 10
    // and prints as 0000a000.
    for (int r = 0; r < 32; ++r) cpu.gpr[r] = expected[r] = 0x1000u * uint32_t(r);
    const struct {
        int changed;  // r1 upwards, each plus 1
        int n;
        std::string list;
    } rows[] = {
        {0, 0, "(none)"},
        {3, 3, "r1=00001000/00001001 r2=00002000/00002001 r3=00003000/00003001"},
        {13, 12,
         "r1=00001000/00001001 r2=00002000/00002001 r3=00003000/00003001 r4=00004000/00004001 "
         "r5=00005000/00005001 r6=00006000/00006001 r7=00007000/00007001 r8=00008000/00008001 "
         "r9=00009000/00009001 r10=0000a000/0000a001 r11=0000b000/0000b001 r12=0000c000/0000c001 ..."},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.changed);
        // Rewrites all 32 registers for each row, so nothing remains of the row before. With
        // changed = 3, r1 to r3 are one above the expected value and r0 and r4 upwards match.
        for (int r = 0; r < 32; ++r) cpu.gpr[r] = expected[r] + (r >= 1 && r <= row.changed ? 1u : 0u);
        int n = -1;
        const std::string printed =
            captured_stderr([&] { n = psx_selfcheck_dump_gpr_diff(expected, &cpu, "win#3 idx=5"); });
        EXPECT_EQ(printed,
                  "tolvane: selfcheck win#3 idx=5 gpr_diff n=" + std::to_string(row.n) + " " + row.list + "\n");
        EXPECT_EQ(n, row.n);
    }
    // Registers far apart, the first without a leading blank.
    for (int r = 0; r < 32; ++r) cpu.gpr[r] = expected[r];
    cpu.gpr[31] = 0xDEADBEEFu;
    // r0 is compared like any other register although MIPS fixes it at zero, and it is listed
    // before r31 although it was set later.
    cpu.gpr[0] = 7;
    EXPECT_EQ(captured_stderr([&] { psx_selfcheck_dump_gpr_diff(expected, &cpu, "x"); }),
              "tolvane: selfcheck x gpr_diff n=2 r0=00000000/00000007 r31=0001f000/deadbeef\n");
}

}  // namespace
}  // namespace sc
