// An opcode outside the command table ends the run through the fatal halt,
// naming the command and the guest function that issued it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gte_test_util.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace gte_test;

// Runs in a directory of its own, where the halt writes its run report.
void run_unknown(const std::string &dir, uint32_t command, uint32_t func) {
    if (chdir(dir.c_str()) != 0) std::_Exit(3);
    g_debug_current_func_addr = func;
    Gte g;
    g.run(command);
}

struct UnknownCase {
    uint32_t command;
    const char *message;
};

// The message as a death-test pattern: parentheses escaped.
std::string pattern(const char *message) {
    std::string p;
    for (const char *c = message; *c; c++) {
        if (*c == '(' || *c == ')') p += '\\';
        p += *c;
    }
    return p;
}

class GteUnknownCommand : public ::testing::TestWithParam<UnknownCase> {};

TEST_P(GteUnknownCommand, HaltsWithTheOpcodeAndFunction) {
    const UnknownCase &c = GetParam();
    ScratchDir dir("gte_fatal");
    ASSERT_TRUE(dir.ok());
    EXPECT_EXIT(run_unknown(dir.path(), c.command, 0x80012340), ::testing::ExitedWithCode(1),
                pattern(c.message));
    // The run report carries the same reason.
    EXPECT_NE(dir.read("psx_last_run_report.json").find(c.message), std::string::npos);
}

const UnknownCase kUnknownCases[] = {
    {0x00000000, "GTE unknown command 0x00 (word 0x00000000) in guest function 0x80012340"},
    {0x0008003C, "GTE unknown command 0x3C (word 0x0008003C) in guest function 0x80012340"},
    {0x01F0001A, "GTE unknown command 0x1A (word 0x01F0001A) in guest function 0x80012340"},
};

INSTANTIATE_TEST_SUITE_P(Table, GteUnknownCommand, ::testing::ValuesIn(kUnknownCases),
                         [](const ::testing::TestParamInfo<UnknownCase> &info) {
                             char name[32];
                             std::snprintf(name, sizeof name, "word_%08X", info.param.command);
                             return std::string(name);
                         });

} // namespace
