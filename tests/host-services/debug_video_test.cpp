// The debug server's video accessors: scanlines with a strength kept when
// out of range, the resolution figures with and without a window (every
// pointer optional), and the FMV-skip configuration with its file.
#include "services_world.h"

#include <cmath>

#include "host/host_services.h"

using namespace services_test;

namespace {

using Calls = std::vector<std::string>;

// Calls the debug server's accessors directly and compares what they return with the globals
// behind them. The scanline setter stores its values and passes them to the OpenGL renderer on
// every call, the resolution query joins stored settings with sizes asked of the SDL window, and
// the FMV query copies out its configuration. Each test sets the globals it reads first, because
// they outlive it.
class DebugVideo : public AdaptiveWorld {};

TEST_F(DebugVideo, ScanlinesKeepTheStrengthWhenTheNewOneIsOutOfRange) {
    g_video_scanlines = 0;
    g_video_scanline_strength = 0.5f;
    psx_video_set_scanlines(1, 1.5f);
    EXPECT_EQ(g_video_scanlines, 1);
    float strength = -1.0f;
    EXPECT_EQ(psx_video_get_scanlines(&strength), 1);
    EXPECT_EQ(strength, 0.5f);
    // NaN compares false against both bounds, so only a check for being inside the range keeps it
    // out; testing for below 0 or above 1 would let it through.
    for (float bad : {-0.1f, NAN}) psx_video_set_scanlines(2, bad);
    EXPECT_EQ(g_video_scanline_strength, 0.5f);
    EXPECT_EQ(g_video_scanlines, 1) << "stored as 0 or 1";
    psx_video_set_scanlines(0, 0.25f);
    EXPECT_EQ(psx_video_get_scanlines(nullptr), 0);
    EXPECT_EQ(g_video_scanline_strength, 0.25f);
    psx_video_set_scanlines(1, 1.0f);
    EXPECT_EQ(g_video_scanline_strength, 1.0f) << "both ends are in range";
    // A refused strength still sends a call, with the old 0.50. The loop over bad values accounts
    // for the second and third entries.
    EXPECT_EQ(g_calls, (Calls{"gl_renderer_set_scanlines(1, 0.50)", "gl_renderer_set_scanlines(1, 0.50)",
                              "gl_renderer_set_scanlines(1, 0.50)", "gl_renderer_set_scanlines(0, 0.25)",
                              "gl_renderer_set_scanlines(1, 1.00)"}));
}

TEST_F(DebugVideo, TheResolutionInfoReportsTheWindowInPointsAndPixels) {
    psx_video_resolution_info(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    g_video_internal_res = 1080;
    g_video_internal_res_env = 0;
    g_video_ref_lines = 224;
    g_video_requested_scale = 5;
    g_video_hidpi_window = 1;
    int v[8];
    // Starting from -1 shows that the four window figures are written as 0 without a window, not
    // skipped.
    std::fill(std::begin(v), std::end(v), -1);
    psx_video_resolution_info(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
    EXPECT_EQ(std::vector<int>(v, v + 8), (std::vector<int>{1080, 224, 5, 1, 0, 0, 0, 0})) << "no window";

    open_window(800, 600);
    // A non-zero value here takes precedence over the configured 1080.
    g_video_internal_res_env = 2160;  // PSX_INTERNAL_RESOLUTION was given
    psx_video_resolution_info(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
    int pw = 0, ph = 0;
    // Pixels can differ from points on a scaled display, so the expected size is asked of SDL and
    // not assumed to be 800x600.
    ASSERT_TRUE(SDL_GetWindowSizeInPixels(sdl_window, &pw, &ph));
    EXPECT_EQ(std::vector<int>(v, v + 8), (std::vector<int>{2160, 224, 5, 1, 800, 600, pw, ph}));
    EXPECT_GT(pw, 0);
    int w = 0;
    psx_video_resolution_info(nullptr, nullptr, nullptr, nullptr, &w, nullptr, nullptr, nullptr);
    EXPECT_EQ(w, 800);
}

TEST_F(DebugVideo, TheFmvConfigNamesNoFileAsNull) {
    g_active_config_path.clear();
    g_auto_skip_fmv = 1;
    // The address does not fit a positive int, so it is held as a negative number and must come
    // back with the same 32 bits.
    g_fmv_skip_total_table = int(0x800A1230u);
    g_fmv_skip_movie_id = 0x000B4560;
    g_fmv_skip_no_xa_hold = 4;
    uint32_t on = 9, table = 0, movie = 0, hold = 0;
    const char *path = nullptr;
    debug_get_fmv_config(&on, &table, &movie, &hold, &path);
    EXPECT_EQ(on, 1u);
    EXPECT_EQ(table, 0x800A1230u);
    EXPECT_EQ(movie, 0x000B4560u);
    EXPECT_EQ(hold, 4u);
    EXPECT_STREQ(path, "(null)");
    g_active_config_path = "/games/brimwald/game.toml";
    debug_get_fmv_config(nullptr, nullptr, nullptr, nullptr, &path);
    EXPECT_STREQ(path, "/games/brimwald/game.toml");
    debug_get_fmv_config(nullptr, nullptr, nullptr, nullptr, nullptr);
    g_active_config_path.clear();
}

}  // namespace
