// A guest program of the build run by the headless runner's machine in a
// forked child of the test (the machine runs once per process): the child
// runs it on the guest kit's BIOS, calls the test's hooks, writes what the
// test wants into the scratch folder and exits; the parent waits.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/core-clock/json_lite.h"
#include "tests/support/scratch_dir.h"
#include "tools/headless/headless_options.h"
#include "tools/headless/headless_run.h"

namespace guest_child {

struct Run {
    std::string program;     // <program>.exe in the guest output folder
    bool interp = false;
    uint64_t frames = 600;   // the limit; the run also stops at the guest's exit
    std::string memcard_dir; // empty: no card
    void (*frame_hook)(uint64_t frame) = nullptr;
    std::function<bool()> after;  // in the child after the run: false fails it
};

[[noreturn]] inline void child(const Run &run, const ScratchDir &dir) {
    if (!std::freopen(dir.file("stdout.txt").c_str(), "w", stdout)) _exit(9);
    if (!std::freopen(dir.file("stderr.txt").c_str(), "w", stderr)) _exit(10);
    if (chdir(dir.path().c_str()) != 0) _exit(11);
    std::vector<uint8_t> bios;
    std::string error, warning;
    if (!headless_read_bios(PSX_KIT_BIOS_PATH, bios, error)) _exit(12);
    const PsxBiosBackend *backend = headless_backend_for(bios);
    if (!backend) _exit(13);
    auto exe = headless_read_exe(std::string(PSX_GUEST_DIR) + "/" + run.program + ".exe", 2u << 20, error, warning);
    if (!exe) _exit(14);
    HeadlessOptions o;
    o.exe = run.program + ".exe";
    o.frames = run.frames;
    o.frames_given = true;
    o.until_exit = true;
    o.interp = run.interp;
    o.memcard_dir = run.memcard_dir;
    o.frame_hook = run.frame_hook;
    const HeadlessRunEnd end = headless_run_here(o, PSX_KIT_BIOS_PATH, backend, exe);
    std::fflush(stdout);
    std::fflush(stderr);
    if (!end.loaded) _exit(15);
    {
        FILE *tty = std::fopen("tty.txt", "w");
        if (!tty || std::fputs(end.tty.c_str(), tty) < 0 || std::fclose(tty) != 0) _exit(17);
    }
    if (run.after && !run.after()) _exit(16);
    _exit(0);
}

// Runs it; true when the child ended well.
inline bool run_in_child(const Run &run, const ScratchDir &dir) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) child(run, dir);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << run.program << (run.interp ? " interpreted" : " translated") << ": status " << status << "\n"
        << dir.read("stderr.txt").substr(0, 2000);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline JsonValue parse(const std::string &text) {
    JsonValue v;
    std::string error;
    EXPECT_TRUE(json_parse(text, &v, &error)) << error;
    return v;
}

// The events of a dump file, checked for ascending sequences and cycles
// that never go back.
inline std::vector<JsonValue> ordered_events(const std::string &text) {
    const JsonValue v = parse(text);
    EXPECT_EQ(v.kind, JsonValue::kArray);
    for (size_t i = 1; i < v.items.size(); ++i) {
        if (v.items[i]["seq"].number != v.items[i - 1]["seq"].number + 1) {
            ADD_FAILURE() << "seq not ascending at " << i;
            break;
        }
        if (v.items[i]["cycle"].number < v.items[i - 1]["cycle"].number) {
            ADD_FAILURE() << "cycle went back at " << i << ": " << v.items[i - 1]["cycle"].text << " then "
                          << v.items[i]["cycle"].text;
            break;
        }
    }
    return v.items;
}

}  // namespace guest_child
