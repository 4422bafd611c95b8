// Runtime file lookup, remembered paths and the start-up warning box.
#include "host/runtime_files.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include "cdrom/bios_find.h"
#include "core/file_write.h"
#include "host/startup_globals.h"

namespace fs = std::filesystem;

namespace {

bool entry_exists(const fs::path &p) {
    std::error_code ec;
    return fs::exists(fs::status(p, ec));
}

bool is_regular(const fs::path &p) {
    std::error_code ec;
    return fs::is_regular_file(fs::status(p, ec));
}

// The project root is looked for in the executable's folder and at most
// this many folders in all.
constexpr int kRootFolders = 8;

// The first of dir and its nearest ancestors that holds a project marker;
// empty when none of them does.
fs::path project_root_from(const fs::path &dir) {
    fs::path folder = dir;
    for (int examined = 0; examined < kRootFolders && !folder.empty(); examined++) {
        for (const char *marker : {".gitignore", ".git", "CMakeLists.txt"})
            if (entry_exists(folder / marker)) return folder;
        fs::path parent = folder.parent_path();
        if (parent == folder) break;
        folder = std::move(parent);
    }
    return {};
}

// p made absolute, or p itself when that fails.
fs::path absolute_or_same(const fs::path &p) {
    std::error_code ec;
    fs::path abs = TolvaneV4::host_absolute(p, ec);
    return ec ? p : abs;
}

// The folder of a file path, made absolute first; empty on failure.
fs::path parent_of(const char *file) {
    std::error_code ec;
    fs::path abs = TolvaneV4::host_absolute(fs::path(file), ec);
    if (ec) return {};
    return abs.parent_path();
}

void sdl_warning_box(const char *title, const char *text) {
    // Nothing more to do when no box can be shown: the line is on stderr.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, title, text, nullptr);
}

void sdl_information_box(const char *title, const char *text) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title, text, nullptr);
}

LauncherWarningBox s_warning_box = sdl_warning_box;
LauncherWarningBox s_information_box = sdl_information_box;

// "title: text" on stderr, then the box unless the run is headless.
void tell_player(const char *title, const char *text, LauncherWarningBox box) {
    if (!title) title = "";
    if (!text) text = "";
    std::fprintf(stderr, "%s: %s\n", title, text);
    std::fflush(stderr);
    if (!g_headless) box(title, text);
}

}  // namespace

fs::path exe_dir_from_argv(const char *argv0) {
    const char *image = std::getenv("APPIMAGE");
    const char *file = image && *image ? image : argv0;
    if (!file || !*file) return ".";
    fs::path dir = parent_of(file);
    return dir.empty() ? fs::path(".") : dir;
}

fs::path find_upward(fs::path start, const fs::path &name) {
    std::error_code ec;
    fs::path dir = TolvaneV4::host_absolute(start, ec);
    if (ec) {
        dir = fs::current_path(ec);
        if (ec) return {};
    }
    if (!fs::is_directory(dir, ec)) dir = dir.parent_path();
    for (;;) {
        if (entry_exists(dir / name)) return dir;
        fs::path parent = dir.parent_path();
        if (parent.empty() || parent == dir) return {};
        dir = std::move(parent);
    }
}

fs::path sidecar_cfg_path(const char *argv0, const char *name) { return exe_dir_from_argv(argv0) / name; }

fs::path resolve_existing_runtime_path(const char *name, const char *argv0) {
    if (!name || !*name) return {};
    const fs::path given(name);
    if (entry_exists(given)) return absolute_or_same(given);
    if (given.has_root_directory()) return {};
    const fs::path exe_dir = exe_dir_from_argv(argv0);
    if (entry_exists(exe_dir / given)) return absolute_or_same(exe_dir / given);
    fs::path above = find_upward(exe_dir, given);
    if (!above.empty()) return absolute_or_same(above / given);
    return {};
}

fs::path project_folder_holding(const fs::path &rel, const char *argv0) {
    // Absolute and without "." or "..": the folders above "./prog" are the
    // working directory's.
    std::error_code ec;
    fs::path exe_dir = TolvaneV4::host_absolute(exe_dir_from_argv(argv0), ec).lexically_normal();
    if (ec) return {};
    if (!exe_dir.has_filename() && exe_dir != exe_dir.root_path()) exe_dir = exe_dir.parent_path();  // "a/b/"
    const fs::path top = project_root_from(exe_dir);
    if (top.empty()) return is_regular(exe_dir / rel) ? exe_dir : fs::path();
    for (fs::path dir = exe_dir;;) {
        if (is_regular(dir / rel)) return dir;
        if (dir == top) return {};
        fs::path parent = dir.parent_path();
        if (parent.empty() || parent == dir) return {};
        dir = std::move(parent);
    }
}

fs::path read_cached_path(const char *argv0, const char *name) {
    std::ifstream in(sidecar_cfg_path(argv0, name), std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return fs::path(line);
}

void write_cached_path(const char *argv0, const char *name, const fs::path &value) {
    const std::string text = value.string() + "\n";
    file_write_all(sidecar_cfg_path(argv0, name).c_str(), text.data(), text.size(), 0, nullptr, 0);
}

void launcher_warning(const char *title, const char *text) { tell_player(title, text, s_warning_box); }

void launcher_information(const char *title, const char *text) { tell_player(title, text, s_information_box); }

void launcher_warning_set_box(LauncherWarningBox box) { s_warning_box = box ? box : sdl_warning_box; }

void launcher_information_set_box(LauncherWarningBox box) {
    s_information_box = box ? box : sdl_information_box;
}
