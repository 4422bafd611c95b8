// A double of the launcher window for the hand-off's tests: it answers
// g_window.answer, lets a test edit the settings record and write the
// result buffer as the player would, and keeps what it was shown (the
// configuration record's texts are copied while the call lasts).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "launcher/launcher_records.h"

struct WindowDouble {
    int answer = 2;
    std::function<void(VorlinLauncherCSettings &, std::string &result)> edit;  // the player's edits
    // What the window was shown.
    int calls = 0;
    int preserve_sdl = -1;
    std::string title, exe_dir, disc;
    VorlinLauncherCSettings record{};
    VorlinLauncherCConfig config{};  // pointers into texts gone after the call
    bool has_title = false, has_region = false;
    std::string config_title, region, platform, theme, noun, icon, regen_label, resolution_note;
    std::vector<std::string> renderers, languages, discs, shortcuts, resolutions;
};
extern WindowDouble g_window;
