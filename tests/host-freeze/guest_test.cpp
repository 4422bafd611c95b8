// A guest program's fatal end, end to end: our BIOS boots fatal_break from
// its disc in the headless runner; the program fills the scratchpad with a
// pattern, loads known values into its registers and executes BREAK, whose
// trap halts the run. The run leaves one freeze dump beside its last-run
// report, with the program's registers, the pattern and the report's peeks.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "dump_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

namespace {

// The registers guest/fatal_break/known_registers.S loads.
uint32_t known_register(int n) {
    if (n == 0) return 0;
    if (n == 16) return 0x80010000u;
    return 0xA5000000u | (uint32_t)(n << 8) | (uint32_t)n;
}

std::string hex_word(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

TEST(FreezeDumpGuest, ABreakInAGuestProgramLeavesOneDump) {
    ScratchDir dir("psx_freeze_guest");
    ASSERT_TRUE(dir.ok());
    const std::string disc = std::string(PSX_GUEST_DIR) + "/disc/fatal_break.cue";
    const int64_t before = std::time(nullptr);
    ToolRun r = run_tool(PSX_HEADLESS, "--disc " + shell_word(disc) + "--frames 600",
                         "cd " + shell_word(dir.path()) + "&& ");
    const int64_t after = std::time(nullptr);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("fatal_break: BREAK"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("BREAK @ PC="), std::string::npos) << r.output;

    const std::vector<std::string> names = freeze_dumps_in(dir.path());
    ASSERT_EQ(names.size(), 1u) << r.output;
    long long epoch = -1;
    char tail[16] = "";
    ASSERT_EQ(std::sscanf(names[0].c_str(), "psx_freeze_dump_psx-runtime_%lld_%15s", &epoch, tail), 2) << names[0];
    EXPECT_STREQ(tail, "0.json");
    EXPECT_GE(epoch, before);
    EXPECT_LE(epoch, after);

    const JsonValue d = parse_json_file(dir.file(names[0]));
    EXPECT_EQ(d.keys, freeze_dump_keys());
    EXPECT_EQ(d["wedge_kind"].number, 4);
    EXPECT_EQ(d["wedge_kind_name"].text, "fatal");
    EXPECT_EQ(d["caps"].keys.size(), 8u);
    EXPECT_EQ(d["heartbeat_ring"].kind, JsonValue::kArray);
    EXPECT_TRUE(d["heartbeat_ring"].items.empty());
    EXPECT_EQ(d["main_stack"].kind, JsonValue::kArray);
    EXPECT_TRUE(d["main_stack"].items.empty());

    const JsonValue &cpu = d["cpu"];
    ASSERT_EQ(cpu["gpr"].items.size(), 32u);
    for (int n = 0; n < 31; ++n) EXPECT_EQ(cpu["gpr"][n].text, hex_word(known_register(n))) << "r" << n;
    EXPECT_EQ(cpu["hi"].text, "0x13579BDF");
    EXPECT_EQ(cpu["lo"].text, "0x2468ACE0");

    uint8_t pattern[1024];
    for (unsigned i = 0; i < 1024; ++i) pattern[i] = (uint8_t)(i * 7 + 0x3C + (i >> 8));
    EXPECT_EQ(d["scratchpad"].text, lower_hex(pattern, sizeof pattern));

    // The same machine as the last-run report saw it.
    const JsonValue report = parse_json_file(dir.file("psx_last_run_report.json"));
    EXPECT_EQ(cpu["pc"].text, report["cpu"]["pc"].text);
    EXPECT_EQ(cpu["gpr"][31].text, report["cpu"]["gpr"][31].text);
    for (const std::string &name : freeze_dump_peek_names()) {
        const JsonValue &mine = d["ram_peeks"][name];
        const JsonValue &theirs = report["ram_peeks"][name];
        EXPECT_EQ(mine["addr"].text, theirs["addr"].text) << name;
        EXPECT_EQ(mine["len"].number, theirs["len"].number) << name;
        EXPECT_EQ(mine["hex"].text, theirs["hex"].text) << name;
    }
    // ra is 8 bytes past the program's JAL: the call's target is peeked.
    EXPECT_EQ(d["ram_peeks"]["jal_target"]["len"].number, 64);
    EXPECT_EQ(d["ram_peeks"]["s0"]["addr"].text, "0x8000FFF0");
}

}  // namespace
