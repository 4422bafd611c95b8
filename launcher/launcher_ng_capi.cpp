// The launcher's entry point: one launcher run from the host's records to
// its answer (see launcher_ng_capi.h), and the quit-SDL switch.
#include "launcher/launcher_ng_capi.h"

#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

#include "input/launcher_binds.h"
#include "launcher/launcher_boot_timing.h"
#include "launcher/launcher_file_picker.h"
#include "launcher/launcher_settings_file.h"

namespace {

// The netplay request block of the settings record: the request and the
// bytes reserved after it, up to the pad identifiers.
constexpr size_t kNetplayBlockBytes = 240;
static_assert(offsetof(VorlinLauncherCSettings, pad_guid) - offsetof(VorlinLauncherCSettings, netplay) ==
              kNetplayBlockBytes);

void copy_cut(char *out, size_t capacity, const char *text) {
    const size_t len = std::min(std::strlen(text), capacity - 1);
    std::memcpy(out, text, len);
    out[len] = '\0';
}

// The model over the records: the settings file (unless in game), the
// model, whether the launcher keeps the settings file itself, bindings.
void start_model(LauncherPlatform &platform, LauncherModel &model, VorlinLauncherCSettings *settings,
                 const VorlinLauncherCConfig *config, const char *image_path) {
    if (config) {
        launcher_platform_set_icon(&platform, config->icon_path);
        if (!config->in_game) launcher_settings_load(settings, config);
        launcher_model_init(&model, settings, config, image_path);
        model.settings_file_managed =
            config->platform_name && strcasecmp(config->platform_name, "SUPER NINTENDO") == 0 ? 1 : 0;
        launcher_binds_load(&model, config->config_ini_path, config->keybinds_path);
    } else {
        launcher_settings_load(settings, nullptr);
        launcher_model_init(&model, settings, nullptr, image_path);
        model.settings_file_managed = 0;
        launcher_binds_load(&model, nullptr, nullptr);
    }
}

}  // namespace

extern "C" {

void vorlin_launcher_set_preserve_sdl(int preserve) { launcher_platform_set_quit_sdl(!preserve); }

int vorlin_launcher_run_window(const char *title, VorlinLauncherCSettings *settings,
                               const VorlinLauncherCConfig *config, const char *, const char *image_path, char *out,
                               size_t capacity) {
    g_last_relaunch_exe[0] = '\0';
    if (launcher_file_picker_selftest()) return LAUNCHER_RUN_NO_WINDOW;
    launcher_boot_timing_mark("vui:run_window:enter");

    LauncherPlatform platform;
    if (!launcher_platform_open(&platform, title ? title : "Launcher", LAUNCHER_WINDOW_WIDTH, LAUNCHER_WINDOW_HEIGHT))
        return LAUNCHER_RUN_NO_WINDOW;

    // The model is large: it lives on the heap for the run.
    auto model = std::make_unique<LauncherModel>();
    start_model(platform, *model, settings, config, image_path);
    auto snapshot = std::make_unique<VorlinLauncherCSettings>(model->settings);
    launcher_boot_timing_mark("vui:model+binds_ready");

    const LauncherTheme theme = launcher_theme_from_key(config ? config->theme_key : nullptr);
    const int action = launcher_backend_run(&platform, model.get(), &theme);

    launcher_platform_close(&platform);
    launcher_boot_timing_mark("vui:platform_closed");
    launcher_model_commit(model.get(), settings);
    launcher_settings_save(&model->settings, snapshot.get(), config);

    if (action == 1 || action == 3) {
        if (out && capacity) {
            const char *effective = launcher_model_effective_rom_path(model.get());
            if (effective && effective[0]) copy_cut(out, capacity, effective);
            else if (image_path && image_path[0]) copy_cut(out, capacity, image_path);
            else out[0] = '\0';
        }
        if (action == 1) return LAUNCHER_RUN_PLAY;
        if (model->relaunch_exe[0]) copy_cut(g_last_relaunch_exe, sizeof g_last_relaunch_exe, model->relaunch_exe);
        return LAUNCHER_RUN_RELAUNCH;
    }
    if (settings) std::memset(reinterpret_cast<char *>(settings) + offsetof(VorlinLauncherCSettings, netplay), 0,
                              kNetplayBlockBytes);
    return LAUNCHER_RUN_QUIT;
}

}
