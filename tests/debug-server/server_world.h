// A debug server started in a scratch working directory on a free port,
// with a thread that polls it as the emulation thread would (counting its
// polls, pausable), and the queries of the process the tests make.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <dirent.h>
#include <fstream>
#include <string>
#include <thread>

#include "debug/debug_server_io.h"
#include "debug/debug_server_seam.h"
#include "debug/debug_server_start.h"
#include "server_seam.h"
#include "tests/support/debug_client.h"
#include "tests/support/scratch_cwd.h"

namespace server_world {

// The names of this process's threads.
inline std::vector<std::string> thread_names() {
    std::vector<std::string> names;
    DIR *d = opendir("/proc/self/task");
    if (!d) return names;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream in(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string n;
        std::getline(in, n);
        names.push_back(n);
    }
    closedir(d);
    return names;
}

inline int thread_count() { return int(thread_names().size()); }

inline bool has_thread(const std::string &name) {
    for (const std::string &n : thread_names())
        if (n == name) return true;
    return false;
}

// Whether a thread of that name shows up (a new thread names itself
// once it runs), waiting a bounded while.
inline bool thread_appears(const std::string &name) {
    for (int i = 0; i < 5000; ++i) {
        if (has_thread(name)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Whether no thread of that name is left, waiting a bounded while: a
// joined thread's entry in /proc lingers for a moment after the join
// returns (the kernel wakes the joiner before it releases the task).
inline bool thread_gone(const std::string &name) {
    for (int i = 0; i < 5000; ++i) {
        if (!has_thread(name)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

}  // namespace server_world

class ServerTest : public ScratchCwdTest {
protected:
    ServerTest() : ScratchCwdTest("debug_server") {}
    void SetUp() override {
        ScratchCwdTest::SetUp();
        seam::reset();
    }
    void TearDown() override {
        stop_polling();
        debug_server_shutdown();
        seam::reset();
        ScratchCwdTest::TearDown();
    }

    // Starts the server, retrying on a port taken meanwhile; its output in out.
    bool start() {
        for (int attempt = 0; attempt < 20; ++attempt) {
            port = debug_client::free_port();
            testing::internal::CaptureStdout();
            debug_server_init(port);
            out = testing::internal::GetCapturedStdout();
            int listening = 0;
            debug_server_get_status(&listening, nullptr, nullptr);
            if (listening) {
                token = debug_client::token(scratch.path(), port);
                return true;
            }
            if (out.find("bind(" + std::to_string(port) + ") FAILED") == std::string::npos) return false;
        }
        return false;
    }

    void start_polling() {
        run = true;
        poller = std::thread([this] {
            while (run.load()) {
                if (!paused.load()) {
                    debug_server_poll();
                    polls.fetch_add(1);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    void stop_polling() {
        run = false;
        if (poller.joinable()) poller.join();
    }

    debug_client::Reply ask(const std::string &keys, int deadline_ms = 60000) {
        return debug_client::exchange(port, debug_client::with_token(token, keys), deadline_ms);
    }

    int port = 0;
    std::string out, token;
    std::atomic<bool> run{false}, paused{false};
    std::atomic<long> polls{0};
    std::thread poller;
};
