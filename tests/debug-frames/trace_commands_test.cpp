// The four trace commands: parity_ctl and parity_dump over the loopback
// client of a started server (the transition folding, the count clamps,
// an arm value other than 0 and 1, every reply followed by one empty
// line), devtrace_ctl and devtrace_dump over records the test notes (the
// cycle window, the source filter, reset keeping the trace armed).
#include <gtest/gtest.h>

#include "frames_world.h"
#include "tests/debug-server/server_world.h"

namespace {

using namespace frames_world;

// Each test talks to a running server while it fills the traces directly from the test body, so
// replies can be compared with known records.
class TraceCommands : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        // The stores are emptied before the server starts, so its first reply already describes an
        // empty, disarmed trace.
        reset_all();
        ASSERT_TRUE(start()) << out;
        start_polling();
    }
    void TearDown() override {
        // The server is taken down first and the stores emptied after it, the reverse of SetUp.
        ServerTest::TearDown();
        reset_all();
    }
    // A reply over the loopback client: one JSON line, then one empty line.
    JsonValue reply(const std::string &keys) {
        // This ask is the base fixture's, which goes through the client. It hides
        // frames_world::ask, which would call the dispatch directly and never see the closed
        // connection.
        const debug_client::Reply r = ask(keys);
        EXPECT_TRUE(r.closed);
        EXPECT_GE(r.text.size(), 2u);
        EXPECT_EQ(r.text.substr(r.text.size() - 2), "\n\n") << r.text.substr(0, 200);
        // The first newline being the second-last character proves that the JSON takes exactly one
        // line.
        EXPECT_EQ(r.text.find('\n'), r.text.size() - 2);
        return parse(r.text.substr(0, r.text.size() - 2));
    }
};

TEST_F(TraceCommands, ParityDumpFoldsTransitionsAndClampsItsCount) {
    const uint32_t watch[1] = {0x80020000u};
    parity_trace_config(0, 0, 0x88, 0, watch, 1);
    parity_trace_arm(1);
    // The pc differs in each of the three, 0x80040000 to 0x80040008, while kind and target stay
    // the same, so folding must ignore the pc.
    for (int i = 0; i < 3; ++i) parity_trace_record(0, 0x80040000u + 4u * i, 0, 0, 0x80040000u, read_word, nullptr);
    parity_trace_record(3, 0x80041000u, 0x80041008u, 0x801FFE00u, 0x80012000u, read_word, nullptr);

    JsonValue all = reply("\"cmd\":\"parity_dump\",\"id\":3");
    EXPECT_EQ(all["id"].number, 3);
    EXPECT_EQ(all["total"].number, 4);
    EXPECT_EQ(all["count"].number, 4);
    EXPECT_EQ(all["emitted"].number, 4);
    ASSERT_EQ(all["entries"].items.size(), 4u);
    EXPECT_EQ(all["entries"].items[0]["reps"].number, 1);

    // The three dispatch records become one entry with reps 3, and the yield stays on its own. The
    // folded entry takes seq and pc from the last of its run.
    JsonValue folded = reply("\"cmd\":\"parity_dump\",\"id\":4,\"transitions\":1");
    ASSERT_EQ(folded["entries"].items.size(), 2u);
    const JsonValue &first = folded["entries"].items[0];
    EXPECT_EQ(first["reps"].number, 3);
    EXPECT_EQ(first["seq"].number, 2);  // the run's last record
    EXPECT_EQ(first["kind"].text, "dispatch");
    EXPECT_EQ(first["pc"].text, "0x80040008");
    const JsonValue &yield = folded["entries"].items[1];
    EXPECT_EQ(yield["reps"].number, 1);
    EXPECT_EQ(yield["kind"].text, "yield");
    EXPECT_EQ(yield["target"].text, "0x80012000");
    // All six slots are written out although one word is watched.
    EXPECT_EQ(yield["w"].items.size(), 6u);
    EXPECT_EQ(yield["wwcy"].items.size(), 6u);
    // Emitted counts the entries after folding, 2 here, not the 4 records behind them.
    EXPECT_EQ(folded["emitted"].number, 2);

    struct Case {
        const char *count;
        double expected;
    };
    // A count of 0 is raised to 1, and 200,000 is cut to the 4 records held.
    for (const Case &c : {Case{"0", 1}, Case{"200000", 4}, Case{"2", 2}}) {
        const JsonValue v = reply(std::string("\"cmd\":\"parity_dump\",\"id\":5,\"count\":") + c.count);
        EXPECT_EQ(v["count"].number, c.expected) << c.count;
    }
    // The newest record when one is asked for.
    EXPECT_EQ(reply("\"cmd\":\"parity_dump\",\"id\":6,\"count\":0")["entries"].items[0]["kind"].text, "yield");
}

TEST_F(TraceCommands, ParityDumpClampsAtTheRingAndStopsAtItsText) {
    parity_trace_config(0, 0, 0x88, 0, nullptr, 0);
    parity_trace_arm(1);
    // Five records more than the ring holds overwrite sequences 0 to 4, while the total still
    // counts them.
    for (unsigned i = 0; i < PARITY_RING_RECORDS + 5; ++i) parity_trace_record(0, i, 0, 0, i, read_word, nullptr);
    const JsonValue v = reply("\"cmd\":\"parity_dump\",\"id\":7,\"count\":200000");
    EXPECT_EQ(v["count"].number, double(PARITY_RING_RECORDS));
    EXPECT_EQ(v["total"].number, double(PARITY_RING_RECORDS + 5));
    // The text stops near 12 MiB, long before 131,072 entries.
    ASSERT_GT(v["entries"].items.size(), 10000u);
    // The bounds are loose because the number of entries that fit depends on the length of each
    // one's text. Emitted must report what was written, which is less than count here.
    EXPECT_LT(v["entries"].items.size(), size_t(PARITY_RING_RECORDS));
    EXPECT_EQ(v["emitted"].number, double(v["entries"].items.size()));
    // Entries run from the oldest, so the text limit cuts off the newest ones.
    EXPECT_EQ(v["entries"].items[0]["seq"].number, 5);  // the oldest kept
}

TEST_F(TraceCommands, ControlRepliesReportTheStateAfterwards) {
    struct Case {
        const char *keys;
        int armed;
    };
    // The order matters, as each case starts from the state the one before left. 2 and -1 leave
    // the trace armed, and 7 after 0 leaves it disarmed, so other values are ignored rather than
    // taken as true.
    const Case cases[] = {
        {"", 0}, {",\"arm\":1", 1}, {",\"arm\":2", 1}, {",\"arm\":-1", 1}, {",\"arm\":0", 0}, {",\"arm\":7", 0},
    };
    for (const Case &c : cases) {
        const JsonValue p = reply(std::string("\"cmd\":\"parity_ctl\",\"id\":8") + c.keys);
        EXPECT_EQ(p["armed"].number, c.armed) << c.keys;
        EXPECT_EQ(p["frozen"].number, 0);
        const JsonValue d = reply(std::string("\"cmd\":\"devtrace_ctl\",\"id\":9") + c.keys);
        EXPECT_EQ(d["armed"].number, c.armed) << c.keys;
        EXPECT_EQ(d["id"].number, 9);
    }
}

TEST_F(TraceCommands, DevtraceDumpFiltersByCycleAndSource) {
    device_trace_note(0, 0);  // disarmed: not kept
    device_trace_arm(1);
    const uint64_t start = parity_host_cycle();
    s_frame_count = 40;
    device_trace_note(0, 0);
    device_trace_note(2, 5);
    device_trace_note(2, 6);
    s_frame_count = 41;
    device_trace_note(0, 0);
    // Source 11 is one past "pio", the last name checked below, and is still recorded but named
    // "?".
    device_trace_note(11, 1);

    JsonValue all = reply("\"cmd\":\"devtrace_dump\",\"id\":1");
    EXPECT_EQ(all["total"].number, 5);
    EXPECT_EQ(all["count"].number, 5);
    ASSERT_EQ(all["events"].items.size(), 5u);
    EXPECT_EQ(all["events"].items[1]["src"].text, "cdrom");
    EXPECT_EQ(all["events"].items[1]["srcn"].number, 2);
    EXPECT_EQ(all["events"].items[1]["detail"].number, 5);
    EXPECT_EQ(all["events"].items[4]["src"].text, "?");
    EXPECT_EQ(all["events"].items[3]["frame"].number, 41);
    EXPECT_GE(all["events"].items[0]["cycle"].number, double(start));

    JsonValue cd = reply("\"cmd\":\"devtrace_dump\",\"id\":2,\"src\":2");
    ASSERT_EQ(cd["events"].items.size(), 2u);
    for (const JsonValue &e : cd["events"].items) EXPECT_EQ(e["src"].text, "cdrom");
    EXPECT_EQ(cd["emitted"].number, 2);

    // One past the present cycle lies above every event noted so far, so the window is empty.
    // Count stays at 5 because it is taken before the filters, and emitted after them.
    const std::string above = std::to_string(parity_host_cycle() + 1);
    JsonValue none = reply("\"cmd\":\"devtrace_dump\",\"id\":3,\"cyc_lo\":\"" + above + "\"");
    EXPECT_EQ(none["events"].items.size(), 0u);
    EXPECT_EQ(none["emitted"].number, 0);
    EXPECT_EQ(none["count"].number, 5);
    // An upper bound of 0 is a real limit and not "no limit", so it excludes all five events.
    JsonValue below = reply("\"cmd\":\"devtrace_dump\",\"id\":4,\"cyc_hi\":\"0x0\"");
    EXPECT_EQ(below["emitted"].number, 0);
    EXPECT_EQ(reply("\"cmd\":\"devtrace_dump\",\"id\":5,\"count\":2")["count"].number, 2);

    JsonValue reset = reply("\"cmd\":\"devtrace_ctl\",\"id\":6,\"reset\":1");
    EXPECT_EQ(reset["armed"].number, 1);
    EXPECT_EQ(reset["total"].number, 0);
    EXPECT_EQ(reply("\"cmd\":\"devtrace_dump\",\"id\":7")["events"].items.size(), 0u);
    EXPECT_STREQ(device_source_str(10), "pio");
    EXPECT_STREQ(device_source_str(4), "timer0");
}

}  // namespace
