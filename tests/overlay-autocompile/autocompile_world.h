// The background compiler's test world: a scratch folder, the compiler
// back in its fresh state around every test, runs started and collected
// the way the host frame does (request, then poll until no longer busy),
// a settable millisecond clock, and the status object's members.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "overlays/autocompile.h"
#include "tests/support/scratch_dir.h"

// Rescans counted by the wrap (autocompile_wraps.cpp).
extern int g_rescans;

namespace autocompile_test {

inline uint64_t g_now_ms = 0;
inline int fake_clock(uint64_t *now) {
    *now = g_now_ms;
    return 1;
}

// Polls until the started run is collected; false after 20 s.
inline bool collect() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (autocompile_busy()) {
        autocompile_poll_main();
        if (std::chrono::steady_clock::now() > deadline) return false;
        usleep(1000);
    }
    return true;
}

inline std::string status() {
    static char buf[16384];
    autocompile_status_json(buf, sizeof buf);
    return buf;
}

// A number member of the status object; -999999 when absent.
inline long long number(const std::string &json, const std::string &key) {
    const std::string at = "\"" + key + "\":";
    const size_t p = json.find(at);
    if (p == std::string::npos) return -999999;
    return std::strtoll(json.c_str() + p + at.size(), nullptr, 10);
}
inline long long number(const std::string &key) { return number(status(), key); }

// A text as one single-quoted shell word.
inline std::string quoted(const std::string &text) {
    std::string word = "'";
    for (char c : text) {
        if (c == '\'') word += "'\\''";
        else word += c;
    }
    return word + "'";
}

class AutocompileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        autocompile_reset_for_tests();
        g_rescans = 0;
        g_now_ms = 1000000;
        autocompile_set_clock_for_tests(fake_clock);
    }
    void TearDown() override { autocompile_reset_for_tests(); }

    // Configures the command, starts one run past any back-off and
    // collects it.
    void run(const std::string &command, const std::string &workdir = "") {
        autocompile_configure(command.c_str(), workdir.c_str());
        g_now_ms += 301000;  // past any back-off
        ASSERT_EQ(autocompile_request(), 1);
        ASSERT_TRUE(collect());
    }

    ScratchDir dir{"autocompile"};
};

}  // namespace autocompile_test
