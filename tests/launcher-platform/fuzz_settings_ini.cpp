// Fuzz target: the input written as the launcher-managed config.ini of the
// Super Nintendo profile with every gate open, loaded into a settings
// record, then an edited copy saved over it and the file loaded again.
// Whatever the file holds, every loaded number lies within its row's
// range (or kept the value it had) and text fields stay terminated, at
// both loads; otherwise the target aborts. (Which of two lines of one key
// the writer replaces is the key writer's; the reader takes the last.)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "launcher/launcher_settings_file.h"
#include "tests/support/scratch_dir.h"

namespace {

void require(bool ok, const char *what) {
    if (ok) return;
    std::fprintf(stderr, "settings file fuzz: %s\n", what);
    std::abort();
}

int field_int(const VorlinLauncherCSettings &s, const LauncherSettingRow &row) {
    int v = 0;
    std::memcpy(&v, reinterpret_cast<const char *>(&s) + row.field_offset, sizeof v);
    return v;
}

const char *field_text(const VorlinLauncherCSettings &s, const LauncherSettingRow &row) {
    return reinterpret_cast<const char *>(&s) + row.field_offset;
}

// Numbers in range (or as they were), texts terminated.
void check(const VorlinLauncherCSettings &s, const VorlinLauncherCSettings &before) {
    for (const LauncherSettingRow &row : kSettings) {
        if (row.type == LAUNCHER_SETTING_TEXT) {
            require(std::memchr(field_text(s, row), '\0', row.field_size) != nullptr, "unterminated text");
            continue;
        }
        const int v = field_int(s, row);
        require(v == field_int(before, row) || (v >= row.min && v <= row.max), "number outside its range");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static ScratchDir scratch("fuzz_settings_ini");
    const std::string path = scratch.file("config.ini");
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(data),
                                                                  std::streamsize(size));
    VorlinLauncherCConfig config;
    std::memset(&config, 0, sizeof config);
    config.platform_name = "SUPER NINTENDO";
    config.config_ini_path = path.c_str();
    config.offers_shader = config.offers_display_aspect = config.offers_frame_blend = config.offers_vsync = 1;
    config.offers_renderer = config.offers_audio_pack = config.offers_run_ahead = config.offers_rewind = 1;

    VorlinLauncherCSettings before;
    std::memset(&before, 0, sizeof before);
    before.WindowScale = 2;
    before.VSync = 1;
    before.AudioFreq = 44100;
    before.rewind_depth = before.rewind_interval = 1;
    VorlinLauncherCSettings loaded = before;
    launcher_settings_load(&loaded, &config);
    check(loaded, before);

    // An edit of every kind saved, then read back.
    VorlinLauncherCSettings edited = loaded;
    edited.Volume = loaded.Volume == 33 ? 34 : 33;
    edited.VSync = loaded.VSync == 3 ? 2 : 3;
    edited.OutputMethod = loaded.OutputMethod == 1 ? 2 : 1;
    edited.DisplayAspect = loaded.DisplayAspect == 2 ? 1 : 2;
    std::snprintf(edited.Shader, sizeof edited.Shader, "%s", loaded.Shader[0] == 'f' ? "g.glsl" : "f.glsl");
    launcher_settings_save(&edited, &loaded, &config);
    VorlinLauncherCSettings again = before;
    launcher_settings_load(&again, &config);
    check(again, before);
    return 0;
}
