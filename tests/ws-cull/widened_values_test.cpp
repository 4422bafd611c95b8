// The widened values at 16:9 squash (M = 53, worked by hand: the 320-pixel
// picture squeezed to 3/4 leaves 40 pixels a side, 53 once stretched back),
// the plain values whenever M is 0, and the automatic screen-cull detection.
#include <vector>

#include "ws_cull_fixture.h"

namespace {

using namespace ws_cull_test;

// Every expected number here follows from the margin M, so the tests set up a display mode, assert
// M, and only then compare values.
class Widened : public WsCullTest {};

// The call is kept as a function, not as a computed value, because the same row is evaluated again
// under each display setup.
struct Value {
    const char *what;
    int (*fn)();
    // Expected results for M = 53 and for M = 0.
    int widened, plain;
};

// With M = 53, signed bounds move out by M: slti tests x < bound + M, bltz x < -M. The unsigned
// range tests shift both sides, x + M < bound + 2M, so -10 gives 43 < 426. screen_x_bound moves
// away from zero and leaves 0 alone; clip_edge_x moves only the exact edges 0 and width.
// player_x_bound scales by 426/320 and truncates, while depth_bound and plane_nx round to nearest.
const Value kValues[] = {
    {"slti(330, 320)", [] { return psx_ws_cull_slti(330, 320); }, 1, 0},      // 330 < 373
    {"slti(373, 320)", [] { return psx_ws_cull_slti(373, 320); }, 0, 0},
    {"slti_lower(-40, 0)", [] { return psx_ws_cull_slti_lower(-40, 0); }, 0, 1},  // -40 < -53
    {"slti_lower(-60, 0x10000)", [] { return psx_ws_cull_slti_lower(-60, 0x10000); }, 1, 1},  // imm16: 0
    {"sltiu(-10, 320)", [] { return psx_ws_cull_sltiu(-10, 320); }, 1, 0},   // 43 < 426; 0xFFFFFFF6 < 320
    {"sltiu(380, 320)", [] { return psx_ws_cull_sltiu(380, 320); }, 0, 0},   // 433 is not below 426
    {"vxrange(-10, 320)", [] { return psx_ws_cull_vxrange(-10, 320); }, 1, 0},  // 43 < 426; 0xFFF6
    {"vxrange(0x10005, 320)", [] { return psx_ws_cull_vxrange(0x10005, 320); }, 1, 1},  // low 16 bits
    {"bltz(-40)", [] { return psx_ws_cull_bltz(-40); }, 0, 1},
    {"bltz(-54)", [] { return psx_ws_cull_bltz(-54); }, 1, 1},
    {"bgez(-40)", [] { return psx_ws_cull_bgez(-40); }, 1, 0},
    {"bgez(-54)", [] { return psx_ws_cull_bgez(-54); }, 0, 0},
    {"xclip_bound(200)", [] { return psx_ws_xclip_bound(200); }, 0x7FFFFFFF, 200},
    {"screen_x_bound(-160)", [] { return psx_ws_screen_x_bound(-160); }, -213, -160},
    {"screen_x_bound(160)", [] { return psx_ws_screen_x_bound(160); }, 213, 160},
    {"screen_x_bound(0)", [] { return psx_ws_screen_x_bound(0); }, 0, 0},
    {"player_x_bound(320 << 16)", [] { return psx_ws_player_x_bound(320 << 16); }, 426 << 16, 320 << 16},
    {"player_x_bound(-1)", [] { return psx_ws_player_x_bound(-1); }, -1, -1},  // -426 / 320 truncated
    {"clip_edge_x(0, 320)", [] { return psx_ws_clip_edge_x(0, 320); }, -53, 0},
    {"clip_edge_x(320, 320)", [] { return psx_ws_clip_edge_x(320, 320); }, 373, 320},
    {"clip_edge_x(100, 320)", [] { return psx_ws_clip_edge_x(100, 320); }, 100, 100},
    {"clip_edge_x(368, 368)", [] { return psx_ws_clip_edge_x(368, 368); }, 421, 368},
    {"depth_bound(-7)", [] { return psx_ws_depth_bound(-7); }, -9, -7},      // -7 * 48 / 36 = -9.33
    {"depth_bound(3)", [] { return psx_ws_depth_bound(3); }, 4, 3},          // 4.0
    {"depth_bound(-5)", [] { return psx_ws_depth_bound(-5); }, -7, -5},      // -6.67
    {"depth_bound(300)", [] { return psx_ws_depth_bound(300); }, 400, 300},
    {"plane_nx(4096)", [] { return psx_ws_plane_nx(4096); }, 3072, 4096},    // 4096 * 36 / 48
    {"plane_nx(-2)", [] { return psx_ws_plane_nx(-2); }, -2, -2},            // -1.5: away from zero
    {"plane_nx(5)", [] { return psx_ws_plane_nx(5); }, 4, 5},                // 3.75
};

TEST_F(Widened, ValuesAt16By9Squash) {
    squash_16_9(true);
    // Asserted first, so that a wrong display setup stops the test here instead of failing row
    // after row of the table.
    ASSERT_EQ(psx_ws_x_margin(), 53);
    ASSERT_EQ(psx_ws_activation_margin(), 53);
    for (const Value &v : kValues) EXPECT_EQ(v.fn(), v.widened) << v.what;
}

TEST_F(Widened, PlainWheneverTheMarginIsZero) {
    struct Setup {
        const char *what;
        void (*apply)();
    };
    // Four separate ways to reach M = 0. The last keeps the 16:9 squash active and shows that an
    // override of 0 wins over it.
    const Setup setups[] = {
        {"widescreen off", [] {}},
        {"squash at 4:3", [] {
             gpu_ws_set_full_2d(1);
             gpu_ws_configure(4, 3, 0, 0, 1);
         }},
        {"16:9 frame presented at 4:3", [] { squash_16_9(false); }},
        {"margin override 0", [] {
             squash_16_9(true);
             gpu_ws_set_margin_override(0);
         }},
    };
    for (const Setup &s : setups) {
        // Clears what the previous setup left behind, so each one reaches a zero margin by its own
        // means.
        defaults();
        s.apply();
        ASSERT_EQ(psx_ws_x_margin(), 0) << s.what;
        for (const Value &v : kValues) EXPECT_EQ(v.fn(), v.plain) << s.what << ": " << v.what;
    }
}

TEST_F(Widened, GuardsAndTheOverrideChangeTheMargin) {
    squash_16_9(true);
    gpu_ws_set_cull_guard_pixels(7);
    gpu_ws_set_activation_guard_pixels(3);
    EXPECT_EQ(psx_ws_x_margin(), 60);
    // The activation guard is added on top of the cull guard: 53 + 7 + 3.
    EXPECT_EQ(psx_ws_activation_margin(), 63);
    EXPECT_EQ(psx_ws_clip_edge_x(0, 320), -60);
    // 379 is the last value below 320 + 60.
    EXPECT_EQ(psx_ws_cull_slti(379, 320), 1);
    // The override replaces the whole margin, guard included: the bound becomes -160 - 10, not
    // -160 - 17, and the player bound 320 + 2 * 10.
    gpu_ws_set_margin_override(10);
    EXPECT_EQ(psx_ws_screen_x_bound(-160), -170);
    EXPECT_EQ(psx_ws_player_x_bound(320), 340);
}

// ---- automatic detection -------------------------------------------------------------------

// R3000A encodings.
uint32_t slti(int rt, int rs, int imm) { return 0x0Au << 26 | uint32_t(rs) << 21 | uint32_t(rt) << 16 | (imm & 0xFFFF); }
uint32_t sltiu(int rt, int rs, int imm) { return 0x0Bu << 26 | uint32_t(rs) << 21 | uint32_t(rt) << 16 | (imm & 0xFFFF); }
// BLTZ and BGEZ share opcode 1 and differ only in the rt field, 0 against 1, so a detector has to
// look at that field as well. Masking the offset keeps a negative one out of it.
uint32_t bltz(int rs, int off) { return 0x01u << 26 | uint32_t(rs) << 21 | (off & 0xFFFF); }
uint32_t bgez(int rs, int off) { return 0x01u << 26 | uint32_t(rs) << 21 | 1u << 16 | (off & 0xFFFF); }
uint32_t addu(int rd, int rs, int rt) { return uint32_t(rs) << 21 | uint32_t(rt) << 16 | uint32_t(rd) << 11 | 0x21; }
// Computes rs - rt, so swapping the last two arguments gives a different subtraction.
uint32_t subu(int rd, int rs, int rt) { return uint32_t(rs) << 21 | uint32_t(rt) << 16 | uint32_t(rd) << 11 | 0x23; }
uint32_t addiu(int rt, int rs, int imm) { return 0x09u << 26 | uint32_t(rs) << 21 | uint32_t(rt) << 16 | (imm & 0xFFFF); }
constexpr uint32_t kNop = 0;

int has_cull(const std::vector<uint32_t> &w) { return psx_ws_func_has_screen_cull(w.data(), int(w.size())); }
// The index i counts words within the window; it is not an address.
int bltz_at(const std::vector<uint32_t> &w, int i) { return psx_ws_cull_bltz_at(w.data(), int(w.size()), i); }

TEST_F(Widened, FunctionsWithAWidthAndAHeightCompareHaveAScreenCull) {
    EXPECT_EQ(has_cull({addiu(2, 0, 1), slti(8, 4, 320), kNop, sltiu(9, 5, 224)}), 1);
    EXPECT_EQ(has_cull({sltiu(9, 5, 241), kNop, slti(8, 4, 321)}), 1);  // either order
    EXPECT_EQ(has_cull({slti(8, 4, 320), slti(9, 5, 321)}), 0);         // two widths
    EXPECT_EQ(has_cull({slti(8, 4, 224)}), 0);
    // The right immediates in ADDIU words do not count; only SLTI and SLTIU are considered.
    EXPECT_EQ(has_cull({addiu(8, 4, 320), addiu(9, 5, 224)}), 0);  // no compares
    EXPECT_EQ(has_cull({slti(8, 4, 320), kNop, kNop, kNop, slti(9, 4, -224)}), 0);  // 0xFF20 is no height
    EXPECT_EQ(has_cull({}), 0);
    EXPECT_EQ(psx_ws_func_has_screen_cull(nullptr, 4), 0);
    // The immediates come from the configuration.
    const int w[1] = {368}, h[1] = {320};
    gpu_ws_set_cull_imms(w, 1, h, 1);
    // 320 now counts as a height, which leaves the 320 and 224 pair on the next line without a
    // width.
    EXPECT_EQ(has_cull({slti(8, 4, 368), slti(9, 5, 320)}), 1);
    EXPECT_EQ(has_cull({slti(8, 4, 320), slti(9, 5, 224)}), 0);
    // One compare matching both lists is not a pair.
    const int both[1] = {300};
    // With 300 in both lists a single compare could fill both roles. Two separate compares are
    // required, as the last two checks show.
    gpu_ws_set_cull_imms(both, 1, both, 1);
    EXPECT_EQ(has_cull({slti(8, 4, 300)}), 0);
    EXPECT_EQ(has_cull({slti(8, 4, 300), sltiu(9, 4, 300)}), 1);
}

TEST_F(Widened, ScreenCullBranches) {
    // The width compare in the delay slot.
    const std::vector<uint32_t> slot = {kNop, bltz(4, 8), slti(2, 4, 320), kNop};
    EXPECT_EQ(bltz_at(slot, 1), 1);
    EXPECT_EQ(bltz_at({kNop, bltz(4, 8), slti(2, 4, 100)}, 1), 0);
    EXPECT_EQ(bltz_at(slot, 0), 0);   // not a BLTZ
    EXPECT_EQ(bltz_at(slot, -1), 0);
    // The window has four words, so 4 is the first index past its end.
    EXPECT_EQ(bltz_at(slot, 4), 0);
    EXPECT_EQ(bltz_at({bgez(4, 8), slti(2, 4, 320)}, 0), 0);
    // x = a + b tested, then b - a within four words and a width compare
    // within two after it.
    const std::vector<uint32_t> pattern = {addu(2, 4, 5), bltz(2, 8), kNop, kNop, subu(3, 4, 5), kNop,
                                           sltiu(6, 3, 321)};
    EXPECT_EQ(bltz_at(pattern, 1), 1);
    std::vector<uint32_t> far = pattern;
    // Inserting before the SUBU moves it and the compare together, so only the distance from the
    // BLTZ grows, from three words to four.
    far.insert(far.begin() + 4, kNop);  // the SUBU four words after: still found
    EXPECT_EQ(bltz_at(far, 1), 1);
    far.insert(far.begin() + 4, kNop);  // five words after
    EXPECT_EQ(bltz_at(far, 1), 0);
    std::vector<uint32_t> late = pattern;
    late.insert(late.begin() + 6, kNop);  // the compare three words after the SUBU
    EXPECT_EQ(bltz_at(late, 1), 0);
    std::vector<uint32_t> other = pattern;
    other[4] = subu(3, 5, 4);  // other operands
    EXPECT_EQ(bltz_at(other, 1), 0);
    // Starts again from the intact pattern; otherwise the swapped SUBU alone would explain the 0
    // below.
    other = pattern;
    other[0] = addu(7, 4, 5);  // the sum is not what the BLTZ tests
    EXPECT_EQ(bltz_at(other, 1), 0);
    // Truncated windows do not read past their end.
    EXPECT_EQ(bltz_at({bltz(4, 8)}, 0), 0);
    // The window ends at the SUBU, which sits in the delay slot, so there is no compare left to
    // find.
    EXPECT_EQ(bltz_at({addu(2, 4, 5), bltz(2, 8), subu(3, 4, 5)}, 1), 0);
}

}  // namespace
