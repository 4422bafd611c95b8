// A psx-headless run with the debug server on a free port, asked over the
// loopback client: the whole reply (every piece) parsed as one value.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "tests/host-bringup/bringup_process.h"
#include "tests/support/debug_client.h"
#include "tests/support/scratch_dir.h"

namespace served_run {

struct Run {
    std::unique_ptr<bringup::Child> child;
    int port = 0;
    std::string token;
};

// Started with --debug-port (retried while the port turns out taken) and
// waited for until the listener is up.
inline Run start(const ScratchDir &dir, const std::string &program, const std::string &args) {
    Run run;
    for (int attempt = 0; attempt < 10; ++attempt) {
        run.port = debug_client::free_port();
        const std::string p = std::to_string(run.port);
        run.child = std::make_unique<bringup::Child>(dir, program, " --debug-port " + p + " " + args);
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

inline JsonValue ask(const Run &run, const std::string &keys, std::string *raw = nullptr) {
    const debug_client::Reply r = debug_client::exchange(run.port, debug_client::with_token(run.token, keys));
    if (raw) *raw = r.text;
    JsonValue v;
    EXPECT_TRUE(debug_client::parse(r.text, &v)) << keys << " -> " << r.text.substr(0, 400);
    return v;
}

// Until the run's frame counter reaches frame (bounded).
inline bool wait_frame(const Run &run, double frame) {
    for (int i = 0; i < 6000; ++i) {
        if (ask(run, "\"cmd\":\"frame\"")["frame"].number >= frame) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Until the file holds text (bounded).
inline bool wait_file(const ScratchDir &dir, const std::string &name, const std::string &text, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (dir.read(name).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace served_run
