// The relaunch tests' world: a body run in a child process of its own
// (the launcher and the host keep process-wide state, and a relaunch ends
// or replaces its process), its standard error and a report it writes
// kept in files; and the double of the launcher's frame loop, which does
// what each test asks of it.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "launcher/launcher_ng_capi.h"

namespace relaunch_test {

// What the loop double does with the open window, the model and the
// theme; answers the loop's result. Unset: 2 (quit).
using LoopBody = std::function<int(LauncherPlatform *, LauncherModel *, const LauncherTheme *)>;
extern LoopBody g_loop;
extern int g_loop_calls;

inline std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ChildEnd {
    bool exited = false;
    int status = -1;  // exit status
    pid_t pid = -1;
    std::string err;     // its standard error (and output)
    std::string report;  // what the body answered
};

// Runs body in a child working in dir, with standard output and error
// into a file there; the text it answers is its report, and it exits 0
// after it.
inline ChildEnd in_child(const std::string &dir, const std::function<std::string()> &body) {
    const std::string err_file = dir + "/child.err", report_file = dir + "/child.report";
    std::remove(report_file.c_str());
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0 || !std::freopen(err_file.c_str(), "w", stderr)) _exit(126);
        dup2(2, 1);
        const std::string report = body();
        std::ofstream(report_file, std::ios::binary) << report;
        std::fflush(nullptr);
        _exit(0);
    }
    ChildEnd end;
    end.pid = pid;
    int st = 0;
    if (pid > 0 && waitpid(pid, &st, 0) == pid && WIFEXITED(st)) {
        end.exited = true;
        end.status = WEXITSTATUS(st);
    }
    end.err = slurp(err_file);
    end.report = slurp(report_file);
    return end;
}

}  // namespace relaunch_test
