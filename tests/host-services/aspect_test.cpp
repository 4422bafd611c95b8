// The display aspect: which aspects a mod or the debug server may choose
// and the lines they print, the projection mode handed to the GTE and the
// GPU for each aspect and setting (and nothing handed again while neither
// changes), the native-wide setter and the netplay split screen's presets.
#include "services_world.h"

#include "gpu/gpu_ws.h"

using namespace services_test;

namespace {

using Calls = std::vector<std::string>;

// Drives the aspect setters and refresh_widescreen_projection, then checks the globals they leave,
// the lines they print and the calls that reach the renderers, the GTE and the GPU. The setters
// store an aspect or an adaptive limit; the refresh derives a projection mode from it and hands
// both on only when one of them changed. Calls gather in g_calls in order, so a test clears the
// list before each step it wants to see alone. Loops over a table put the aspect state back first,
// since the program keeps it in globals.
class Aspect : public AspectWorld {};

// ---- which aspects may be chosen --------------------------------------------------------

struct AspectCase {
    uint32_t num, den;
    bool valid;
};

// Both ends of the range are included, and the ratio is judged without reducing it: 20:15 equals
// 4:3 and passes. 99:30 is 3.3, under 32:9 at about 3.56, while 33:9 is about 3.67 and fails. 5:4
// is 1.25, narrower than 4:3. A zero term or a term above 99 is refused as well.
constexpr AspectCase kAspects[] = {
    {4, 3, true},   {32, 9, true},  {16, 9, true},  {21, 9, true},   {20, 15, true}, {99, 30, true},
    {1, 1, false},  {33, 9, false}, {100, 9, false}, {0, 3, false},  {4, 0, false},  {4, 100, false},
    {5, 4, false},  {99, 99, false},
};

TEST_F(Aspect, AFixedAspectIsTakenBetween43And329WithTermsUpTo99) {
    for (const AspectCase &c : kAspects) {
        SCOPED_TRACE(testing::Message() << c.num << ":" << c.den);
        g_video_aspect_num = 4;
        g_video_aspect_den = 3;
        // Adaptive view starts on so that both outcomes show: an accepted aspect turns it off and
        // a refused one leaves it on. For the 4:3 row this flag is the only state that changes.
        g_ws_adaptive_view = true;
        EXPECT_EQ(display_aspect_valid(c.num, c.den), c.valid ? 1 : 0);
        int answer = -1;
        const Printed p = printed([&] { answer = psx_mod_set_fixed_display_aspect(c.num, c.den); });
        const std::string text = std::to_string(c.num) + ":" + std::to_string(c.den) + "\n";
        if (c.valid) {
            EXPECT_EQ(answer, 1);
            EXPECT_EQ(p.out, "tolvane: mod selected fixed display aspect " + text);
            EXPECT_EQ(p.err, "");
            // The terms are stored as given, so 20:15 stays 20 and 15.
            EXPECT_EQ(g_video_aspect_num, int(c.num));
            EXPECT_EQ(g_video_aspect_den, int(c.den));
            EXPECT_FALSE(g_ws_adaptive_view);
        } else {
            EXPECT_EQ(answer, 0);
            EXPECT_EQ(p.out, "");
            EXPECT_EQ(p.err, "tolvane: mod rejected invalid display aspect " + text);
            EXPECT_EQ(g_video_aspect_num, 4) << "a refusal changes nothing";
            EXPECT_EQ(g_video_aspect_den, 3);
            EXPECT_TRUE(g_ws_adaptive_view);
        }
    }
    EXPECT_EQ(g_calls, Calls{}) << "the mod setter leaves the renderers and the projection to later";
}

TEST_F(Aspect, TheAdaptiveSetterTakesNoLimitOrAValidWidestAspect) {
    g_video_aspect_num = 16;
    g_video_aspect_den = 9;
    int answer = -1;
    // 0:0 is the one pair with a zero that is accepted, and it stands for no limit.
    Printed p = printed([&] { answer = psx_mod_set_adaptive_display_aspect(0, 0); });
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(p.out, "tolvane: mod selected adaptive display aspect (initial 16:9, fit to window, no upper "
                     "aspect limit)\n");
    EXPECT_TRUE(g_ws_adaptive_view);
    EXPECT_EQ(g_ws_adaptive_max_num, 0);
    EXPECT_EQ(g_ws_adaptive_max_den, 0);

    p = printed([&] { answer = psx_mod_set_adaptive_display_aspect(21, 9); });
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(p.out, "tolvane: mod selected adaptive display aspect (initial 16:9, range 4:3 through 21:9)\n");
    EXPECT_EQ(g_ws_adaptive_max_num, 21);
    EXPECT_EQ(g_ws_adaptive_max_den, 9);

    // A single zero is not half a limit: 0:9 and 21:0 are refused like 1:1, which is too narrow,
    // and 33:9, which is too wide.
    for (const auto &[num, den] : {std::pair{1u, 1u}, {0u, 9u}, {21u, 0u}, {33u, 9u}}) {
        // Switched off first, so a refusal that still enabled the adaptive view would be seen.
        g_ws_adaptive_view = false;
        p = printed([&] { answer = psx_mod_set_adaptive_display_aspect(num, den); });
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(p.out, "");
        EXPECT_EQ(p.err, "tolvane: mod rejected invalid adaptive display aspect " + std::to_string(num) + ":" +
                             std::to_string(den) + "\n");
        EXPECT_FALSE(g_ws_adaptive_view);
        EXPECT_EQ(g_ws_adaptive_max_num, 21) << "the limit stays";
    }
    EXPECT_EQ(g_video_aspect_num, 16) << "the adaptive setter leaves the aspect to the window";
}

TEST_F(Aspect, TheDebugSetterRefusesANegativeDenominatorAndAppliesAFixedAspectAtOnce) {
    g_ws_engaged = true;
    int answer = -1;
    // The last argument picks the setter, 0 for fixed and 1 for adaptive. The signed -1 turns into
    // 4294967295 as an unsigned term, which is above 99, so the ordinary range check refuses it.
    Printed p = printed([&] { answer = psx_debug_display_aspect(16, -1, 0); });
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(p.err, "tolvane: mod rejected invalid display aspect 16:4294967295\n");
    EXPECT_EQ(g_calls, Calls{});

    p = printed([&] { answer = psx_debug_display_aspect(16, 9, 0); });
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(p.out, "tolvane: mod selected fixed display aspect 16:9\n");
    // The order is part of the check: both renderers get the aspect before the GTE and the GPU. In
    // mode 2 the GTE stays at 4:3 while the GPU is told 16:9.
    EXPECT_EQ(g_calls, (Calls{"gl_renderer_set_display_aspect(16, 9)", "vk_renderer_set_display_aspect(16, 9)",
                              "gte_set_display_aspect(4, 3)", "gpu_ws_configure(16, 9, 0x00000000, 0, 2)"}));
    // The same aspect again is applied again: the debug server's choice
    // always reaches the GTE and the GPU.
    g_calls.clear();
    p = printed([&] { answer = psx_debug_display_aspect(16, 9, 0); });
    EXPECT_EQ(calls_of("gpu_ws_configure"), Calls{"gpu_ws_configure(16, 9, 0x00000000, 0, 2)"});

    p = printed([&] { answer = psx_debug_display_aspect(0, 0, 1); });
    EXPECT_EQ(answer, 1);
    EXPECT_TRUE(g_ws_adaptive_view);
    EXPECT_EQ(g_ws_adaptive_max_num, 0);
    p = printed([&] { answer = psx_debug_display_aspect(21, -9, 1); });
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(p.err, "tolvane: mod rejected invalid adaptive display aspect 21:4294967287\n");
}

// ---- the projection ------------------------------------------------------------------------

struct ProjectionCase {
    const char *name;
    int num, den;
    int native_wide;
    int local_viewport, netplay, split;  // the netplay split screen
    // Mode 0 is 4:3, mode 1 gives the GTE the wide aspect itself, and mode 2 keeps the GTE at 4:3
    // and leaves the widening to the GPU.
    int mode, gte_num, gte_den;
};

// Once the local viewport is on, the split frame decides instead of native-wide: without a split
// the mode is 1 although native-wide is 1, and with one it is 2 although native-wide is 0. A 4:3
// ratio gives mode 0 before either is considered, and 8:6 counts as 4:3.
constexpr ProjectionCase kProjections[] = {
    {"4:3", 4, 3, 1, 0, 0, 0, 0, 4, 3},
    {"16:9 native-wide", 16, 9, 1, 0, 0, 0, 2, 4, 3},
    {"16:9 squashed", 16, 9, 0, 0, 0, 0, 1, 16, 9},
    {"21:9 squashed", 21, 9, 0, 0, 0, 0, 1, 21, 9},
    {"an unreduced 4:3", 8, 6, 0, 0, 0, 0, 0, 4, 3},
    {"local viewport offline", 16, 9, 1, 1, 0, 0, 1, 16, 9},
    {"local viewport, no split frame", 16, 9, 1, 1, 1, 0, 1, 16, 9},
    {"local viewport, split frame", 16, 9, 0, 1, 1, 1, 2, 4, 3},
    {"local viewport at 4:3", 4, 3, 1, 1, 1, 1, 0, 4, 3},
};

// The guest's last frame drawn as two side-by-side halves, one draw area each.
void draw_split_frame() {
    present_test::show_display();
    present_test::gp0({0xE3000000u, 0xE4000000u | 239u << 10 | 159u});
    present_test::gp0({0xE3000000u | 160u, 0xE4000000u | 239u << 10 | 319u});
    // The split is reported for the last finished frame, so the tick has to follow the drawing.
    gpu_vblank_tick();
}

TEST_F(Aspect, TheProjectionModeFollowsTheAspectNativeWideAndTheSplitScreen) {
    for (const ProjectionCase &c : kProjections) {
        SCOPED_TRACE(c.name);
        start_gpu(1);
        // The mode and aspect last handed over must be forgotten between cases. Two neighbouring
        // rows are both 16:9 in mode 1, and the second would otherwise count as unchanged and hand
        // over nothing.
        reset_aspect_state();
        g_ws_engaged = true;
        // Non-zero values here show that the address and the HUD setting travel through as the
        // third and fourth arguments of gpu_ws_configure.
        g_ws_anchor_addr = 0x801F0000u;
        g_ws_hud_sprt = 1;
        g_video_aspect_num = c.num;
        g_video_aspect_den = c.den;
        g_ws_native_wide = c.native_wide;
        g_netplay_local_viewport = c.local_viewport;
        g_fake_netplay_active = c.netplay;
        if (c.split) draw_split_frame();
        // The split comes from what was drawn, not from a flag the test sets, so it is confirmed
        // before the mode is judged.
        ASSERT_EQ(gpu_last_frame_vertical_split_screen(), c.split);
        refresh_widescreen_projection();
        char gte[64], gpu[80];
        std::snprintf(gte, sizeof gte, "gte_set_display_aspect(%d, %d)", c.gte_num, c.gte_den);
        // The GPU receives the aspect unreduced, 8:6 in that row, while the GTE gets 4:3.
        std::snprintf(gpu, sizeof gpu, "gpu_ws_configure(%d, %d, 0x801F0000, 1, %d)", c.num, c.den, c.mode);
        EXPECT_EQ(g_calls, (Calls{gte, gpu}));
        EXPECT_EQ(g_ws_projection_mode, c.mode);
        GpuWsDebugInfo info{};
        gpu_ws_get_debug(&info);
        EXPECT_EQ(info.mode, c.mode) << "the GPU's widescreen module took it";

        g_calls.clear();
        refresh_widescreen_projection();
        EXPECT_EQ(g_calls, Calls{}) << "the same mode and aspect again: nothing";
    }
}

TEST_F(Aspect, NothingIsProjectedBeforeWidescreenIsEngagedAndOnlyChangesAfter) {
    g_video_aspect_num = 16;
    g_video_aspect_den = 9;
    refresh_widescreen_projection();
    EXPECT_EQ(g_calls, Calls{});
    // -1 means no mode has been handed over yet, so the first refresh after engagement always
    // differs from it.
    EXPECT_EQ(g_ws_projection_mode, -1);

    g_ws_engaged = true;
    refresh_widescreen_projection();
    EXPECT_EQ(calls_of("gpu_ws_configure"), Calls{"gpu_ws_configure(16, 9, 0x00000000, 0, 2)"});
    g_calls.clear();
    g_video_aspect_num = 21;  // the aspect alone changes: applied again in the same mode
    refresh_widescreen_projection();
    EXPECT_EQ(calls_of("gpu_ws_configure"), Calls{"gpu_ws_configure(21, 9, 0x00000000, 0, 2)"});
    g_calls.clear();
    g_video_aspect_num = 4;
    g_video_aspect_den = 3;
    refresh_widescreen_projection();
    EXPECT_EQ(g_calls, (Calls{"gte_set_display_aspect(4, 3)", "gpu_ws_configure(4, 3, 0x00000000, 0, 0)"}));
}

TEST_F(Aspect, SettingNativeWideForcesOneRefresh) {
    g_ws_engaged = true;
    g_video_aspect_num = 16;
    g_video_aspect_den = 9;
    refresh_widescreen_projection();
    g_calls.clear();

    // Leaving native-wide moves 16:9 from mode 2 to mode 1, so the GTE now takes the wide aspect
    // too.
    psx_ws_set_native_wide(0);
    EXPECT_EQ(psx_ws_get_native_wide(), 0);
    EXPECT_EQ(g_calls, (Calls{"gte_set_display_aspect(16, 9)", "gpu_ws_configure(16, 9, 0x00000000, 0, 1)"}));
    g_calls.clear();
    psx_ws_set_native_wide(0);  // unchanged, applied once more all the same
    EXPECT_EQ(g_calls.size(), 2u);
    g_calls.clear();
    // The forced refresh records what it handed over, so an ordinary one straight after it finds
    // no change.
    refresh_widescreen_projection();
    EXPECT_EQ(g_calls, Calls{});
    // Any non-zero value is stored as 1.
    psx_ws_set_native_wide(7);
    EXPECT_EQ(psx_ws_get_native_wide(), 1);
    EXPECT_EQ(calls_of("gpu_ws_configure"), Calls{"gpu_ws_configure(16, 9, 0x00000000, 0, 2)"});

    g_ws_engaged = false;  // before engagement the setting is only stored
    g_calls.clear();
    psx_ws_set_native_wide(0);
    EXPECT_EQ(g_calls, Calls{});
    EXPECT_EQ(g_ws_native_wide, 0);
}

// ---- the netplay split screen's presets --------------------------------------------------------

struct PresetCase {
    const char *name;
    int on, local_viewport, preset;
    const char *viewport;  // the GPU's local viewport call
    int num, den;          // the aspect afterwards
    bool adaptive;
};

// The viewport needs all three of the switch, the local viewport setting and a preset; with one
// missing it is turned off and the aspect stays 4:3. Preset 3 starts at 16:9 and lets the window
// widen it up to 21:9.
constexpr PresetCase kPresets[] = {
    {"off", 0, 1, 1, "gpu_ws_set_netplay_local_viewport(0, 0)", 4, 3, false},
    {"no local viewport", 1, 0, 1, "gpu_ws_set_netplay_local_viewport(0, 0)", 4, 3, false},
    {"no preset", 1, 1, 0, "gpu_ws_set_netplay_local_viewport(0, 0)", 4, 3, false},
    {"16:9", 1, 1, 1, "gpu_ws_set_netplay_local_viewport(1, 1)", 16, 9, false},
    {"21:9", 1, 1, 2, "gpu_ws_set_netplay_local_viewport(1, 1)", 21, 9, false},
    {"adaptive up to 21:9", 1, 1, 3, "gpu_ws_set_netplay_local_viewport(1, 1)", 16, 9, true},
};

TEST_F(Aspect, TheNetplayPresetsGiveTheirAspects) {
    for (const PresetCase &c : kPresets) {
        SCOPED_TRACE(c.name);
        reset_aspect_state();
        g_netplay_local_viewport = c.local_viewport;
        g_netplay_local_viewport_aspect = c.preset;
        // Slot 1 differs from the 0 passed when the viewport is off, so the second argument shows
        // whether the slot was used.
        g_fake_local_slot = 1;
        printed([&] { apply_netplay_local_viewport_aspect(c.on); });
        // This is the only call: the chosen aspect is stored and not yet sent to the renderers or
        // the projection.
        EXPECT_EQ(g_calls, Calls{c.viewport});
        EXPECT_EQ(g_video_aspect_num, c.num);
        EXPECT_EQ(g_video_aspect_den, c.den);
        EXPECT_EQ(g_ws_adaptive_view, c.adaptive);
        if (c.adaptive) {
            EXPECT_EQ(g_ws_adaptive_max_num, 21);
            EXPECT_EQ(g_ws_adaptive_max_den, 9);
        }
    }
}

TEST_F(Aspect, ANewSessionHasNoAdaptiveViewAndA169Limit) {
    // Starts from an adaptive view without a limit, so the reset has to change the flag and both
    // limit terms.
    printed([] { psx_mod_set_adaptive_display_aspect(0, 0); });
    display_aspect_reset_session();
    EXPECT_FALSE(g_ws_adaptive_view);
    EXPECT_EQ(g_ws_adaptive_max_num, 16);
    EXPECT_EQ(g_ws_adaptive_max_den, 9);
}

}  // namespace
