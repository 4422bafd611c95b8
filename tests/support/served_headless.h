// A psx-headless run with the debug server (a served run, held by
// --debug-linger-ms or until quit): started in a scratch folder with
// --debug-port on a free port (another port when the chosen one was taken
// meanwhile), waited for until its listener is up, its token read; then
// requests asked over the loopback client, each reply parsed whole.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "tests/host-bringup/bringup_process.h"
#include "tests/support/debug_client.h"
#include "tests/support/scratch_dir.h"

namespace served_headless {

struct Run {
    std::unique_ptr<bringup::Child> child;
    int port = 0;
    std::string token;
};

// program started with " --debug-port P " + args (and env, the child's
// extra environment); child is empty when no listener came up.
inline Run start(const ScratchDir &dir, const std::string &program, const std::string &args,
                 const std::string &env = "") {
    Run run;
    for (int attempt = 0; attempt < 10; ++attempt) {
        run.port = debug_client::free_port();
        const std::string p = std::to_string(run.port);
        run.child = std::make_unique<bringup::Child>(dir, program, " --debug-port " + p + " " + args, env);
        if (run.child->wait_for_output("debug server LISTENING on 127.0.0.1:" + p, 60)) {
            run.child->wait_for_output("token in", 10);
            run.token = debug_client::token(dir.path(), run.port);
            return run;
        }
        const bool taken = dir.read("out.txt").find("bind(" + p + ") FAILED") != std::string::npos;
        run.child->stop(SIGKILL, 5);
        if (!taken) break;
    }
    run.child.reset();
    return run;
}

// The reply's whole text to one request (keys with the token added).
inline std::string raw(const Run &run, const std::string &keys) {
    return debug_client::exchange(run.port, debug_client::with_token(run.token, keys)).text;
}

// The reply parsed whole (a failed parse is a test failure showing the
// first shown characters of the reply); its text kept in *text when asked.
inline JsonValue ask(const Run &run, const std::string &keys, std::string *text = nullptr, size_t shown = 400) {
    const std::string reply = raw(run, keys);
    if (text) *text = reply;
    JsonValue v;
    EXPECT_TRUE(debug_client::parse(reply, &v)) << keys << " -> " << reply.substr(0, shown);
    return v;
}

// Until the run's frame counter reaches frame (tries polls 10 ms apart).
inline bool wait_frame(const Run &run, double frame, int tries = 6000) {
    for (int i = 0; i < tries; ++i) {
        if (ask(run, "\"cmd\":\"frame\"")["frame"].number >= frame) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Until the scratch file name holds text (polls every step, bounded).
inline bool wait_file(const ScratchDir &dir, const std::string &name, const std::string &text, double seconds,
                      std::chrono::milliseconds step = std::chrono::milliseconds(20)) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (dir.read(name).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(step);
    }
    return false;
}

// Asks keys until check holds for the reply (tries polls 20 ms apart); the
// last reply.
template <typename Check>
JsonValue ask_until(const Run &run, const std::string &keys, Check check, int tries = 1500) {
    JsonValue v;
    for (int i = 0; i < tries; ++i) {
        v = ask(run, keys);
        if (check(v)) return v;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return v;
}

}  // namespace served_headless
