// Portable toolchain packs: where they are looked for, which one is
// active, how it is put into the host environment, and the project's stamp
// naming it.
//
// A pack root holds bin/cmake, bin/clang and bin/ld.lld, optionally lib/
// and python/bin/python3 (or python), and quensel-toolchain.json with its
// "version".
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/codegen_host_env.h"
#include "launcher/codegen_host_state.h"

namespace {

// A bin folder holding cmake as a regular file.
bool bin_has_cmake(const char *bin) {
    char cmake[CODEGEN_BIN_BYTES];
    return codegen_is_dir(bin) && join_path(cmake, sizeof cmake, bin, "cmake") && codegen_is_file(cmake);
}

// An empty dir must stop here: join_path adds no "/" to it, so the search would look at "bin"
// relative to the working directory.
bool through_under(const char *dir, char *out, size_t size) {
    return dir && dir[0] && resolve_toolchain_bin_under(dir, out, size);
}

// Puts value before the variable's old value (colon-separated) unless the
// old value already holds it.
void prepend_unless_held(const char *var, const std::string &value) {
    std::string old = codegen_env_value(var);
    // An empty old value is replaced, not joined, because a trailing colon would leave an empty
    // entry, which the loader reads as the current directory in LD_LIBRARY_PATH.
    if (old.empty()) codegen_env_set(var, value.c_str());
    else if (old.find(value) == std::string::npos) codegen_env_set(var, (value + ":" + old).c_str());
}

}  // namespace

int collect_toolchain_cache_bases(char bases[CODEGEN_CACHE_BASES][CODEGEN_BIN_BYTES]) {
    struct Base {
        const char *var, *tail;
    };
    // Row order is search priority, since resolve_toolchain_bin walks the bases from first to
    // last. A null tail means the variable names the base itself.
    static const Base kBases[CODEGEN_CACHE_BASES] = {
        {"QUENSEL_TOOLCHAIN_CACHE", nullptr},
        {"QUENSEL_DATA_HOME", "toolchains/cmake-clang-v1"},
        {"XDG_DATA_HOME", "quensel/toolchains/cmake-clang-v1"},
        {"XDG_DATA_HOME", "tolvane/toolchains/cmake-clang-v1"},
        {"HOME", ".local/share/quensel/toolchains/cmake-clang-v1"},
        {"HOME", ".local/share/tolvane/toolchains/cmake-clang-v1"},
    };
    int count = 0;
    char value[CODEGEN_BIN_BYTES], joined[CODEGEN_BIN_BYTES];
    for (const Base &b : kBases) {
        if (!codegen_env_get(b.var, value, sizeof value) || !value[0]) continue;
        if (b.tail ? !join_path(joined, sizeof joined, value, b.tail) : !codegen_copy(joined, sizeof joined, value))
            continue;
        bool seen = false;
        for (int i = 0; i < count && !seen; ++i) seen = std::strcmp(bases[i], joined) == 0;
        // With HOME=/home/u and XDG_DATA_HOME=/home/u/.local/share, the third and fifth rows give
        // the same text and the earlier one stays. Each row adds at most one base, so count cannot
        // pass CODEGEN_CACHE_BASES.
        if (!seen) std::memcpy(bases[count++], joined, sizeof joined);
    }
    return count;
}

int preferred_toolchain_cache_root(char *out, size_t size) {
    char bases[CODEGEN_CACHE_BASES][CODEGEN_BIN_BYTES];
    int count = collect_toolchain_cache_bases(bases);
    if (count == 0) {
        if (size) out[0] = '\0';
        return 0;
    }
    // The word may stand anywhere in the path, and it outranks order: with bases /opt/packs and
    // /home/u/.local/share/quensel/toolchains/cmake-clang-v1, the second is chosen.
    for (int i = 0; i < count; ++i)
        if (std::strstr(bases[i], "quensel")) return codegen_copy(out, size, bases[i]);
    return codegen_copy(out, size, bases[0]);
}

// Takes dir as a pack root first, then as a folder of packs, one level deep. readdir promises no
// order, so among several packs any may be picked; callers that care try a named leaf first.
int resolve_toolchain_bin_under(const char *dir, char *out, size_t size) {
    char bin[CODEGEN_BIN_BYTES];
    if (join_path(bin, sizeof bin, dir, "bin") && bin_has_cmake(bin)) return codegen_copy(out, size, bin);
    DIR *d = opendir(dir);
    if (!d) return 0;
    int found = 0;
    while (struct dirent *e = readdir(d)) {
        // Skips "." and ".." along with hidden folders.
        if (e->d_name[0] == '.') continue;
        char sub[CODEGEN_BIN_BYTES];
        if (!join_path(sub, sizeof sub, dir, e->d_name) || !join_path(bin, sizeof bin, sub, "bin")) continue;
        if (bin_has_cmake(bin)) {
            // A bin too long for out does not end the search; a later, shorter one may still fit.
            found = codegen_copy(out, size, bin);
            if (found) break;
        }
    }
    closedir(d);
    return found;
}

int unwrap_toolchain_pack_root(const char *dir, char *out, size_t size) {
    char bin[CODEGEN_BIN_BYTES], parent[CODEGEN_BIN_BYTES], check[CODEGEN_BIN_BYTES];
    if (join_path(bin, sizeof bin, dir, "bin") && bin_has_cmake(bin)) return codegen_copy(out, size, dir);
    // When dir merely contains a pack, the bin found one level down leads back to its root:
    // /c/v2/bin gives /c/v2.
    if (!resolve_toolchain_bin_under(dir, bin, sizeof bin) || !dirname_copy(parent, sizeof parent, bin)) return 0;
    if (!join_path(check, sizeof check, parent, "bin") || !bin_has_cmake(check)) return 0;
    return codegen_copy(out, size, parent);
}

int resolve_toolchain_bin(char *out, size_t size) {
    // This global already names a bin folder, so it is tested directly, whereas the variables
    // below name a pack root or a folder of packs.
    if (bin_has_cmake(g_cli_toolchain_bin)) return codegen_copy(out, size, g_cli_toolchain_bin);
    char value[CODEGEN_BIN_BYTES];
    for (const char *var : {"QUENSEL_TOOLCHAIN_DIR", "TOLVANE_TOOLCHAIN_DIR", "TOOLCHAIN_DIR", "WQZ_TOOLCHAIN_DIR"})
        if (codegen_env_get(var, value, sizeof value) && through_under(value, out, size)) return 1;
    if (g_project_root[0]) {
        // The stamp also holds a bin path. It is checked for cmake again, so a stamp whose pack
        // has since been removed falls through to the next places.
        if (read_project_toolchain_stamp(value, sizeof value) && bin_has_cmake(value))
            return codegen_copy(out, size, value);
        if (join_path(value, sizeof value, g_project_root, "toolchain") && through_under(value, out, size)) return 1;
    }
    char bases[CODEGEN_CACHE_BASES][CODEGEN_BIN_BYTES];
    int count = collect_toolchain_cache_bases(bases);
    for (int i = 0; i < count; ++i) {
        // The named leaves go before the scan of the whole base, which could otherwise meet
        // another pack first.
        for (const char *leaf : {"latest", "offline"})
            if (join_path(value, sizeof value, bases[i], leaf) && through_under(value, out, size)) return 1;
        if (through_under(bases[i], out, size)) return 1;
    }
    if (size) out[0] = '\0';
    return 0;
}

int codegen_active_bin(void) {
    // A bin already set is kept without checking the disk again; codegen_toolchain_refresh is the
    // way to force a new search.
    if (g_toolchain_bin[0]) return 1;
    char bin[CODEGEN_BIN_BYTES];
    if (!resolve_toolchain_bin(bin, sizeof bin)) return 0;
    return codegen_copy(g_toolchain_bin, sizeof g_toolchain_bin, bin);
}

void activate_toolchain_path(void) {
    if (!g_toolchain_bin[0]) return;
    char root[CODEGEN_BIN_BYTES];
    if (!dirname_copy(root, sizeof root, g_toolchain_bin)) return;

    std::string python, python_dir;
    char candidate[CODEGEN_BIN_BYTES];
    for (const char *name : {"python/bin/python3", "python/bin/python"})
        if (join_path(candidate, sizeof candidate, root, name) && codegen_is_file(candidate)) {
            python = candidate;
            python_dir = python.substr(0, python.find_last_of('/'));
            break;
        }

    // The pack's folders go in front so its tools win over the system's. For a pack /p with its
    // own Python and PATH=/usr/bin, the result is /p/python/bin:/p/bin:/usr/bin.
    std::string path;
    if (!python_dir.empty()) path = python_dir + ":";
    path += g_toolchain_bin;
    if (codegen_env_has("PATH")) {
        path += ':';
        path += codegen_env_value("PATH");
    }
    codegen_env_set("PATH", path.c_str());
    if (!python.empty()) codegen_env_set("QUENSEL_PYTHON", python.c_str());
    codegen_env_set("QUENSEL_TOOLCHAIN_DIR", root);
    codegen_env_set("ZLIB_ROOT", root);
    prepend_unless_held("CMAKE_PREFIX_PATH", root);
    char lib[CODEGEN_BIN_BYTES];
    if (join_path(lib, sizeof lib, root, "lib") && codegen_is_dir(lib)) prepend_unless_held("LD_LIBRARY_PATH", lib);
}

int codegen_toolchain_refresh(void) {
    // Without this reset codegen_active_bin would return the old bin and a newly installed pack
    // would go unnoticed. When nothing is found, the environment stays as it was.
    g_toolchain_bin[0] = '\0';
    if (!codegen_active_bin()) return 0;
    activate_toolchain_path();
    return 1;
}

// Tries the CMAKE variable, then the active pack, then PATH. It reads g_toolchain_bin without
// resolving it, so a pack counts here after codegen_active_bin or a refresh has set it.
int find_cmake(void) {
    g_cmake[0] = '\0';
    char value[CODEGEN_TOOL_BYTES];
    if (codegen_env_get("CMAKE", value, sizeof value) && codegen_is_file(value))
        return codegen_copy(g_cmake, sizeof g_cmake, value);
    char cmake[CODEGEN_BIN_BYTES];
    if (g_toolchain_bin[0] && join_path(cmake, sizeof cmake, g_toolchain_bin, "cmake") && codegen_is_file(cmake) &&
        codegen_copy(g_cmake, sizeof g_cmake, cmake))
        return 1;
    // The bare name is stored, leaving the folder to be looked up on PATH when it is run.
    if (codegen_on_path("cmake")) return codegen_copy(g_cmake, sizeof g_cmake, "cmake");
    g_cmake[0] = '\0';
    return 0;
}

int cmake_path_runs(const char *path) {
    // Needs a path to a file: the bare "cmake" that find_cmake may store is tested against the
    // working directory, not PATH.
    if (!codegen_is_file(path)) return 0;
    return codegen_spawn_quiet({path, "--version"});
}

int find_toolchain_python(char *out, size_t size) {
    if (size) out[0] = '\0';
    // May set g_toolchain_bin as a side effect, but leaves the environment alone.
    if (!codegen_active_bin()) return 0;
    char root[CODEGEN_BIN_BYTES], candidate[CODEGEN_BIN_BYTES];
    if (!dirname_copy(root, sizeof root, g_toolchain_bin)) return 0;
    for (const char *name : {"python/bin/python3", "python/bin/python"})
        if (join_path(candidate, sizeof candidate, root, name) && codegen_is_file(candidate))
            return codegen_copy(out, size, candidate);
    return 0;
}

// The stamp lives in the project's own toolchain folder; a "toolchain"
// that is a link (to a pack, say) is not written through.
static bool stamp_path(char *out, size_t size, bool for_writing) {
    char dir[CODEGEN_PATH_BYTES];
    if (!g_project_root[0] || !join_path(dir, sizeof dir, g_project_root, "toolchain")) return false;
    if (for_writing && codegen_is_link(dir)) return false;
    // A root of at most 1023 characters plus "/toolchain" (10) and "/.tolvane-bin" (13) makes
    // 1046, within CODEGEN_PATH_BYTES.
    return join_path(out, size, dir, ".tolvane-bin");
}

int read_project_toolchain_stamp(char *out, size_t size) {
    char path[CODEGEN_PATH_BYTES];
    if (size) out[0] = '\0';
    return stamp_path(path, sizeof path, false) && codegen_read_first_line(path, out, size);
}

void write_project_toolchain_stamp(const char *bin) {
    char path[CODEGEN_PATH_BYTES], dir[CODEGEN_PATH_BYTES];
    // Taking the parent of the stamp's path gives the toolchain folder, which must exist before
    // the stamp is written.
    if (!bin || !bin[0] || !stamp_path(path, sizeof path, true) || !dirname_copy(dir, sizeof dir, path)) return;
    if (!codegen_make_dirs(dir)) return;
    codegen_write_text(path, (std::string(bin) + "\n").c_str());
}

void clear_project_toolchain_stamp(void) {
    char path[CODEGEN_PATH_BYTES];
    // Asking as a writer keeps a linked toolchain folder from losing a stamp inside the pack it
    // points to.
    if (stamp_path(path, sizeof path, true)) unlink(path);
}
