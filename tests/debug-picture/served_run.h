// psx-headless with the debug server for the debug-picture tests: started in
// a scratch folder on a free port (another port when the chosen one was
// taken meanwhile), its token read, one request at a time sent and the
// reply's first line parsed; the end of a run of --frames N (its summary
// line), after which --debug-linger-ms keeps the machine as that frame left
// it and the server answering.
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

using bringup::Child;

const std::string kHeadless = PSX_HEADLESS;

inline std::string guest(const std::string &name) { return std::string(PSX_GUEST_DIR) + "/" + name; }

struct ServedRun {
    std::unique_ptr<Child> child;
    int port = 0;
    std::string token;
};

inline ServedRun start_served(const ScratchDir &dir, const std::string &args, const std::string &env = "") {
    ServedRun run;
    for (int attempt = 0; attempt < 10; ++attempt) {
        run.port = debug_client::free_port();
        const std::string p = std::to_string(run.port);
        run.child = std::make_unique<Child>(dir, kHeadless, " --debug-port " + p + " " + args, env);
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

inline JsonValue ask(const ServedRun &run, const std::string &body) {
    const debug_client::Reply r = debug_client::exchange(run.port, debug_client::with_token(run.token, body));
    JsonValue v;
    std::string error;
    EXPECT_TRUE(json_parse(r.text.substr(0, r.text.find('\n')), &v, &error)) << error << " " << r.text;
    return v;
}

inline std::string cmd(const std::string &name, const std::string &keys = "") {
    return "\"cmd\":\"" + name + "\",\"id\":5" + (keys.empty() ? "" : "," + keys);
}

inline std::string path_key(const std::string &path) { return "\"path\":\"" + path + "\""; }

// Until the run printed its summary (its last frame done), or it ended.
inline bool wait_for_run_end(const ServedRun &run, double seconds = 120) {
    return run.child->wait_for_output("summary: frames=", seconds);
}

// Until text is on the run's standard error (the guest's TTY is echoed there).
inline bool wait_for_err(const ScratchDir &dir, const std::string &text, double seconds = 90) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (dir.read("err.txt").find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace served_run
