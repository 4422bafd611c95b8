// End to end: guest/dispatch_miss under psx-headless calls an address with
// no code; the runtime stops with its FAIL-FAST line, and the run report's
// unknown-dispatch tail (read from the ring) names the call.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "guest/dispatch_miss/dispatch_miss.h"
#include "tests/core-clock/json_lite.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace {

uint32_t hex(const JsonValue &v) { return uint32_t(std::strtoul(v.text.c_str(), nullptr, 16)); }

uint32_t le32(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

TEST(DispatchMissGuest, TheReportNamesTheCall) {
    ScratchDir dir("debug_rings_miss");
    ASSERT_TRUE(dir.ok());
    const std::string exe = std::string(PSX_GUEST_DIR) + "/dispatch_miss.exe";
    const ToolRun r = run_tool(std::string(PSX_RUNNER_DIR) + "/psx-headless",
                               "--exe " + shell_word(exe) + "--until-exit --frames 120",
                               "cd " + shell_word(dir.path()) + "&& ");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("FAIL-FAST unknown dispatch: addr=0x1F000000 phys=0x1F000000 ra=0x"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("a0=0x00000011 a1=0x00000022"), std::string::npos) << r.output;

    JsonValue report;
    std::string error;
    ASSERT_TRUE(json_parse(dir.read("psx_last_run_report.json"), &report, &error)) << error;
    const JsonValue &tail = report["unknown_dispatch_tail"];
    EXPECT_EQ(tail["total"].number, 1);
    ASSERT_EQ(tail["entries"].items.size(), 1u);
    const JsonValue &e = tail["entries"][0];
    EXPECT_EQ(hex(e["addr"]), DISPATCH_MISS_TARGET) << "the program's result 0";
    EXPECT_EQ(e["a0"].text, "0x00000011");
    EXPECT_EQ(e["a1"].text, "0x00000022");
    // ra: inside the program's text (the PS-X EXE header's load address
    // and size)
    const std::vector<uint8_t> header = read_bytes(exe);
    ASSERT_GE(header.size(), 0x800u);
    const uint32_t text = le32(header, 0x18), size = le32(header, 0x1C);
    EXPECT_GE(hex(e["ra"]), text);
    EXPECT_LT(hex(e["ra"]), text + size);
}

}  // namespace
