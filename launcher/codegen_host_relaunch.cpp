// The relaunch: after a rebuild the launcher ends with its relaunch answer
// and the host replaces the process with the program just built, started
// in its launcher, in the project root, with the choices in sidecars.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/codegen_host_env.h"
#include "launcher/codegen_host_runs.h"
#include "launcher/codegen_host_state.h"
#include "launcher/launcher_ng_capi.h"

extern "C" void tolvane_codegen_host_relaunch_or_exit(const char *disc_path) {
    char exe[LAUNCHER_RELAUNCH_EXE_BYTES];
    if (!vorlin_launcher_relaunch_exe(exe, sizeof exe)) {
        std::fprintf(stderr, "tolvane-codegen: relaunch requested but no path\n");
        std::exit(1);
    }
    persist_relaunch_sidecars(g_exe_path[0] ? g_exe_path : exe, disc_path);
    if (g_project_root[0] && chdir(g_project_root) != 0)
        std::fprintf(stderr, "tolvane-codegen: chdir(%s) failed: %s\n", g_project_root, std::strerror(errno));
    std::fprintf(stderr, "tolvane-codegen: relaunching %s\n", exe);

    std::vector<std::string> env = codegen_env_snapshot();
    std::vector<char *> envp;
    for (std::string &entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char launcher_switch[] = "--launcher";
    char *argv[] = {exe, launcher_switch, nullptr};
    std::fflush(nullptr);
    execve(exe, argv, envp.data());
    std::fprintf(stderr, "tolvane-codegen: execv failed: %s\n", std::strerror(errno));
    std::exit(1);
}
