// The store commands in a process where server start never ran: every
// dump answers its "not initialized" text, the stats answer zero and the
// resets only zero the counters.
#include <gtest/gtest.h>

#include "memory_world.h"

namespace {

using namespace memory_world;

// Holds only while nothing in this process has allocated the stores, which the first assertion
// checks. A test that allocates them must therefore not run before this one in the same process.
TEST(StoresWithoutStart, DumpsAnswerNotInitializedAndResetsZeroCounters) {
    ASSERT_EQ(debug_stores_allocated(), 0);
    const struct {
        const char *cmd, *error;
    } cases[] = {
        {"wtrace_dump", "trace not initialized"},           {"wtrace_all_dump", "wtrace_all not initialized"},
        {"wtrace_boot_dump", "boot trace not initialized"}, {"wtrace_boot_summary", "boot trace not initialized"},
        {"wtrace_trans_dump", "wtrace_trans not initialized"}, {"rtrace_dump", "rtrace not initialized"},
        {"mmio_dump", "mmio trace not initialized"},
    };
    for (const auto &c : cases) {
        const JsonValue v = ask(std::string("{\"cmd\":\"") + c.cmd + "\",\"id\":3}");
        EXPECT_FALSE(v["ok"].boolean) << c.cmd;
        // The request's id comes back on errors too, so a client can match them.
        EXPECT_EQ(v["id"].number, 3) << c.cmd;
        EXPECT_EQ(v["error"].text, c.error) << c.cmd;
    }
    // There are no rings to append to, so the counters are set by hand. The resets must zero them
    // without touching the absent storage.
    s_wtrace_seq = 9;
    s_wtrace_boot_total = 4;
    s_mmio_trace_seq = 2;
    for (const char *c : {"wtrace_reset", "wtrace_all_reset", "wtrace_boot_reset", "wtrace_trans_reset",
                          "rtrace_clear", "mmio_clear"})
        EXPECT_TRUE(ask(std::string("{\"cmd\":\"") + c + "\"}")["ok"].boolean) << c;
    EXPECT_EQ(s_wtrace_seq, 0u);
    EXPECT_EQ(s_wtrace_boot_total, 0u);
    EXPECT_EQ(s_mmio_trace_seq, 0u);
    // The stats commands differ from the dumps: without storage they still answer, with a total of
    // zero.
    for (const char *c : {"wtrace_stats", "wtrace_all_stats", "wtrace_boot_stats", "wtrace_trans_stats", "rtrace_stats"})
        EXPECT_EQ(ask(std::string("{\"cmd\":\"") + c + "\"}")["total"].number, 0) << c;
}

}  // namespace
