// The parity trace over guest words the test writes: the thread filter and
// the last current thread, the watched words and their last writers (the
// physical overlap rule), the clamp of the watch list, a null reader, the
// trigger that freezes the ring until parity_ctl resets it, the
// store-observer bit that follows armed and not frozen; the side-effect
// free guest peek.
#include <gtest/gtest.h>

#include "debug/store_observer.h"
#include "frames_world.h"

namespace {

using namespace frames_world;

// SetUp stores this address at guest word 0x108 and a thread's address in the word here. The tests
// change the current thread by rewriting this one word, and a record's cur_tcb is expected to
// equal it.
constexpr uint32_t kSlot = 0x80000200u;  // the process table's current-thread slot
constexpr uint32_t kThreadA = 0x80012000u, kThreadB = 0x80013000u;
// Entry 3 is 0, an empty slot that must record 0. Entry 2 names its word through the uncached
// segment, while put_word masks it to physical 0x20020. The seventh entry is there only to exceed
// the six slots a record has.
constexpr uint32_t kWatch[7] = {0x80020000u, 0x80020010u, 0xA0020020u, 0, 0x80020040u, 0x80020050u, 0x80020060u};

class ParityTrace : public ::testing::Test {
protected:
    void SetUp() override {
        reset_all();
        // These words must follow reset_all, which zeroes the RAM they live in.
        put_word(0x108, kSlot);
        put_word(kSlot, kThreadA);
        put_word(kThreadA + 0x88, 0x80031234u);  // saved pc
        put_word(kThreadA, 0x4000u);             // state
        // Each word gets its own value, 0x1110 plus its index, so a value landing in the wrong
        // slot shows. The zero entry is skipped because put_word would write it to the first word
        // of RAM.
        for (int i = 0; i < 7; ++i)
            if (kWatch[i]) put_word(kWatch[i], 0x1110u + uint32_t(i));
    }
    void TearDown() override { reset_all(); }
};

// One table: configuration, current thread, reader, and what is recorded.
TEST_F(ParityTrace, RecordsFollowTheFilterAndReadTheWatchedWords) {
    struct Case {
        const char *name;
        uint32_t tcb;     // watched thread
        uint32_t current; // written to the slot (0: none)
        int count;        // watch count asked
        bool reader;
        unsigned records; // expected
    };
    const Case cases[] = {
        {"every thread", 0, kThreadA, 2, true, 1},
        {"every thread, none current", 0, 0, 2, true, 1},
        {"watched thread current", kThreadA, kThreadA, 6, true, 1},
        {"another thread current", kThreadA, kThreadB, 6, true, 0},
        {"no thread current", kThreadA, 0, 6, true, 0},
        {"seven watches keep six", 0, kThreadA, 7, true, 1},
        {"null reader", 0, kThreadA, 6, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reset_all();
        // The guest words are rebuilt for each case because the line below overwrites the slot,
        // and the ring is empty again so the record counts don't add up across cases.
        SetUp();
        put_word(kSlot, c.current);
        // The third argument, 0x88, is the offset from the thread's address at which SetUp put the
        // saved pc; the epc check below depends on the two agreeing.
        parity_trace_config(c.tcb, 0, 0x88, 0, kWatch, c.count);
        parity_trace_arm(1);
        s_frame_count = 77;
        parity_trace_record(PARITY_KIND_DISPATCH, 0x80040000u, 0x80041000u, 0x801FFF00u, 0x80040000u,
                            c.reader ? read_word : nullptr, nullptr);
        // Without a reader the guest is not read at all. With one, the last current thread is
        // updated even when the filter drops the record: "another thread current" yields no
        // record, yet kThreadB is remembered.
        if (!c.reader) {
            EXPECT_EQ(g_reads, 0);
        } else {
            EXPECT_EQ(parity_trace_last_tcb(), c.current);
        }
        const std::vector<ParityRecord> r = parity_records();
        ASSERT_EQ(r.size(), c.records);
        EXPECT_EQ(parity_trace_total(), c.records);
        if (!c.records) continue;
        EXPECT_EQ(r[0].kind, 0u);
        EXPECT_EQ(r[0].frame, 77u);
        EXPECT_EQ(r[0].cur_tcb, c.current);
        EXPECT_EQ(r[0].pc, 0x80040000u);
        EXPECT_EQ(r[0].ra, 0x80041000u);
        EXPECT_EQ(r[0].sp, 0x801FFF00u);
        EXPECT_EQ(r[0].target, 0x80040000u);
        // The saved pc and state are recorded for a watched thread only. With the filter at 0 both
        // stay 0, although kThreadA is current in some of those cases and its words are set.
        EXPECT_EQ(r[0].epc, c.tcb ? 0x80031234u : 0u);
        EXPECT_EQ(r[0].state, c.tcb ? 0x4000u : 0u);
        // With seven asked, slots 0 to 5 are kept: slot 4 reads 0x1114 and slot 3, the empty
        // entry, 0. With two asked, slots 2 to 5 are 0 as well.
        const int kept = c.count > 6 ? 6 : c.count;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(r[0].w[i], i < kept && kWatch[i] ? 0x1110u + uint32_t(i) : 0u) << "slot " << i;
    }
}

// The write's bytes against the watched word [w, w + 4), physical.
TEST_F(ParityTrace, WritesUpdateTheSlotsOfTheWordsTheyOverlap) {
    struct Case {
        const char *name;
        uint32_t address, width;
        bool hits;
    };
    // The watched word covers physical 0x20000 to 0x20003. A half at 0x1FFFF touches 0x1FFFF and
    // 0x20000, so it overlaps by one byte; a word at 0x1FFFC ends at 0x1FFFF and misses.
    const Case cases[] = {
        {"byte at the last byte", 0x00020003u, 1, true},
        {"byte at the first byte, other segment", 0xA0020000u, 1, true},
        {"word ending at the first byte", 0x0001FFFCu, 4, false},
        {"half ending at the first byte", 0x0001FFFEu, 2, false},
        {"half straddling the start", 0x0001FFFFu, 2, true},
        {"byte just past the word", 0x00020004u, 1, false},
        {"width 0 counts as 1", 0x00020003u, 0, true},
        {"width 0 just past", 0x00020004u, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The ring is not emptied between cases, so only its newest record is examined. The last
        // writers must start from zero here, or a miss that follows a hit would still show the
        // earlier pc.
        parity_trace_config(0, 0, 0x88, 0, kWatch, 2);
        parity_trace_arm(1);
        s_frame_count = 9;
        put_word(kSlot, kThreadB);
        // A noted write carries no thread, so its wwt comes from the thread this record saw. The
        // frame moves from 9 to 12 afterwards to show that wwf is the frame of the write, not of
        // this record.
        parity_trace_record(0, 0, 0, 0, 0, read_word, nullptr);  // the last current thread
        s_frame_count = 12;
        const uint64_t before = parity_host_cycle();
        parity_trace_note_write(c.address, c.width, 0x80050010u);
        // Noting a write only updates the slots; this second record is what copies them out for
        // the checks.
        parity_trace_record(0, 0, 0, 0, 0, read_word, nullptr);
        const std::vector<ParityRecord> r = parity_records();
        ASSERT_FALSE(r.empty());
        const ParityRecord &last = r.back();
        EXPECT_EQ(last.wwpc[0], c.hits ? 0x80050010u : 0u);
        EXPECT_EQ(last.wwf[0], c.hits ? 12u : 0u);
        EXPECT_EQ(last.wwt[0], c.hits ? kThreadB : 0u);
        if (c.hits) {
            EXPECT_GE(last.wwcy[0], before);
        }
        EXPECT_EQ(last.wwpc[1], 0u);  // the other word is untouched
    }
    // Disarmed, nothing is noted.
    parity_trace_config(0, 0, 0x88, 0, kWatch, 2);
    // The write is noted while disarmed, and the trace is armed again only so that a record can
    // show the slot.
    parity_trace_arm(0);
    parity_trace_note_write(0x00020000u, 4, 0x1234u);
    parity_trace_arm(1);
    parity_trace_record(0, 0, 0, 0, 0, read_word, nullptr);
    EXPECT_EQ(parity_records().back().wwpc[0], 0u);
}

TEST_F(ParityTrace, TheTriggerFreezesUntilParityCtlResets) {
    // The second argument is the trigger, compared with a record's target rather than its pc.
    parity_trace_config(0, 0x800CD3F8u, 0x88, 0, kWatch, 2);
    parity_trace_arm(1);
    EXPECT_NE(g_psx_store_quick.observers & PSX_STORE_OBSERVED_DEBUG, 0u);
    parity_trace_record(0, 0x80040000u, 0, 0, 0x80040000u, read_word, nullptr);
    // The matching record is itself kept, as the last before the freeze, and its kind changes from
    // 3 to "trigger".
    parity_trace_record(3, 0x80040100u, 0, 0, 0x800CD3F8u, read_word, nullptr);
    EXPECT_TRUE(parity_trace_is_frozen());
    EXPECT_EQ(g_psx_store_quick.observers & PSX_STORE_OBSERVED_DEBUG, 0u);  // frozen: released
    // These five records are dropped, so the total stays at 2 and the trigger remains the newest
    // entry.
    for (int i = 0; i < 5; ++i) parity_trace_record(0, 0x80040000u, 0, 0, 0x80040000u, read_word, nullptr);
    parity_trace_note_write(0x00020000u, 4, 0x1234u);
    EXPECT_EQ(parity_trace_total(), 2u);
    std::vector<ParityRecord> r = parity_records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_STREQ(parity_kind_str(r[1].kind), "trigger");
    EXPECT_EQ(r[1].wwpc[0], 0u);

    // The reset empties the ring and lifts the freeze but leaves the trace armed, so the observer
    // bit comes back without another arm call.
    const JsonValue reply = ask("{\"cmd\":\"parity_ctl\",\"id\":4,\"reset\":1}");
    EXPECT_TRUE(reply["ok"].boolean);
    EXPECT_EQ(reply["armed"].number, 1);
    EXPECT_EQ(reply["frozen"].number, 0);
    EXPECT_EQ(reply["total"].number, 0);
    EXPECT_NE(g_psx_store_quick.observers & PSX_STORE_OBSERVED_DEBUG, 0u);
    parity_trace_record(0, 0x80040000u, 0, 0, 0x80040000u, read_word, nullptr);
    EXPECT_EQ(parity_trace_total(), 1u);

    parity_trace_arm(0);
    EXPECT_EQ(g_psx_store_quick.observers & PSX_STORE_OBSERVED_DEBUG, 0u);
    EXPECT_EQ(g_parity_trace_armed, 0);
}

TEST_F(ParityTrace, KindNames) {
    const char *const names[] = {"dispatch", "changethread", "rfe", "yield", "save", "restore", "trigger", "?"};
    // Kinds 0 to 6 have names; 7 is the first value past them and must give "?" instead of reading
    // beyond the names.
    for (unsigned k = 0; k < 8; ++k) EXPECT_STREQ(parity_kind_str(k), names[k]);
    EXPECT_STREQ(parity_kind_str(0xFFFFFFFFu), "?");
}

// The guest peek copies RAM through its mirrors, the scratchpad and the
// BIOS ROM, and stops at the first byte outside them.
TEST(GuestPeek, CopiesTheThreeRegionsAndStopsOutside) {
    uint8_t *ram = memory_get_ram_ptr();
    const uint32_t size = memory_get_ram_bytes();
    // RAM's last eight bytes become A0 to A7, each written twice with the same value, and its
    // first sixteen B0 to BF, so a copy that crosses the end can be told from one that doesn't.
    for (uint32_t i = 0; i < 16; ++i) ram[size - 8 + i % 8] = uint8_t(0xA0 + i % 8), ram[i] = uint8_t(0xB0 + i);
    memory_get_scratchpad_ptr()[1020] = 0x5C;
    struct Case {
        const char *name;
        uint32_t address, length, copied;
        int first;  // the first byte expected, -1 not checked
    };
    // The partial copies follow from the distance to a region's end: 0x1F8003FC is offset 1020 of
    // 1,024 scratchpad bytes, so 4 of 8 are copied, and ROM offset 0x7FFFE leaves 2 of 4. At
    // 0xFFFFFFFE the address must not wrap round into RAM at 0.
    const Case cases[] = {
        {"RAM through a mirror's end", 0x80000000u + size - 8, 16, 16, 0xA0},
        {"KSEG1 RAM", 0xA0000000u, 4, 4, 0xB0},
        {"RAM's window end stops", 0x807FFFFCu, 8, 4, -1},
        {"scratchpad end stops", 0x1F8003FCu, 8, 4, 0x5C},
        {"a device register", 0x1F801800u, 4, 0, -1},
        {"BIOS ROM last bytes", 0xBFC7FFFEu, 4, 2, memory_get_bios_rom_ptr()[0x7FFFE]},
        {"KSEG2", 0xFFFE0130u, 4, 0, -1},
        {"the top of the address space", 0xFFFFFFFEu, 4, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t out[16] = {};
        EXPECT_EQ(memory_peek_guest(c.address, out, c.length), c.copied);
        if (c.first >= 0) {
            EXPECT_EQ(out[0], uint8_t(c.first));
        }
    }
    uint8_t out[16] = {};
    EXPECT_EQ(memory_peek_guest(0x80000000u + size - 8, out, 16), 16u);
    EXPECT_EQ(out[8], 0xB0);  // the mirror goes on at RAM's start
    // A null destination copies nothing, even though the address is valid RAM.
    EXPECT_EQ(memory_peek_guest(0x80000000u, nullptr, 4), 0u);
}

}  // namespace
