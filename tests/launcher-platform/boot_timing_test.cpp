// Boot-timing marks in child processes (the switch is decided once per
// process): the switch variables, the line format, totals that never
// decrease and the label of an empty mark.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/launcher_boot_timing.h"

namespace {

// One child's values for the two switch variables. Null and "" are different inputs: null removes
// the variable from the child's environment, while "" leaves it set but empty.
struct Env {
    const char *psx, *lng;  // null: unset
};

// The child's stderr after its marks.
std::string marks_in_child(Env env, const std::vector<const char *> &labels) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    // The environment is changed in the child only, so each call starts from an undecided switch
    // and the test process keeps its own variables.
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        if (env.psx) setenv("PSX_LAUNCHER_BOOT_TIMING", env.psx, 1); else unsetenv("PSX_LAUNCHER_BOOT_TIMING");
        if (env.lng) setenv("LNG_BOOT_TIMING", env.lng, 1); else unsetenv("LNG_BOOT_TIMING");
        for (const char *label : labels) launcher_boot_timing_mark(label);
        // Leaves without exit handlers or a flush of stdio buffers copied from the parent, which
        // could otherwise print pending test output twice.
        _exit(0);
    }
    // The read loop ends only once every write end is closed. With the parent's copy left open, it
    // would block forever after the child exits.
    close(fds[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return out;
}

TEST(LauncherBootTiming, SwitchVariables) {
    struct Case {
        Env env;
        bool on;
    };
    // A non-empty first value decides alone: "0" with "1" is off, "1" with "0" is on. An empty or
    // unset first value passes the choice to the second, so "" with "1" is on. "00" counts as off,
    // like "0".
    const Case cases[] = {
        {{"0", "1"}, false}, {{nullptr, nullptr}, false}, {{"", ""}, false},   {{"", "1"}, true},
        {{nullptr, "yes"}, true}, {{"1", "0"}, true},     {{"00", nullptr}, false}, {{nullptr, "0"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.env.psx ? c.env.psx : "(unset)") << " / "
                                        << (c.env.lng ? c.env.lng : "(unset)"));
        const std::string out = marks_in_child(c.env, {"a", "b"});
        if (c.on)
            EXPECT_NE(out, "");
        else
            EXPECT_EQ(out, "");
    }
}

TEST(LauncherBootTiming, LinesAndTotals) {
    const std::string out = marks_in_child({"1", nullptr}, {"host:main_enter", "", nullptr, "vui:first_swap"});
    // Group 2 is the running total and group 3 the label; the runs of spaces allow for padded
    // numbers.
    const std::regex line(R"(\[boot-timing\] \+ *([0-9]+\.[0-9]) ms  total  *([0-9]+\.[0-9]) ms  (.*))");
    std::istringstream in(out);
    std::string text;
    std::vector<std::string> labels;
    // Starts below zero so that a first total of 0.0 passes the comparison.
    double last_total = -1.0;
    while (std::getline(in, text)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(text, m, line)) << text;
        const double total = std::stod(m[2].str());
        EXPECT_GE(total, last_total);
        last_total = total;
        labels.push_back(m[3].str());
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"host:main_enter", "?", "?", "vui:first_swap"}));
    // The first mark is the origin: nothing since it.
    EXPECT_EQ(out.rfind("[boot-timing] +    0.0 ms  total     0.0 ms  host:main_enter\n", 0), 0u) << out;
}

}  // namespace
