// Dispatch statistics, the lookup table nothing fills, the empty tail and
// the unknown-dispatch log through the dispatch in process, with misses
// the test records: the tail form, and the summary's greedy picks with the
// table rebuilt from the ring, so a second summary counts only what the
// ring still holds.
#include <gtest/gtest.h>

#include <map>

#include "code_world.h"
#include "core/psx_bios_backend.h"

namespace {

using namespace code_world;

// Each test sends command lines through the server's dispatch and checks the replies, as raw text
// where the exact framing matters and parsed as JSON elsewhere. Misses go straight into the log
// through psx_unknown_dispatch_record, so no guest code has to run to produce them. The log and
// its counts outlive a test, so the fixture empties them both before and after; the totals
// expected here hold only when counting starts from zero.
class DispatchLog : public ::testing::Test {
protected:
    void SetUp() override {
        memory_world::reset_all();
        reset_code();
    }
    void TearDown() override { reset_code(); }
};

TEST_F(DispatchLog, LookupTableIsEmptyAndTheTailAlwaysEmpty) {
    // Quoted digits without a prefix are decimal for this command, so "1000" is shown as
    // 0x000003E8. A 0x prefix makes them hexadecimal, and a bare JSON number stands for its own
    // value.
    const struct {
        const char *addr, *shown;
    } cases[] = {
        {"\"0\"", "0x00000000"}, {"\"1000\"", "0x000003E8"}, {"\"0x1000\"", "0x00001000"}, {"4096", "0x00001000"}};
    for (const auto &c : cases) {
        const std::string raw = dispatch(cmd("dispatch_check", std::string("\"addr\":") + c.addr));
        EXPECT_EQ(raw.substr(raw.size() - 2), "\n\n") << c.addr;
        const JsonValue v = parse(raw);
        EXPECT_EQ(v["addr"].text, c.shown) << c.addr;
        EXPECT_FALSE(v["found"].boolean) << c.addr;
        EXPECT_EQ(v["total"].number, 0) << c.addr;
    }
    // Address zero must be reported absent too, not matched by an empty table.
    EXPECT_EQ(dispatch_unique_contains(0), 0);
    // The count asked for, even a huge one, leaves the reply the same to the byte.
    for (const char *keys : {"", "\"count\":5", "\"count\":100000"}) {
        const std::string raw = dispatch(cmd("dispatch_tail", keys));
        EXPECT_EQ(raw, "{\"id\":0,\"ok\":true,\"total\":0,\"count\":0,\"addrs\":[\n]}\n\n") << keys;
        const JsonValue v = parse(raw);
        EXPECT_TRUE(v["addrs"].items.empty());
    }
}

TEST_F(DispatchLog, StatsCountTheMisses) {
    g_dispatch_static_hits = 77;
    // All five misses share one address but alternate between two physical ones, three at
    // 0x1F000000 and two at 0x1F000004. A unique count of 2 therefore shows that misses are told
    // apart by physical address.
    for (int i = 0; i < 5; ++i) psx_unknown_dispatch_record(0x1F000000u, 0x1F000000u + 4u * (i % 2), 0, 0, 0);
    const JsonValue v = ask(cmd("dispatch_stats"));
    EXPECT_EQ(v["static_hits"].number, 77);
    EXPECT_EQ(v["miss_total"].number, 5);
    EXPECT_EQ(v["miss_unique"].number, 2);
    EXPECT_TRUE(v.has("segment_miss_total"));
    EXPECT_TRUE(v.has("segment_miss_unique"));
    // Put back by hand, because reset_code does not touch this counter.
    g_dispatch_static_hits = 0;
}

TEST_F(DispatchLog, TailListsTheRecordsHeld) {
    // Address, physical address and a0 all grow with i, so entry 39 must show 0x27 in the low
    // digits of each; asking for 100 yields only the 40 held.
    for (uint32_t i = 0; i < 40; ++i) psx_unknown_dispatch_record(0x9F000000u + i, 0x1F000000u + i, 0x80010000u, i, 7);
    const std::string raw = dispatch(cmd("unknown_dispatch_log", "\"tail\":100"));
    EXPECT_EQ(raw.substr(raw.size() - 2), "\n\n");
    const JsonValue v = parse(raw);
    EXPECT_EQ(v["total"].number, 40);
    EXPECT_EQ(v["unique"].number, 40);
    EXPECT_EQ(v["tail"].number, 40);
    ASSERT_EQ(v["entries"].items.size(), 40u);
    EXPECT_EQ(v["entries"][0]["addr"].text, "0x9F000000");
    EXPECT_EQ(v["entries"][39]["phys"].text, "0x1F000027");
    EXPECT_EQ(v["entries"][39]["a0"].text, "0x00000027");
    EXPECT_EQ(v["entries"][0].keys, (std::vector<std::string>{"seq", "addr", "phys", "ra", "a0", "a1", "frame"}));
    // A short tail takes the newest records but still lists them oldest first.
    const JsonValue three = ask(cmd("unknown_dispatch_log", "\"tail\":3"));
    EXPECT_EQ(numbers(three["entries"], "seq"), (std::vector<double>{37, 38, 39}));
}

TEST_F(DispatchLog, SummaryPicksGreedilyThenRebuildsFromTheRing) {
    // 100 misses of A, then 65,536 of B and C (3:1), which push every A
    // out of the ring.
    const uint32_t a = 0x00001000u, b = 0x00002000u, c = 0x00003000u;
    for (int i = 0; i < 100; ++i) psx_unknown_dispatch_record(a, a, 0, 0, 0);
    for (int i = 0; i < 65536; ++i) psx_unknown_dispatch_record(i % 4 == 3 ? c : b, i % 4 == 3 ? c : b, 0, 0, 0);
    // A still counts 100 here although its records have left the ring, since this first summary
    // uses the running table.
    const JsonValue first = ask(cmd("unknown_dispatch_log"));
    EXPECT_EQ(first["total"].number, 65636);
    EXPECT_EQ(first["unique"].number, 3);
    ASSERT_EQ(first["summary"].items.size(), 3u);
    EXPECT_EQ(first["summary"][0]["phys"].text, "0x00002000");
    EXPECT_EQ(first["summary"][0]["count"].number, 49152);
    EXPECT_EQ(first["summary"][1]["phys"].text, "0x00003000");
    EXPECT_EQ(first["summary"][1]["count"].number, 16384);
    EXPECT_EQ(first["summary"][2]["phys"].text, "0x00001000");
    EXPECT_EQ(first["summary"][2]["count"].number, 100);
    // The second counts only the ring's records, as worked out from them.
    std::map<std::string, double> held;
    // Tallies the ring independently of the command, keyed by the same text the reply uses for
    // phys so that the two can be compared directly.
    for (unsigned s = 0; s < UNKNOWN_DISPATCH_RING_SIZE; ++s) {
        PsxUnknownDispatchRecord r{};
        crash_trace_unknown_get(&r, s);
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", r.phys);
        held[text] += 1;
    }
    EXPECT_EQ(held.count("0x00001000"), 0u);
    // A tail of 0 asks for the summary, just as leaving the key out does.
    const JsonValue second = ask(cmd("unknown_dispatch_log", "\"tail\":0"));
    EXPECT_EQ(second["unique"].number, 2);
    ASSERT_EQ(second["summary"].items.size(), held.size());
    // An address the ring does not hold would be looked up as 0 and fail the comparison.
    for (const JsonValue &e : second["summary"].items) EXPECT_EQ(e["count"].number, held[e["phys"].text]);
    EXPECT_EQ(psx_unknown_dispatch_unique_count(), 2u);
    // Ties: the lower table slot first.
    psx_unknown_dispatch_reset();
    // The higher address is recorded first, so listing equal counts by arrival would put 0x40 on
    // top and fail.
    psx_unknown_dispatch_record(0x40u, 0x40u, 0, 0, 0);
    psx_unknown_dispatch_record(0x20u, 0x20u, 0, 0, 0);
    const JsonValue tie = ask(cmd("unknown_dispatch_log"));
    ASSERT_EQ(tie["summary"].items.size(), 2u);
    EXPECT_EQ(tie["summary"][0]["phys"].text, "0x00000020");
}

}  // namespace
