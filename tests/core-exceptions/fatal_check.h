// Death tests of the fatal ends: the body runs in a child process in a
// fresh temporary working directory and must end with exit status 1; the
// parent then checks "psx_crash.txt" (the message and a newline) and parses
// "psx_last_run_report.json", whose reason is the message as the report
// keeps it (control characters dropped, at most 383 escaped bytes).
#pragma once

#include <fstream>
#include <functional>
#include <sstream>

#include "exc_world.h"
#include "tests/core-clock/json_lite.h"

class FatalCheck : public ExcWorld {
protected:
    std::string dir_;

    void SetUp() override {
        ExcWorld::SetUp();
        GTEST_FLAG_SET(death_test_style, "fast");
        char tmpl[] = "/tmp/psx_exc_fatal_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }

    void TearDown() override {
        std::remove((dir_ + "/psx_crash.txt").c_str());
        std::remove((dir_ + "/psx_last_run_report.json").c_str());
        rmdir(dir_.c_str());
        ExcWorld::TearDown();
    }

    std::string read_file(const std::string &name) const {
        std::ifstream in(dir_ + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // What the report's reason holds for a message.
    static std::string report_reason(const std::string &message) {
        std::string out;
        size_t escaped = 0;
        for (unsigned char c : message) {
            if (c < 0x20) continue;
            size_t need = (c == '"' || c == '\\') ? 2 : 1;
            if (escaped + need > 383) break;
            escaped += need;
            out += (char)c;
        }
        return out;
    }

    // Runs body in a child; it must end the run with exit status 1 and leave
    // the message in both files. stderr_pattern is matched against the
    // child's standard error.
    void expect_fatal(const std::function<void()> &body, const std::string &message,
                      const char *stderr_pattern = "") {
        const std::string dir = dir_;
        EXPECT_EXIT(
            {
                if (chdir(dir.c_str()) != 0) std::_Exit(99);
                body();
                std::_Exit(7);  // the body returned: not fatal
            },
            ::testing::ExitedWithCode(1), stderr_pattern);
        EXPECT_EQ(read_file("psx_crash.txt"), message + "\n");
        JsonValue report;
        std::string error;
        const std::string text = read_file("psx_last_run_report.json");
        ASSERT_TRUE(json_parse(text, &report, &error)) << error << "\n" << text.substr(0, 400);
        ASSERT_TRUE(report.has("reason"));
        EXPECT_EQ(report["reason"].text, report_reason(message));
    }
};
