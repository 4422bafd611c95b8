// Watches, range lists and the trace stores through the dispatch in
// process, with the stores allocated and seeded as server start does:
// watch slots, the range commands and their errors, every dump and stats
// command on empty stores, the ring walker's filters and order over
// appended records, the transition and boot dumps, the boot summary
// against one worked by hand, and the RAM read watch into the frame-read
// capture.
#include <gtest/gtest.h>

#include <cstdlib>

#include "memory_world.h"

namespace {

using namespace memory_world;

// The stores, range lists and slots are process globals, so every test starts by bringing them
// back to the seeded state. The helpers reduce a reply to what most checks compare: its error
// text, or its entries' sequence numbers in reply order.
class WatchCommands : public ::testing::Test {
protected:
    void SetUp() override {
        reset_all();
        // Allocation runs again for each test, so it has to report 1 also when an earlier test in
        // the process already made the stores.
        ASSERT_EQ(debug_stores_allocate_traces(), 1);
        ASSERT_EQ(debug_stores_allocate_function_rings(), 1);
        ASSERT_EQ(debug_stores_allocate_late(), 1);
        debug_stores_seed_write_ranges();
        debug_stores_seed_reads_and_slots();
        // Clearing after the allocation drops records left by an earlier test, so the next
        // appended record has sequence number 0.
        for (const char *c : {"wtrace_clear", "wtrace_all_reset", "wtrace_boot_reset", "wtrace_trans_reset",
                              "rtrace_clear", "mmio_clear"})
            ASSERT_TRUE(ask(std::string("{\"cmd\":\"") + c + "\"}")["ok"].boolean) << c;
    }
    // The read watch is armed through globals and would otherwise keep recording reads in later
    // tests.
    void TearDown() override {
        g_ram_read_watch_active = 0;
        s_rwatch_lo = s_rwatch_hi = 0;
        reset_all();
    }
    static std::string error_of(const std::string &line) { return ask(line)["error"].text; }
    // Keeps the order of the reply, so one comparison checks both which records were chosen and
    // how they were walked.
    static std::vector<double> seqs(const JsonValue &reply) {
        std::vector<double> out;
        for (const JsonValue &e : reply["entries"].items) out.push_back(e["seq"].number);
        return out;
    }
};

TEST_F(WatchCommands, WatchSlots) {
    EXPECT_EQ(error_of("{\"cmd\":\"watch\"}"), "missing addr");
    EXPECT_EQ(error_of("{\"cmd\":\"unwatch\"}"), "missing addr");
    EXPECT_EQ(error_of("{\"cmd\":\"watch\",\"addr\":\"0x1F801040\"}"),
              "not RAM, scratchpad or BIOS ROM (device registers change when read; use the device commands)");
    put_word(0x80020000u, 0x5Au);
    // Slots 0 and 1 get one address and slots 2 to 7 another. A repeated address is not merged; it
    // takes the next free slot.
    for (int i = 0; i < 8; ++i) {
        const JsonValue v = ask("{\"cmd\":\"watch\",\"addr\":\"" + std::string(i < 2 ? "80020000" : "80020004") + "\"}");
        EXPECT_EQ(v["slot"].number, i);
    }
    // Arming stores the byte already in memory, so a value that was there beforehand is not a
    // change.
    EXPECT_EQ(s_watchpoints[0].last, 0x5A);
    EXPECT_EQ(error_of("{\"cmd\":\"watch\",\"addr\":\"80020008\"}"), "all watchpoint slots full (max 8)");
    // One unwatch frees only the first slot with that address. Slot 1 watches the same address and
    // stays active.
    ASSERT_TRUE(ask("{\"cmd\":\"unwatch\",\"addr\":\"80020000\"}")["ok"].boolean);
    EXPECT_FALSE(s_watchpoints[0].active);
    EXPECT_TRUE(s_watchpoints[1].active);
    EXPECT_EQ(error_of("{\"cmd\":\"unwatch\",\"addr\":\"80020010\"}"), "watchpoint not found");
    // The check sends nothing while no client is connected.
    put_word(0x80020004u, 0x77u);
    debug_server_check_watchpoints();
    // The byte is now 0x77, yet last keeps its old 0: without a client the check also leaves the
    // stored value alone.
    EXPECT_EQ(s_watchpoints[2].last, 0);
}

TEST_F(WatchCommands, RangeLists) {
    const JsonValue seeded = ask("{\"cmd\":\"wtrace_ranges\"}");
    // The seeded ranges fill slots 0 to 21, so the first range added below must land in slot 22.
    EXPECT_EQ(seeded["count"].number, 22);
    ASSERT_EQ(seeded["ranges"].items.size(), 22u);
    EXPECT_EQ(seeded["ranges"].items[0]["lo"].text, "0x00079EB0");
    EXPECT_EQ(seeded["ranges"].items[21]["hi"].text, "0x00007270");

    EXPECT_EQ(error_of("{\"cmd\":\"wtrace_add\",\"hi\":\"10\"}"), "missing lo");
    EXPECT_EQ(error_of("{\"cmd\":\"wtrace_arm\",\"lo\":\"10\"}"), "missing hi");
    // 42 additions fill the list to 64. Both ends are stored without their segment bits, so
    // 80001000 and A0002000 become 0x00001000 and 0x00002000. Identical ranges are accepted.
    for (int i = 22; i < 64; ++i) {
        const JsonValue v = ask("{\"cmd\":\"wtrace_add\",\"lo\":\"80001000\",\"hi\":\"A0002000\"}");
        ASSERT_EQ(v["slot"].number, i);
        ASSERT_EQ(v["lo"].text, "0x00001000");
        ASSERT_EQ(v["hi"].text, "0x00002000");
    }
    EXPECT_EQ(ask("{\"cmd\":\"wtrace_ranges\"}")["ranges"].items.size(), 64u);
    EXPECT_EQ(error_of("{\"cmd\":\"wtrace_add\",\"lo\":\"1\",\"hi\":\"2\"}"), "max ranges reached (64)");

    // Starts the deletion checks from an empty list.
    ASSERT_TRUE(ask("{\"cmd\":\"wtrace_disarm_all\"}")["ok"].boolean);
    for (const char *lo : {"10", "20", "30"})
        ASSERT_TRUE(ask(std::string("{\"cmd\":\"wtrace_add\",\"lo\":\"") + lo + "\",\"hi\":\"40\"}")["ok"].boolean);
    // Three ranges use slots 0 to 2, so 3 is the first number out of range. A missing slot gives
    // the same error and does not default to 0.
    EXPECT_EQ(error_of("{\"cmd\":\"wtrace_del\",\"slot\":3}"), "invalid slot");
    EXPECT_EQ(error_of("{\"cmd\":\"wtrace_disarm\"}"), "invalid slot");
    // Deleting closes the gap and keeps the order: 10, 20, 30 becomes 20, 30, now in slots 0 and
    // 1. Slot numbers a client noted earlier are no longer valid after a deletion.
    ASSERT_TRUE(ask("{\"cmd\":\"wtrace_del\",\"slot\":0}")["ok"].boolean);
    const JsonValue two = ask("{\"cmd\":\"wtrace_ranges\"}");
    ASSERT_EQ(two["count"].number, 2);
    EXPECT_EQ(two["ranges"].items[0]["lo"].text, "0x00000020");
    EXPECT_EQ(two["ranges"].items[1]["lo"].text, "0x00000030");
    EXPECT_EQ(ask("{\"cmd\":\"wtrace_stats\"}")["ranges"].number, 2);

    // wtrace_range replaces the whole list. Here both ends mask to 0x1000, so the range is empty
    // and the list ends up with no entries.
    ASSERT_TRUE(ask("{\"cmd\":\"wtrace_range\",\"lo\":\"80001000\",\"hi\":\"00001000\"}")["ok"].boolean);
    EXPECT_EQ(ask("{\"cmd\":\"wtrace_ranges\"}")["count"].number, 0);
    // A range that is not empty leaves a list of exactly one.
    ASSERT_TRUE(ask("{\"cmd\":\"wtrace_range\",\"lo\":\"1000\",\"hi\":\"2000\"}")["ok"].boolean);
    EXPECT_EQ(ask("{\"cmd\":\"wtrace_ranges\"}")["count"].number, 1);

    const int seeded_reads = int(parse(dispatch("{\"cmd\":\"rtrace_ranges\"}"))["count"].number);
    EXPECT_EQ(seeded_reads, 2);
    // The read list holds eight ranges: two seeded and the six added here.
    for (int i = seeded_reads; i < 8; ++i)
        ASSERT_EQ(ask("{\"cmd\":\"rtrace_arm\",\"lo\":\"1F801800\",\"hi\":\"1F801804\"}")["slot"].number, i);
    EXPECT_EQ(error_of("{\"cmd\":\"rtrace_arm\",\"lo\":\"1\",\"hi\":\"2\"}"), "max ranges reached");
    // Sent in pieces, each followed by a line feed: the whole still parses.
    const std::string pieces = dispatch("{\"cmd\":\"rtrace_ranges\"}");
    EXPECT_EQ(parse(pieces)["ranges"].items.size(), 8u);
}

TEST_F(WatchCommands, EmptyStoresAnswerEveryDumpAndStat) {
    const char *dumps[] = {"wtrace_dump", "wtrace_all_dump", "wtrace_boot_dump", "wtrace_trans_dump", "rtrace_dump",
                           "mmio_dump"};
    for (const char *c : dumps) {
        const JsonValue v = ask(std::string("{\"cmd\":\"") + c + "\",\"count\":4}");
        EXPECT_TRUE(v["ok"].boolean) << c;
        EXPECT_EQ(v["total"].number, 0) << c;
        // Some dumps call their record count stored, others available; either must be zero.
        EXPECT_EQ(v.has("stored") ? v["stored"].number : v["available"].number, 0) << c;
        // An empty store still sends an entries array, so a client need not handle a missing key.
        EXPECT_EQ(v["entries"].kind, JsonValue::kArray) << c;
        EXPECT_TRUE(v["entries"].items.empty()) << c;
        EXPECT_EQ(v["emitted"].number, 0) << c;
    }
    const JsonValue summary = ask("{\"cmd\":\"wtrace_boot_summary\"}");
    EXPECT_EQ(summary["distinct"].number, 0);
    EXPECT_FALSE(summary["overflow"].boolean);
    EXPECT_TRUE(summary["entries"].items.empty());
    const struct {
        const char *cmd;
        // These literals are the ring capacities in records, so changing a ring's size means
        // changing its number here.
        double capacity;
    } stats[] = {{"wtrace_stats", 262144},      {"wtrace_all_stats", 4194304}, {"wtrace_boot_stats", 262144},
                 {"wtrace_trans_stats", 1048576}, {"rtrace_stats", 262144}};
    for (const auto &s : stats) {
        const JsonValue v = ask(std::string("{\"cmd\":\"") + s.cmd + "\"}");
        EXPECT_EQ(v["total"].number, 0) << s.cmd;
        EXPECT_EQ(v["capacity"].number, s.capacity) << s.cmd;
        // With no records, total minus one would wrap around in unsigned arithmetic; the reply
        // must give 0.
        EXPECT_EQ(v["newest_seq"].number, 0) << s.cmd;
    }
    EXPECT_EQ(ask("{\"cmd\":\"wtrace_boot_stats\"}")["ranges"].number, 1);
    EXPECT_EQ(ask("{\"cmd\":\"wtrace_trans_stats\"}")["ranges"].number, 1);
    EXPECT_FALSE(ask("{\"cmd\":\"wtrace_boot_stats\"}")["full"].boolean);
}

TEST_F(WatchCommands, RingWalkerFiltersAndOrder) {
    // The store was just cleared, so record i has sequence number i, and the expected lists below
    // can be read as record indexes.
    for (uint32_t i = 0; i < 6; ++i) wtrace_append(0x1000u + 0x10u * i, i);  // 0x1000..0x1050, frames 0..5
    // Each row adds keys to the same dump. The address window masks to 0x1010 up to 0x1030, which
    // takes records 1 and 2 and leaves out 3 at 0x1030. An addr_hi of 0 is an empty window, not a
    // missing limit. The newest flag turns the walk around before count cuts it, so a count of 2
    // gives 5 and 4. A count of 0 is raised to 1.
    const struct {
        const char *keys;
        std::vector<double> seqs;
    } cases[] = {
        {"", {0, 1, 2, 3, 4, 5}},
        {",\"addr_lo\":\"80001010\",\"addr_hi\":\"80001030\"", {1, 2}},  // hi exclusive, masked
        {",\"addr_hi\":\"0\"", {}},
        {",\"frame_lo\":2,\"frame_hi\":4", {2, 3, 4}},  // frame_hi inclusive
        {",\"newest\":1", {5, 4, 3, 2, 1, 0}},
        {",\"newest\":1,\"count\":2", {5, 4}},
        {",\"count\":0", {0}},
    };
    for (const auto &c : cases) {
        const JsonValue v = ask(std::string("{\"cmd\":\"wtrace_dump\"") + c.keys + "}");
        EXPECT_EQ(seqs(v), c.seqs) << c.keys;
        // emitted counts the entries sent, while total stays at 6 whatever the filter.
        EXPECT_EQ(v["emitted"].number, double(c.seqs.size())) << c.keys;
        EXPECT_EQ(v["total"].number, 6) << c.keys;
    }
    const JsonValue one = ask("{\"cmd\":\"wtrace_dump\",\"count\":1}");
    ASSERT_EQ(one["entries"].items.size(), 1u);
    // Pins the number of fields in an entry; a field added to the reply must be counted here.
    EXPECT_EQ(one["entries"].items[0].members.size(), 26u);

    // A wrapped ring: the newest walk starts at the slot before head.
    s_wtrace_seq = DEBUG_WTRACE_RECORDS + 3;
    s_wtrace_head = 3;
    for (uint32_t k = 0; k < 3; ++k) s_wtrace[k].seq = DEBUG_WTRACE_RECORDS + k;
    s_wtrace[3].seq = 3;
    s_wtrace[DEBUG_WTRACE_RECORDS - 1].seq = DEBUG_WTRACE_RECORDS - 1;
    const JsonValue wrapped = ask("{\"cmd\":\"wtrace_dump\",\"newest\":1,\"count\":4}");
    EXPECT_EQ(wrapped["available"].number, DEBUG_WTRACE_RECORDS);
    // The walk goes through slots 2, 1 and 0, then crosses to the last slot of the ring.
    EXPECT_EQ(seqs(wrapped), (std::vector<double>{262146, 262145, 262144, 262143}));
    // Without newest the walk starts at head, which in a full ring is the oldest record.
    EXPECT_EQ(seqs(ask("{\"cmd\":\"wtrace_dump\",\"count\":1}")), (std::vector<double>{3}));
    EXPECT_EQ(ask("{\"cmd\":\"wtrace_stats\"}")["oldest_seq"].number, 3);

    // rtrace's address compares unmasked.
    rtrace_append(0x1F801070u, 1);
    rtrace_append(0xBF801070u, 1);
    const JsonValue k1 = ask("{\"cmd\":\"rtrace_dump\",\"addr\":\"BF801070\"}");
    EXPECT_EQ(seqs(k1), (std::vector<double>{1}));
    EXPECT_EQ(k1["entries"].items[0].members.size(), 18u);
    EXPECT_EQ(seqs(ask("{\"cmd\":\"rtrace_dump\",\"addr\":\"1F801070\"}")), (std::vector<double>{0}));
    ASSERT_TRUE(ask("{\"cmd\":\"rtrace_clear\"}")["ok"].boolean);
    EXPECT_EQ(ask("{\"cmd\":\"rtrace_stats\"}")["total"].number, 0);
}

TEST_F(WatchCommands, TransitionAndBootDumps) {
    for (uint32_t i = 0; i < 5; ++i) trans_append(0x2000u + i);
    // A start beyond the newest record gives an empty list, not an error.
    EXPECT_EQ(seqs(ask("{\"cmd\":\"wtrace_trans_dump\",\"seq_lo\":\"9\"}")), std::vector<double>{});
    EXPECT_EQ(seqs(ask("{\"cmd\":\"wtrace_trans_dump\",\"seq_lo\":\"3\"}")), (std::vector<double>{3, 4}));
    // seq_lo is sent as a string and may have a 0x prefix. With newest it is still the lower
    // limit.
    EXPECT_EQ(seqs(ask("{\"cmd\":\"wtrace_trans_dump\",\"seq_lo\":\"0x3\",\"newest\":1,\"count\":2}")),
              (std::vector<double>{4, 3}));
    s_wtrace_trans_seq = DEBUG_WTRACE_TRANS_RECORDS + 5;  // the oldest is now 5
    // Record 1 counts as overwritten, so the walk starts at the oldest one kept. Only the counter
    // was moved and the slots were not filled to match, which is why just the number of entries is
    // checked.
    EXPECT_EQ(ask("{\"cmd\":\"wtrace_trans_dump\",\"seq_lo\":\"1\",\"count\":1}")["entries"].items.size(), 1u);
    ASSERT_TRUE(ask("{\"cmd\":\"wtrace_trans_reset\"}")["ok"].boolean);

    for (uint32_t i = 0; i < 1100; ++i) boot_append(0x3000u, i);
    const JsonValue boot = ask("{\"cmd\":\"wtrace_boot_dump\",\"count\":5000}");
    // One reply holds at most 1024 entries, even though 5000 were asked for and 1100 are stored.
    EXPECT_EQ(boot["entries"].items.size(), 1024u);
    EXPECT_EQ(boot["stored"].number, 1100);
    EXPECT_EQ(boot["entries"].items[0].members.size(), 19u);
    EXPECT_EQ(seqs(ask("{\"cmd\":\"wtrace_boot_dump\",\"count\":2,\"newest\":1}")), (std::vector<double>{1099, 1098}));
}

TEST_F(WatchCommands, BootSummaryMatchesTheHandWorkedOne) {
    // 0x10: 0, 0xFF, 0xFF, 3, then nine more changes (transitions capped at 8).
    const uint32_t values[] = {0, 0xFF, 0xFF, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Each write gets a pc that ends in its own value, so first_nonzero_pc shows which write it
    // was taken from.
    for (uint32_t v : values) boot_append(0x10u, v).pc = 0x80010000u + v;
    boot_append(0x20u, 0xFFFFu).frame = 7;
    boot_append(0x8000u, 1);  // outside the filter below
    const JsonValue s = ask("{\"cmd\":\"wtrace_boot_summary\",\"addr_hi\":\"0x1000\"}");
    // 0x8000 lies above addr_hi, which leaves 0x10 and 0x20.
    EXPECT_EQ(s["distinct"].number, 2);
    EXPECT_FALSE(s["overflow"].boolean);
    const JsonValue &a = s["entries"].items[0];
    EXPECT_EQ(a["addr"].text, "0x00000010");
    EXPECT_EQ(a["writes"].number, 13);
    EXPECT_EQ(a["transition_count"].number, 12);  // every change but the repeated 0xFF, and the first value
    // The list stops at eight values while transition_count goes on to 12. The values kept are the
    // earliest: 0, FF, 3, 4, 5, 6, 7 and 8.
    ASSERT_EQ(a["transitions"].items.size(), 8u);
    EXPECT_EQ(a["transitions"].items[0].text, "0x00000000");
    EXPECT_EQ(a["transitions"].items[1].text, "0x000000FF");
    EXPECT_EQ(a["transitions"].items[2].text, "0x00000003");
    EXPECT_EQ(a["transitions"].items[7].text, "0x00000008");
    // The bitwise OR of all values written: 0xFF already covers the bits of the rest.
    EXPECT_EQ(a["or_new"].text, "0x000000FF");
    EXPECT_TRUE(a["has_ff"].boolean);
    EXPECT_FALSE(a["has_ffff"].boolean);
    // 13 writes less the single zero. The first nonzero one is the second write, so its sequence
    // number is 1.
    EXPECT_EQ(a["nonzero_writes"].number, 12);
    EXPECT_EQ(a["first_nonzero_seq"].number, 1);
    EXPECT_EQ(a["first_nonzero_new"].text, "0x000000FF");
    EXPECT_EQ(a["first_nonzero_pc"].text, "0x800100FF");
    EXPECT_EQ(a["min_new"].text, "0x00000000");
    EXPECT_EQ(a["max_new"].text, "0x000000FF");
    // The last value is 12, written as sequence number 12; it is neither the minimum nor the
    // maximum.
    EXPECT_EQ(a["last_new"].text, "0x0000000C");
    EXPECT_EQ(a["last_seq"].number, 12);
    const JsonValue &b = s["entries"].items[1];
    EXPECT_TRUE(b["has_ffff"].boolean);
    EXPECT_EQ(b["first_frame"].number, 7);
    // A single write counts as one transition, because the first value is always counted.
    EXPECT_EQ(b["transition_count"].number, 1);

    boot_append(0x30u, 0);
    // A max_addrs of 0 is raised to 1. The other addresses no longer fit, which sets overflow.
    const JsonValue one = ask("{\"cmd\":\"wtrace_boot_summary\",\"max_addrs\":0}");
    EXPECT_EQ(one["distinct"].number, 1);
    EXPECT_TRUE(one["overflow"].boolean);
    // z is a copy because the reply is a temporary that ends with this statement; a and b above
    // can be references since s lives on.
    const JsonValue z = ask("{\"cmd\":\"wtrace_boot_summary\",\"addr_lo\":\"30\",\"addr_hi\":\"31\"}")["entries"];
    ASSERT_EQ(z.items.size(), 1u);
    // An address that only ever received zero leaves the key out. Sending 0 would be ambiguous,
    // since 0 is a real sequence number.
    EXPECT_FALSE(z.items[0].has("first_nonzero_seq"));
}

TEST_F(WatchCommands, ReadWatchRecordsWordReadsOfTheArmedFrame) {
    // The range is read from the environment at the moment of arming, so the variable can be
    // removed right after and does not reach other tests.
    setenv("PSX_READ_WATCH", "0x1FFF00,0x1FFF40", 1);
    debug_env_arm_read_watch();
    unsetenv("PSX_READ_WATCH");
    ASSERT_EQ(g_ram_read_watch_active, 1);
    put_word(0x801FFF00u, 0x58424D47u);
    // 0x1FFF3C is the last word inside the window, whose upper end 0x1FFF40 is exclusive.
    put_word(0x801FFF3Cu, 0x1234u);
    // The frame counter must equal the frame asked for in record_frame, or none of the reads below
    // would be captured.
    s_frame_count = 5;
    ASSERT_TRUE(ask("{\"cmd\":\"record_frame\",\"frame\":5}")["ok"].boolean);
    EXPECT_EQ(psx_read_word(0x801FFF00u), 0x58424D47u);
    // Read through another segment, yet recorded as 0x001FFF3C: the window compares and stores
    // addresses without segment bits.
    EXPECT_EQ(psx_read_word(0xA01FFF3Cu), 0x1234u);
    psx_read_word(0x801FFF40u);  // outside
    psx_read_word(0x801FFEFCu);  // outside
    // Inside the window and in the armed frame, but only word reads are recorded.
    psx_read_byte(0x801FFF04u);  // a byte read
    s_frame_count = 6;
    psx_read_word(0x801FFF00u);  // the next frame
    const JsonValue d = ask("{\"cmd\":\"record_frame_dump\"}");
    // Of the six reads, four are dropped: two by address, one by size and one by frame.
    ASSERT_EQ(d["entries"].items.size(), 2u);
    EXPECT_EQ(d["entries"].items[0]["addr"].text, "0x001FFF00");
    EXPECT_EQ(d["entries"].items[0]["val"].text, "0x58424D47");
    EXPECT_EQ(d["entries"].items[0]["kind"].text, debug_rec_kind_str(4));
    EXPECT_EQ(d["entries"].items[1]["addr"].text, "0x001FFF3C");
    EXPECT_EQ(d["entries"].items[1]["val"].text, "0x00001234");
}

}  // namespace
