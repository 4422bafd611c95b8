// Every GTE command against the plain reference model, on random register
// files: all 64 words, FLAG included, must agree bit for bit, both through
// gte_execute on the CPU record and through the record-level functions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "core/psx_runtime.h"
#include "devices/gte.h"
#include "gte_reference_model.h"

namespace {

using Tolvane::GTE::GTEState;

// Random register files go through a command twice, once by gte_execute on a CPUState and once by
// the table's function pointer on a GTEState, and both results are compared with gte_ref::execute.
// WordSource makes the inputs, check_one runs and compares one case, and describe_mismatch writes
// the failure text. One suite sweeps the command table with random selector bits, the other fixes
// MVMVA and sweeps its selectors. This count is per parameter, and a failure ends that parameter's
// loop early.
constexpr int kFilesPerCase = 10000;

// Register words drawn from a mix that reaches both the saturated and the
// unsaturated paths: full 32-bit noise, small signed values, values around
// the 16-bit limits and a few fixed edges, chosen per 16-bit half.
class WordSource {
public:
    explicit WordSource(uint64_t seed) : rng_(seed) {}

    // Two draws in eight are full noise, two lie within 0x1000 of zero, one within 0x100, one is
    // an edge value and two are non-negative. The mask keeps negative values as 16-bit two's
    // complement, so -1 becomes 0xFFFF.
    uint32_t half() {
        switch (rng_() % 8) {
        case 0: case 1: return uint32_t(rng_()) & 0xFFFF;
        case 2: case 3: return uint32_t(int32_t(rng_() % 0x2001) - 0x1000) & 0xFFFF;
        case 4: return uint32_t(int32_t(rng_() % 0x201) - 0x100) & 0xFFFF;
        case 5: {
            static const uint16_t edges[] = {0, 1, 0xFFFF, 0x7FFF, 0x8000, 0x8001, 0x7FFE, 0x1000, 0xF000};
            return edges[rng_() % (sizeof edges / sizeof edges[0])];
        }
        default: return uint32_t(rng_() % 0x8000);
        }
    }

    // Half of the draws join two independent halves, which suits registers that pack two 16-bit
    // values. The others treat the word as one 32-bit number.
    uint32_t word() {
        switch (rng_() % 6) {
        case 0: return uint32_t(rng_());
        case 1: return uint32_t(int32_t(rng_() % 0x200001) - 0x100000);
        case 2: {
            static const uint32_t edges[] = {0, 1, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 0x00010000,
                                             0xFFFF0000, 0x01000000, 0x00800000};
            return edges[rng_() % (sizeof edges / sizeof edges[0])];
        }
        default: return half() | half() << 16;
        }
    }

    // n must stay below 32, since shifting a 32-bit one by 32 is undefined.
    uint32_t bits(uint32_t n) { return uint32_t(rng_()) & ((1u << n) - 1); }

    // A register file: a third plausible scenes, a third noise, a third
    // each word taken from one or the other.
    void fill(uint32_t data[32], uint32_t ctrl[32]) {
        uint32_t pd[32], pc[32];
        plausible(pd, pc);
        // 0 takes the whole file from the plausible set, 1 takes it all from word(), and 2 tosses
        // a coin for each register. The coin is drawn only for 2.
        const uint32_t kind = uint32_t(rng_() % 3);
        for (int i = 0; i < 32; i++) {
            const bool take_plausible = kind == 0 || (kind == 2 && (rng_() & 1));
            data[i] = take_plausible ? pd[i] : word();
        }
        for (int i = 0; i < 32; i++) {
            const bool take_plausible = kind == 0 || (kind == 2 && (rng_() & 1));
            ctrl[i] = take_plausible ? pc[i] : word();
        }
    }

private:
    // Both ends are included. hi - lo + 1 is computed in 32 bits, so the span has to fit a
    // positive int32_t.
    int32_t range(int32_t lo, int32_t hi) { return lo + int32_t(rng_() % uint64_t(hi - lo + 1)); }
    uint32_t pair(int32_t lo, int32_t hi) {
        // The low half is masked so that a negative value cannot spill its sign into the high
        // half: -1 and 2 give 0x0002FFFF. The shift drops the extra sign bits of the high half.
        return (uint32_t(range(lo, hi)) & 0xFFFF) | uint32_t(range(lo, hi)) << 16;
    }

    // Values a game would hold: 4.12 matrices near unit scale, model-space
    // vertices, a camera a few thousand units away, screen offsets near the
    // centre, colours as bytes, IR values of lighting results.
    void plausible(uint32_t d[32], uint32_t c[32]) {
        // Each vertex takes two words, x and y packed in the even one and z alone, sign-extended,
        // in the odd one.
        for (int i = 0; i < 3; i++) {
            d[2 * i] = pair(-0x400, 0x400);
            d[2 * i + 1] = uint32_t(range(-0x400, 0x400));
        }
        d[6] = uint32_t(rng_());
        d[7] = uint32_t(range(0, 0xFFFF));
        d[8] = uint32_t(range(0, 0x1000));
        for (int i = 9; i <= 11; i++) d[i] = uint32_t(range(-0x1000, 0x1000));
        for (int i = 12; i <= 15; i++) d[i] = pair(-0x200, 0x200);
        for (int i = 16; i <= 19; i++) d[i] = uint32_t(range(0, 0x4000));
        for (int i = 20; i <= 23; i++) d[i] = uint32_t(rng_());
        d[24] = uint32_t(range(-0x10000, 0x10000));
        for (int i = 25; i <= 27; i++) d[i] = uint32_t(range(0, 0xFFF));
        for (int i = 28; i <= 31; i++) d[i] = uint32_t(rng_());

        // In 4.12 format 0x1000 is 1.0, so the nine matrix entries lie between -1.0 and 1.0. Eight
        // are packed in pairs and the ninth has its own word.
        for (int i = 0; i < 4; i++) c[i] = pair(-0x1000, 0x1000);
        c[4] = uint32_t(range(-0x1000, 0x1000));
        c[5] = uint32_t(range(-0x400, 0x400));
        c[6] = uint32_t(range(-0x400, 0x400));
        // The depth translation is at least 0x400 while the others may be negative, which keeps
        // many vertices in front of the camera.
        c[7] = uint32_t(range(0x400, 0x4000));
        for (int i = 8; i <= 11; i++) c[i] = pair(-0x1000, 0x1000);
        c[12] = uint32_t(range(-0x1000, 0x1000));
        for (int i = 13; i <= 15; i++) c[i] = uint32_t(range(0, 0x100));
        for (int i = 16; i <= 19; i++) c[i] = pair(0, 0x1000);
        c[20] = uint32_t(range(0, 0x1000));
        for (int i = 21; i <= 23; i++) c[i] = uint32_t(range(0, 0x100));
        // Screen offsets are 16.16 fixed point, so a centre of 160 is stored as 0x00A00000.
        c[24] = uint32_t(range(0, 320) << 16);
        c[25] = uint32_t(range(0, 240) << 16);
        c[26] = uint32_t(range(0x80, 0x400));
        c[27] = uint32_t(range(-0x100, 0));
        c[28] = uint32_t(range(0, 0x1400000));
        c[29] = uint32_t(range(0, 0x200));
        c[30] = uint32_t(range(0, 0x200));
        // FLAG goes in as noise even in a plausible file, so leftover bits that a command fails to
        // clear show up in the comparison.
        c[31] = uint32_t(rng_());
    }

    std::mt19937_64 rng_;
};

// The opcode is the low six bits of the command word, and record must point to the function for
// that same opcode, because check_one holds both paths to one model result.
struct Command {
    const char *name;
    uint32_t opcode;
    void (*record)(GTEState *, uint32_t);
};

// Order matters: GteMvmvaSelection takes MVMVA by its index, 5. The names become test names, so
// they must be unique and free of spaces and punctuation.
const Command kCommands[] = {
    {"RTPS", 0x01, Tolvane::GTE::gte_rtps},   {"NCLIP", 0x06, Tolvane::GTE::gte_nclip},
    {"OP", 0x0C, Tolvane::GTE::gte_op},       {"DPCS", 0x10, Tolvane::GTE::gte_dpcs},
    {"INTPL", 0x11, Tolvane::GTE::gte_intpl}, {"MVMVA", 0x12, Tolvane::GTE::gte_mvmva},
    {"NCDS", 0x13, Tolvane::GTE::gte_ncds},   {"CDP", 0x14, Tolvane::GTE::gte_cdp},
    {"NCDT", 0x16, Tolvane::GTE::gte_ncdt},   {"NCCS", 0x1B, Tolvane::GTE::gte_nccs},
    {"CC", 0x1C, Tolvane::GTE::gte_cc},       {"NCS", 0x1E, Tolvane::GTE::gte_ncs},
    {"NCT", 0x20, Tolvane::GTE::gte_nct},     {"SQR", 0x28, Tolvane::GTE::gte_sqr},
    {"DPCL", 0x29, Tolvane::GTE::gte_dpcl},   {"DPCT", 0x2A, Tolvane::GTE::gte_dpct},
    {"AVSZ3", 0x2D, Tolvane::GTE::gte_avsz3}, {"AVSZ4", 0x2E, Tolvane::GTE::gte_avsz4},
    {"RTPT", 0x30, Tolvane::GTE::gte_rtpt},   {"GPF", 0x3D, Tolvane::GTE::gte_gpf},
    {"GPL", 0x3E, Tolvane::GTE::gte_gpl},     {"NCCT", 0x3F, Tolvane::GTE::gte_ncct},
};

// Only the registers that differ are listed, but all 64 input words are printed, so a failing case
// can be replayed without the random generator.
std::string describe_mismatch(const char *path, uint32_t command, const uint32_t *in_d,
                              const uint32_t *in_c, const uint32_t *got_d, const uint32_t *got_c,
                              const uint32_t *want_d, const uint32_t *want_c) {
    std::string s;
    char line[160];
    std::snprintf(line, sizeof line, "%s, command 0x%07X:\n", path, command);
    s += line;
    for (int i = 0; i < 64; i++) {
        const uint32_t got = i < 32 ? got_d[i] : got_c[i - 32];
        const uint32_t want = i < 32 ? want_d[i] : want_c[i - 32];
        if (got != want) {
            // Masking with 31 turns the running index back into a register number: i = 63 is
            // reported as ctrl31.
            std::snprintf(line, sizeof line, "  %s%d: got 0x%08X want 0x%08X\n", i < 32 ? "data" : "ctrl",
                          i & 31, got, want);
            s += line;
        }
    }
    s += "  input data:";
    for (int i = 0; i < 32; i++) {
        std::snprintf(line, sizeof line, " %08X", in_d[i]);
        s += line;
    }
    s += "\n  input ctrl:";
    for (int i = 0; i < 32; i++) {
        std::snprintf(line, sizeof line, " %08X", in_c[i]);
        s += line;
    }
    return s;
}

// Runs one command on one register file through both paths and the model.
// Returns the FLAG the model produced, for the coverage counts.
uint32_t check_one(const Command &cmd, uint32_t command, const uint32_t *in_d, const uint32_t *in_c) {
    uint32_t want_d[32], want_c[32];
    // The model works in place, so it gets copies and the caller's input stays intact for the
    // other two runs and the failure text.
    std::memcpy(want_d, in_d, sizeof want_d);
    std::memcpy(want_c, in_c, sizeof want_c);
    // A false return means the model did not accept the command, and its output would then be no
    // basis for comparison.
    EXPECT_TRUE(gte_ref::execute(want_d, want_c, command));

    CPUState cpu;
    // The rest of the CPU record is zeroed so that the outcome cannot depend on stack contents.
    std::memset(&cpu, 0, sizeof cpu);
    std::memcpy(cpu.gte_data, in_d, sizeof cpu.gte_data);
    std::memcpy(cpu.gte_ctrl, in_c, sizeof cpu.gte_ctrl);
    gte_execute(&cpu, command);
    if (std::memcmp(cpu.gte_data, want_d, sizeof want_d) || std::memcmp(cpu.gte_ctrl, want_c, sizeof want_c)) {
        ADD_FAILURE() << describe_mismatch("gte_execute", command, in_d, in_c, cpu.gte_data, cpu.gte_ctrl,
                                           want_d, want_c);
    }

    GTEState g;
    // Loading and storing are under test here as well, since the comparison sees only what
    // gte_state_store writes back.
    Tolvane::GTE::gte_state_load(&g, in_d, in_c);
    cmd.record(&g, command);
    uint32_t rec_d[32], rec_c[32];
    Tolvane::GTE::gte_state_store(&g, rec_d, rec_c);
    if (std::memcmp(rec_d, want_d, sizeof want_d) || std::memcmp(rec_c, want_c, sizeof want_c)) {
        ADD_FAILURE() << describe_mismatch(cmd.name, command, in_d, in_c, rec_d, rec_c, want_d, want_c);
    }
    return want_c[31];
}

class GteCommandAgainstModel : public ::testing::TestWithParam<Command> {};

TEST_P(GteCommandAgainstModel, AgreesOnRandomRegisterFiles) {
    const Command &cmd = GetParam();
    // The seed is fixed for each opcode, so a failure repeats on the next run while commands still
    // get different streams.
    WordSource src(0x6E7E0000u + cmd.opcode);
    int clean = 0, flagged = 0;
    // HasFailure also sees the non-fatal failures raised in check_one, so the loop stops after the
    // first bad file instead of printing thousands.
    for (int i = 0; i < kFilesPerCase && !HasFailure(); i++) {
        uint32_t d[32], c[32];
        src.fill(d, c);
        // Bits 6-24 random (sf and lm among them; bits 20-24 must be
        // ignored), with every sf/lm pairing in turn.
        uint32_t command = src.bits(25) & ~0x3Fu & ~(1u << 19) & ~(1u << 10);
        // The two bits were cleared above so that i alone decides them: i = 0, 1, 2, 3 gives
        // neither, bit 19, bit 10 and both, or 2500 files per pairing.
        command |= cmd.opcode | ((i & 1) ? 1u << 19 : 0) | ((i & 2) ? 1u << 10 : 0);
        const uint32_t flag = check_one(cmd, command, d, c);
        if (flag == 0) clean++;
        // A file whose FLAG is non-zero with bit 31 clear counts towards neither total.
        if (flag & 0x80000000u) flagged++;
    }
    // The files must exercise both outcomes, or agreement proves little.
    // NCLIP raises only MAC0 flags, which need extreme screen words.
    EXPECT_GT(clean, kFilesPerCase / 200) << cmd.name;
    // For the other commands more than 50 of the 10000 files must set bit 31.
    if (cmd.opcode != 0x06) {
        EXPECT_GT(flagged, kFilesPerCase / 200) << cmd.name;
    }
}

INSTANTIATE_TEST_SUITE_P(AllCommands, GteCommandAgainstModel, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<Command> &info) { return std::string(info.param.name); });

// MVMVA: each of the 64 matrix / vector / translation selections.
class GteMvmvaSelection : public ::testing::TestWithParam<int> {};

TEST_P(GteMvmvaSelection, AgreesOnRandomRegisterFiles) {
    const int sel = GetParam();
    // The selection number packs three two-bit fields. 45 gives mx = 2, v = 3 and cv = 1, which
    // makes the command 0x5A012 before the other bits are added.
    const uint32_t mx = sel >> 4, v = (sel >> 2) & 3, cv = sel & 3;
    WordSource src(0x3A3A0000u + sel);
    const Command &cmd = kCommands[5];
    // Guards the fixed index above: if the table is reordered, the test stops here instead of
    // calling another command's function.
    ASSERT_EQ(cmd.opcode, 0x12u);
    for (int i = 0; i < kFilesPerCase && !HasFailure(); i++) {
        uint32_t d[32], c[32];
        src.fill(d, c);
        uint32_t command = 0x12 | mx << 17 | v << 15 | cv << 13;
        // Bits 19 and 10 cycle with i as in the suite above, and bits 20 to 24 are noise that must
        // not change the result.
        command |= ((i & 1) ? 1u << 19 : 0) | ((i & 2) ? 1u << 10 : 0) | src.bits(5) << 20;
        // The returned FLAG is dropped because this suite sets no coverage minimum.
        check_one(cmd, command, d, c);
    }
}

// Range leaves out its upper end, so the selections run from 0 to 63.
INSTANTIATE_TEST_SUITE_P(AllSelections, GteMvmvaSelection, ::testing::Range(0, 64),
                         [](const ::testing::TestParamInfo<int> &info) {
                             char name[32];
                             // The name splits the number just as the test body does, so selection
                             // 45 appears as mx2_v3_cv1.
                             std::snprintf(name, sizeof name, "mx%d_v%d_cv%d", info.param >> 4,
                                           (info.param >> 2) & 3, info.param & 3);
                             return std::string(name);
                         });

} // namespace
