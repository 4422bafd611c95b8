// The renderer and internal-resolution choice: the factor from an internal
// resolution or supersampling with each renderer's cap, the launcher's
// list, PSX_INTERNAL_RESOLUTION, the video options and their lines, and
// netplay's narrowing (the OpenGL dual-raster switch kept by a double, or
// the stand-in's, which never reports it on).
#include <SDL3/SDL.h>

#include "doubles.h"
#include "gpu/gpu_render.h"
#include "host/host_neighbours.h"
#include "host/present_cadence.h"
#include "host/startup_video.h"
#include "settings_world.h"

namespace {

// Fixture for the renderer and scale tests. The backend, its scale and g_gl_active are not among
// the globals that reset_startup_globals() restores, so SetUp() and TearDown() handle them here.
// Without that, a test that ended on the OpenGL table would leave the next one starting on it.
class Video : public SettingsWorld {
protected:
    void SetUp() override {
        SettingsWorld::SetUp();
        reset_doubles();
        g_gl_active = false;
    }
    void TearDown() override {
        g_gl_active = false;
        gr_set_backend(0);
        gr_set_scale(1);
        SettingsWorld::TearDown();
    }
    // Runs the bring-up with its output captured. Each call replaces out and err, so a check after
    // it sees only the lines of the latest bring-up, which the loops below rely on.
    void bringup(bool netplay = false) {
        capture([&] { startup_video_bringup(netplay); });
    }
};

// A factor turns into the preset that rounds up to exactly that factor at the reference height: 5x
// at 240 lines is 1080, since 1080 / 240 = 4.5 rounds up to 5. Where no preset fits, the plain
// product stands, as in 7 x 240 = 1680, up to 8640. Factors of 1 and below give 1, the value for
// native.
TEST_F(Video, SupersamplingToLines) {
    const struct {
        int factor, ref, lines;
    } cases[] = {
        {4, 224, 720},   // ceil(720 / 224) = 4
        {7, 240, 1680},  // no preset needs 7x at 240 lines
        {40, 240, 8640}, // 9600 is past the largest
        {1, 240, 1},    {1, 480, 1}, {0, 240, 1}, {-3, 240, 1},
        {3, 240, 720},   {5, 240, 1080}, {6, 240, 1440}, {9, 240, 2160}, {18, 240, 4320},
        {2, 0, 480},     // a reference of 0 counts as 240
        {3, 480, 1080},  // 720 needs only 2x at 480, 1080 needs 3x
    };
    for (const auto &c : cases)
        EXPECT_EQ(psx_ir_from_supersampling(c.factor, c.ref), c.lines) << c.factor << "x at " << c.ref;
}

// The factor is lines over reference, rounded up, at least 1, then held to 32x on OpenGL and 4x on
// the other two. So 1080 / 240 = 4.5 gives 5 on OpenGL but 4 on software, 241 lines already need
// 2x, and 8640 / 240 = 36 comes down to 32. A reference of 0 or less counts as 240.
TEST_F(Video, LinesToAFactorUnderEachRenderersCap) {
    const struct {
        int lines, ref, renderer, factor;
    } cases[] = {
        {1080, 240, STARTUP_RENDERER_OPENGL, 5},
        {1080, 240, STARTUP_RENDERER_SOFTWARE, 4},
        {1080, 240, STARTUP_RENDERER_VULKAN, 4},
        {720, 224, STARTUP_RENDERER_OPENGL, 4},
        {8640, 240, STARTUP_RENDERER_OPENGL, 32},
        {241, 240, STARTUP_RENDERER_OPENGL, 2},
        {240, 240, STARTUP_RENDERER_OPENGL, 1},
        {1, 240, STARTUP_RENDERER_OPENGL, 1},
        {480, 0, STARTUP_RENDERER_OPENGL, 2},
        {480, -5, STARTUP_RENDERER_SOFTWARE, 2},
        {-1, 240, STARTUP_RENDERER_OPENGL, 1},  // no SDL video: display height unknown
    };
    for (const auto &c : cases) {
        // The reference height reaches the function through this global, not as an argument, so it
        // has to be set before each call.
        g_video_ref_lines = c.ref;
        EXPECT_EQ(startup_scale_for_lines(c.lines, c.renderer, nullptr), c.factor)
            << c.lines << " lines at " << c.ref << ", renderer " << c.renderer;
    }
}

TEST_F(Video, TheLaunchersListGetsANinthEntryForAResolutionBetweenPresets) {
    // At the built-in values (no internal resolution, 1x) the list is just its eight fixed
    // entries. Labels and values share an index; 1 stands for native and -1 for the display's
    // height.
    startup_ir_launcher_list();
    const char *labels[] = {"Native", "720p", "1080p", "1440p", "4K", "5K", "8K", "Match display"};
    const int lines[] = {1, 720, 1080, 1440, 2160, 2880, 4320, -1};
    ASSERT_EQ(g_ir_count, 8);
    for (int i = 0; i < 8; i++) {
        EXPECT_STREQ(g_ir_labels[i], labels[i]);
        EXPECT_EQ(g_ir_values[i], lines[i]);
    }
    const struct {
        int internal_res, scale, ref;
        const char *ninth;  // null: none
        int value;
    } cases[] = {
        {1680, 1, 240, "7x (1680 lines)", 1680},
        {0, 7, 240, "7x (1680 lines)", 1680},  // from supersampling
        {100, 1, 240, "1x (100 lines)", 100},
        {900, 1, 0, "4x (900 lines)", 900},
        {1080, 1, 240, nullptr, 0},
        {0, 4, 224, nullptr, 0},  // 720
        {0, 1, 240, nullptr, 0},
        {-1, 1, 240, nullptr, 0},
    };
    // An internal resolution of 0 hands the choice to supersampling, which is first turned into
    // lines: 7x at 240 is 1680 and needs a ninth entry, while 4x at 224 lands on the 720 preset
    // and needs none. The factor in the label is rounded up, so 900 lines at 240 (3.75) read as
    // 4x.
    for (const auto &c : cases) {
        g_video_internal_res = c.internal_res;
        g_video_scale = c.scale;
        g_video_ref_lines = c.ref;
        // The list is rebuilt from the globals on each call. The 1080 case follows one that added
        // a ninth entry, so its count of 8 also shows that the old entry does not linger.
        startup_ir_launcher_list();
        if (!c.ninth) {
            EXPECT_EQ(g_ir_count, 8) << c.internal_res << " " << c.scale;
            continue;
        }
        // Fatal on purpose of order: entry 8 is read just below and means something only when the
        // count is 9.
        ASSERT_EQ(g_ir_count, 9) << c.internal_res << " " << c.scale;
        EXPECT_STREQ(g_ir_labels[8], c.ninth);
        EXPECT_EQ(g_ir_values[8], c.value);
    }
    EXPECT_STREQ(kIrNote,
                 "Above 4x: OpenGL only. Past 16x on Apple GPUs only the displayed frame is kept at full resolution.");
    EXPECT_EQ(internal_resolution_for_launcher(), 1);
}

// Preset names are taken in either letter case, and a bare number is a count of lines read as
// decimal: "0720" is 720, not an octal value. A number with letters after it, a negative one, 1
// and anything past 8640 are refused, which leaves the global at 0.
TEST_F(Video, PsxInternalResolution) {
    g_video_renderer = STARTUP_RENDERER_SOFTWARE;
    const struct {
        const char *value;
        int lines;  // 0: refused
    } cases[] = {{"4K", 2160}, {"4k", 2160}, {"900", 900}, {"Display", -1}, {"native", 1}, {"0720", 720},
                 {"1", 0},     {"8641", 0},  {"", 0},      {"abc", 0},      {"12a", 0},    {"-900", 0}};
    for (const auto &c : cases) {
        // Zeroed for each case, so that a 0 after the bring-up means this value was refused and a
        // resolution accepted earlier cannot pass for this one's.
        g_video_internal_res_env = 0;
        setenv("PSX_INTERNAL_RESOLUTION", c.value, 1);
        bringup();
        EXPECT_EQ(g_video_internal_res_env, c.lines) << c.value;
        const std::string refused = std::string("tolvane: PSX_INTERNAL_RESOLUTION=") + c.value +
                                    " not understood (native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or lines)";
        // Checked in both directions: the line must be there for a refused value and must be
        // absent for an accepted one.
        EXPECT_EQ(has_line(out, refused), c.lines == 0) << c.value << "\n" << out;
    }
}

// The two sources give different factors, which tells them apart: 1440 / 240 is 6x, while the 720
// in the settings would have given 3x.
TEST_F(Video, TheEnvironmentsResolutionWinsOverTheSettings) {
    g_video_internal_res = 720;
    setenv("PSX_INTERNAL_RESOLUTION", "1440p", 1);
    bringup();
    EXPECT_EQ(g_video_requested_scale, 6);
    EXPECT_TRUE(has_line(out, "tolvane: internal resolution 1440p (reference 240 lines): 6x requested")) << out;
}

TEST_F(Video, SupersamplingPastTheCapIsClampedWithALine) {
    const struct {
        int renderer, scale, requested;
        const char *line;  // null: no clamp
    } cases[] = {
        {STARTUP_RENDERER_OPENGL, 40, 32, "tolvane: supersampling 40x clamped to 32x (opengl maximum)"},
        {STARTUP_RENDERER_SOFTWARE, 8, 4, "tolvane: supersampling 8x clamped to 4x (software maximum)"},
        {STARTUP_RENDERER_VULKAN, 5, 4, "tolvane: supersampling 5x clamped to 4x (vulkan maximum)"},
        {STARTUP_RENDERER_OPENGL, 32, 32, nullptr},
        {STARTUP_RENDERER_SOFTWARE, 0, 1, nullptr},
    };
    for (const auto &c : cases) {
        // The bring-up writes its results back into the start-up globals, the scale and the
        // requested scale among them, so each case begins again from the built-in values.
        reset_startup_globals();
        g_video_renderer = c.renderer;
        g_video_scale = c.scale;
        bringup();
        EXPECT_EQ(g_video_requested_scale, c.requested) << c.scale;
        if (c.line) EXPECT_TRUE(has_line(out, c.line)) << out;
        else EXPECT_EQ(out.find("clamped"), std::string::npos) << out;
        // This build's Vulkan runs on the software table, which keeps at
        // most 4x: the backend's clamp wins. The OpenGL table takes the
        // request at its context's creation and answers 1x until then.
        EXPECT_EQ(g_video_scale, gr_scale());
        // Requested and actual scale differ here: OpenGL at 40x has 32 requested but reads 1,
        // software at 8x has 4 requested and reads 4, and software at 0 reads 1.
        EXPECT_EQ(g_video_scale, c.renderer == STARTUP_RENDERER_OPENGL ? 1 : c.requested > 4 ? 4 : c.requested);
        EXPECT_TRUE(g_video_scale_applies);
    }
}

// The line names a preset by its label and any other height as a number of lines, and it prints
// the reference actually used, so a reference of 0 shows as 240. Match display has no window to
// measure yet: the request stays at 1x and the line promises no factor.
TEST_F(Video, AnInternalResolutionGivesTheFactorAndItsLine) {
    const struct {
        int renderer, lines, ref, requested;
        const char *line;
    } cases[] = {
        {STARTUP_RENDERER_OPENGL, 1080, 240, 5, "tolvane: internal resolution 1080p (reference 240 lines): 5x requested"},
        {STARTUP_RENDERER_SOFTWARE, 1080, 240, 4, "tolvane: internal resolution 1080p (reference 240 lines): 4x requested"},
        {STARTUP_RENDERER_SOFTWARE, 900, 0, 4, "tolvane: internal resolution 900 lines (reference 240 lines): 4x requested"},
        {STARTUP_RENDERER_OPENGL, 1, 224, 1, "tolvane: internal resolution Native (reference 224 lines): 1x requested"},
        {STARTUP_RENDERER_OPENGL, -1, 240, 1,
         "tolvane: internal resolution Match display (reference 240 lines): measured when the game window opens"},
    };
    for (const auto &c : cases) {
        reset_startup_globals();
        g_video_renderer = c.renderer;
        g_video_scale = 2;  // an internal resolution decides alone
        g_video_internal_res = c.lines;
        g_video_ref_lines = c.ref;
        bringup();
        // The native case is the telling one for precedence: 1x is requested although
        // supersampling stands at 2.
        EXPECT_EQ(g_video_requested_scale, c.requested) << c.lines;
        EXPECT_TRUE(has_line(out, c.line)) << out;
    }
}

// Three bring-ups show when each line appears. The supersampling line comes with a factor above 1,
// but also at 1x when antialiasing is off and the filter is bilinear; the screen-colour line needs
// a model other than 0. With all of these at their built-in values the backend line stands alone.
TEST_F(Video, TheBackendAndSummaryLines) {
    g_video_renderer = STARTUP_RENDERER_SOFTWARE;
    g_video_scale = 2;
    g_video_screen = 3;
    bringup();
    EXPECT_TRUE(has_line(out, "tolvane: renderer backend requested: software")) << out;
    EXPECT_TRUE(has_line(out, "tolvane: supersampling 2x (antialiasing on, texture filter nearest)")) << out;
    EXPECT_TRUE(has_line(out, "tolvane: screen-colour model trinitron")) << out;
    // Asks the render layer itself, so that the settings are known to have been applied and not
    // merely printed.
    EXPECT_EQ(gr_backend(), 0);
    EXPECT_EQ(gr_scale(), 2);

    reset_startup_globals();
    g_video_renderer = STARTUP_RENDERER_SOFTWARE;
    g_video_texfilter = 1;
    g_video_aa = 0;
    bringup();
    EXPECT_TRUE(has_line(out, "tolvane: supersampling 1x (antialiasing off, texture filter bilinear)")) << out;
    EXPECT_EQ(gr_texture_filter(), 1);
    EXPECT_EQ(out.find("screen-colour"), std::string::npos);

    reset_startup_globals();
    g_video_renderer = STARTUP_RENDERER_SOFTWARE;
    bringup();
    EXPECT_EQ(out, "tolvane: renderer backend requested: software\n") << "nothing else to say at 1x";
}

// The line appears when either switch ends up on, and the hint only when correction is on at 1x.
// PSX_GEOMETRY_CORRECTION overrides the setting both ways: "0" silences a correction that the
// settings turned on, and "yes" turns on one that they left off.
TEST_F(Video, TheGeometryLineAndItsSupersamplingHint) {
    const struct {
        int correction, perspective, scale;
        const char *env_correction;  // null: unset
        const char *line;            // null: no line
    } cases[] = {
        {1, 0, 1, nullptr,
         "tolvane: geometry correction on, perspective texturing off (needs [video] supersampling >= 2 to be visible)"},
        {1, 1, 2, nullptr, "tolvane: geometry correction on, perspective texturing on"},
        {0, 1, 1, nullptr, "tolvane: geometry correction off, perspective texturing on"},
        {0, 0, 1, nullptr, nullptr},
        {1, 0, 1, "0", nullptr},
        {1, 0, 1, "", nullptr},
        {0, 0, 1, "yes",
         "tolvane: geometry correction on, perspective texturing off (needs [video] supersampling >= 2 to be visible)"},
    };
    for (const auto &c : cases) {
        reset_startup_globals();
        g_video_renderer = STARTUP_RENDERER_SOFTWARE;
        g_video_geometry_correction = c.correction;
        g_video_perspective_texturing = c.perspective;
        g_video_scale = c.scale;
        // reset_startup_globals() does not touch the environment, so a case without a value has to
        // unset the variable or it would inherit the previous case's.
        if (c.env_correction) setenv("PSX_GEOMETRY_CORRECTION", c.env_correction, 1);
        else unsetenv("PSX_GEOMETRY_CORRECTION");
        bringup();
        if (c.line) EXPECT_TRUE(has_line(out, c.line)) << out;
        else EXPECT_EQ(out.find("geometry correction"), std::string::npos) << out;
    }
}

// The strength is read whether or not scanlines are on: "0" is taken with PSX_SCANLINES unset.
// Values outside 0 to 1 and text that is no number leave the built-in 0.5. "nan" needs its own
// case because it compares false with both bounds, so a check for "below 0 or above 1" would let
// it through.
TEST_F(Video, ScanlinesFromTheEnvironment) {
    const struct {
        const char *on, *strength;
        int scanlines;
        float result;
    } cases[] = {
        {"1", "0.3", 1, 0.3f}, {"0", "1.5", 0, 0.5f}, {"", "abc", 0, 0.5f},
        {nullptr, "0", 0, 0.0f}, {nullptr, "-0.1", 0, 0.5f}, {nullptr, "nan", 0, 0.5f},
    };
    for (const auto &c : cases) {
        reset_startup_globals();
        g_video_renderer = STARTUP_RENDERER_SOFTWARE;
        if (c.on) setenv("PSX_SCANLINES", c.on, 1);
        else unsetenv("PSX_SCANLINES");
        setenv("PSX_SCANLINE_STRENGTH", c.strength, 1);
        bringup();
        EXPECT_EQ(g_video_scanlines, c.scanlines) << c.on;
        EXPECT_FLOAT_EQ(g_video_scanline_strength, c.result) << c.strength;
    }
}

TEST_F(Video, AModsWideAspectIsAnnounced) {
    g_video_renderer = STARTUP_RENDERER_SOFTWARE;
    g_video_aspect_num = 16;
    g_video_aspect_den = 9;
    bringup();
    // The flag was true after the reset. A wide aspect clears it at bring-up, as widescreen is to
    // engage only at game entry; the 4:3 run at the end finds it untouched.
    EXPECT_FALSE(g_ws_engaged);
    EXPECT_TRUE(has_line(out, "tolvane: widescreen 16:9 (native-wide, present 1:1; engages at game entry)")) << out;

    reset_startup_globals();
    g_video_renderer = STARTUP_RENDERER_SOFTWARE;
    g_video_aspect_num = 21;
    g_video_aspect_den = 9;
    // With native-wide off the line describes the squash and stretched present instead, and with
    // the anchor address and HUD switch set it lists the sprite tags and HUD squash as well.
    g_ws_native_wide = 0;
    g_ws_anchor_addr = 0x800F0000;
    g_ws_hud_sprt = 1;
    bringup();
    EXPECT_TRUE(has_line(out, "tolvane: widescreen 21:9 (GTE X-squash + stretched present + sprite tags + HUD "
                              "squash; engages at game entry)"))
        << out;

    reset_startup_globals();
    g_video_renderer = STARTUP_RENDERER_SOFTWARE;
    bringup();
    EXPECT_TRUE(g_ws_engaged) << "4:3 leaves it";
    EXPECT_EQ(out.find("widescreen"), std::string::npos);
}

// In this mode the software raster stays at 1x as the authority for the game while OpenGL draws
// the picture at the player's factor. That is why the native-scale flag for the simulation is set
// and yet g_video_scale_applies remains true.
TEST_F(Video, NetplayOpenGlKeepsItsFactorForTheDualRasterPicture) {
    g_gl_dual_double = true;
    g_video_renderer = STARTUP_RENDERER_OPENGL;
    g_video_scale = 3;
    // Starts at 0, against the built-in 1, so that the 1 checked after the bring-up can only have
    // been set by it.
    g_gl_fbo_present = 0;
    bringup(true);
    // The space after the last \x escape is needed: a hex escape takes every hex digit that
    // follows it, so the d of "dual" would otherwise become part of it.
    EXPECT_TRUE(has_line(out, "tolvane: netplay \xE2\x80\x94 dual-raster (SW@1x CPU-auth + OpenGL present quality; "
                              "no FBO readback)"))
        << out;
    EXPECT_TRUE(has_line(out, "tolvane: renderer backend requested: opengl (netplay dual-raster)")) << out;
    EXPECT_TRUE(has_line(out, "tolvane: netplay GL present supersampling 3x (SW authority stays 1x)")) << out;
    EXPECT_EQ(g_gl_dual_state, 1);
    EXPECT_EQ(s_netplay_gl_present, 1);
    EXPECT_EQ(s_netplay_sim_native_scale, 1);
    EXPECT_EQ(g_gl_fbo_present, 1);
    EXPECT_EQ(g_video_requested_scale, 3);
    // The OpenGL table answers 1x until its context takes the request.
    EXPECT_EQ(g_video_scale, gr_scale());
    EXPECT_TRUE(g_video_scale_applies);
}

// When the double refuses the dual raster, the factor splits in two: the scale in use drops to 1,
// while the requested 3x survives for offline play. g_video_scale_applies turns false, and that is
// the flag which keeps startup_video_match_display() from raising the scale later.
TEST_F(Video, NetplayWithoutDualRasterRendersAtNativeScale) {
    g_gl_dual_double = true;
    g_gl_dual_refused = true;
    g_video_renderer = STARTUP_RENDERER_OPENGL;
    g_video_scale = 3;
    bringup(true);
    EXPECT_TRUE(has_line(out, "tolvane: netplay sim supersampling clamped to 1x (settings 3x kept for offline)"))
        << out;
    EXPECT_EQ(gr_scale(), 1);
    EXPECT_EQ(g_video_scale, 1);
    EXPECT_EQ(g_video_requested_scale, 3);
    EXPECT_FALSE(g_video_scale_applies);
}

TEST_F(Video, NetplayVulkanFallsBackToSoftware) {
    g_video_renderer = STARTUP_RENDERER_VULKAN;
    bringup(true);
    EXPECT_TRUE(has_line(out, "tolvane: netplay \xE2\x80\x94 Vulkan present not yet CPU-auth; using software window "
                              "(was vulkan)"))
        << out;
    EXPECT_TRUE(has_line(out, "tolvane: renderer backend requested: software (netplay sim)")) << out;
    // The global itself is rewritten, so code that reads the renderer after the bring-up sees
    // software and not the Vulkan that was asked for.
    EXPECT_EQ(g_video_renderer, STARTUP_RENDERER_SOFTWARE);
    EXPECT_EQ(gr_backend(), 0);

    reset_startup_globals();
    g_video_renderer = STARTUP_RENDERER_SOFTWARE;
    bringup(true);
    EXPECT_TRUE(has_line(out, "tolvane: renderer backend requested: software (netplay sim)")) << out;
    EXPECT_EQ(out.find("Vulkan"), std::string::npos);
}

// Under the OpenGL table (measured before its init), the window's display's
// height decides.
TEST_F(Video, MatchDisplayIsMeasuredOnTheWindowsDisplay) {
    // SDL picks its video driver inside SDL_Init, so the variable must be set before it. It is
    // listed in kPhaseEnvironment, which means TearDown() clears it again.
    setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    SDL_Window *window = SDL_CreateWindow("match", 320, 240, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    const int px = psx_sdl_display_pixel_height(window);
    ASSERT_GT(px, 0);
    // The display's height is not known beforehand, so the expected factor is worked out from the
    // measured one: 1080 px give (1080 + 239) / 240 = 5, 240 px or fewer give 1, and 32 is the
    // ceiling.
    const int factor = px <= 240 ? 1 : std::min(32, (px + 239) / 240);

    g_video_internal_res = -1;
    gr_set_backend(0);  // not the OpenGL table: nothing
    capture([&] { startup_video_match_display(window); });
    EXPECT_EQ(out, "");

    // The OpenGL table, before its init makes a context.
    capture([&] { gr_set_backend(1); });
    // Fatal because the next check expects no output, which the software backend would also give;
    // it proves something about the flag only with the OpenGL table selected.
    ASSERT_EQ(gr_backend(), 1);
    g_gl_active = false;
    g_video_scale_applies = false;  // netplay's software picture: nothing
    capture([&] { startup_video_match_display(window); });
    EXPECT_EQ(out, "");

    // Nothing but this flag has changed since the silent call above, so the line and the new
    // request are owed to it.
    g_video_scale_applies = true;
    capture([&] { startup_video_match_display(window); });
    EXPECT_EQ(out, "tolvane: internal resolution Match display: " + std::to_string(px) + " px -> " +
                       std::to_string(factor) + "x requested\n");
    EXPECT_EQ(g_video_requested_scale, factor);
    EXPECT_EQ(gr_scale(), 1) << "the OpenGL table takes the request at its init";

    g_video_internal_res = 1080;
    // A marker value: 1080 lines would give 5x, so a 9 left standing shows that a fixed resolution
    // is neither measured nor recomputed here.
    g_video_requested_scale = 9;
    capture([&] { startup_video_match_display(window); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(g_video_requested_scale, 9);

    // The backend is switched back while the window and SDL still exist; then the window goes, and
    // SDL last.
    capture([&] { gr_set_backend(0); });
    SDL_DestroyWindow(window);
    SDL_Quit();
}

}  // namespace
