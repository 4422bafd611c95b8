// The event ring's records and dumps (the whole file, written through the
// whole-file writer, and the bounded JSON text), the unknown-dispatch ring
// with its distinct-key table as the run report reads it, and the
// ordering-table hints.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/file_write.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "debug/debug_server.h"
#include "debug/event_ring.h"
#include "debug/qv_intro_ot.h"
#include "tests/core-clock/json_lite.h"
#include "tests/support/scratch_dir.h"

namespace {

// Fails softly: googletest's fatal assertions need a function returning void, so after a parse
// error the caller goes on with whatever the parser left in v. Callers therefore check the item
// count before they index. The message carries only the first 400 characters, since a full dump
// has 65,536 records.
JsonValue parsed(const std::string &text) {
    JsonValue v;
    std::string error;
    EXPECT_TRUE(json_parse(text, &v, &error)) << error << "\n" << text.substr(0, 400);
    return v;
}

// Only appends, so callers clear the ring first. After a clear the loop index in aux equals the
// record's sequence number.
void record_n(uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) event_ring_record_aux(EVENT_KIND_ENQ, 0x10, uint32_t(i));
}

// Looks in the one folder, not below it, and matches ".tmp" anywhere in the full path, so the
// folder's own path must not contain it.
std::vector<std::string> temporaries(const std::string &dir) {
    std::vector<std::string> out;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        if (e.path().string().find(".tmp") != std::string::npos) out.push_back(e.path().string());
    return out;
}

// Every field of a record as the dump prints it.
TEST(EventRing, RecordsWhatTheMachineShowsAndDumpsItsFields) {
    // The ring is shared by the whole process. Clearing it restarts the sequence at 0, which the
    // checks on seq and total rely on.
    event_ring_clear();
    // The recorder takes pc and func from these two globals. They go back to 0 before the dump, so
    // the addresses expected below can only come from values copied when the event was recorded.
    g_debug_last_store_pc = 0x80012340u;
    g_debug_current_func_addr = 0x80012000u;
    event_ring_record_aux(EVENT_KIND_DMA_KICK, 4, 0x01000201u);
    event_ring_record(EVENT_KIND_DEQ, 0x13);
    g_debug_last_store_pc = g_debug_current_func_addr = 0;
    EXPECT_EQ(event_ring_total(), 2u);
    char buf[4096];
    // The return value is the text's length without its terminator.
    const int n = event_ring_dump_json(buf, sizeof buf, 0);
    ASSERT_EQ(n, int(std::strlen(buf)));
    const JsonValue v = parsed(buf);
    // The keys are compared as ordered lists, so a field added, removed, renamed or moved fails
    // here.
    EXPECT_EQ(v.keys, (std::vector<std::string>{"total", "events"}));
    EXPECT_EQ(v["total"].number, 2);
    ASSERT_EQ(v["events"].items.size(), 2u);
    const JsonValue &e = v["events"][0];
    EXPECT_EQ(e.keys, (std::vector<std::string>{"seq", "cycle", "kind", "mode", "pc", "func", "ovl", "istat", "imask",
                                                "detail", "aux"}));
    EXPECT_EQ(e["seq"].number, 0);
    EXPECT_EQ(e["kind"].text, "DMA_KICK");
    EXPECT_EQ(e["mode"].text, "STATIC");
    EXPECT_EQ(e["pc"].text, "0x80012340");
    EXPECT_EQ(e["func"].text, "0x80012000");
    EXPECT_EQ(e["ovl"].text, "0x00000000");
    EXPECT_EQ(e["detail"].number, 4);
    EXPECT_EQ(e["aux"].text, "0x01000201");
    EXPECT_EQ(v["events"][1]["kind"].text, "DEQ");
    EXPECT_EQ(v["events"][1]["detail"].number, 0x13);
    EXPECT_EQ(v["events"][1]["aux"].text, "0x00000000") << "the short form's aux";
}

// Numbers without a name fall back differently: a kind reads as NONE, a mode as UNKNOWN. Both
// tables test the first number past the named ones, 11 for kinds and 4 for modes.
TEST(EventRing, KindAndModeNames) {
    const struct {
        unsigned kind;
        const char *name;
    } kinds[] = {{0, "NONE"},         {1, "IRQ_DELIVER"}, {2, "IRQ_GATE"}, {3, "ISTAT_RAISE"}, {4, "ISTAT_CHANGE"},
                 {5, "DMA_KICK"},     {6, "DMA_DONE"},    {7, "MODE"},     {8, "DMA_SCHED"},   {9, "ENQ"},
                 {10, "DEQ"},         {11, "NONE"},       {0xFFFF, "NONE"}};
    for (const auto &k : kinds) EXPECT_STREQ(event_ring_kind_name(k.kind), k.name) << k.kind;
    EXPECT_STREQ(event_ring_mode_name(1), "STATIC");
    EXPECT_STREQ(event_ring_mode_name(2), "NATIVE_OVERLAY");
    EXPECT_STREQ(event_ring_mode_name(3), "INTERP");
    EXPECT_STREQ(event_ring_mode_name(0), "UNKNOWN");
    EXPECT_STREQ(event_ring_mode_name(4), "UNKNOWN");

    // Kinds 0, 7 and 11 recorded and dumped.
    event_ring_clear();
    // Recording does not refuse a kind without a name. Kind 11 takes its place in the ring and
    // prints as NONE, so the dump text alone cannot tell it from kind 0.
    for (int kind : {0, 7, 11}) event_ring_record(kind, 0);
    char buf[4096];
    event_ring_dump_json(buf, sizeof buf, 0);
    const JsonValue v = parsed(buf);
    ASSERT_EQ(v["events"].items.size(), 3u);
    EXPECT_EQ(v["events"][0]["kind"].text, "NONE");
    EXPECT_EQ(v["events"][1]["kind"].text, "MODE");
    EXPECT_EQ(v["events"][2]["kind"].text, "NONE");
}

TEST(EventRing, AFullRingDumpsItsNewest65536ToTheFile) {
    ScratchDir dir("debug_rings");
    ASSERT_TRUE(dir.ok());
    event_ring_clear();
    // One record more than the ring holds: sequences 0 to 65536 are recorded and 0 is overwritten.
    // Item i of the file then has seq i + 1, from 1 to 65536, and the call returns the 65,536
    // records written, not the 65,537 recorded.
    record_n(EVENT_RING_SIZE + 1);
    EXPECT_EQ(event_ring_dump_file(dir.file("ring.json").c_str()), int(EVENT_RING_SIZE));
    const std::string text = dir.read("ring.json");
    EXPECT_EQ(text.substr(text.size() - 2), "]\n");
    EXPECT_NE(text.find("},\n{"), std::string::npos) << "records separated by a comma and a line feed";
    const JsonValue v = parsed(text);
    ASSERT_EQ(v.items.size(), size_t(EVENT_RING_SIZE));
    // Stops at the first mismatch, because a single shifted record would put every later one out
    // of place too.
    for (size_t i = 0; i < v.items.size(); ++i)
        if (v.items[i]["seq"].number != double(i + 1)) {
            ADD_FAILURE() << "record " << i << " has seq " << v.items[i]["seq"].number;
            break;
        }
    EXPECT_TRUE(temporaries(dir.path()).empty());

    // No path: event_ring.json in the working directory.
    char cwd[4096];
    // The working directory belongs to the whole process. It is changed only around the dump and
    // put back before the result is checked, and the reads below go through dir.
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    event_ring_clear();
    record_n(3);
    const int n = event_ring_dump_file(nullptr);
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(parsed(dir.read("event_ring.json")).items.size(), 3u);

    // An empty ring is an empty array.
    event_ring_clear();
    // Zero records is a success and still writes a file; failure is -1.
    EXPECT_EQ(event_ring_dump_file(dir.file("empty.json").c_str()), 0);
    EXPECT_EQ(dir.read("empty.json"), "[]\n");
}

TEST(EventRing, AFailedDumpLeavesTheOldFileAndNoTemporary) {
    ScratchDir dir("debug_rings");
    ASSERT_TRUE(dir.ok());
    const std::string old = "[{\"old\":1}]\n";
    event_ring_clear();
    record_n(10);

    const std::string path = dir.file("event_ring.json");
    // The assertion inside leaves only this lambda, not the test. If the file could not be opened,
    // the comparisons with the old text below show it.
    auto write_old = [&] {
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fputs(old.c_str(), f);
        std::fclose(f);
    };
    // One failure at each stage of the write. The old text survives because the new text goes to a
    // temporary that takes the final name only in the last step. At RENAME the temporary is
    // already complete and must still be removed.
    const FileWriteStep steps[] = {FILE_WRITE_STEP_CREATE, FILE_WRITE_STEP_WRITE, FILE_WRITE_STEP_CLOSE,
                                   FILE_WRITE_STEP_RENAME};
    for (FileWriteStep step : steps) {
        write_old();
        file_write_inject_failure(step, ENOSPC);
        EXPECT_EQ(event_ring_dump_file(path.c_str()), -1) << "step " << int(step);
        // Disarmed straight after the call, so that the injected error cannot reach a later dump
        // that is expected to behave normally.
        file_write_inject_failure(FILE_WRITE_STEP_NONE, 0);
        EXPECT_EQ(dir.read("event_ring.json"), old) << "step " << int(step);
        EXPECT_TRUE(temporaries(dir.path()).empty()) << "step " << int(step);
    }

    // A folder that cannot be written to (a privileged user writes into a
    // read-only folder all the same, so that case needs an ordinary one).
    write_old();
    // Mode 0555 stops files being created or renamed in the folder, while the old file itself
    // stays writable. A writer that opened the old file in place would succeed here and lose its
    // text.
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    const bool privileged = access(dir.path().c_str(), W_OK) == 0;
    if (!privileged) {
        EXPECT_EQ(event_ring_dump_file(path.c_str()), -1);
        EXPECT_EQ(dir.read("event_ring.json"), old);
        EXPECT_TRUE(temporaries(dir.path()).empty());
    }
    // The good write at the end has to create and rename a file in this folder, so write
    // permission must be back by then.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    // A folder that is a regular file fails for everyone.
    EXPECT_EQ(event_ring_dump_file((path + "/event_ring.json").c_str()), -1);
    EXPECT_EQ(dir.read("event_ring.json"), old);

    // And then a good write replaces it.
    EXPECT_EQ(event_ring_dump_file(path.c_str()), 10);
    // All ten records are still there after the failed attempts: a dump does not use up the ring.
    EXPECT_EQ(parsed(dir.read("event_ring.json")).items.size(), 10u);
}

TEST(EventRing, JsonListsTheNewestOldestFirst) {
    event_ring_clear();
    record_n(1000);
    // Large enough for all 1,000 events, so the number listed is set by the count argument and not
    // by the space. Static keeps the megabyte off the stack.
    static char buf[1 << 20];
    const struct {
        int count;
        size_t listed;
    } cases[] = {{0, 256}, {-5, 256}, {1, 1}, {10, 10}, {1000, 1000}, {5000, 1000}};
    // Zero or a negative count means the default of 256, and a count above what is held lists
    // everything. With 1,000 records a count of 10 gives sequences 990 to 999, while total stays
    // 1000.
    for (const auto &c : cases) {
        event_ring_dump_json(buf, sizeof buf, c.count);
        const JsonValue v = parsed(buf);
        EXPECT_EQ(v["total"].number, 1000);
        ASSERT_EQ(v["events"].items.size(), c.listed) << "count " << c.count;
        EXPECT_EQ(v["events"][0]["seq"].number, double(1000 - c.listed));
        EXPECT_EQ(v["events"][c.listed - 1]["seq"].number, 999);
    }
}

TEST(EventRing, SmallBuffersAreNeverOverrun) {
    // Records as a running machine has them: five-digit sequences, cycles
    // in the billions.
    event_ring_clear();
    // The cycle counter is a global of the machine. It is saved and restored so that the large
    // value stays within this test.
    const uint64_t cycles = psx_cycle_count;
    psx_cycle_count = 3000000000ull;
    record_n(EVENT_RING_SIZE + 1);
    psx_cycle_count = cycles;
    // 1,000 characters: at most one event, still closed.
    {
        char buf[1000];
        const int n = event_ring_dump_json(buf, sizeof buf, 0);
        ASSERT_GT(n, 0);
        const JsonValue v = parsed(buf);
        EXPECT_LE(v["events"].items.size(), 1u);
        EXPECT_EQ(v["total"].number, EVENT_RING_SIZE + 1);
    }
    constexpr size_t kGuard = 64;
    // The range starts below the size of even an empty document, so it covers both results:
    // nothing fits and 0 is returned, or a complete, shorter document is.
    for (int size = 0; size <= 700; ++size) {
        // heap buffers of exactly the size (the sanitizer build sees any
        // overrun), and a guard region after a copy of the same size
        char *exact = static_cast<char *>(std::malloc(size_t(size) + (size ? 0 : 1)));
        ASSERT_TRUE(exact);
        const int n = event_ring_dump_json(size ? exact : nullptr, size, 0);
        std::free(exact);
        std::vector<char> guarded(size_t(size) + kGuard, '\x5A');
        const int m = event_ring_dump_json(guarded.data(), size, 0);
        // The outcome must depend on the size alone, not on which buffer was passed.
        EXPECT_EQ(n, m);
        // Starts at the first byte past the stated size. For size 0 that is the whole buffer, so
        // not even a terminator may be written.
        for (size_t i = size_t(size); i < guarded.size(); ++i)
            if (guarded[i] != '\x5A') {
                ADD_FAILURE() << "size " << size << " wrote at " << i;
                break;
            }
        // When nothing fits, the buffer holds an empty string, provided it has room for the
        // terminator.
        if (m == 0) {
            if (size > 0) {
                EXPECT_EQ(guarded[0], '\0') << size;
            }
            continue;
        }
        // Strictly less, because the terminator needs a byte of its own within size. It is fatal
        // because m is used as an index next.
        ASSERT_LT(m, size);
        EXPECT_EQ(guarded[size_t(m)], '\0');
        // The shortened text must still parse: whole events are left out, and none is cut in the
        // middle.
        parsed(std::string(guarded.data(), size_t(m)));
    }
}

// ---------------------------------------------------------------- dispatch

TEST(UnknownDispatch, OneKeyMissedAThousandTimes) {
    // The distinct-key table counts by the second argument, the physical address, and the ring
    // takes a record for each miss. A thousand equal misses thus give sequence 1000 but one key.
    psx_unknown_dispatch_reset();
    for (int i = 0; i < 1000; ++i) psx_unknown_dispatch_record(0x80123450u, 0x00123450u, 0x80010010u, 0x11, 0x22);
    EXPECT_EQ(crash_trace_unknown_seq_get(), 1000u);
    EXPECT_EQ(psx_unknown_dispatch_unique_count(), 1u);
    EXPECT_EQ(psx_unknown_dispatch_key_count(0x00123450u), 1000u);
    PsxUnknownDispatchRecord r{};
    // Sequences start at 0, so the newest of 1,000 records is 999.
    crash_trace_unknown_get(&r, 999);
    EXPECT_EQ(r.seq, 999u);
    EXPECT_EQ(r.target, 0x80123450u);
    EXPECT_EQ(r.phys, 0x00123450u);
    EXPECT_EQ(r.ra, 0x80010010u);
    EXPECT_EQ(r.a0, 0x11u);
    EXPECT_EQ(r.a1, 0x22u);
    crash_trace_unknown_get(nullptr, 0);  // no record wanted: nothing happens
}

TEST(UnknownDispatch, AFullKeyTableStopsCountingWhileTheRingKeepsEverything) {
    psx_unknown_dispatch_reset();
    // Set above 32 bits to show the cut: 0x100000007 is stored as 7. It is reset before the
    // records are read, so the 7 was taken at recording time.
    s_frame_count = 0x100000007ull;
    // Keys that all start at one slot: every probe sequence is the longest.
    for (uint32_t i = 0; i < 1025; ++i) psx_unknown_dispatch_record(0x80000000u | (i << 12), i << 12, 0, 0, 0);
    s_frame_count = 0;
    // The table holds 1,024 keys and the ring 65,536 records, so the last key is missing from the
    // first but present in the second.
    EXPECT_EQ(psx_unknown_dispatch_unique_count(), 1024u);
    EXPECT_EQ(crash_trace_unknown_seq_get(), 1025u);
    EXPECT_EQ(psx_unknown_dispatch_key_count(1024u << 12), 0u) << "the 1,025th key is not counted";
    EXPECT_EQ(psx_unknown_dispatch_key_count(1023u << 12), 1u);
    for (unsigned i = 0; i < 1025; ++i) {
        PsxUnknownDispatchRecord r{};
        crash_trace_unknown_get(&r, i);
        ASSERT_EQ(r.seq, i);
        ASSERT_EQ(r.phys, i << 12);
        ASSERT_EQ(r.frame, 7u) << "the frame counter's low 32 bits";
    }
    // A counted key still counts.
    psx_unknown_dispatch_record(0, 5u << 12, 0, 0, 0);
    // Key 0x5000 was counted once in the loop and is still found in the full table. The target
    // passed this time is 0, which makes no difference to the key.
    EXPECT_EQ(psx_unknown_dispatch_key_count(5u << 12), 2u);
    // The ring wraps: slot index & 0xFFFF.
    psx_unknown_dispatch_reset();
    // Sequences 0 to 65538 are recorded, and the last three overwrite slots 0 to 2. Index 2 and
    // index 65538 therefore both read slot 2, and a reader must compare the returned seq with the
    // index it asked for to notice an overwritten record.
    for (uint32_t i = 0; i < UNKNOWN_DISPATCH_RING_SIZE + 3; ++i) psx_unknown_dispatch_record(i, 4, 0, 0, 0);
    PsxUnknownDispatchRecord r{};
    crash_trace_unknown_get(&r, UNKNOWN_DISPATCH_RING_SIZE + 2);
    EXPECT_EQ(r.seq, uint64_t(UNKNOWN_DISPATCH_RING_SIZE + 2));
    crash_trace_unknown_get(&r, 2);
    EXPECT_EQ(r.seq, uint64_t(UNKNOWN_DISPATCH_RING_SIZE + 2)) << "the same slot";
    // The general dispatch ring has its own counter, which the unknown-dispatch records do not
    // advance.
    EXPECT_EQ(crash_trace_dispatch_seq_get(), 0u);
    EXPECT_EQ(crash_trace_dispatch_ring_get(7), 0u);
}

// The entry hook does leave one trace, the address of the last function entered. The MMIO read
// hook returns the value it is given, so a read passed through it is unchanged.
TEST(Hooks, TheCallPointsRecordNothing) {
    debug_server_log_call_entry_fn(0x80045678u);
    EXPECT_EQ(g_psx_last_fn_entry, 0x80045678u);
    debug_server_log_call_entry_fn(0);
    debug_server_log_call_entry_cpu();
    debug_server_cyc_observe();
    EXPECT_EQ(debug_server_trace_mmio_read(0x1F801070u, 0xCAFEu, 2), 0xCAFEu);
    EXPECT_EQ(g_psx_recursion_func, 0u);
    EXPECT_EQ(g_psx_recent_fn_i, 0u);
}

// ---------------------------------------------------------------- OT hints

TEST(OrderingTableHints, WindowAlignmentAndTagPreference) {
    // The rows run in order with no reset between them, so each expected value depends on the rows
    // above it and a row cannot be moved alone. A hint of 0 means none. The window runs from
    // 0x800F0000 up to, but not including, 0x800F8000, and only word-aligned addresses count.
    psx_qv_ot_reset();
    enum Op { kPlain, kTagged, kSibling };
    const struct {
        Op op;
        uint32_t ot, tag;
        uint32_t batch_after, sibling_after;
        const char *what;
    } steps[] = {
        {kPlain, 0x800F0000u + 0x8000u, 0, 0, 0, "one byte past the window: ignored"},
        {kPlain, 0x800EFFFCu, 0, 0, 0, "below the window: ignored"},
        {kPlain, 0x800F0000u + 0x7FFCu, 0, 0x800F7FFCu, 0, "the window's last word: accepted"},
        {kPlain, 0x800F0102u, 0, 0x800F7FFCu, 0, "unaligned inside the window: ignored"},
        {kTagged, 0x800F0200u, QV_OT_TAG_GLOW, 0x800F0200u, 0, "GLOW answered while no CODE hint exists"},
        {kTagged, 0x800F0300u, QV_OT_TAG_BOX, 0x800F0200u, 0, "GLOW still preferred to BOX_"},
        {kTagged, 0x800F0400u, QV_OT_TAG_CODE, 0x800F0400u, 0, "a CODE note then preferred"},
        {kTagged, 0x800F0500u, QV_OT_TAG_GLOW, 0x800F0400u, 0, "CODE over a newer GLOW"},
        {kTagged, 0x800F0501u, QV_OT_TAG_CODE, 0x800F0400u, 0, "an unaligned tagged note: ignored"},
        {kSibling, 0x800F0800u, 0, 0x800F0400u, 0x800F0800u, "a sibling hint"},
        {kSibling, 0x80100000u, 0, 0x800F0400u, 0x800F0800u, "a sibling hint outside: ignored"},
    };
    // Both hints are read after every row, so a note that disturbed the other kind of hint would
    // show.
    for (const auto &s : steps) {
        if (s.op == kPlain) psx_qv_note_wood_batch_ot(s.ot);
        if (s.op == kTagged) psx_qv_note_wood_batch_ot_tagged(s.ot, s.tag);
        if (s.op == kSibling) psx_qv_note_sibling_ot_hint(s.ot);
        EXPECT_EQ(psx_qv_wood_batch_ot(), s.batch_after) << s.what;
        EXPECT_EQ(psx_qv_sibling_ot_hint(), s.sibling_after) << s.what;
    }
    // An unknown tag stores only the plain hint.
    psx_qv_ot_reset();
    psx_qv_note_wood_batch_ot_tagged(0x800F0600u, 0x4B4E554Au /* "JUNK" */);
    EXPECT_EQ(psx_qv_wood_batch_ot(), 0x800F0600u);
    // Had the unknown tag been kept as a tagged hint, it would be preferred and the answer would
    // stay 0x800F0600. The newer plain hint wins instead.
    psx_qv_note_wood_batch_ot(0x800F0700u);
    EXPECT_EQ(psx_qv_wood_batch_ot(), 0x800F0700u) << "no tag's hint was taken";
    // The tags are the bytes of the names in memory order.
    uint32_t code = 0, glow = 0, box = 0;
    // Copying the characters gives the number a little-endian host reads: "CODE" is the bytes 43
    // 4F 44 45, which make 0x45444F43.
    std::memcpy(&code, "CODE", 4);
    std::memcpy(&glow, "GLOW", 4);
    std::memcpy(&box, "BOX_", 4);
    EXPECT_EQ(code, QV_OT_TAG_CODE);
    EXPECT_EQ(glow, QV_OT_TAG_GLOW);
    EXPECT_EQ(box, QV_OT_TAG_BOX);
}

}  // namespace
