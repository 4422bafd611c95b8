// Where the runtime's files are: the folder beside the executable (the
// program may be started from any folder, through a link, or packed as an
// AppImage), auxiliary files found at the path named, beside the
// executable or in a folder above it (a source checkout), files the build
// ships found beside the executable or above it within its project, and
// the one-line
// files beside the executable that remember the last BIOS and disc
// ("bios.cfg", "disc.cfg"). Also the warning that start-up problems the
// player must act on go through.
//
// Nothing here reports an error: lookups answer an empty path (filesystem
// errors count as absence) and a remembered path that cannot be written is
// skipped. Main thread only.
#ifndef PSX_HOST_RUNTIME_FILES_H
#define PSX_HOST_RUNTIME_FILES_H

#include <filesystem>

// The program's folder: the folder of $APPIMAGE when that is set and not
// empty, else of argv0 (made absolute, links not followed), else ".".
std::filesystem::path exe_dir_from_argv(const char *argv0);

// The first folder, from start (its folder when start is no directory) up
// to the root, that holds an entry called name; empty when none does.
std::filesystem::path find_upward(std::filesystem::path start, const std::filesystem::path &name);

// exe_dir_from_argv(argv0) / name.
std::filesystem::path sidecar_cfg_path(const char *argv0, const char *name);

// name as given when it exists (made absolute); else, for a relative name,
// beside the executable, then in the nearest folder above it that holds
// it; empty when none holds it (or name is empty, or absolute and missing).
std::filesystem::path resolve_existing_runtime_path(const char *name, const char *argv0);

// The folder holding the regular file rel among the executable's folder
// and the folders above it up to the project root: the first of the
// executable's folder and its seven nearest ancestors that holds ".git",
// ".gitignore" or "CMakeLists.txt", or the executable's folder alone when
// none does. Never the working folder as such, nor a folder above the root
// (a shared temporary folder, a parent of home folders), so a file left
// there is never used. Empty when none holds it.
std::filesystem::path project_folder_holding(const std::filesystem::path &rel, const char *argv0);

// The first line of the remembered-path file name beside the executable,
// without trailing carriage returns and line feeds; empty when the file is
// missing or its first line is empty.
std::filesystem::path read_cached_path(const char *argv0, const char *name);

// Replaces the remembered-path file with value and a line feed, through a
// temporary file renamed into place; a failed write leaves the old file
// whole and says nothing.
void write_cached_path(const char *argv0, const char *name, const std::filesystem::path &value);

// "title: text" on standard error; unless the run is headless, also a
// modal warning box with no parent window, returning once it is closed.
void launcher_warning(const char *title, const char *text);

// The same for a notice the player only needs to read: "title: text" on
// standard error and, unless headless, a modal information box.
void launcher_information(const char *title, const char *text);

// Test seams: the boxes launcher_warning and launcher_information show
// outside headless runs (null restores SDL's message box), so tests never
// wait on a window.
typedef void (*LauncherWarningBox)(const char *title, const char *text);
void launcher_warning_set_box(LauncherWarningBox box);
void launcher_information_set_box(LauncherWarningBox box);

#endif
