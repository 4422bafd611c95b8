/*
 * Takes the place of the launcher window and notes in g_window what the hand-off passed to it. A
 * test sets the answer and, if it likes, an edit, runs the hand-off and then reads the notes. The
 * call is recorded before the edit runs, so the notes show what was sent and not what the player
 * changed.
 */
#include "window_double.h"

#include <cstdio>

#include "host/host_neighbours.h"

WindowDouble g_window;

namespace {

// A null list gives an empty vector whatever the count; a null entry shows as "<null>" and keeps
// its place.
std::vector<std::string> texts(const char *const *list, int count) {
    std::vector<std::string> out;
    for (int i = 0; list && i < count; ++i) out.emplace_back(list[i] ? list[i] : "<null>");
    return out;
}

std::string text(const char *t) { return t ? t : "<null>"; }

}  // namespace

extern "C" void vorlin_launcher_set_preserve_sdl(int preserve) { g_window.preserve_sdl = preserve; }

extern "C" int vorlin_launcher_run_window(const char *title, VorlinLauncherCSettings *settings,
                                          const VorlinLauncherCConfig *config, const char *exe_dir,
                                          const char *disc_path, char *out, size_t out_size) {
    WindowDouble &w = g_window;
    w.calls++;
    w.title = text(title);
    w.exe_dir = text(exe_dir);
    w.disc = text(disc_path);
    // Copies of the structs alone would still hold the caller's pointers, so the texts are copied
    // into strings of their own below.
    w.record = *settings;
    w.config = *config;
    w.has_title = config->title != nullptr;
    w.has_region = config->region_text != nullptr;
    w.config_title = text(config->title);
    w.region = text(config->region_text);
    w.platform = text(config->platform_name);
    w.theme = text(config->theme_key);
    w.noun = text(config->media_noun);
    w.icon = text(config->icon_path);
    w.regen_label = text(config->regen_label);
    w.resolution_note = text(config->resolution_note);
    w.renderers = texts(config->renderer_labels, config->renderer_count);
    w.languages = texts(config->languages, config->language_count);
    w.shortcuts = texts(config->host_shortcut_labels, config->host_shortcut_count);
    w.resolutions = texts(config->resolution_labels, config->resolution_count);
    // The list is appended to, so without this a second launch in one test would show the discs
    // twice.
    w.discs.clear();
    for (int i = 0; config->discs && i < config->disc_count; ++i)
        w.discs.push_back(std::to_string(config->discs[i].number) + " " + text(config->discs[i].label) + " " +
                          text(config->discs[i].path));
    std::string result;
    // Edits the caller's record, as the real window would, and leaves the copy in w.record alone.
    if (w.edit) w.edit(*settings, result);
    if (out && out_size) std::snprintf(out, out_size, "%s", result.c_str());
    return w.answer;
}
