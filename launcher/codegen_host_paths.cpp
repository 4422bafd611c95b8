// The host's state, its table look-ups and its path and file helpers.
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/codegen_host_env.h"
#include "launcher/codegen_host_state.h"

// Holds the state the host's parts share and the small path and file helpers they build on. The
// state is a set of fixed-size C strings in which an empty string means not set, plus a ready flag
// and a pointer to the configuration table. Helpers mostly return 1 or 0 and take the buffer size
// with the buffer, so results are to be checked before a path is used. The reset clears the
// strings and the flag but leaves the table pointer in place.
const char *const *g_cfg = nullptr;
char g_cmake_target[CODEGEN_NAME_BYTES];
char g_exe_basename[CODEGEN_NAME_BYTES];
char g_project_root[CODEGEN_ROOT_BYTES];
char g_cli_path[CODEGEN_PATH_BYTES];
char g_game_toml[CODEGEN_PATH_BYTES];
char g_python[CODEGEN_TOOL_BYTES];
char g_cmake[CODEGEN_TOOL_BYTES];
char g_build_dir[CODEGEN_PATH_BYTES];
char g_exe_path[CODEGEN_PATH_BYTES];
int g_ready = 0;
char g_toolchain_bin[CODEGEN_BIN_BYTES];
char g_cli_toolchain_bin[CODEGEN_BIN_BYTES];
char g_tc_repair_note[CODEGEN_NOTE_BYTES];

void codegen_host_state_reset(void) {
    g_cmake_target[0] = g_exe_basename[0] = '\0';
    g_project_root[0] = g_cli_path[0] = g_game_toml[0] = g_python[0] = g_cmake[0] = '\0';
    g_build_dir[0] = g_exe_path[0] = '\0';
    g_toolchain_bin[0] = g_cli_toolchain_bin[0] = g_tc_repair_note[0] = '\0';
    g_ready = 0;
}

// An index out of range, a missing table and an empty text all give null, so callers need one test
// for "not configured".
const char *codegen_cfg_entry(int entry) {
    if (!g_cfg || entry < 0 || entry >= CODEGEN_CONFIG_ENTRIES) return nullptr;
    const char *text = g_cfg[entry];
    return text && text[0] ? text : nullptr;
}

const char *codegen_cfg_text(int entry, const char *fallback) {
    const char *text = codegen_cfg_entry(entry);
    return text ? text : fallback;
}

// Text that is too long is cut and reported with 0: "abcdef" into 4 bytes leaves "abc". The path
// builders below empty the buffer instead, because a cut path could name something else.
int codegen_copy(char *out, size_t size, const char *text) {
    if (!size) return 0;
    size_t len = std::strlen(text);
    if (len + 1 > size) {
        std::memcpy(out, text, size - 1);
        out[size - 1] = '\0';
        return 0;
    }
    std::memcpy(out, text, len + 1);
    return 1;
}

static bool is_sep(char c) { return c == '/' || c == '\\'; }

int join_path(char *out, size_t size, const char *dir, const char *name) {
    // Joining in a string of its own lets out and dir be the same buffer.
    std::string joined = dir;
    if (!joined.empty() && !is_sep(joined.back())) joined += '/';
    joined += name;
    if (joined.size() + 1 > size) {
        if (size) out[0] = '\0';
        return 0;
    }
    std::memcpy(out, joined.c_str(), joined.size() + 1);
    return 1;
}

int dirname_copy(char *out, size_t size, const char *path) {
    size_t end = std::strlen(path);
    while (end > 0 && is_sep(path[end - 1])) --end;  // trailing separators
    while (end > 0 && !is_sep(path[end - 1])) --end;  // the last component
    while (end > 0 && is_sep(path[end - 1])) --end;  // the separators before it
    // A bare name such as "clang" has no folder part, so the current folder is given.
    if (end == 0) return codegen_copy(out, size, ".");
    if (end + 1 > size) {
        if (size) out[0] = '\0';
        return 0;
    }
    std::memcpy(out, path, end);
    out[end] = '\0';
    return 1;
}

// The buffer must hold CODEGEN_ROOT_BYTES, as no size is passed. Inside an AppImage the running
// program sits in a temporary mount, so the image file's own folder is used instead.
int resolve_host_exe_dir(char *out) {
    char appimage[CODEGEN_ROOT_BYTES];
    if (codegen_env_get("APPIMAGE", appimage, sizeof appimage) && appimage[0] && codegen_is_file(appimage))
        return dirname_copy(out, CODEGEN_ROOT_BYTES, appimage);
    char exe[CODEGEN_ROOT_BYTES];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    // readlink adds no terminator and cuts silently, so a result that fills the buffer may be
    // incomplete and is refused.
    if (n <= 0 || size_t(n) >= sizeof exe - 1) {
        out[0] = '\0';
        return 0;
    }
    exe[n] = '\0';
    return dirname_copy(out, CODEGEN_ROOT_BYTES, exe);
}

int codegen_is_file(const char *path) {
    struct stat st;
    return path && path[0] && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

int codegen_is_dir(const char *path) {
    struct stat st;
    return path && path[0] && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat looks at the entry itself, where the two checks above follow links; a dangling link is
// therefore a link but neither file nor folder.
int codegen_is_link(const char *path) {
    struct stat st;
    return path && path[0] && lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

int codegen_exists_here(const char *path) {
    struct stat st;
    return path && path[0] && lstat(path, &st) == 0;
}

int codegen_on_path(const char *name) {
    std::string path = codegen_env_value("PATH");
    size_t start = 0;
    // The <= matters for a trailing colon: "/bin:" has an empty last entry starting at its end,
    // which stands for the current folder.
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string dir(path, start, end - start);
        if (dir.empty()) dir.assign(1, '.');
        std::string candidate = dir + "/" + name;
        if (codegen_is_file(candidate.c_str()) && access(candidate.c_str(), X_OK) == 0) return 1;
        start = end + 1;
    }
    return 0;
}

int codegen_read_first_line(const char *path, char *out, size_t size) {
    if (size) out[0] = '\0';
    FILE *f = std::fopen(path, "rb");
    if (!f) return 0;
    std::string line;
    int c;
    while ((c = std::fgetc(f)) != EOF && c != '\n') line += char(c);
    std::fclose(f);
    while (!line.empty() && std::strchr(" \t\r\n", line.back())) line.pop_back();
    // A line that does not fit is refused, not cut, and so is one with a NUL inside, where a C
    // string would end early.
    if (line.empty() || line.size() + 1 > size || line.find('\0') != std::string::npos) return 0;
    std::memcpy(out, line.c_str(), line.size() + 1);
    return 1;
}

int codegen_write_text(const char *path, const char *text) {
    // Written beside the target and then renamed over it, so a reader sees the old text or the
    // new, never half of it. The process id keeps two launchers from sharing a temporary file.
    std::string temp = std::string(path) + ".tmp-" + std::to_string(getpid());
    FILE *f = std::fopen(temp.c_str(), "wb");
    if (!f) return 0;
    size_t len = std::strlen(text);
    bool ok = std::fwrite(text, 1, len, f) == len;
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), path) != 0) {
        std::remove(temp.c_str());
        return 0;
    }
    return 1;
}

int codegen_make_dirs(const char *path) {
    std::string p = path;
    // Creates each prefix in turn: "/a/b" makes "/a", then "/a/b". Starting at 1 skips the root.
    for (size_t i = 1; i <= p.size(); ++i) {
        if (i < p.size() && p[i] != '/') continue;
        std::string part = p.substr(0, i);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return 0;
    }
    // EEXIST is also what a plain file gives, so the final check decides whether the path is a
    // folder.
    return codegen_is_dir(path);
}

int codegen_real_path_within(const char *path, const char *base, int allow_equal) {
    char real_path[PATH_MAX], real_base[PATH_MAX];
    if (!realpath(path, real_path) || !realpath(base, real_base)) return 0;
    size_t n = std::strlen(real_base);
    if (std::strncmp(real_path, real_base, n) != 0) return 0;
    if (real_path[n] == '\0') return allow_equal;
    // The character after the shared prefix must be a separator: "/c/1.0.14" is not within
    // "/c/1.0". The second test covers the base "/", which already ends in one.
    return real_path[n] == '/' || (n > 0 && real_base[n - 1] == '/');
}
