/* File and folder picks: one request with its completion callback,
 * routed to the desktop's dialog or the launcher's built-in browser, and
 * the built-in browser's state. UI thread. */
#ifndef PSX_LAUNCHER_LAUNCHER_PICK_H
#define PSX_LAUNCHER_LAUNCHER_PICK_H

#include <functional>
#include <string>
#include <vector>

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"

enum PickMode { PickOpen = 0, PickSave = 1, PickFolder = 2 };

using PickCallback = std::function<void(const char *path)>; /* null path: cancelled */

struct PickRequest {
    int mode = PickOpen;
    std::string title;
    std::vector<std::string> patterns;
    std::string filter_label;
    std::string start_path;
    bool embedded = false; /* drawn inside the requesting modal */
    PickCallback on_pick;
};

/* The built-in browser's one state. */
struct BuiltinPickerState {
    bool open = false;
    bool embedded = false;
    bool focus_name = false;
    int mode = PickOpen;
    char title[96] = "Select file";
    char folder[1024] = {};
    char selected[1024] = {};
    char message[256] = {};
    bool overwrite_armed = false;
    std::vector<std::string> patterns;
    std::string filter_label;
    PickCallback on_pick;
};
extern BuiltinPickerState g_picker;

/* An Open request with these fields, routed. */
void ui_pick_file(LauncherModel *model, const char *title, std::vector<std::string> patterns, const char *filter_label,
                  PickCallback on_pick);
/* Starts a pick in the built-in browser (a pick in progress is dropped). */
void open_builtin_picker(LauncherModel *model, PickRequest request);
/* The browser's contents in the current window; with in_popup the popup
 * closes when the pick finishes. */
void draw_builtin_rom_picker_contents(LauncherModel *model, const LauncherTheme *theme, bool in_popup);

#endif
