// The function and call-focus rings in a process where server start never
// ran: their dumps answer their "not initialized" texts, the stats answer
// zero and the resets only zero the counters.
#include <gtest/gtest.h>

#include "code_world.h"

namespace {

using namespace code_world;

TEST(RingsWithoutStart, DumpsAnswerNotInitialized) {
    ASSERT_EQ(s_fn_entry, nullptr);
    ASSERT_EQ(s_call_focus, nullptr);
    const struct {
        const char *cmd, *error;
    } cases[] = {
        {"fn_entry_dump", "not initialized"},
        {"fn_exit_dump", "not initialized"},
        {"fn_entry_tail", "not initialized"},
        {"call_focus_dump", "call_focus not initialized"},
    };
    for (const auto &c : cases) {
        const JsonValue v = ask(std::string("{\"cmd\":\"") + c.cmd + "\",\"id\":4}");
        EXPECT_FALSE(v["ok"].boolean) << c.cmd;
        EXPECT_EQ(v["id"].number, 4) << c.cmd;
        EXPECT_EQ(v["error"].text, c.error) << c.cmd;
    }
    s_fn_entry_seq = 3;
    s_call_focus_seq = 2;
    EXPECT_TRUE(ask(cmd("fn_clear"))["ok"].boolean);
    EXPECT_TRUE(ask(cmd("call_focus_reset"))["ok"].boolean);
    EXPECT_EQ(s_fn_entry_seq, 0u);
    EXPECT_EQ(s_call_focus_seq, 0u);
    EXPECT_EQ(ask(cmd("fn_stats"))["entry_total"].number, 0);
    EXPECT_EQ(ask(cmd("call_focus_stats"))["total"].number, 0);
}

}  // namespace
