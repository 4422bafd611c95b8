// The program's start-up in a forked child of a test, windowed under SDL's
// offscreen video driver and the dummy audio driver, its standard output
// and error in out.txt of the test's scratch folder; and the test's side:
// the child watched until its output says enough, then stopped.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/startup.h"

namespace program_child {

// In the child: into dir, an alarm as the backstop, the output into
// out.txt, the drivers and the extra variables set, then the start-up with
// argv[0] dir/program and the arguments given. Does not return.
[[noreturn]] inline void start(const std::string &dir, int alarm_seconds, const std::vector<std::string> &args,
                               const std::vector<std::pair<const char *, const char *>> &env = {}) {
    if (chdir(dir.c_str()) != 0) _exit(90);
    alarm(unsigned(alarm_seconds));
    const int out = open((dir + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(91);
    close(out);
    setvbuf(stdout, nullptr, _IONBF, 0);
    setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
    setenv("SDL_AUDIO_DRIVER", "dummy", 1);
    setenv("SDL_JOYSTICK_HIDAPI", "0", 1);
    for (const auto &[name, value] : env) setenv(name, value, 1);
    std::vector<std::string> words = {dir + "/program"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::exit(host_startup_run(int(words.size()), argv.data()));
}

// The whole lines of a file (a last line still being written left out).
inline std::vector<std::string> read_lines(const std::string &path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (in.eof()) break;
        lines.push_back(line);
    }
    return lines;
}

struct Ran {
    std::vector<std::string> lines;  // of out.txt
    bool running_at_stop = false;    // still running when the test stopped it
    int status = -1;
    double seconds = 0;
};

// Forks, runs child in the child, and watches dir/out.txt until enough(lines)
// says so, the child ends or limit passes; a child still running is killed.
inline Ran run(const std::string &dir, const std::function<void()> &child,
               const std::function<bool(const std::vector<std::string> &)> &enough,
               std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point begin = Clock::now();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        child();
        _exit(92);
    }
    Ran r;
    if (pid < 0) return r;
    int status = 0;
    bool exited = false;
    while (Clock::now() - begin < limit) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            break;
        }
        if (enough(read_lines(dir + "/out.txt"))) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    r.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    if (!exited) {
        r.running_at_stop = true;
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    r.status = status;
    r.lines = read_lines(dir + "/out.txt");
    return r;
}

}  // namespace program_child
