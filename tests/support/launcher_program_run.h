// The program run by a launcher test: a copy of the program with its
// assets and game.toml in a scratch folder (the launcher writes sidecars
// and settings.toml beside its executable), on an X server of its own
// (started as tests/support/xvfb_fixture.sh starts the tests' server, so
// that no other test's window shares its pointer and focus), with
// PSX_LAUNCHER_PROBE naming a file there. The test waits for records in
// the probe file, takes screenshots of the window with xwd, and ends the
// process by its id.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/tool_run.h"
#include "tests/support/xwd_image.h"

class LauncherProgramRun {
public:
    // dir: the scratch folder; program: the built program, whose folder
    // holds assets/ and game.toml; fixture: xvfb_fixture.sh.
    LauncherProgramRun(const std::filesystem::path &dir, const std::filesystem::path &program,
                       const std::filesystem::path &fixture)
        : dir_(dir), fixture_(fixture) {
        namespace fs = std::filesystem;
        const fs::path built = program.parent_path();
        exe_ = dir_ / program.filename();
        fs::copy_file(program, exe_, fs::copy_options::overwrite_existing);
        fs::copy(built / "assets", dir_ / "assets", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        if (fs::exists(built / "game.toml")) fs::copy_file(built / "game.toml", dir_ / "game.toml");
        const ToolRun x = run_tool("/bin/bash", " " + shell_word(fixture_) + " start " + shell_word(dir_ / "x"));
        std::ifstream in(dir_ / "x" / "display");
        in >> display_;
        if (x.status != 0 || display_.empty()) why_ = "own X server did not start: " + x.output;
    }
    ~LauncherProgramRun() {
        stop();
        run_tool("/bin/bash", " " + shell_word(fixture_) + " stop " + shell_word(dir_ / "x"));
    }
    LauncherProgramRun(const LauncherProgramRun &) = delete;
    LauncherProgramRun &operator=(const LauncherProgramRun &) = delete;

    bool ok() const { return why_.empty(); }
    const std::string &why() const { return why_; }
    std::filesystem::path probe_file() const { return dir_ / "probe.jsonl"; }
    // The program's X server: its number and cookie file.
    const std::string &display() const { return display_; }
    std::filesystem::path xauthority() const { return dir_ / "x" / "xauthority"; }
    std::filesystem::path log_file() const { return dir_ / "run.log"; }

    // Starts the copy with the arguments, the environment additions, the
    // x11 driver on its own server and the probe file; false when fork fails.
    bool start(const std::vector<std::string> &args, const std::vector<std::pair<std::string, std::string>> &env = {}) {
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            if (chdir(dir_.c_str()) != 0) _exit(90);
            if (!std::freopen(log_file().c_str(), "w", stderr)) _exit(91);
            dup2(2, 1);
            setenv("DISPLAY", (":" + display_).c_str(), 1);
            setenv("XAUTHORITY", (dir_ / "x" / "xauthority").c_str(), 1);
            setenv("SDL_VIDEO_DRIVER", "x11", 1);
            setenv("SDL_AUDIO_DRIVER", "dummy", 1);
            setenv("PSX_LAUNCHER_PROBE", probe_file().c_str(), 1);
            unsetenv("PSX_NO_LAUNCHER");
            unsetenv("PSX_HEADLESS");
            for (const auto &[name, value] : env) setenv(name.c_str(), value.c_str(), 1);
            std::vector<std::string> words = {exe_.string()};
            words.insert(words.end(), args.begin(), args.end());
            std::vector<char *> argv;
            for (std::string &w : words) argv.push_back(w.data());
            argv.push_back(nullptr);
            execv(exe_.c_str(), argv.data());
            _exit(127);
        }
        return true;
    }

    // The probe file's whole lines.
    std::vector<std::string> probe_lines() const {
        std::vector<std::string> lines;
        std::ifstream in(probe_file());
        for (std::string line; std::getline(in, line);)
            if (!in.eof()) lines.push_back(line);
        return lines;
    }

    // Polls the probe file (every 100 ms, at most attempts times) until a
    // line satisfies want, or the process ended; the line or "".
    std::string wait_for(const std::function<bool(const std::string &)> &want, int attempts = 600) {
        for (int i = 0; i < attempts; ++i) {
            for (const std::string &line : probe_lines())
                if (want(line)) return line;
            if (pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return "";
    }

    // The window titled title (empty: the whole screen) through xwd on
    // the program's server.
    bool shot(const std::string &title, XwdImage *img, std::string *why) {
        const std::filesystem::path file = dir_ / "window.xwd";
        const std::string env = "DISPLAY=:" + display_ + " XAUTHORITY=" + shell_word(dir_ / "x" / "xauthority") + " ";
        const std::string which = title.empty() ? " -root" : " -name " + shell_word(title);
        const ToolRun xwd = run_tool("xwd", " -silent" + which + " -out " + shell_word(file), env);
        if (xwd.status != 0) {
            if (why) *why = "xwd: " + xwd.output;
            return false;
        }
        return xwd_decode(read_bytes(file), img, why);
    }

    // Shots of the window (as shot) every 100 ms, at most attempts times,
    // until seen holds for one: a frame the probe recorded reaches the
    // screen only after the buffer swap, which a loaded machine may delay.
    // The last shot is left in img; false when none held or xwd failed.
    bool shot_until(const std::string &title, XwdImage *img, const std::function<bool(const XwdImage &)> &seen,
                    std::string *why, int attempts = 50) {
        for (int i = 0; i < attempts; ++i) {
            if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!shot(title, img, why)) return false;
            if (seen(*img)) return true;
        }
        if (why) *why = "no shot in " + std::to_string(attempts) + " showed what the test waits for";
        return false;
    }

    // Sends sig to the process by its id; false when it has ended.
    bool signal(int sig) { return pid_ > 0 && kill(pid_, sig) == 0; }

    // Polls (every 100 ms, at most attempts times) for the process's end;
    // its exit status, -1 when a signal ended it, -2 when it still runs.
    int wait_end(int attempts = 600) {
        for (int i = 0; i < attempts && pid_ > 0; ++i) {
            if (waitpid(pid_, &status_, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (pid_ > 0) return -2;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

    // Ends the process by its id; its exit status, -1 when a signal ended it.
    int stop() {
        if (pid_ <= 0) return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
        pid_ = -1;
        return -1;
    }

private:
    std::filesystem::path dir_, fixture_, exe_;
    std::string display_, why_;
    pid_t pid_ = -1;
    int status_ = 0;
};
