// The interpreter's widescreen site analysis: the backdrop kind of code
// windows built by hand (the division of the camera x by 80 and its two
// offsets, the register tracking through moves, calls and branch targets),
// the screen-cull scans over guest RAM with their caches and windows, and
// the backdrop preload the interpreter applies at a recognised site.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/dirty_ram_interp.h"
#include "core/interp_ws_sites.h"
#include "core/memory.h"
#include "core/psx_runtime.h"
#include "tests/interp/mips_asm.h"
#include "tests/ws-frame/ws_fixture.h"

namespace {

using namespace mips;
using Words = std::vector<uint32_t>;

// Taking the left operand by value gives a copy to append to, so shared pieces such as kCamera and
// kMagic stay as they are while each case is assembled from them.
Words operator+(Words a, const Words &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// The parentheses pick the vector's count-and-value constructor; in braces the two arguments would
// be read as a list of two words.
Words nops(int n) { return Words(size_t(n), nop()); }

// The game's backdrop routine: the camera x loaded from 0x1F800176 into
// s1, 0x66666667 built in t1, their product's high word shifted right by 5
// (the camera x over 80) into t3, and the two offsets of the background
// window from it (words 7 and 8).
const Words kCamera = {lui(t0, 0x1F80), lh(s1, 0x176, t0)};
// 0x66666667 is 2^37 / 80 rounded up, so the high word of the product (2^32) and a further shift
// by 5 divide by 80: for x = 1234 the high word is 493, and 493 >> 5 = 15.
const Words kMagic = {lui(t1, 0x6666), ori(t1, t1, 0x6667)};
Words divide(uint32_t camera = s1, uint32_t magic = t1) { return {mult(camera, magic), mfhi(t2), sra(t3, t2, 5)}; }
// Camera, constant and division take 2 + 2 + 3 words, which puts these ADDIUs at words 7 and 8 of
// the routine. Every word a case inserts ahead of them moves its expected indices up by one.
Words offsets(int a = 16, int b = 48) { return {addiu(a0, t3, a), addiu(a1, t3, b), jr(ra), nop()}; }
const Words kRoutine = kCamera + kMagic + divide() + offsets();

constexpr uint32_t kStart = 0x00100000u;  // the window's physical start

// Kind 1 marks the smaller of the two offsets and kind 2 the larger, whichever comes first in the
// code. aux is the distance between them and is reported at both sites: 48 - 16 = 32, and 8 - (-8)
// = 16.
struct KindCase {
    const char *name;
    Words words;
    int first, first_kind, second, second_kind;  // word indices, -1: none
    int aux;
};

// Indices are counted from the start of the assembled words. With 46 NOPs the LUI is word 2 and
// the MULT word 50, exactly 48 apart; a 47th NOP makes it 49 and the constant is lost. Branch
// offsets count from the delay slot: in one_branch_to_the_target the BEQ is word 4, so 5 + 3 = 8
// is the MULT. With two branches, 5 + 5 and 7 + 3 both reach word 10, and the tracking gives up
// because there is more than one way in.
const KindCase kKinds[] = {
    {"offsets_16_and_48", kRoutine, 7, 1, 8, 2, 32},
    {"larger_offset_first", kCamera + kMagic + divide() + offsets(48, 16), 7, 2, 8, 1, 32},
    {"equal_offsets", kCamera + kMagic + divide() + offsets(16, 16), -1, 0, -1, 0, 0},
    {"negative_offset", kCamera + kMagic + divide() + offsets(-8, 8), 7, 1, 8, 2, 16},
    {"bare_lui_constant", kCamera + Words{nop(), lui(t1, 0x6666)} + divide() + offsets(), -1, 0, -1, 0, 0},
    {"constant_by_addiu", kCamera + Words{lui(t1, 0x6666), addiu(t1, t1, 0x6667)} + divide() + offsets(), 7, 1, 8,
     2, 32},
    {"constant_moved", kCamera + kMagic + Words{addu(t4, t1, zero)} + divide(s1, t4) + offsets(), 8, 1, 9, 2, 32},
    {"operands_swapped", kCamera + kMagic + divide(t1, s1) + offsets(), 7, 1, 8, 2, 32},
    {"camera_offset", kCamera + Words{addiu(s2, s1, 8)} + kMagic + divide(s2, t1) + offsets(), 8, 1, 9, 2, 32},
    {"camera_subtracted", kCamera + Words{subu(s2, s1, a3)} + kMagic + divide(s2, t1) + offsets(), 8, 1, 9, 2, 32},
    {"other_halfword", Words{lui(t0, 0x1F80), lh(s1, 0x174, t0)} + kMagic + divide() + offsets(), -1, 0, -1, 0, 0},
    // The constant is built within the 48 words before the MULT: its LUI at
    // the first of them, or one word further up.
    {"constant_at_reach", kCamera + kMagic + nops(46) + divide() + offsets(), 53, 1, 54, 2, 32},
    {"constant_beyond_reach", kCamera + kMagic + nops(47) + divide() + offsets(), -1, 0, -1, 0, 0},
    {"call_keeps_s1", kCamera + Words{jal(0x80020000u), nop()} + kMagic + divide() + offsets(), 9, 1, 10, 2, 32},
    {"t5_without_call", Words{lui(t0, 0x1F80), lh(t5, 0x176, t0)} + kMagic + divide(t5, t1) + offsets(), 7, 1, 8, 2,
     32},
    {"call_loses_t5", Words{lui(t0, 0x1F80), lh(t5, 0x176, t0), jal(0x80020000u), nop()} + kMagic +
                          divide(t5, t1) + offsets(),
     -1, 0, -1, 0, 0},
    {"jalr_loses_t1", kCamera + kMagic + Words{jalr(ra, t9), nop()} + divide() + offsets(), -1, 0, -1, 0, 0},
    // A word after a J and its delay slot is reached by a branch only.
    {"one_branch_to_the_target",
     kCamera + kMagic + Words{beq(a0, zero, 3), nop(), j(0x80020000u), nop()} + divide() + offsets(), 11, 1, 12, 2,
     32},
    {"two_branches_to_the_target",
     kCamera + kMagic + Words{beq(a0, zero, 5), nop(), bne(a1, zero, 3), nop(), j(0x80020000u), nop()} + divide() +
         offsets(),
     -1, 0, -1, 0, 0},
    {"no_branch_to_the_target", kCamera + kMagic + Words{j(0x80020000u), nop()} + divide() + offsets(), -1, 0, -1, 0,
     0},
    {"branch_before_mfhi", kCamera + kMagic + Words{mult(s1, t1), beq(a0, zero, 2), nop(), mfhi(t2), sra(t3, t2, 5)} +
                               offsets(),
     -1, 0, -1, 0, 0},
    {"shift_by_4", kCamera + kMagic + Words{mult(s1, t1), mfhi(t2), sra(t3, t2, 4)} + offsets(), -1, 0, -1, 0, 0},
    {"quotient_added_to", kCamera + kMagic + divide() + Words{addu(t3, t3, a2)} + offsets(), 8, 1, 9, 2, 32},
    {"move_as_offset_0", kCamera + kMagic + divide() + Words{addu(a0, t3, zero), addiu(a1, t3, 32)}, 7, 1, 8, 2, 32},
    {"quotient_overwritten", kCamera + kMagic + divide() + Words{addiu(a0, t3, 16), lui(t3, 0), addiu(a1, t3, 48)},
     -1, 0, -1, 0, 0},
    {"first_destination_overwritten",
     kCamera + kMagic + divide() + Words{addiu(a0, t3, 16), addiu(a0, t3, 48), addiu(a1, t3, 32)}, -1, 0, -1, 0, 0},
    {"second_offset_in_a_j_delay_slot",
     kCamera + kMagic + divide() + Words{addiu(a0, t3, 16), j(0x80020000u), addiu(a1, t3, 48)}, 7, 1, 9, 2, 32},
    {"second_offset_after_a_j", kCamera + kMagic + divide() + Words{addiu(a0, t3, 16), j(0x80020000u), nop(),
                                                                     addiu(a1, t3, 48)},
     -1, 0, -1, 0, 0},
    {"second_offset_too_far", kCamera + kMagic + divide() + Words{addiu(a0, t3, 16)} + nops(7) + Words{addiu(a1, t3, 48)},
     -1, 0, -1, 0, 0},
};

class BackdropKindAt : public ::testing::TestWithParam<KindCase> {};

// Every word of the window is queried, not just the two expected sites, so a kind reported for a
// load, a MULT or a NOP fails as well.
TEST_P(BackdropKindAt, RecordsTheTwoOffsetsOfTheQuotient) {
    const KindCase &c = GetParam();
    const int n = int(c.words.size());
    for (int i = 0; i < n; ++i) {
        // Starting from -1 shows that the call writes aux even where it finds no site; there it
        // has to become 0.
        int16_t aux = -1;
        const int kind = psx_ws_backdrop_kind_at(c.words.data(), n, kStart, kStart + 4u * uint32_t(i), &aux);
        // A case without sites has -1 for both indices, which no i equals, so 0 is wanted at all
        // of its words.
        const int want = i == c.first ? c.first_kind : i == c.second ? c.second_kind : 0;
        EXPECT_EQ(kind, want) << "word " << i;
        EXPECT_EQ(aux, want ? c.aux : 0) << "word " << i;
    }
}

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Table, BackdropKindAt, ::testing::ValuesIn(kKinds),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(BackdropKind, AtMost32SitesAreRecorded) {
    Words w;
    for (int i = 0; i < 17; ++i) w = w + kRoutine;  // 34 sites
    // One copy is 11 words long. Copies 0 to 15 supply the 32 sites that are kept, so word 7 of
    // copy 16 (word 183 of the window) is the first one dropped.
    const int n = int(w.size()), len = int(kRoutine.size());
    auto kind = [&](int copy, int word) {
        return psx_ws_backdrop_kind_at(w.data(), n, kStart, kStart + 4u * uint32_t(copy * len + word), nullptr);
    };
    EXPECT_EQ(kind(15, 7), 1);
    EXPECT_EQ(kind(15, 8), 2);
    EXPECT_EQ(kind(16, 7), 0);
    EXPECT_EQ(kind(16, 8), 0);
    EXPECT_EQ(psx_ws_backdrop_kind_at(nullptr, 4, kStart, kStart, nullptr), 0);
}

// ---- over guest RAM --------------------------------------------------------------------------

constexpr uint32_t kCode = 0x80100000u;

// The mask drops the segment bits and leaves an offset into the 2 MB of RAM. The code generation
// is not raised here, so a caller that changes words around an already analysed pc has to raise it
// to get a new answer.
void place(uint32_t addr, const Words &words) {
    std::memcpy(memory_get_ram_ptr() + (addr & 0x1FFFFFu), words.data(), words.size() * 4);
}
// Zeroes 0x4000 bytes starting 0x1000 below kCode, which covers the scan's 512 bytes on either
// side. A zero word is a NOP, so no compare from another test remains in the window.
void clear_code() { std::memset(memory_get_ram_ptr() + (kCode & 0x1FFFFFu) - 0x1000, 0, 0x4000); }

class CullScan : public ::testing::Test {
protected:
    void SetUp() override { clear_code(); }
    void TearDown() override { clear_code(); }
};

TEST_F(CullScan, AChangedWordOrARaisedGenerationAnalysesAgain) {
    place(kCode, {slti(v0, a0, 320), nop(), slti(v1, a1, 224)});
    EXPECT_EQ(ws_cull_site(kCode), 1);
    place(kCode + 8, {nop()});
    EXPECT_EQ(ws_cull_site(kCode), 1) << "the word at pc is unchanged: the cached answer";
    ++g_dirty_ram_code_gen;
    EXPECT_EQ(ws_cull_site(kCode), 0) << "a new code generation";
    // Putting the height compare back is not noticed either: the word at pc and the generation are
    // both unchanged, so the cached 0 stands until pc's own word changes.
    place(kCode + 8, {slti(v1, a1, 224)});
    EXPECT_EQ(ws_cull_site(kCode), 0);
    place(kCode, {slti(v0, a0, 321)});
    EXPECT_EQ(ws_cull_site(kCode), 1) << "a new word at pc";
    // Another address in the same entry takes it over.
    EXPECT_EQ(ws_cull_site(kCode + 0x8000u), 0);
    // The entry last held the other address's 0, so a 1 here means that kCode was analysed afresh.
    EXPECT_EQ(ws_cull_site(kCode), 1);
}

TEST_F(CullScan, TheWindowReaches512BytesEachWay) {
    struct Case {
        int offset;  // words from the compare at pc to the height compare
        int want;
    };
    // In bytes the window runs from -512 inclusive to +512 exclusive: 127 words is 508 and inside,
    // 128 is 512 and outside, -128 is -512 and inside, -129 is -516 and outside.
    const Case cases[] = {{127, 1}, {128, 0}, {-128, 1}, {-129, 0}};
    for (const Case &c : cases) {
        clear_code();
        // The compare at pc is the same word in each case, so without a new generation the answer
        // of the case before would be returned.
        ++g_dirty_ram_code_gen;
        place(kCode, {slti(v0, a0, 320)});
        // A negative offset wraps as unsigned and the addition wraps back: -128 words becomes
        // 0xFFFFFE00, which lands on kCode - 0x200.
        place(kCode + uint32_t(4 * c.offset), {sltiu(v1, a1, 241)});
        EXPECT_EQ(ws_cull_site(kCode), c.want) << c.offset;
    }
    // Near address 0 the window starts at 0; outside RAM nothing is a site.
    place(0x80000010u, {slti(v0, a0, 320), slti(v1, a1, 224)});
    EXPECT_EQ(ws_cull_site(0x80000010u), 1);
    // clear_code() does not reach this low address, so the two words are removed by hand.
    place(0x80000010u, {0, 0});
    EXPECT_EQ(ws_cull_site(0xBFC00000u), 0);
}

TEST_F(CullScan, ABltzIsACullBranchOnlyInScreenCullCode) {
    place(kCode, {slti(v1, a1, 224), bltz(a0, 4), slti(v0, a0, 320)});
    EXPECT_EQ(ws_bltz_cull_site(kCode + 4), 1);
    EXPECT_EQ(ws_bltz_cull_site(kCode + 8), 0) << "not a BLTZ";
    place(kCode, {nop()});
    // Only a neighbouring word changed, not the BLTZ at pc, so the generation has to be raised for
    // the scan to run again.
    ++g_dirty_ram_code_gen;
    EXPECT_EQ(ws_bltz_cull_site(kCode + 4), 0) << "no height compare";
}

// ---- the interpreter's backdrop preload --------------------------------------------------------

class Preload : public ws_test::WsTest {
protected:
    CPUState cpu{};
    static constexpr uint32_t kLayers = 0x80104000u, kLayer = 0x80105000u;

    void SetUp() override {
        WsTest::SetUp();
        clear_code();
        ++g_dirty_ram_code_gen;
        memory_reset_cpu(&cpu);
        place(kCode, kRoutine);
        // The quotient is set directly because the tests step single offset instructions and never
        // run the division. It need not agree with the camera halfword 1234 below, which is only
        // expected back in the ring entry.
        cpu.gpr[t3] = 100;  // the camera x over 80
        cpu.gpr[s7] = 3;    // layers
        cpu.gpr[s4] = kLayers;
        cpu.gpr[s0] = kLayer;
        // This 0x300 is what the expected end of the layer range, kLayers + 0x300 + 1024, is built
        // on. The 7 in the top byte of the word at kLayer comes back as the ring entry's cnt.
        place(kLayers + 12, {0x300});
        place(kLayer, {0x07000000u});
        const uint16_t camera = 1234;
        std::memcpy(memory_get_scratchpad_ptr() + 0x176, &camera, 2);
        g_ws_backdrop_lo = g_ws_backdrop_hi = 0;
        // Native-wide at 16:9 (M = 53, W = 320), every frame widened, the
        // automatic backdrop preload adaptive.
        gpu_ws_set_full_2d(1);
        gpu_ws_configure(16, 9, 0, 0, 2);
        gpu_ws_set_auto_hooks(0, 1);
        gpu_ws_set_adaptive_backdrop_preload(1);
    }
    void TearDown() override {
        clear_code();
        WsTest::TearDown();
    }
    // One interpreted instruction from RAM; 0: it went on sequentially.
    int step(uint32_t pc) {
        uint32_t next = 0, word = 0;
        std::memcpy(&word, memory_get_ram_ptr() + (pc & 0x1FFFFFu), 4);
        // Register changes stay in cpu from one step to the next. The sites write a0 and a1 only,
        // so t3 is still 100 for the second one.
        return exec_one_fetched(&cpu, pc, word, &next);
    }
    // The newest backdrop ring entry, as its JSON object.
    static std::string newest_ring_entry() {
        static char buf[1 << 17];
        psx_ws_backdrop_ring_json(buf, sizeof buf);
        const std::string all(buf);
        const size_t at = all.rfind("{\"f\":");
        // The entries are flat objects, so the first closing brace after the last opening ends the
        // newest one. An empty ring gives an empty string.
        return at == std::string::npos ? std::string() : all.substr(at, all.find('}', at) + 1 - at);
    }
    // The text is compared whole, so key order and number formats must match the ring's JSON
    // exactly. in is the plain sum of the instruction and out the value left in the register after
    // widening.
    static std::string entry(uint32_t pc, int kind, int aux, int in, int out, int ext, int cam, int cnt,
                             uint32_t base, uint32_t dl) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "{\"f\":%u,\"pc\":\"%08x\",\"k\":%d,\"wc\":%d,\"o\":%d,\"fin\":%d,\"ext\":%d,\"cam\":%d,"
                      "\"cnt\":%d,\"base\":\"%08x\",\"dl\":\"%08x\"}",
                      frame(), pc, kind, aux, in, out, ext, cam, cnt, base, dl);
        return text;
    }
};

TEST_F(Preload, ASiteGetsTheAdaptiveValueARingEntryAndTheLayerRange) {
    ASSERT_EQ(psx_ws_x_margin(), 53);
    // 116, the lower bound: less ceil(32 x 53 / 320) = 6.
    EXPECT_EQ(step(kCode + 28), 0);
    EXPECT_EQ(cpu.gpr[a0], 110u);
    EXPECT_EQ(newest_ring_entry(), entry(kCode + 28, 1, 32, 116, 110, 3, 1234, 7, kLayers, kLayer));
    EXPECT_EQ(g_ws_backdrop_lo, kLayers);
    EXPECT_EQ(g_ws_backdrop_hi, kLayers + 0x300u + 1024u);
    EXPECT_EQ(g_ws_bd_from_interp, 0);
    // 148, the upper bound: plus 6.
    cpu.gpr[s7] = 0;  // no layers: the range stays
    // Cleared so that a range written despite a layer count of 0, or of 257 further down, would
    // show up as a non-zero end.
    g_ws_backdrop_lo = g_ws_backdrop_hi = 0;
    EXPECT_EQ(step(kCode + 32), 0);
    EXPECT_EQ(cpu.gpr[a1], 154u);
    EXPECT_EQ(newest_ring_entry(), entry(kCode + 32, 2, 32, 148, 154, 0, 1234, 7, kLayers, kLayer));
    EXPECT_EQ(g_ws_backdrop_hi, 0u);
    cpu.gpr[s7] = 257;
    EXPECT_EQ(step(kCode + 32), 0);
    EXPECT_EQ(g_ws_backdrop_hi, 0u);
}

TEST_F(Preload, AMoveSiteTakesItsNonZeroOperand) {
    // The move counts as offset 0, so the bounds are 100 and 132, still 32 apart, and each moves
    // outward by the same 6. Here the quotient is the second operand of the ADDU and zero the
    // first.
    place(kCode + 28, {addu(a0, zero, t3), addiu(a1, t3, 32)});
    ++g_dirty_ram_code_gen;
    EXPECT_EQ(step(kCode + 28), 0);
    EXPECT_EQ(cpu.gpr[a0], 94u);  // 100 - ceil(32 x 53 / 320)
    EXPECT_EQ(step(kCode + 32), 0);
    EXPECT_EQ(cpu.gpr[a1], 138u);
}

TEST_F(Preload, OtherInstructionsAndFramesAtFourByThreeRunPlainly) {
    // The ring may already hold entries from earlier tests, so the check is that the newest one
    // does not change, not that the ring is empty.
    const std::string before = newest_ring_entry();
    cpu.gpr[a2] = 5;
    place(kCode + 64, {addiu(a0, a2, 16)});
    EXPECT_EQ(step(kCode + 64), 0);
    EXPECT_EQ(cpu.gpr[a0], 21u) << "no site";
    gpu_ws_set_full_2d(0);  // presented at 4:3
    EXPECT_EQ(step(kCode + 28), 0);
    // The site itself is unchanged, but on a 4:3 frame the ADDIU gives its plain 100 + 16.
    EXPECT_EQ(cpu.gpr[a0], 116u);
    EXPECT_EQ(newest_ring_entry(), before);
    EXPECT_EQ(g_ws_backdrop_lo, 0u);
}

}  // namespace
