// A psx-headless program started with the debug server on a free port
// (retried while the port turns out taken), and its requests: one JSON
// reply per request, the text kept when asked for.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "tests/host-bringup/bringup_process.h"
#include "tests/support/debug_client.h"
#include "tests/support/scratch_dir.h"

namespace served_program {

struct Run {
    std::unique_ptr<bringup::Child> child;
    int port = 0;
    std::string token;

    JsonValue ask(const std::string &keys, std::string *raw = nullptr) const {
        const debug_client::Reply r = debug_client::exchange(port, debug_client::with_token(token, keys));
        if (raw) *raw = r.text;
        JsonValue v;
        EXPECT_TRUE(debug_client::parse(r.text, &v)) << keys << " -> " << r.text.substr(0, 400);
        return v;
    }
};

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

// Asks keys until check holds for the reply (bounded); the last reply.
template <typename Check>
JsonValue ask_until(const Run &run, const std::string &keys, Check check, int tries = 1500) {
    JsonValue v;
    for (int i = 0; i < tries; ++i) {
        v = run.ask(keys);
        if (check(v)) return v;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return v;
}

}  // namespace served_program
