// Pick requests and their routing: the desktop's dialog when one is
// installed and the built-in browser is not forced, the built-in browser
// otherwise or when the desktop's dialog cannot run; and the builders of
// the launcher's common requests.
#include "launcher/launcher_pick.h"

#include <stdlib.h>

#include <cstring>
#include <utility>

#include "launcher/launcher_file_picker.h"
#include "launcher/launcher_pick_browser.h"
#include "launcher/launcher_pick_callbacks.h"

// Builds pick requests and routes each one to a picker. The request_* functions and the ui_pick_*
// wrappers fill a PickRequest, attach its callback and hand it to ui_pick. A desktop dialog is
// answered inside that call, so the callback has run by the time ui_pick returns; the built-in
// browser only takes the request over, and its callback runs later from builtin_picker_finish. The
// desktop dialogs share g_pick_buf, so a callback that wants to keep the path has to copy it.
char g_pick_buf[512];
bool g_native_picker_failed = false;

namespace {

// Set, non-empty and not "0", "false" or "FALSE" (exactly).
bool builtin_forced() {
    const char *v = getenv("VORLIN_UI_BUILTIN_FILE_PICKER");
    return v && v[0] && std::strcmp(v, "0") != 0 && std::strcmp(v, "false") != 0 && std::strcmp(v, "FALSE") != 0;
}

// The pointer borrows from text, so it holds only while the request is alive and unchanged. An
// empty text becomes null, which stands for "not given" in the dialog calls.
const char *or_null(const std::string &text) { return text.empty() ? nullptr : text.c_str(); }

// The desktop dialog for the request's mode: 1 chosen, 0 cancelled,
// negative when none could run (and for an unknown mode).
int desktop_pick(const PickRequest &r) {
    // The pointers borrow from r.patterns, which stays put during the call, so only this array of
    // pointers is built here. An empty list is passed as null with count 0.
    std::vector<const char *> patterns;
    for (const std::string &p : r.patterns) patterns.push_back(p.c_str());
    const char *const *list = patterns.empty() ? nullptr : patterns.data();
    const int count = int(patterns.size());
    const char *title = or_null(r.title);
    switch (r.mode) {
    case PickOpen:
        return launcher_try_pick_file(title, list, count, or_null(r.filter_label), g_pick_buf, sizeof g_pick_buf);
    case PickSave:
        return launcher_try_pick_save_file(title, list, count, or_null(r.filter_label), g_pick_buf,
                                           sizeof g_pick_buf);
    case PickFolder:
        return launcher_try_pick_folder(title, g_pick_buf, sizeof g_pick_buf);
    default:
        return -1;
    }
}

}  // namespace

void ui_pick(LauncherModel *model, PickRequest request) {
    if (builtin_forced() || !launcher_native_file_picker_available()) {
        open_builtin_picker(model, std::move(request));
        return;
    }
    const int answer = desktop_pick(request);
    // A cancel (0) is an answer too: it goes to the callback as null and must not fall through, or
    // a user who had just cancelled would face a second picker.
    if (answer == 1 || answer == 0) {
        if (request.on_pick) request.on_pick(answer == 1 ? g_pick_buf : nullptr);
        return;
    }
    // Only recorded here; routing does not read it, so the next pick tries the desktop dialog
    // again. desktop_pick merely borrowed from the request, so it is still whole and can be moved
    // into the browser.
    g_native_picker_failed = true;
    open_builtin_picker(model, std::move(request));
}

void ui_pick_file(LauncherModel *model, const char *title, std::vector<std::string> patterns, const char *filter_label,
                  PickCallback on_pick) {
    PickRequest r;
    r.mode = PickOpen;
    if (title) r.title = title;
    r.patterns = std::move(patterns);
    if (filter_label) r.filter_label = filter_label;
    r.on_pick = std::move(on_pick);
    ui_pick(model, std::move(r));
}

void ui_pick_folder(LauncherModel *model, const char *title, PickCallback on_pick) {
    PickRequest r;
    r.mode = PickFolder;
    if (title) r.title = title;
    r.on_pick = std::move(on_pick);
    ui_pick(model, std::move(r));
}

PickRequest rom_pick_request(LauncherModel *model, const char *title, const char *const *patterns, int count,
                             const char *filter_label, bool embedded) {
    PickRequest r;
    r.mode = PickOpen;
    r.title = title && title[0] ? title : "Select game file";
    // Each pattern is copied into the request, so the caller's array need not outlive this call,
    // even though the browser goes on using the patterns in later frames.
    if (patterns)
        for (int i = 0; i < count; ++i)
            if (patterns[i]) r.patterns.emplace_back(patterns[i]);
    if (filter_label) r.filter_label = filter_label;
    const char *image = model ? launcher_model_rom_path(model) : nullptr;
    const char *hint = getenv("VORLIN_DISC_HINT");
    // The selected image wins over the hint, and null or empty values fail the test. With neither,
    // start_path stays empty and open_builtin_picker looks for a start of its own; desktop_pick
    // does not use start_path.
    if (builtin_picker_is_file(image)) r.start_path = image;
    else if (builtin_picker_is_file(hint)) r.start_path = hint;
    r.embedded = embedded;
    return r;
}

void request_rom_picker(LauncherModel *model, const char *title, const char *const *patterns, int count,
                        const char *filter_label, bool embedded) {
    PickRequest r = rom_pick_request(model, title, patterns, count, filter_label, embedded);
    r.on_pick = pick_callback_rom(model);
    ui_pick(model, std::move(r));
}

void request_bios_picker(LauncherModel *model, const char *title, bool embedded) {
    PickRequest r;
    r.mode = PickOpen;
    r.title = title && title[0] ? title : "Select BIOS file";
    // The model's filter label is used only along with its own patterns; without patterns both
    // fall back together, so the label shown fits the filter applied.
    if (model && model->bios_patterns && model->bios_pattern_count > 0) {
        for (int i = 0; i < model->bios_pattern_count; ++i)
            if (model->bios_patterns[i]) r.patterns.emplace_back(model->bios_patterns[i]);
        r.filter_label = model->bios_filter_label ? model->bios_filter_label : "BIOS image";
    } else {
        r.patterns = {"*.bin", "*.rom"};
        r.filter_label = "BIOS image (.bin .rom)";
    }
    // Not tested here: open_builtin_picker checks that the path exists and moves on to its other
    // starting points if it does not.
    if (model && model->settings.bios_path[0]) r.start_path = model->settings.bios_path;
    r.embedded = embedded;
    r.on_pick = pick_callback_bios(model);
    ui_pick(model, std::move(r));
}

void request_disc_slot_picker(LauncherModel *model, int index, const char *title, const char *const *patterns,
                              int count, const char *filter_label, bool embedded) {
    PickRequest r = rom_pick_request(model, title, patterns, count, filter_label, embedded);
    r.on_pick = pick_callback_disc_slot(model, index);
    ui_pick(model, std::move(r));
}
