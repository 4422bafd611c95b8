// The code-generation host's state and its inner operations, shared by its
// units (discovery, self-check, toolchain packs, repair) and their tests.
//
// Every path is a NUL-terminated text in a fixed buffer; a result that does
// not fit its buffer counts as not found. Operations answer 1 for success
// and 0 for failure. The state belongs to whichever thread runs the host
// (start-up, then the launcher's one job thread); only the host
// environment (codegen_host_env.h) is shared with other threads.
#pragma once

#include <stddef.h>

#include "launcher/tolvane_codegen_host.h"

// The entries of a game's table; a null or empty entry takes its default.
enum CodegenConfigEntry {
    CODEGEN_CFG_TITLE = 0,          // "Game"
    CODEGEN_CFG_ROOT_VAR = 1,       // "TOLVANE_PROJECT_ROOT"
    CODEGEN_CFG_BUILD_VAR = 2,      // "TOLVANE_BUILD_DIR"
    CODEGEN_CFG_FORCE_VAR = 3,      // "TOLVANE_FORCE_SETUP"
    CODEGEN_CFG_CLI = 4,            // "tolvane/tolvane_cli.py"
    CODEGEN_CFG_MARKER = 5,         // "game.toml"
    CODEGEN_CFG_GAME_TOML = 6,      // "game.toml"
    CODEGEN_CFG_DISPATCH = 7,       // "generated/SLUS_946.02_dispatch.c"
    CODEGEN_CFG_BUILD_NAME = 8,     // "build" as first guess, else "build-release"
    CODEGEN_CFG_TARGET = 9,         // none: the host stays off
    CODEGEN_CFG_EXE = 10,           // none: the host stays off
    CODEGEN_CFG_NOTE_REBUILD = 11,
    CODEGEN_CFG_NOTE_EXTRA = 12,
    CODEGEN_CFG_NOTE_GENERATE = 13,
};

enum {
    CODEGEN_ROOT_BYTES = 1024,
    CODEGEN_PATH_BYTES = 1100,
    CODEGEN_NAME_BYTES = 256,
    CODEGEN_TOOL_BYTES = 512,
    CODEGEN_BIN_BYTES = 1400,
    CODEGEN_NOTE_BYTES = 320,
    CODEGEN_CACHE_BASES = 6,
};

extern const char *const *g_cfg;
extern char g_cmake_target[CODEGEN_NAME_BYTES];
extern char g_exe_basename[CODEGEN_NAME_BYTES];
extern char g_project_root[CODEGEN_ROOT_BYTES];
extern char g_cli_path[CODEGEN_PATH_BYTES];
extern char g_game_toml[CODEGEN_PATH_BYTES];
extern char g_python[CODEGEN_TOOL_BYTES];
extern char g_cmake[CODEGEN_TOOL_BYTES];
extern char g_build_dir[CODEGEN_PATH_BYTES];
extern char g_exe_path[CODEGEN_PATH_BYTES];
extern int g_ready;
extern char g_toolchain_bin[CODEGEN_BIN_BYTES];
extern char g_cli_toolchain_bin[CODEGEN_BIN_BYTES];
extern char g_tc_repair_note[CODEGEN_NOTE_BYTES];

// Empties every path, both toolchain folders, the note and g_ready; the
// table stays.
void codegen_host_state_reset(void);

// --- paths (codegen_host_paths.cpp) ---

// The table's entry, or null when the table or the entry is null or empty.
const char *codegen_cfg_entry(int entry);
// The entry, or fallback when it is null or empty.
const char *codegen_cfg_text(int entry, const char *fallback);

// Bounded copy; 1 when the whole text fit.
int codegen_copy(char *out, size_t size, const char *text);
// directory, a "/" unless it is empty or ends in "/" or "\", then name.
int join_path(char *out, size_t size, const char *dir, const char *name);
// The parent: trailing separators, the last component and the separators
// before it dropped; "." when nothing is left. 0 only when it does not fit.
int dirname_copy(char *out, size_t size, const char *path);
// The folder of the file APPIMAGE names (a regular file), else of the
// resolved running executable; out holds CODEGEN_ROOT_BYTES.
int resolve_host_exe_dir(char *out);

int codegen_is_file(const char *path);    // a regular file (links followed)
int codegen_is_dir(const char *path);     // a directory (links followed)
int codegen_is_link(const char *path);    // a symbolic link itself
int codegen_exists_here(const char *path);  // anything, the link itself counts
// An executable regular file named name in one of the host PATH's folders.
int codegen_on_path(const char *name);
// The first line of a file, trailing spaces, tabs, CR and LF removed; 1
// when it is non-empty and fit.
int codegen_read_first_line(const char *path, char *out, size_t size);
// Writes text whole under a temporary name, then renames it into place.
int codegen_write_text(const char *path, const char *text);
// Creates the folder with its parents (mode 0755).
int codegen_make_dirs(const char *path);
// The real path inside (or equal to, with allow_equal) another real path.
int codegen_real_path_within(const char *path, const char *base, int allow_equal);

// --- project discovery (codegen_host_discovery.cpp) ---

int looks_like_project_root(const char *dir);
int resolve_cli_path(const char *root, char *out, size_t size);
// Rules 2 to 5 accept a folder only when it, the generator script's folder
// and the script are owned by this user (or root) and not writable by
// others; a refused one is named on standard error.
int project_root_is_trusted(const char *dir);
int discover_project_root(void);
int resolve_build_paths(void);
int find_python(void);
int bios_backends_missing(void);
int codegen_sources_missing(const char *dispatch_name);

// --- self-check (codegen_host_selfcheck.cpp) ---

// Whether the last overlay_cache line of the game.toml at path has a
// value beginning with "true"; 0 without the file.
int codegen_overlay_cache_configured(const char *game_toml_path);
// Appends text as a JSON string (quotes included) to out.
void codegen_json_string(char *out, size_t size, const char *text);

// --- toolchain packs (codegen_host_toolchain.cpp) ---

// The cache bases in order, duplicates dropped; the count.
int collect_toolchain_cache_bases(char bases[CODEGEN_CACHE_BASES][CODEGEN_BIN_BYTES]);
// The first base holding "quensel", else the first; 0 without any.
int preferred_toolchain_cache_root(char *out, size_t size);
int resolve_toolchain_bin_under(const char *dir, char *out, size_t size);
int resolve_toolchain_bin(char *out, size_t size);
int unwrap_toolchain_pack_root(const char *dir, char *out, size_t size);
// The active bin, resolving one into g_toolchain_bin when none is set.
int codegen_active_bin(void);
void activate_toolchain_path(void);
// Forgets g_toolchain_bin, resolves one and activates it; 1 when found.
int codegen_toolchain_refresh(void);
int find_cmake(void);
int cmake_path_runs(const char *path);
int find_toolchain_python(char *out, size_t size);
// The stamp's first line (the active pack's bin) under the project root.
int read_project_toolchain_stamp(char *out, size_t size);
void write_project_toolchain_stamp(const char *bin);
void clear_project_toolchain_stamp(void);

// --- health and version (codegen_host_health.cpp) ---

int toolchain_bin_is_healthy(const char *bin);
int version_cmp(const char *a, const char *b);
// The "version" of a pack root's quensel-toolchain.json (at most 63
// characters); 0 without file, member or value.
int toolchain_pack_version(const char *pack_root, char *out, size_t size);
int active_toolchain_meets_min(void);
int host_portable_cmake_ready(void);

// --- repair (codegen_host_repair.cpp) ---

int path_is_toolchain_latest_leaf(const char *path);
int heal_broken_toolchain_pointers(void);
void discard_unhealthy_active_toolchain(void);
void migrate_legacy_tolvane_toolchain(void);
int activate_installed_pack_root(const char *dir);
// What the generator's result event does with the bin it announced: an
// existing folder becomes g_cli_toolchain_bin and its parent the host's
// TOLVANE_TOOLCHAIN_DIR.
void codegen_host_note_cli_toolchain_bin(const char *bin);
