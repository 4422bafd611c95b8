// The copy runs: a test copies this executable into a folder of its own
// (with or without assets) and starts it with LOOP_COPY_RUN set; before
// any test it then runs the loop for two frames over the PlayStation
// profile and prints, from the first frame, which pictures have textures,
// the main face, and the pad picture's alpha at its corners and centre
// (read back from its texture), then exits.
#include <SDL3/SDL.h>
#include <SDL3/SDL_opengl.h>
#include <imgui.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "tests/support/launcher_loop_harness.h"

namespace loop_test {
namespace {

void print_pictures() {
    const LauncherTexture *all[] = {&g_boxart,      &g_pad,          &g_pad_analog,  &g_pad_digital,
                                    &g_brand,       &g_memcard,      &g_verdict_ok,  &g_verdict_warn,
                                    &g_verdict_bad, &g_verdict_none, &g_wordmark,    &g_tpak};
    int present = 0;
    for (const LauncherTexture *t : all) present += t->name != 0;
    std::fprintf(stderr, "pictures present=%d\n", present);
    std::fprintf(stderr, "main face=%s\n", ImGui::GetFont()->GetDebugName());
    if (!g_pad.name) return;
    using GetTexImage = void (*)(GLenum, GLint, GLenum, GLenum, void *);
    using BindTexture = void (*)(GLenum, GLuint);
    auto get = reinterpret_cast<GetTexImage>(SDL_GL_GetProcAddress("glGetTexImage"));
    auto bind = reinterpret_cast<BindTexture>(SDL_GL_GetProcAddress("glBindTexture"));
    std::vector<unsigned char> px(size_t(g_pad.width) * g_pad.height * 4);
    bind(GL_TEXTURE_2D, g_pad.name);
    get(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    auto alpha = [&](int x, int y) { return int(px[(size_t(y) * g_pad.width + x) * 4 + 3]); };
    const int w = g_pad.width - 1, h = g_pad.height - 1;
    std::fprintf(stderr, "pad alpha corners=%d,%d,%d,%d centre=%d\n", alpha(0, 0), alpha(w, 0), alpha(0, h),
                 alpha(w, h), alpha(w / 2, h / 2));
}

int copy_main() {
    setenv("LNG_SMOKE_FRAMES", "2", 1);
    LauncherPlatform platform{};
    if (!launcher_platform_open(&platform, "Copy", 320, 240)) return 3;
    VorlinLauncherCConfig config{};
    config.title = "Brimwald";
    config.platform_name = "PLAYSTATION";
    config.theme_key = "psx";
    config.player_count = 1;
    VorlinLauncherCSettings settings{};
    auto model = std::make_unique<LauncherModel>();
    launcher_model_init(model.get(), &settings, &config, nullptr);
    g_draw = [](LauncherModel *, const LauncherTheme *, int) {
        if (g_frames == 1) print_pictures();
    };
    const LauncherTheme theme = launcher_theme_from_key("psx");
    const int result = launcher_backend_run(&platform, model.get(), &theme);
    launcher_platform_close(&platform);
    std::fprintf(stderr, "result=%d\n", result);
    return 0;
}

const int s_copy_run = [] {
    if (std::getenv("LOOP_COPY_RUN")) {
        std::fflush(nullptr);
        _exit(copy_main());
    }
    return 0;
}();

}  // namespace
}  // namespace loop_test
