// Finding the project checkout: its root, the generator script, the
// interpreter, the build output, and whether the generated sources are
// there.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/codegen_host_env.h"
#include "launcher/codegen_host_state.h"

namespace {

// Everything here hangs on g_project_root: discovery fills it, and the build folder, the program
// path and the checks for generated files are joined onto it. A folder counts as a root when it
// holds the marker file and a generator script; the upward walks also demand trusted ownership,
// while the environment variable does not. Results go into shared global buffers, where an empty
// first byte means not found. Only the interpreter search is independent of the root.
constexpr const char *kDefaultCli = "tolvane/tolvane_cli.py";
constexpr const char *kBiosBackends = "OpenBIOS|SCPH1001";

// A file or folder the user may trust: owned by them or by root, and not
// writable by other users.
bool trusted_entry(const char *path) {
    struct stat st;
    // stat follows symbolic links, so the owner and mode judged are those of the target.
    if (stat(path, &st) != 0) return false;
    if (st.st_uid != getuid() && st.st_uid != 0) return false;
    // Only the write bit for others matters here: mode 0775 passes, 0777 does not.
    return (st.st_mode & S_IWOTH) == 0;
}

// A candidate of the walks: a project root the user may trust.
bool accept_candidate(const char *dir) {
    // An ordinary folder is passed over silently; the message is kept for one that looks like a
    // root but fails the ownership test. Either way the walk carries on.
    if (!looks_like_project_root(dir)) return false;
    if (project_root_is_trusted(dir)) return true;
    std::fprintf(stderr, "tolvane-codegen: ignoring project root %s (not owned by you, or writable by others)\n", dir);
    return false;
}

bool store_root(const char *dir) { return codegen_copy(g_project_root, sizeof g_project_root, dir); }

// The folder itself and up to nine ancestors.
bool walk_up(const char *start) {
    char dir[CODEGEN_ROOT_BYTES], parent[CODEGEN_ROOT_BYTES];
    if (!codegen_copy(dir, sizeof dir, start)) return false;
    for (int level = 0; level < 10; ++level) {
        if (accept_candidate(dir)) return store_root(dir);
        // A parent equal to the folder itself means the top has been reached.
        if (!dirname_copy(parent, sizeof parent, dir) || std::strcmp(parent, dir) == 0) return false;
        std::memcpy(dir, parent, sizeof dir);
    }
    return false;
}

// The result points into keep and lasts only until keep changes, so each caller compares it before
// asking for the next name.
const char *last_name(const char *path, std::string &keep) {
    keep = path;
    while (keep.size() > 1 && (keep.back() == '/' || keep.back() == '\\')) keep.pop_back();
    size_t cut = keep.find_last_of("/\\");
    if (cut != std::string::npos) keep = keep.substr(cut + 1);
    return keep.c_str();
}

// A "src/current" checkout beside a "releases" folder at most eight levels up.
bool walk_releases(const char *start) {
    char dir[CODEGEN_ROOT_BYTES], parent[CODEGEN_ROOT_BYTES], grand[CODEGEN_ROOT_BYTES];
    char candidate[CODEGEN_ROOT_BYTES];
    std::string name;
    if (!codegen_copy(dir, sizeof dir, start)) return false;
    for (int level = 0; level < 8; ++level) {
        if (!dirname_copy(parent, sizeof parent, dir)) return false;
        // Here the folder is "releases" itself: /opt/x/releases leads to /opt/x/src/current.
        if (std::strcmp(last_name(dir, name), "releases") == 0 &&
            join_path(candidate, sizeof candidate, parent, "src/current") && accept_candidate(candidate))
            return store_root(candidate);
        // Here the folder lies directly in "releases": from /opt/x/releases/v1 the parent is
        // "releases" and grand is /opt/x, which again gives /opt/x/src/current.
        if (std::strcmp(last_name(parent, name), "releases") == 0 && dirname_copy(grand, sizeof grand, parent) &&
            join_path(candidate, sizeof candidate, grand, "src/current") && accept_candidate(candidate))
            return store_root(candidate);
        if (std::strcmp(parent, dir) == 0) return false;
        std::memcpy(dir, parent, sizeof dir);
    }
    return false;
}

}  // namespace

// The configured script is tried first; if it is not a file, the default location still counts, so
// a root is accepted with either.
int resolve_cli_path(const char *root, char *out, size_t size) {
    char path[CODEGEN_PATH_BYTES];
    if (join_path(path, sizeof path, root, codegen_cfg_text(CODEGEN_CFG_CLI, kDefaultCli)) && codegen_is_file(path))
        return codegen_copy(out, size, path);
    if (join_path(path, sizeof path, root, kDefaultCli) && codegen_is_file(path)) return codegen_copy(out, size, path);
    return 0;
}

int looks_like_project_root(const char *dir) {
    char marker[CODEGEN_PATH_BYTES], cli[CODEGEN_PATH_BYTES];
    if (!dir || !dir[0]) return 0;
    if (!join_path(marker, sizeof marker, dir, codegen_cfg_text(CODEGEN_CFG_MARKER, "game.toml"))) return 0;
    // The script path is only scratch here; what matters is that one can be resolved.
    return codegen_is_file(marker) && resolve_cli_path(dir, cli, sizeof cli);
}

int project_root_is_trusted(const char *dir) {
    char cli[CODEGEN_PATH_BYTES], cli_dir[CODEGEN_PATH_BYTES];
    if (!resolve_cli_path(dir, cli, sizeof cli) || !dirname_copy(cli_dir, sizeof cli_dir, cli)) return 0;
    // The script's folder is tested as well, because whoever can write to a folder can replace the
    // files in it.
    return trusted_entry(dir) && trusted_entry(cli_dir) && trusted_entry(cli);
}

int discover_project_root(void) {
    g_project_root[0] = '\0';
    char value[CODEGEN_ROOT_BYTES];
    const char *var = codegen_cfg_text(CODEGEN_CFG_ROOT_VAR, "TOLVANE_PROJECT_ROOT");
    // The player's explicit choice: taken as it stands.
    if (codegen_env_get(var, value, sizeof value) && value[0] && looks_like_project_root(value)) return store_root(value);

    char cwd[CODEGEN_ROOT_BYTES];
    if (getcwd(cwd, sizeof cwd)) {
        // An enclosing root wins over a "releases" neighbour, and the working folder is searched
        // completely before the program's own folder.
        if (walk_up(cwd) || walk_releases(cwd)) return 1;
    }
    char exe_dir[CODEGEN_ROOT_BYTES];
    if (resolve_host_exe_dir(exe_dir)) {
        if (walk_up(exe_dir) || walk_releases(exe_dir)) return 1;
    }
    g_project_root[0] = '\0';
    return 0;
}

int resolve_build_paths(void) {
    g_build_dir[0] = g_exe_path[0] = '\0';
    if (!g_project_root[0]) return 0;
    char value[CODEGEN_PATH_BYTES];
    const char *var = codegen_cfg_text(CODEGEN_CFG_BUILD_VAR, "TOLVANE_BUILD_DIR");
    if (codegen_env_get(var, value, sizeof value) && value[0]) {
        // A folder named by the variable is taken without a test that it exists.
        codegen_copy(g_build_dir, sizeof g_build_dir, value);
    } else {
        const char *preferred = codegen_cfg_entry(CODEGEN_CFG_BUILD_NAME);
        // The first existing folder wins. A name may occur twice, which merely repeats a test that
        // has already failed.
        const char *names[] = {preferred ? preferred : "build", "build-release", "build", "build-ci"};
        char candidate[CODEGEN_PATH_BYTES];
        for (const char *name : names)
            if (join_path(candidate, sizeof candidate, g_project_root, name) && codegen_is_dir(candidate)) {
                codegen_copy(g_build_dir, sizeof g_build_dir, candidate);
                break;
            }
        // With no build folder yet, a path is still chosen for one to come: the preferred name,
        // else "build-release", even though "build" is searched first.
        if (!g_build_dir[0] &&
            !join_path(g_build_dir, sizeof g_build_dir, g_project_root, preferred ? preferred : "build-release"))
            return 0;
    }

    char exe_name[CODEGEN_NAME_BYTES];
    codegen_copy(exe_name, sizeof exe_name, codegen_cfg_text(CODEGEN_CFG_EXE, ""));
    // The first line of the target's name file in the build folder, when readable, replaces the
    // configured program name.
    if (const char *target = codegen_cfg_entry(CODEGEN_CFG_TARGET)) {
        std::string file = std::string("tolvane_exe_name-") + target + ".txt";
        char path[CODEGEN_PATH_BYTES], line[CODEGEN_NAME_BYTES];
        if (join_path(path, sizeof path, g_build_dir, file.c_str()) && codegen_is_file(path) &&
            codegen_read_first_line(path, line, sizeof line))
            codegen_copy(exe_name, sizeof exe_name, line);
    }
    // Both paths are cleared together, so no caller finds a build folder without a program path.
    if (!exe_name[0] || !join_path(g_exe_path, sizeof g_exe_path, g_build_dir, exe_name)) {
        g_build_dir[0] = g_exe_path[0] = '\0';
        return 0;
    }
    return 1;
}

int find_python(void) {
    g_python[0] = '\0';
    char value[CODEGEN_TOOL_BYTES];
    // A variable counts only if its value names a file; otherwise the next source is tried: the
    // toolchain's interpreter, then the search path.
    for (const char *var : {"QUENSEL_PYTHON", "PYTHON"})
        if (codegen_env_get(var, value, sizeof value) && codegen_is_file(value))
            return codegen_copy(g_python, sizeof g_python, value);
    if (find_toolchain_python(value, sizeof value)) return codegen_copy(g_python, sizeof g_python, value);
    // Here the bare name is stored, not a full path.
    for (const char *name : {"python3", "python"})
        if (codegen_on_path(name)) return codegen_copy(g_python, sizeof g_python, name);
    return 0;
}

// Whether a line of the file (read in pieces of up to 4,095 characters)
// holds the text.
static bool file_has_text(const char *path, const char *text) {
    FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    char piece[4096];
    bool found = false;
    while (!found && std::fgets(piece, sizeof piece, f)) found = std::strstr(piece, text) != nullptr;
    std::fclose(f);
    return found;
}

int bios_backends_missing(void) {
    char gen[CODEGEN_PATH_BYTES];
    if (!join_path(gen, sizeof gen, g_project_root, "tolvane/generated")) return 1;
    std::string names = kBiosBackends;
    size_t start = 0;
    while (start <= names.size()) {
        size_t end = names.find('|', start);
        if (end == std::string::npos) end = names.size();
        std::string name = names.substr(start, end - start);
        // Moved on before the "continue" below, which would otherwise repeat the same name
        // forever. For the 17 characters here, start goes 0, 9, 18 and the loop ends.
        start = end + 1;
        char full[CODEGEN_PATH_BYTES], dispatch[CODEGEN_PATH_BYTES];
        if (!join_path(full, sizeof full, gen, (name + "_full.c").c_str()) ||
            !join_path(dispatch, sizeof dispatch, gen, (name + "_dispatch.c").c_str()))
            continue;
        // One complete backend is enough. The dispatch file must also mention the backend symbol,
        // such as OpenBIOS_psx_bios_backend, so a file without it still counts as missing.
        if (codegen_is_file(full) && file_has_text(dispatch, (name + "_psx_bios_backend").c_str())) return 0;
    }
    return 1;
}

int codegen_sources_missing(const char *dispatch_name) {
    char dispatch[CODEGEN_PATH_BYTES];
    if (!join_path(dispatch, sizeof dispatch, g_project_root, dispatch_name) || !codegen_is_file(dispatch)) return 1;
    return bios_backends_missing();
}

extern "C" int tolvane_codegen_host_sources_missing(const char *const *config) {
    if (!config) return 0;
    // Only the pointer is kept, so the caller's array must outlive the use of g_cfg.
    g_cfg = config;
    if (!codegen_cfg_entry(CODEGEN_CFG_TARGET) || !codegen_cfg_entry(CODEGEN_CFG_EXE)) return 0;
    // Without a root nothing can be judged, and the answer is 0, the same as when the sources are
    // present.
    if (!g_project_root[0] && !discover_project_root()) return 0;
    return codegen_sources_missing(codegen_cfg_text(CODEGEN_CFG_DISPATCH, "generated/SLUS_946.02_dispatch.c"));
}
