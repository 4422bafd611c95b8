// Rebuild and FMV optimisation: the game program built from the generated
// sources by the code generator's rebuild command with the pack's cmake;
// the FMV optimisation adds the training run on the disc's videos.
#include <cstdio>
#include <cstring>
#include <vector>

#include "launcher/codegen_host_install.h"
#include "launcher/codegen_host_runs.h"
#include "launcher/codegen_host_state.h"

namespace {

// Runs the code generator's rebuild command and reports the program it produced. Both public
// entries pass through one function, where the optimise flag adds early checks and changes the
// arguments. Preconditions come first, then the toolchain is made ready, Python is found, the
// command runs, and the build paths are resolved again before the result is looked for. It works
// on the shared host state, so g_ready and the build folder must be set before a call.
void fail(char *err, size_t size, const char *text) {
    if (err && size) std::snprintf(err, size, "%s", text);
}

// The built program named again once the build has run: the build writes
// the name it gave the program beside it.
void rename_built_program() {
    char build[CODEGEN_PATH_BYTES], exe[CODEGEN_PATH_BYTES];
    // resolve_build_paths works on the shared globals, so both are saved and put back if it fails,
    // leaving the names used for the build.
    std::memcpy(build, g_build_dir, sizeof build);
    std::memcpy(exe, g_exe_path, sizeof exe);
    if (!g_project_root[0] || !resolve_build_paths()) {
        std::memcpy(g_build_dir, build, sizeof build);
        std::memcpy(g_exe_path, exe, sizeof exe);
    }
}

}  // namespace

int host_rebuild_game_ex(const char *disc, int optimise, char *out, size_t out_size, char *err, size_t err_size,
                         CodegenProgressFn progress, void *user) {
    if (err && err_size) err[0] = '\0';
    if (!disc) disc = "";
    if (!g_ready || !g_build_dir[0]) {
        fail(err, err_size, "CMake build environment is not available.");
        return 0;
    }
    // Checked before the toolchain step, which may download a pack, so a missing source or disc is
    // reported without that wait.
    if (optimise) {
        // The root is searched for only when it is not yet known; without a configured target and
        // program name, or without a root, this check is skipped.
        if (codegen_cfg_entry(CODEGEN_CFG_TARGET) && codegen_cfg_entry(CODEGEN_CFG_EXE) &&
            (g_project_root[0] || discover_project_root()) &&
            codegen_sources_missing(codegen_cfg_text(CODEGEN_CFG_DISPATCH, "generated/SLUS_946.02_dispatch.c"))) {
            fail(err, err_size,
                 "Generated game C is missing \xE2\x80\x94 finish Generate & rebuild in the setup wizard first.");
            return 0;
        }
        if (!codegen_is_file(disc)) {
            fail(err, err_size, "Select a playable disc image before optimizing FMV.");
            return 0;
        }
    }
    // Mode 1 with no archive allows a download when no ready pack is there.
    if (!host_ensure_toolchain_with_progress(1, nullptr, err, err_size, progress, user)) return 0;
    // The step above may have changed the active pack, so the host's view is refreshed before
    // Python is looked up.
    codegen_toolchain_refresh();
    if (!find_python()) {
        fail(err, err_size,
             "No usable Python. Install the portable toolchain step (includes CPython under python/), or set "
             "QUENSEL_PYTHON.");
        return 0;
    }
    if (progress)
        progress(user, optimise ? "Starting FMV PGO optimize\xE2\x80\xA6" : "Starting rebuild (cmake)\xE2\x80\xA6", 0.05f);

    // The list borrows pointers to the shared buffers and is built only now, after the steps that
    // may still change them.
    std::vector<const char *> argv = {g_python,         g_cli_path,       "rebuild",     "--project-root",
                                      g_project_root,   "--config",       g_game_toml,   "--build-dir",
                                      g_build_dir,      "--target",       g_cmake_target, "--exe-basename",
                                      g_exe_basename};
    // A plain rebuild works without a disc, and a given path is passed on without a file check;
    // the optimise path required a real file above.
    if (disc[0]) {
        argv.push_back("--disc");
        argv.push_back(disc);
    }
    if (optimise) {
        for (const char *a : {"--force-pgo", "--pgo-video", "--json-progress"}) argv.push_back(a);
    } else {
        for (const char *a : {"--no-pgo", "--prune-after", "build-intermediates", "--json-progress"}) argv.push_back(a);
    }
    // Just the pointer is handed over, without a count, so the null entry marks the end of the
    // list.
    argv.push_back(nullptr);
    if (!run_cli_posix(argv.data(), progress, user, err, err_size,
                       optimise ? "tolvane PGO optimize" : "tolvane rebuild"))
        return 0;

    rename_built_program();
    // A successful exit is not enough: the program must exist under the name resolved after the
    // build, or the call fails.
    if (!codegen_is_file(g_exe_path)) {
        if (err && err_size) std::snprintf(err, err_size, "Build succeeded but binary missing: %s", g_exe_path);
        return 0;
    }
    if (out && out_size) codegen_copy(out, out_size, g_exe_path);
    if (progress) progress(user, optimise ? "FMV optimize complete" : "Build complete", 1.0f);
    return 1;
}

int host_rebuild_game(const char *disc, char *out, size_t out_size, char *err, size_t err_size,
                      CodegenProgressFn progress, void *user) {
    return host_rebuild_game_ex(disc, 0, out, out_size, err, err_size, progress, user);
}

// Unlike the plain rebuild, this needs a disc that exists as a file, and generated sources where
// they can be checked.
int host_pgo_optimize(const char *disc, char *out, size_t out_size, char *err, size_t err_size,
                      CodegenProgressFn progress, void *user) {
    return host_rebuild_game_ex(disc, 1, out, out_size, err, err_size, progress, user);
}
