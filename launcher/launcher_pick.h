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
    PickCallback on_pick; /* last: released first, before the texts */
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

/* The desktop dialog's answer (on_pick gets a pointer into it, valid
 * during the call), and whether a desktop dialog failed to run during
 * this run (never cleared). */
extern char g_pick_buf[512];
extern bool g_native_picker_failed;

/* Routes the request: the built-in browser when it is forced
 * (VORLIN_UI_BUILTIN_FILE_PICKER) or no desktop dialog is installed,
 * else the desktop dialog, falling back to the browser in the same call
 * when it cannot run. on_pick runs at most once, on the UI thread. */
void ui_pick(LauncherModel *model, PickRequest request);
/* An Open request with these fields, routed. */
void ui_pick_file(LauncherModel *model, const char *title, std::vector<std::string> patterns, const char *filter_label,
                  PickCallback on_pick);
/* A Folder request with the title, routed. */
void ui_pick_folder(LauncherModel *model, const char *title, PickCallback on_pick);
/* An Open request for a game image ("Select game file" for an empty
 * title; null patterns skipped; starting at the selected image, else at
 * VORLIN_DISC_HINT, when either names a regular file); no callback. */
PickRequest rom_pick_request(LauncherModel *model, const char *title, const char *const *patterns, int count,
                             const char *filter_label, bool embedded);
/* rom_pick_request routed, the pick selecting the image. */
void request_rom_picker(LauncherModel *model, const char *title, const char *const *patterns, int count,
                        const char *filter_label, bool embedded);
/* A BIOS pick (the configuration's patterns, else .bin and .rom; starting
 * at the settings' BIOS path) routed, the pick requesting that BIOS. */
void request_bios_picker(LauncherModel *model, const char *title, bool embedded);
/* rom_pick_request routed, the pick locating disc index of the set. */
void request_disc_slot_picker(LauncherModel *model, int index, const char *title, const char *const *patterns,
                              int count, const char *filter_label, bool embedded);

/* Starts a pick in the built-in browser (a pick in progress is dropped). */
void open_builtin_picker(LauncherModel *model, PickRequest request);
/* The browser's contents in the current window; with in_popup the popup
 * closes when the pick finishes. */
void draw_builtin_rom_picker_contents(LauncherModel *model, const LauncherTheme *theme, bool in_popup);
/* Ends the pick: the state reset first, then the callback called with
 * the path (null: cancelled). */
void builtin_picker_finish(const char *path);
/* Whether the file name of path matches the pick's patterns. */
bool builtin_picker_matches(const char *path);

#endif
