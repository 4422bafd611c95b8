// psx-headless with the debug server for the debug-picture tests: started
// by tests/support/served_headless.h, one request at a time sent and only
// the reply's first line parsed; the end of a run of --frames N (its summary
// line), after which --debug-linger-ms keeps the machine as that frame left
// it and the server answering.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "tests/support/served_headless.h"

namespace served_run {

using bringup::Child;

const std::string kHeadless = PSX_HEADLESS;

inline std::string guest(const std::string &name) { return std::string(PSX_GUEST_DIR) + "/" + name; }

struct ServedRun {
    std::unique_ptr<Child> child;
    int port = 0;
    std::string token;
};

// psx-headless served (tests/support/served_headless.h) with args and env.
inline ServedRun start_served(const ScratchDir &dir, const std::string &args, const std::string &env = "") {
    served_headless::Run r = served_headless::start(dir, kHeadless, args, env);
    return {std::move(r.child), r.port, r.token};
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
    return served_headless::wait_file(dir, "err.txt", text, seconds, std::chrono::milliseconds(50));
}

}  // namespace served_run
