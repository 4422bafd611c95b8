// The built-in file browser's state: opening a pick at its starting
// point, the listing read anew each frame, the pattern test, the main
// button's checks and the end of a pick.
#include "launcher/launcher_pick_browser.h"

#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

namespace fs = std::filesystem;

// Holds the one pick the built-in browser can have in progress and the logic that works on it.
// open_builtin_picker fills g_picker, the drawing code changes its folder, selection and message
// while listing through builtin_picker_list, and the main button goes through
// builtin_picker_check. A path that passes, or null for a cancel, ends in builtin_picker_finish,
// which empties the state and calls the callback. Messages are left in g_picker for the drawing to
// show.
BuiltinPickerState g_picker;

namespace {

// Text that does not fit is cut to N - 1 characters and still terminated, so a title, for
// instance, keeps at most 95. Null is written as an empty text.
template <size_t N>
void put(char (&out)[N], const char *text) {
    std::snprintf(out, N, "%s", text ? text : "");
}

char fold(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string folded(std::string text) {
    for (char &c : text) c = fold(c);
    return text;
}

std::string working_dir() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

// The state emptied; a callback left in it is destroyed uncalled.
void reset() {
    // Moved out first so that the callback is destroyed at the end of this function, after the
    // state is already empty; whatever its captures do on destruction sees no half-cleared pick.
    PickCallback dropped = std::move(g_picker.on_pick);
    g_picker = BuiltinPickerState{};
}

std::string file_name(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A strict ordering for std::sort. Bytes are compared as unsigned, so the bytes of non-ASCII UTF-8
// names sort after ASCII letters even where char is signed.
bool name_before(const PickerEntry &a, const PickerEntry &b) {
    if (a.is_dir != b.is_dir) return a.is_dir;
    const std::string x = folded(file_name(a.path)), y = folded(file_name(b.path));
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
        return static_cast<unsigned char>(p) < static_cast<unsigned char>(q);
    });
}

}  // namespace

bool builtin_picker_is_dir(const char *path) {
    struct stat st;
    return path && path[0] && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool builtin_picker_is_file(const char *path) {
    struct stat st;
    return path && path[0] && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

void open_builtin_picker(LauncherModel *model, PickRequest request) {
    // Clears leftovers of an earlier pick, such as its message, selection or armed overwrite,
    // before the new fields go in.
    reset();
    BuiltinPickerState &p = g_picker;
    p.open = true;
    p.mode = request.mode;
    p.embedded = request.embedded;
    p.patterns = std::move(request.patterns);
    p.filter_label = std::move(request.filter_label);
    p.on_pick = std::move(request.on_pick);
    if (!request.title.empty()) put(p.title, request.title.c_str());
    else put(p.title, p.mode == PickFolder ? "Select folder" : p.mode == PickSave ? "Save file" : "Select file");

    std::string start;
    const std::string &asked = request.start_path;
    const char *image = model ? launcher_model_rom_path(model) : nullptr;
    const char *appimage = getenv("VORLIN_APPIMAGE_PATH");
    const char *home = getenv("HOME");
    std::error_code ec;
    // The first usable start wins: the asked path, the selected image, the folder holding the
    // AppImage, HOME, then the working directory. The error_code form of exists reports failure as
    // false instead of throwing.
    if (builtin_picker_is_file(asked.c_str()) || builtin_picker_is_dir(asked.c_str())) {
        start = asked;
    } else if (builtin_picker_is_file(image)) {
        start = image;
    } else if (appimage && fs::exists(fs::path(appimage).parent_path(), ec)) {
        start = fs::path(appimage).parent_path().string();
    } else if (home) {
        start = home;
    } else {
        start = working_dir();
    }
    // A start that is a file is split: "/games/a/disc.cue" opens "/games/a" with the full path
    // preselected. In Folder mode only the folder part is kept.
    if (builtin_picker_is_file(start.c_str())) {
        if (p.mode != PickFolder) put(p.selected, start.c_str());
        start = fs::path(start).parent_path().string();
    }
    // Catches a start that is not a folder after all, such as a HOME that names nothing.
    if (!builtin_picker_is_dir(start.c_str())) start = working_dir();
    put(p.folder, start.c_str());
    p.focus_name = true;
}

bool builtin_picker_matches(const char *path) {
    if (g_picker.patterns.empty()) return true;
    const std::string name = folded(file_name(path ? path : ""));
    // Only a leading star is a wildcard, and the rest must end the name: "*.BIN" folds to ".bin"
    // after the star and matches "/x/Game.bin". Any other pattern must equal the whole name, and
    // an empty one accepts everything.
    for (const std::string &raw : g_picker.patterns) {
        const std::string pattern = folded(raw);
        if (pattern.empty() || pattern == "*" || pattern == "*.*") return true;
        if (pattern[0] == '*') {
            const std::string rest = pattern.substr(1);
            if (name.size() >= rest.size() && name.compare(name.size() - rest.size(), rest.size(), rest) == 0)
                return true;
        } else if (pattern == name) {
            return true;
        }
    }
    return false;
}

std::vector<PickerEntry> builtin_picker_list(void) {
    std::vector<PickerEntry> rows;
    DIR *dir = g_picker.folder[0] ? opendir(g_picker.folder) : nullptr;
    if (!dir) {
        // errno still belongs to the opendir above, so no other call may come between them.
        if (g_picker.folder[0] && errno == EACCES) return rows;
        // This runs on every frame the listing is drawn, so a message already standing, such as
        // one from the main button, is not overwritten.
        if (!g_picker.message[0]) put(g_picker.message, "Unable to open this folder.");
        return rows;
    }
    const fs::path folder(g_picker.folder);
    while (const dirent *e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        PickerEntry entry;
        entry.path = (folder / e->d_name).string();
        unsigned char type = e->d_type;
        // Some file systems do not report a type, and a link reports itself rather than its
        // target, so both need a stat. Whatever is not a folder is then listed as a file; the
        // check for Open later insists on a regular one.
        if (type == DT_UNKNOWN || type == DT_LNK) {
            struct stat st;
            if (stat(entry.path.c_str(), &st) != 0) continue;  // a broken link
            type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        }
        entry.is_dir = type == DT_DIR;
        if (g_picker.mode == PickFolder && !entry.is_dir) continue;
        if (!entry.is_dir && !builtin_picker_matches(entry.path.c_str())) continue;
        rows.push_back(std::move(entry));
    }
    closedir(dir);
    std::sort(rows.begin(), rows.end(), name_before);
    return rows;
}

// Writes *chosen only when it returns true; each refusal leaves its reason in the message instead.
bool builtin_picker_check(std::string *chosen) {
    BuiltinPickerState &p = g_picker;
    if (p.mode == PickFolder) {
        if (builtin_picker_is_dir(p.folder)) {
            *chosen = p.folder;
            return true;
        }
        put(p.message, "Open an existing folder first.");
        return false;
    }
    if (p.mode == PickOpen) {
        if (builtin_picker_is_file(p.selected) && builtin_picker_matches(p.selected)) {
            *chosen = p.selected;
            return true;
        }
        if (!p.filter_label.empty())
            put(p.message, ("Select an existing file matching: " + p.filter_label).c_str());
        else
            put(p.message, "Select an existing file of the right type.");
        return false;
    }
    const fs::path typed(p.selected);
    // A path ending in a slash, such as "/games/", has an empty file name and so names nothing to
    // save.
    if (!p.selected[0] || typed.filename().empty()) {
        put(p.message, "Type a file name to save as.");
        return false;
    }
    // A bare "save.bin" with the folder "/home/u" becomes "/home/u/save.bin", while a path from
    // the root is taken as typed.
    const fs::path target = typed.has_root_directory() ? typed : fs::path(p.folder) / typed;
    std::string parent = target.parent_path().string();
    if (parent.empty()) parent = p.folder;
    if (!builtin_picker_is_dir(parent.c_str())) {
        put(p.message, "That folder does not exist.");
        return false;
    }
    std::error_code ec;
    const fs::file_status st = fs::status(target, ec);
    const bool exists = !ec && st.type() != fs::file_type::not_found && st.type() != fs::file_type::none;
    // Replacing takes two presses: the first arms the overwrite and fails with the message, the
    // second finds it armed and goes through.
    if (exists && !p.overwrite_armed) {
        put(p.message, "That file already exists. Press Overwrite to replace it.");
        p.overwrite_armed = true;
        return false;
    }
    *chosen = target.string();
    return true;
}

void builtin_picker_finish(const char *path) {
    // The path may point into the state, which the reset clears.
    const std::string chosen = path ? path : "";
    // The callback is taken out before the reset and called after it, so it may itself open a new
    // pick without the reset wiping that one.
    PickCallback done = std::move(g_picker.on_pick);
    reset();
    if (done) done(path ? chosen.c_str() : nullptr);
}
