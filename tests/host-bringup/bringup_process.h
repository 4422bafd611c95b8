// The program as a child process for the bring-up tests: started in a
// scratch folder (through a symbolic link there unless the build's game.toml
// is wanted), standard output and error kept apart in out.txt and err.txt,
// either run to its end or kept running until the test sends a signal.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/core-clock/json_lite.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

extern char **environ;

namespace bringup {

inline std::string guest(const std::string &name) { return std::string(PSX_GUEST_DIR) + "/" + name; }
inline std::string kit_bios() { return guest("kit_bios.bin"); }
inline std::string disc(const std::string &file) { return guest("disc/" + file); }

// A link to program in dir, named "program"; its folder is then dir.
inline std::string link_program(const ScratchDir &dir, const std::string &program) {
    std::error_code ec;
    std::filesystem::create_symlink(program, dir.file("program"), ec);
    return ec ? std::string() : dir.file("program");
}

struct Outcome {
    int status = -1;     // exit status, -1 when it did not exit
    int signal = 0;      // the signal that ended it, if any
    std::string out, err;
};

// The shell's command: in dir, without the launcher and with a clean
// environment for the start-up's switches; env goes before the program.
inline std::string command(const ScratchDir &dir, const std::string &program, const std::string &args,
                           const std::string &env) {
    return "cd " + shell_word(dir.path()) +
           "&& exec env -u PSX_HEADLESS -u PSX_LAUNCHER_BOOT_TIMING -u PSX_EXIT_HALT -u PSX_FNTRACE_ALL "
           "-u PSX_FORCE_INTERP -u PSX_LOAD_SLOT PSX_NO_LAUNCHER= SDL_AUDIO_DRIVER=dummy " +
           env + " " + shell_word(program) + args + " >out.txt 2>err.txt";
}

inline Outcome finish(const ScratchDir &dir, int st) {
    Outcome r;
    if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
    if (WIFSIGNALED(st)) r.signal = WTERMSIG(st);
    r.out = dir.read("out.txt");
    r.err = dir.read("err.txt");
    return r;
}

// Runs program to its end.
inline Outcome run(const ScratchDir &dir, const std::string &program, const std::string &args,
               const std::string &env = "") {
    return finish(dir, std::system(command(dir, program, args, env).c_str()));
}

// A program left running: started, then waited for a text on its standard
// output, signalled, and waited for.
class Child {
public:
    Child(const ScratchDir &dir, const std::string &program, const std::string &args, const std::string &env = "")
        : dir_(dir) {
        const std::string cmd = command(dir, program, args, env);
        const char *argv[] = {"/bin/sh", "-c", cmd.c_str(), nullptr};
        if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char **>(argv), environ) != 0) pid_ = -1;
    }
    ~Child() {
        if (pid_ > 0 && !done_) {
            kill(pid_, SIGKILL);
            int st = 0;
            waitpid(pid_, &st, 0);
        }
    }
    bool started() const { return pid_ > 0; }

    // Until text is on its standard output (true), it ended, or seconds
    // passed.
    bool wait_for_output(const std::string &text, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (dir_.read("out.txt").find(text) != std::string::npos) return true;
            int st = 0;
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                done_ = true;
                status_ = st;
                return dir_.read("out.txt").find(text) != std::string::npos;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    bool running() const { return !done_; }

    // Sends sig and waits (at most seconds; then it is killed).
    Outcome stop(int sig, double seconds) {
        if (!done_) {
            kill(pid_, sig);
            const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            while (!done_ && std::chrono::steady_clock::now() < end) {
                if (waitpid(pid_, &status_, WNOHANG) == pid_) done_ = true;
                else std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (!done_) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status_, 0);
                done_ = true;
            }
        }
        return finish(dir_, status_);
    }

private:
    const ScratchDir &dir_;
    pid_t pid_ = -1;
    bool done_ = false;
    int status_ = 0;
};

// A JSON file of the run's folder, parsed; a kNull value when it is missing
// or not valid JSON (with the reason in why).
inline JsonValue read_json(const ScratchDir &dir, const std::string &name, std::string *why) {
    JsonValue v;
    const std::string text = dir.read(name);
    if (text.empty()) {
        *why = name + ": missing or empty";
        return JsonValue{};
    }
    if (!json_parse(text, &v, why)) return JsonValue{};
    return v;
}

}  // namespace bringup
