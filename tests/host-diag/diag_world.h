// The diagnostics' test world: their clock through its seam (a counter in
// microseconds, SDL's tick in whole milliseconds of it), host frames of the
// diagnostics' share, lines picked out of captured output, and the child
// process of a case whose variables are read once per process.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/psx_neighbours.h"
#include "host/diag_clock.h"
#include "host/runtime_diagnostics.h"

namespace diag_test {

constexpr uint64_t kFrequency = 1000000;  // the counter counts microseconds
constexpr uint64_t kNtscFrameUs = 16683;  // 1 / 59.94 s, rounded down

inline uint64_t g_now_us = 5000000;

inline uint64_t test_counter() { return g_now_us; }
inline uint64_t test_frequency() { return kFrequency; }
inline uint64_t test_ticks_ms() { return g_now_us / 1000; }

inline void use_test_clock() { g_diag_clock = DiagClock{test_counter, test_frequency, test_ticks_ms}; }

// One host frame's diagnostics at the current time (pacer_us of it waited
// in the pacer), then its end, then us microseconds of guest work.
inline void frame(uint64_t us, uint64_t pacer_us = 0) {
    ++s_frame_count;
    runtime_diagnostics_frame();
    if (pacer_us) runtime_perf_add(RUNTIME_PERF_PACER, pacer_us);
    runtime_perf_frame_end();
    g_now_us += us;
}

// The lines of text that start with prefix.
inline std::vector<std::string> lines_with(const std::string &text, const std::string &prefix) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

// The text after "key=" in line, up to the next blank or comma.
inline std::string field(const std::string &line, const std::string &key) {
    const size_t at = line.find(key + "=");
    if (at == std::string::npos) return "";
    const size_t from = at + key.size() + 1;
    return line.substr(from, line.find_first_of(" ,;)", from) - from);
}

template <class... Args>
std::string format(const char *fmt, Args... args) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, fmt, args...);
    return buffer;
}

// A child process (a death test that runs this binary anew, so nothing is
// read yet) checks what it saw: each failed check names itself on standard
// error, and the child exits 1 after any.
class Child {
public:
    void check(bool ok, const std::string &what) {
        if (ok) return;
        std::fprintf(stderr, "child: %s\n", what.c_str());
        ok_ = false;
    }
    [[noreturn]] void finish() { std::exit(ok_ ? 0 : 1); }

private:
    bool ok_ = true;
};

// Runs body in a child; it must end with finish().
inline void in_child(const std::function<void()> &body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(body(), ::testing::ExitedWithCode(0), "");
}

}  // namespace diag_test
