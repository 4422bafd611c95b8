// The widescreen configuration and the margins behind every widened value,
// worked by hand from the display aspect: the squash ratio (4 den) / (3 num)
// in lowest terms; in squash mode M = ((xden - xnum) 160 + xnum / 2) / xnum
// plus the guard (the 320-pixel picture squeezed to xnum / xden leaves that
// much a side); in native-wide mode E = W (3 num - 4 den) / (8 den) rounded
// to nearest, M = E plus the guard on every frame and O = E on widened
// frames only; A = M + the activation guard while M > 0.
#include <vector>

#include "doubles.h"
#include "ws_fixture.h"

namespace {

using ws_test::WsTest;

// The guards and the override are the raw setter arguments, before any clamping. An override of -1
// means none, while 0 is a real override that forces M to 0. The last two rows of fields are the
// expected squash ratio and the M, A and O margins.
struct MarginCase {
    const char *name;
    int num, den, mode;
    bool gameplay;  // every frame is gameplay (full_2d), so widened
    int guard, activation_guard, override_px;
    int xnum, xden, m, a, o;
};

// The 21:9 squash row gives (3 x 160 + 2) / 4 = 120. An override replaces M together with its
// guard, but the activation guard still goes on top: 40 + 5 = 45. With override 0, M is 0, so A
// stays 0 despite its guard of 5, and O keeps 53 because it comes from the aspect alone. Guards
// are clamped to 0..256, so 300 and 300 give 53 + 256 = 309 and 309 + 256 = 565.
const MarginCase kMarginCases[] = {
    // name                         num den mode play guard act  ovr xn xd   M    A   O
    {"four_three_squash",             4, 3, 1, true,  0,   0,  -1, 1, 1,   0,   0,  0},
    {"four_three_squash_guards",      4, 3, 1, true,  7,   5,  -1, 1, 1,   0,   0,  0},
    {"sixteen_nine_squash",          16, 9, 1, true,  0,   0,  -1, 3, 4,  53,  53,  0},
    {"sixteen_nine_squash_guards",   16, 9, 1, true,  7,   5,  -1, 3, 4,  60,  65,  0},
    {"sixteen_nine_squash_menu",     16, 9, 1, false, 7,   5,  -1, 3, 4,   0,   0,  0},
    {"twentyone_nine_squash",        21, 9, 1, true,  0,   0,  -1, 4, 7, 120, 120,  0},
    {"sixteen_nine_native_wide",     16, 9, 2, true,  0,   0,  -1, 1, 1,  53,  53, 53},
    {"native_wide_menu_keeps_m",     16, 9, 2, false, 0,   0,  -1, 1, 1,  53,  53,  0},
    {"native_wide_guard_not_in_o",   16, 9, 2, true,  7,   5,  -1, 1, 1,  60,  65, 53},
    {"override_0_squash",            16, 9, 1, true,  7,   5,   0, 3, 4,   0,   0,  0},
    {"override_0_native_wide",       16, 9, 2, true,  7,   5,   0, 1, 1,   0,   0, 53},
    {"override_40_no_guard",         16, 9, 1, true,  7,   5,  40, 3, 4,  40,  45,  0},
    {"override_40_native_wide_menu", 16, 9, 2, false, 7,   0,  40, 1, 1,  40,  40,  0},
    {"guard_clamped_to_256",         16, 9, 1, true, 300, 300, -1, 3, 4, 309, 565,  0},
    {"guard_clamped_to_0",           16, 9, 1, true,  -5,  -5, -1, 3, 4,  53,  53,  0},
};

class Margins : public WsTest, public ::testing::WithParamInterface<MarginCase> {};

TEST_P(Margins, FollowTheAspectModeAndGuards) {
    const MarginCase &c = GetParam();
    gpu_ws_set_full_2d(c.gameplay);
    gpu_ws_set_cull_guard_pixels(c.guard);
    gpu_ws_set_activation_guard_pixels(c.activation_guard);
    gpu_ws_set_margin_override(c.override_px);
    // Configuring comes last because it resynchronises the wide target, which takes the frame's
    // decision from the gameplay setting already in place.
    gpu_ws_configure(c.num, c.den, 0, 0, c.mode);
    EXPECT_EQ(ws_xnum, c.xnum);
    EXPECT_EQ(ws_xden, c.xden);
    EXPECT_EQ(psx_ws_x_margin(), c.m);
    EXPECT_EQ(psx_ws_activation_margin(), c.a);
    EXPECT_EQ(ws_nw_offset(), c.o);
    EXPECT_EQ(ws_nw_extra(), 2 * c.o);
    // The debug record has to agree with the accessors. Its nw_extra is the total for both sides,
    // hence twice O.
    GpuWsDebugInfo d;
    gpu_ws_get_debug(&d);
    EXPECT_EQ(d.x_margin, c.m);
    EXPECT_EQ(d.activation_margin, c.a);
    EXPECT_EQ(d.squash[0], c.xnum);
    EXPECT_EQ(d.squash[1], c.xden);
    EXPECT_EQ(d.nw_extra, 2 * c.o);
}

INSTANTIATE_TEST_SUITE_P(Table, Margins, ::testing::ValuesIn(kMarginCases),
                         [](const auto &info) { return std::string(info.param.name); });

// cfg_num and cfg_den are the aspect as stored after the fallback; xnum and xden are the ratio
// derived from that stored pair, not from the arguments.
struct AspectCase {
    const char *name;
    int num, den;
    int cfg_num, cfg_den, xnum, xden;
};

// A component of 0 or below falls back on its own: 4 for num, 3 for den.
const AspectCase kAspectCases[] = {
    {"sixteen_nine", 16, 9, 16, 9, 3, 4},
    {"twentyone_nine_reduced_by_9", 21, 9, 21, 9, 4, 7},  // a = 36, b = 63, g = 9
    {"zero_both", 0, 0, 4, 3, 1, 1},
    {"negative_both", -16, -9, 4, 3, 1, 1},
    {"zero_num", 0, 3, 4, 3, 1, 1},
    {"zero_den", 16, 0, 16, 3, 1, 4},  // a = 12, b = 48
    {"negative_den", 3, -2, 3, 3, 4, 3},
};

class Aspects : public WsTest, public ::testing::WithParamInterface<AspectCase> {};

TEST_P(Aspects, GiveTheSquashRatioInLowestTerms) {
    const AspectCase &c = GetParam();
    gpu_ws_configure(c.num, c.den, 0, 0, 1);
    EXPECT_EQ(ws_cfg_num, c.cfg_num);
    EXPECT_EQ(ws_cfg_den, c.cfg_den);
    EXPECT_EQ(ws_xnum, c.xnum);
    EXPECT_EQ(ws_xden, c.xden);
    // The same aspect again in native-wide mode: the ratio left by the squash call, such as 3 / 4,
    // must be put back to 1 / 1 and not carried over.
    gpu_ws_configure(c.num, c.den, 0, 0, 2);
    EXPECT_EQ(ws_xnum, 1) << "no squash outside squash mode";
    EXPECT_EQ(ws_xden, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, Aspects, ::testing::ValuesIn(kAspectCases),
                         [](const auto &info) { return std::string(info.param.name); });

using Geometry = WsTest;

TEST_F(Geometry, NativeWideAt320Gives53ASideAndA426WideSurface) {
    gpu_ws_set_full_2d(1);
    gpu_ws_configure(16, 9, 0, 0, 2);
    EXPECT_EQ(ws_disp_w(), 320);
    EXPECT_EQ(ws_nw_extra_per_side(), 53);  // (36 + 12 x 320) / 72 = 3876 / 72
    // 320 + 2 x 53. Rounding is done per side, so the total is 426, although 320 x 4 / 3 is
    // 426.67.
    EXPECT_EQ(ws_nw_present_width(), 426);
    // The wide render target follows: a 426-wide surface with the 4:3 frame
    // buffer 53 columns in, drawn for the displayed frame buffer at x 0.
    EXPECT_EQ(g_wide_w, 426);
    EXPECT_EQ(g_wide_off, 53);
    EXPECT_NE(g_wide_cur, nullptr);
    EXPECT_EQ(g_wide_cur_base, 0);
}

TEST_F(Geometry, ADisplayWithoutWidthCountsAs320) {
    gpu_ws_set_full_2d(1);
    gpu_ws_configure(16, 9, 0, 0, 2);
    // The width changes after the configuration, so these values must be worked out from the
    // display width on each call, not cached by gpu_ws_configure.
    ws_test::g_display_width_override = 0;
    EXPECT_EQ(ws_disp_w(), 320);
    EXPECT_EQ(gpu_ws_display_width(), 320);
    EXPECT_EQ(ws_nw_extra_per_side(), 53);
    EXPECT_EQ(ws_nw_present_width(), 426);
    ws_test::g_display_width_override = 256;
    EXPECT_EQ(ws_disp_w(), 256);
    // 12 is 3 x 16 - 4 x 9, 72 is 8 x 9, and the added 36 is half the divisor, which turns the
    // truncating division into rounding to nearest.
    EXPECT_EQ(ws_nw_extra_per_side(), 43);  // (36 + 12 x 256) / 72 = 3108 / 72 = 43.2
    // The override is a global that outlives this test. A failed EXPECT does not leave the body,
    // so this line still runs.
    ws_test::g_display_width_override = -1;
}

TEST_F(Geometry, ViewIsTheExtraOnBothSidesOnWidenedNativeWideFrames) {
    WsView v;
    gpu_ws_configure(16, 9, 0, 0, 2);
    ws_view_current(&v);
    EXPECT_EQ(v.left, 0) << "a menu frame has no view";
    gpu_ws_set_full_2d(1);
    // No reconfiguration is needed: the view follows the gameplay setting at the time of the call.
    ws_view_current(&v);
    EXPECT_EQ(v.left, 53);
    EXPECT_EQ(v.right, 53);
    EXPECT_EQ(v.shift, 0);
    ws_view_packet(&v);
    EXPECT_EQ(v.left, 53) << "no background layer: the packet's view is the current one";
    gpu_ws_configure(16, 9, 0, 0, 1);
    ws_view_current(&v);
    EXPECT_EQ(v.left, 0) << "squash draws no margins";
}

// ---- setters ----------------------------------------------------------------------------

extern "C" void __real_pgxp_set_enabled(int on);
// -1 until the first call is seen, so a setter that never reaches the wrapper cannot pass for one
// that switched it off.
int g_pgxp_enabled = -1;
// The linker's --wrap option sends calls of pgxp_set_enabled here and makes the original reachable
// as __real_pgxp_set_enabled. C linkage keeps both names unmangled so that they match. The
// argument is recorded and then forwarded, so the real module's state still changes.
extern "C" void __wrap_pgxp_set_enabled(int on) {
    g_pgxp_enabled = on;
    __real_pgxp_set_enabled(on);
}

using Setters = WsTest;

TEST_F(Setters, PreciseNclipReDerivesThePreciseGeometryEnable) {
    gpu_ws_set_precise_nclip(1);
    EXPECT_EQ(ws_precise_nclip_cfg, 1);
    EXPECT_EQ(g_pgxp_enabled, 1);
    // Switching it off recomputes the enable from the remaining users, so the 0 expected here
    // depends on texture and geometry correction both being off.
    gpu_ws_set_precise_nclip(0);
    EXPECT_EQ(g_pgxp_enabled, 0) << "neither texture nor geometry correction is on";
}

TEST_F(Setters, StoreTheirValuesWithTheirClamps) {
    std::vector<uint32_t> values(20);
    for (size_t i = 0; i < values.size(); ++i) values[i] = uint32_t(100 + i);
    // 20 values are offered and 16 kept, so the last one stored is index 15, 100 + 15 = 115. A
    // negative count becomes 0.
    gpu_ws_set_gameplay_state_gate(0x800F0000u, values.data(), 20);
    EXPECT_EQ(ws_gameplay_state_addr, 0x800F0000u);
    EXPECT_EQ(ws_gameplay_state_value_count, 16);
    EXPECT_EQ(ws_gameplay_state_values[15], 115u);
    gpu_ws_set_gameplay_state_gate(0x800F0000u, values.data(), -3);
    EXPECT_EQ(ws_gameplay_state_value_count, 0);

    // Both bounds lose their segment bits, so a cached 0x8... address and an uncached 0xA...
    // address are stored as physical ones. The gate and anchor addresses in this test keep theirs.
    gpu_ws_set_nw_left_hud_packet_range(0x80012345u, 0xA0023456u);
    EXPECT_EQ(ws_nw_left_hud_packet_lo, 0x00012345u);
    EXPECT_EQ(ws_nw_left_hud_packet_hi, 0x00023456u);
    // The switch is reduced to 0 or 1, but the percentage is stored as given, even above 100.
    gpu_ws_set_nw_textured_edges(5, 250);
    EXPECT_EQ(ws_nw_textured_edges, 1);
    EXPECT_EQ(g_ws_tex_edge_pct, 250);
    gpu_ws_set_auto_hooks(0, 9);
    EXPECT_EQ(ws_auto_cull_on_cfg, 0);
    EXPECT_EQ(ws_auto_backdrop_on_cfg, 1);
    // This switch is kept in the margin variable itself, as -2 for on and 0 for off.
    gpu_ws_set_adaptive_backdrop_preload(1);
    EXPECT_EQ(g_ws_bd_margin, -2);
    gpu_ws_set_adaptive_backdrop_preload(0);
    EXPECT_EQ(g_ws_bd_margin, 0);
    gpu_ws_set_clear_reveal(3);
    EXPECT_EQ(ws_clear_reveal, 1);
    gpu_ws_configure(16, 9, 0x801F0000u, 1, 1);
    EXPECT_EQ(ws_anchor_addr, 0x801F0000u);
    EXPECT_EQ(ws_hud_sprt, 1);
    EXPECT_EQ(ws_mode, 1);
}

// Each setting differs from what an unconfigured state would hold, for example xnum 3 instead of
// 1. The checks come after both resets, so a field cleared by either one fails.
TEST_F(Setters, ResetLeavesTheConfigurationAlone) {
    gpu_ws_set_full_2d(1);
    gpu_ws_set_cull_guard_pixels(9);
    gpu_ws_configure(16, 9, 0, 0, 1);
    ws_test::gp1(0x00000000u);  // GP1(00h)
    gpu_init();
    EXPECT_EQ(ws_mode, 1);
    EXPECT_EQ(ws_xnum, 3);
    EXPECT_EQ(ws_full_2d, 1);
    EXPECT_EQ(ws_cull_guard_pixels, 9);
}

}  // namespace
