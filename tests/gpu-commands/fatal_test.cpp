// Command bytes that are no GP0 command, GP1 indices the GPU does not know
// and the unimplemented GP0(1Fh) end the run through the fatal halt, with
// the message on standard error and in the run report.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gpu/gpu.h"
#include "gpu/gpu_render.h"
#include "tests/support/scratch_dir.h"

namespace {

enum Port { kGp0, kGp1 };

struct FatalCase {
    Port port;
    uint32_t word;
    const char *message;
};

void run(const std::string &dir, const FatalCase &c) {
    if (chdir(dir.c_str()) != 0) std::_Exit(3);
    gr_set_backend(0);
    gpu_init();
    if (c.port == kGp0) {
        gpu_set_gp0_source(0xFFFFFFFFu);
        gpu_write_gp0(c.word);
    } else {
        gpu_write_gp1(c.word);
    }
    std::_Exit(0);  // not reached when the command is fatal
}

std::string pattern(const char *message) {
    std::string p;
    for (const char *c = message; *c; ++c) {
        if (*c == '(' || *c == ')') p += '\\';
        p += *c;
    }
    return p;
}

class GpuFatal : public ::testing::TestWithParam<FatalCase> {};

TEST_P(GpuFatal, HaltsWithTheMessage) {
    const FatalCase &c = GetParam();
    ScratchDir dir("gpu_fatal");
    ASSERT_TRUE(dir.ok());
    EXPECT_EXIT(run(dir.path(), c), ::testing::ExitedWithCode(1), pattern(c.message));
    EXPECT_NE(dir.read("psx_last_run_report.json").find(c.message), std::string::npos);
}

const FatalCase kCases[] = {
    {kGp0, 0xF0123456u, "GPU GP0 unknown command 0xF0 (word 0xF0123456)"},
    {kGp0, 0xFE000000u, "GPU GP0 unknown command 0xFE (word 0xFE000000)"},
    {kGp0, 0x1F00ABCDu, "GPU GP0 unimplemented command 0x1F (word 0x1F00ABCD)"},
    {kGp1, 0x09000000u, "GPU GP1 unknown command 0x09 (word 0x09000000)"},
    {kGp1, 0x0F000001u, "GPU GP1 unknown command 0x0F (word 0x0F000001)"},
    {kGp1, 0x20000000u, "GPU GP1 unknown command 0x20 (word 0x20000000)"},
    {kGp1, 0x29ABCDEFu, "GPU GP1 unknown command 0x29 (word 0x29ABCDEF)"},
    // Bytes 40h-FFh alias 00h-3Fh: the index is reported, not the byte.
    {kGp1, 0xE9000001u, "GPU GP1 unknown command 0x29 (word 0xE9000001)"},
    {kGp1, 0x7F000000u, "GPU GP1 unknown command 0x3F (word 0x7F000000)"},
};

INSTANTIATE_TEST_SUITE_P(Table, GpuFatal, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FatalCase> &info) {
                             char name[32];
                             std::snprintf(name, sizeof name, "gp%d_%08X", int(info.param.port),
                                           info.param.word);
                             return std::string(name);
                         });

// Neighbouring bytes are not fatal: FFh and E7h-EFh do nothing, GP1 10h-1Fh
// are information requests.
TEST(GpuNotFatal, IgnoredCommands) {
    EXPECT_EXIT(
        {
            gr_set_backend(0);
            gpu_init();
            for (uint32_t w : {0xFF000000u, 0xE7000000u, 0xEF000000u, 0xE0000000u, 0x03000000u,
                               0x1E000000u})
                gpu_write_gp0(w);
            for (uint32_t w : {0x10000000u, 0x1F000000u, 0x48000000u, 0xC0000000u})
                gpu_write_gp1(w);
            std::_Exit(7);
        },
        ::testing::ExitedWithCode(7), "");
}

}  // namespace
