// The RAM interpreter's commands through the dispatch in process: the
// statistics over a per-PC table and bitmaps the test fills, the one-record
// logs and their file dumps (files written whole, failures keeping what was
// there, paths echoed escaped), the dirty break driven through its entry
// point, the instruction-log freeze, segment misses and the reply key
// orders.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/file_write.h"
#include "kernel_world.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace kernel_world;

// Fills the table slot of a physical address, without the 0x80000000 segment bit. A failed ASSERT
// leaves this helper but not the calling test, and it compiles here because the function returns
// void.
void put_pc(uint32_t phys, uint64_t hits, uint64_t insns) {
    DirtyRamPcRecord *r = dirty_ram_pc_record(phys);
    ASSERT_NE(r, nullptr);
    r->dispatches = hits;
    r->insns = insns;
    r->nonchained = hits;
    r->ra = 0x80010123u;
}

// Quotes a string for use in a request, escaping the quote and the backslash but no control
// characters: a"b becomes "a\"b". That is enough for the paths used here.
std::string json_string(const std::string &s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The temporary stream is closed at the end of the statement, so the text is in the file when the
// function returns. Binary mode keeps line ends as given.
void write_text(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

using KernelDirty = KernelWorld;

TEST_F(KernelDirty, StatisticsFilterSkipAndListTheBitmaps) {
    put_pc(0x00010040u, 1, 12);
    put_pc(0x00010100u, 4, 30);
    put_pc(0x00030000u, 2, 5);
    put_pc(0x00020000u, 0, 0);  // a slot without hits is no match
    // The three bitmaps are 16 words of 32 bits for 2 MiB, which makes 512 bits of 4 KiB each. Bit
    // 16 of word 0 therefore stands for the page at 0x00010000, and the top bit of word 3 checks
    // that the words are not mixed up.
    dirty_ram_bitmap[0] = 1u << 16;
    dirty_ram_bitmap[3] = 0x80000000u;

    // Matches are counted after the address filter and before the skip, and the skip is capped at
    // the matches: 9 skips 3 of 3. Bounds are masked to physical addresses, so 0x80010000 to
    // 0x80020000 finds 0x00010040 and 0x00010100. The low bound is inclusive, and without a high
    // bound the range stays open, as the last row shows with 0x00030000.
    const struct {
        const char *keys;
        double matching, skipped, emitted;
    } cases[] = {
        {"", 3, 0, 3},
        {"\"lo\":\"0x80010000\",\"hi\":\"0x80020000\"", 2, 0, 2},
        {"\"lo\":\"0x00010000\",\"hi\":\"0x00010080\"", 1, 0, 1},
        {"\"skip\":1", 3, 1, 2},
        {"\"skip\":9", 3, 3, 0},
        {"\"lo\":\"0x80030000\",\"skip\":5", 1, 1, 0},
    };
    for (const auto &c : cases) {
        const JsonValue v = ask(cmd("dirty_ram_stats", c.keys));
        ASSERT_TRUE(v["ok"].boolean) << c.keys;
        EXPECT_EQ(v["per_pc_matching"].number, c.matching) << c.keys;
        EXPECT_EQ(v["per_pc_skipped"].number, c.skipped) << c.keys;
        EXPECT_EQ(v["per_pc_emitted"].number, c.emitted) << c.keys;
        EXPECT_EQ(double(v["per_pc"].items.size()), c.emitted) << c.keys;
    }
    const JsonValue one = ask(cmd("dirty_ram_stats", "\"lo\":\"0x80010000\",\"hi\":\"0x80010080\""));
    ASSERT_EQ(one["per_pc"].items.size(), 1u);
    const JsonValue &e = one["per_pc"][0];
    EXPECT_EQ(e["pc"].text, "0x00010040");
    EXPECT_EQ(e["hits"].number, 1);
    EXPECT_EQ(e["insns"].number, 12);
    EXPECT_EQ(e["ext_ra"].text, "0x80010123");
    EXPECT_EQ((std::vector<std::string>{"pc", "hits", "insns", "entries", "occ_crc", "occ_ok", "ext_ra"}), e.keys);

    // The single-word key repeats word 0 of the bitmap, here 1 << 16.
    EXPECT_EQ(one["dirty_bitmap"].text, "0x00010000");
    ASSERT_EQ(one["dirty_bitmap_words"].items.size(), 16u);  // 2 MiB of RAM
    EXPECT_EQ(one["dirty_bitmap_words"][3].text, "0x80000000");
    EXPECT_EQ(one["text_modified_bitmap_words"].items.size(), 16u);
    EXPECT_EQ(one["text_diverged_bitmap_words"].items.size(), 16u);
    // The reply has more keys after these, so only its beginning is compared.
    const std::vector<std::string> head = {"id", "ok", "blocks_run", "insns_run", "aborts", "guard_yields",
                                           "native_handoffs", "dirty_bitmap", "per_pc", "per_pc_matching",
                                           "per_pc_skipped", "per_pc_emitted", "dirty_bitmap_words"};
    EXPECT_EQ(std::vector<std::string>(one.keys.begin(), one.keys.begin() + long(head.size())), head);

    // The RAM size is a global that other tests read, so it is put back at the end. Nothing fatal
    // stands in between, and a failed check still reaches the restore. Four times the RAM gives
    // four times the words.
    const uint32_t size = g_psx_ram_size;
    g_psx_ram_size = PSX_RAM_8MB;
    EXPECT_EQ(ask(cmd("dirty_ram_stats"))["dirty_bitmap_words"].items.size(), 64u);
    g_psx_ram_size = size;
}

TEST_F(KernelDirty, ManyMatchesStopPrintingBeforeTheBufferEnds) {
    // 3000 entries in 65536 bytes would leave under 22 bytes for each, less than the key names
    // alone need, so the list has to be cut.
    for (uint32_t i = 0; i < 3000; ++i) put_pc(0x00100000u + 4 * i, 1 + i, 1);
    const std::string text = dispatch(cmd("dirty_ram_stats"));
    // Parsing the reply shows that the cut falls between entries and the JSON is still closed. The
    // match count goes on past the cut and reaches 3000, so a client can tell that entries are
    // left out.
    const JsonValue v = parse(text);
    EXPECT_EQ(v["per_pc_matching"].number, 3000);
    EXPECT_LT(v["per_pc_emitted"].number, 3000);
    EXPECT_GT(v["per_pc_emitted"].number, 400);
    EXPECT_LT(text.size(), 65536u);
}

TEST_F(KernelDirty, KeysComeInTheirOrder) {
    g_dirty_ram_last_unsupported_reason = "a \"quoted\" reason";
    const JsonValue u = ask(cmd("dirty_ram_unsupported"));
    // Reset before the first check, so no failure can leave the text behind. The second request
    // then shows that a null reason is answered as an empty string.
    g_dirty_ram_last_unsupported_reason = nullptr;
    EXPECT_EQ((std::vector<std::string>{"id", "ok", "aborts", "midblock", "entry", "entry_ra", "entry_sp",
                                        "entry_insns", "last_pc", "last_insn", "reason"}),
              u.keys);
    EXPECT_EQ(u["reason"].text, "a \"quoted\" reason");
    EXPECT_EQ(ask(cmd("dirty_ram_unsupported"))["reason"].text, "");
    EXPECT_EQ((std::vector<std::string>{"id", "ok", "entries", "clean", "mismatch", "native_hits", "verifies",
                                        "invalidations", "patch_ranges", "patch_skips"}),
              ask(cmd("kernel_bless")).keys);
}

TEST_F(KernelDirty, LogsWithoutARecordAndTheirEmptyFiles) {
    ScratchDir dir("debug_kernel_logs");
    ASSERT_TRUE(dir.ok());
    for (const char *name : {"dirty_block_log", "dirty_flow_log", "dirty_insn_log"}) {
        const JsonValue v = ask(cmd(name));
        EXPECT_TRUE(v["ok"].boolean) << name;
        EXPECT_EQ(v["total"].number, 0) << name;
        EXPECT_EQ(v["available"].number, 0) << name;
        EXPECT_EQ(v["entries"].items.size(), 0u) << name;
        EXPECT_EQ(v["emitted"].number, 0) << name;
    }
    // An empty log is still a successful dump: the file is created and holds an empty array and a
    // newline, so a reader finds valid JSON.
    for (const char *name : {"dirty_block_dump_file", "dirty_insn_dump_file"}) {
        const std::string path = dir.file(std::string(name) + ".json");
        const JsonValue v = ask(cmd(name, "\"path\":" + json_string(path)));
        EXPECT_TRUE(v["ok"].boolean) << name;
        EXPECT_EQ(v["file"].text, path);
        EXPECT_EQ(v["entries"].number, 0);
        EXPECT_EQ(dir.read(std::string(name) + ".json"), "[]\n");
    }
}

TEST_F(KernelDirty, TheBlockLogShowsItsRecordThroughTheTargetFilter) {
    // The initialiser goes by position, so a change in the order of the record's fields breaks the
    // checks below: 5 must come back as seq, 7 as t2, 0x801FFF00 as sp and 77 as frame.
    g_dirty_ram_block_log = {5, 0x80012340u, 0x80010008u, 1, 2, 3, 4, 5, 6, 7, 0x801FFF00u, 77};
    // The counter is the next number to be given out, one more than the record's 5, and is what
    // the reply calls total.
    g_dirty_ram_block_log_seq = 6;
    const JsonValue v = ask(cmd("dirty_block_log", "\"target_lo\":\"0x80012000\",\"target_hi\":\"0x80013000\""));
    EXPECT_EQ(v["total"].number, 6);
    ASSERT_EQ(v["entries"].items.size(), 1u);
    EXPECT_EQ(v["entries"][0]["target"].text, "0x80012340");
    EXPECT_EQ(v["entries"][0]["sp"].text, "0x801FFF00");
    EXPECT_EQ(v["emitted"].number, 1);
    // The same window without the segment bit misses the record, unlike the bounds of
    // dirty_ram_stats, which are masked. The available count is taken before the filter and stays
    // 1.
    const JsonValue masked = ask(cmd("dirty_block_log", "\"target_lo\":\"0x00012000\",\"target_hi\":\"0x00013000\""));
    EXPECT_EQ(masked["entries"].items.size(), 0u) << "the target window is not masked";
    EXPECT_EQ(masked["available"].number, 1);

    ScratchDir dir("debug_kernel_block");
    const JsonValue f = ask(cmd("dirty_block_dump_file", "\"path\":" + json_string(dir.file("b.json"))));
    EXPECT_EQ(f["entries"].number, 1);
    const JsonValue file = parse(dir.read("b.json"));
    ASSERT_EQ(file.items.size(), 1u);
    EXPECT_EQ(file[0]["seq"].number, 5);
    EXPECT_EQ(file[0]["t2"].text, "0x00000007");
    EXPECT_EQ(file[0]["frame"].number, 77);
}

TEST_F(KernelDirty, ChangedOnlyComparesS0AroundTheInstruction) {
    // A reference to the log's single record, so the later change to after_s0 alters what the next
    // request sees.
    DirtyRamInsnLogRecord &r = g_dirty_ram_insn_log;
    r.seq = 0;
    r.pc = 0x80010010u;
    // The instruction is addiu s0, zero, 1, which writes s0. It is still left out while the two
    // recorded values are equal, because the filter compares the values and does not look at the
    // opcode.
    r.insn = 0x24100001u;
    r.before_s0 = r.after_s0 = 0x1234u;
    g_dirty_ram_insn_log_seq = 1;
    EXPECT_EQ(ask(cmd("dirty_insn_log"))["emitted"].number, 1);
    const JsonValue same = ask(cmd("dirty_insn_log", "\"changed_only\":1"));
    EXPECT_EQ(same["changed_only"].number, 1);
    EXPECT_EQ(same["entries"].items.size(), 0u);
    r.after_s0 = 1;
    const JsonValue changed = ask(cmd("dirty_insn_log", "\"changed_only\":1"));
    ASSERT_EQ(changed["entries"].items.size(), 1u);
    EXPECT_EQ(changed["entries"][0]["after_s0"].text, "0x00000001");
    EXPECT_EQ(changed["entries"][0].keys.size(), 27u);
    // The record's pc, 0x80010010, lies just below this lower bound.
    EXPECT_EQ(ask(cmd("dirty_insn_log", "\"pc_lo\":\"0x80010014\""))["emitted"].number, 0);

    // The marker writes the same log and counts in its sequence.
    dirty_ram_log_marker(0x80010020u, 0x00000000u, 56);
    EXPECT_EQ(g_dirty_ram_insn_log_seq, 2u);
    EXPECT_EQ(ask(cmd("insn_freeze_status"))["insn_log_seq"].number, 2);
    g_insn_log_frozen = 1;
    dirty_ram_log_marker(0x80010024u, 0, 56);
    EXPECT_EQ(g_dirty_ram_insn_log_seq, 2u) << "a frozen log records nothing";
}

TEST_F(KernelDirty, FailedDumpsKeepTheFileAndAnswerOpenFailed) {
    ScratchDir dir("debug_kernel_fail");
    ASSERT_TRUE(dir.ok());
    // Gives the log a record, so the dump has something to write beyond the empty array.
    g_dirty_ram_block_log_seq = 1;
    const std::string keep = "previous contents\n";
    write_text(dir.file("kept.json"), keep);
    // The id is 7, the one these replies carry. The tests compare the text up to the first
    // newline, which ends the reply.
    const std::string expected = "{\"id\":7,\"ok\":false,\"error\":\"open failed\"}";

    // Each stage of a whole-file write fails in turn, and the old contents must survive even when
    // the new file is complete and just the rename is refused.
    for (FileWriteStep step : {FILE_WRITE_STEP_CREATE, FILE_WRITE_STEP_WRITE, FILE_WRITE_STEP_RENAME}) {
        file_write_inject_failure(step, ENOSPC);
        const std::string text = dispatch(cmd("dirty_block_dump_file", "\"path\":" + json_string(dir.file("kept.json"))));
        // Disarmed before the checks, so that the injected error cannot leak into a later write.
        file_write_inject_failure(FILE_WRITE_STEP_NONE, 0);
        EXPECT_EQ(text.substr(0, text.find('\n')), expected) << int(step);
        EXPECT_EQ(dir.read("kept.json"), keep) << int(step);
    }
    // A folder that is a file.
    const std::string under_file = dir.file("kept.json") + "/x.json";
    // The parent in this path is a regular file, so nothing can be created below it. The answer is
    // the same as for a failed write.
    const std::string t = dispatch(cmd("dirty_insn_dump_file", "\"path\":" + json_string(under_file)));
    EXPECT_EQ(t.substr(0, t.find('\n')), expected);

    // A folder made read-only (the superuser writes there all the same).
    const std::string ro = dir.file("ro");
    std::filesystem::create_directory(ro);
    write_text(ro + "/kept.json", keep);
    // The mode stops new names from being created in the folder but leaves kept.json itself
    // writable. The expected failure therefore depends on the dump creating a new file beside the
    // old one and not opening the old one in place.
    ASSERT_EQ(chmod(ro.c_str(), 0555), 0);
    if (geteuid() != 0) {
        const std::string text = dispatch(cmd("dirty_block_dump_file", "\"path\":" + json_string(ro + "/kept.json")));
        EXPECT_EQ(text.substr(0, text.find('\n')), expected);
        EXPECT_EQ(dir.read("ro/kept.json"), keep);
    }
    // Gives back write permission, without which an ordinary user could not delete the folder's
    // contents.
    chmod(ro.c_str(), 0755);
}

TEST_F(KernelDirty, AQuoteAndABackslashInThePathAreEscaped) {
    ScratchDir dir("debug_kernel_quote");
    ASSERT_TRUE(dir.ok());
    // The name on disk is a"b\c.json, with one quote and one backslash; the other backslashes
    // belong to the C++ literal.
    const std::string name = "a\"b\\c.json";
    const std::string path = dir.file(name);
    for (const char *command : {"dirty_block_dump_file", "dirty_insn_dump_file"}) {
        // A bare value reaches the reader whole, quote and backslash included.
        const std::string text = dispatch("{\"cmd\":\"" + std::string(command) + "\",\"id\":7,\"path\":" + path + "}");
        // Parsing undoes the escapes, so the echoed path must equal the raw one. An unescaped
        // quote in the reply would end the string early.
        const JsonValue v = parse(text);
        EXPECT_TRUE(v["ok"].boolean) << text;
        EXPECT_EQ(v["file"].text, path) << command;
        EXPECT_EQ(dir.read(name), "[]\n") << command;
    }
}

TEST_F(KernelDirty, TheBreakFiresOnceOnItsWindow) {
    const struct {
        // An empty range and a reversed one are both refused, and so is a request with one bound
        // missing. After each refusal the state must still be unarmed with a zero lower bound, so
        // no half-read window is kept.
        const char *keys, *error;
    } bad[] = {
        {"\"lo\":\"0x80010000\",\"hi\":\"0x80010000\"", "invalid range"},
        {"\"lo\":\"0x80020000\",\"hi\":\"0x80010000\"", "invalid range"},
        {"\"lo\":\"0x80010000\"", "missing hi"},
        {"\"hi\":\"0x80010000\"", "missing lo"},
    };
    for (const auto &c : bad) {
        const JsonValue v = ask(cmd("dirty_break_range", c.keys));
        EXPECT_FALSE(v["ok"].boolean) << c.keys;
        EXPECT_EQ(v["error"].text, c.error) << c.keys;
        const JsonValue s = ask(cmd("dirty_break_state"));
        EXPECT_FALSE(s["active"].boolean);
        EXPECT_EQ(s["lo"].text, "0x00000000");
    }
    const JsonValue armed = ask(cmd("dirty_break_range", "\"lo\":\"0x80010000\",\"hi\":\"0x80010100\""));
    EXPECT_TRUE(armed["active"].boolean);
    EXPECT_EQ(armed["hi"].text, "0x80010100");
    // By the MIPS convention register 31 is ra, 4 to 7 are a0 to a3 and 29 is sp. Distinct values
    // show which one each key of the capture was taken from.
    cpu.gpr[31] = 0x80011111u;
    cpu.gpr[4] = 4;
    cpu.gpr[5] = 5;
    cpu.gpr[6] = 6;
    cpu.gpr[7] = 7;
    cpu.gpr[29] = 0x801FFE00u;
    s_frame_count = 321;
    EXPECT_EQ(debug_server_dirty_break_maybe_pause(0x00010010u, &cpu), 0) << "compared unmasked";
    EXPECT_EQ(debug_server_dirty_break_maybe_pause(0x80010100u, &cpu), 0) << "hi excluded";
    // The first hit returns 1 and disarms the break in the same call, so the repeated call with
    // the same address returns 0. The two misses before it must not use up the arming.
    EXPECT_EQ(debug_server_dirty_break_maybe_pause(0x80010010u, &cpu), 1);
    EXPECT_EQ(debug_server_dirty_break_maybe_pause(0x80010010u, &cpu), 0) << "disarmed";
    const JsonValue s = ask(cmd("dirty_break_state"));
    EXPECT_EQ(s["hits"].number, 1);
    EXPECT_FALSE(s["active"].boolean);
    EXPECT_FALSE(s["paused"].boolean);
    EXPECT_EQ(s["target"].text, "0x80010010");
    EXPECT_EQ(s["ra"].text, "0x80011111");
    EXPECT_EQ(s["a0"].text, "0x00000004");
    EXPECT_EQ(s["a3"].text, "0x00000007");
    EXPECT_EQ(s["sp"].text, "0x801FFE00");
    EXPECT_EQ(s["frame"].number, 321);

    ask(cmd("dirty_break_range", "\"lo\":\"0x80010000\",\"hi\":\"0x80010100\""));
    EXPECT_EQ(ask(cmd("dirty_break_state"))["ra"].text, "0x00000000") << "arming clears the capture";
    // A null CPU still counts as a hit and returns 1, with the captured registers left at zero.
    // The address equals the lower bound, which shows that this end is inclusive.
    EXPECT_EQ(debug_server_dirty_break_maybe_pause(0x80010000u, nullptr), 1);
    const JsonValue n = ask(cmd("dirty_break_state"));
    EXPECT_EQ(n["hits"].number, 2) << "hits grow across armings";
    EXPECT_EQ(n["sp"].text, "0x00000000");
    // Armed once more so that the clear has something to undo; a hit would otherwise have disarmed
    // the break already.
    ask(cmd("dirty_break_range", "\"lo\":\"0x80010000\",\"hi\":\"0x80010100\""));
    EXPECT_EQ(ask(cmd("dirty_break_clear")).keys, (std::vector<std::string>{"id", "ok"}));
    EXPECT_EQ(debug_server_dirty_break_maybe_pause(0x80010000u, &cpu), 0);
    // The frame count is a global and is put back for the tests that follow.
    s_frame_count = 0;
}

TEST_F(KernelDirty, FreezeSettingsAndTheEmptySnapshot) {
    // The address is stored masked, 0x80012340 as 0x00012340.
    const JsonValue a = ask(cmd("insn_freeze", "\"addr\":\"0x80012340\",\"nth\":3"));
    EXPECT_EQ(a["freeze_addr"].text, "0x00012340");
    EXPECT_EQ(a["nth"].number, 3);
    // Set by hand as if a freeze had been under way, so that the next request visibly resets both
    // the count and the frozen flag.
    g_insn_freeze_count = 2;
    g_insn_log_frozen = 1;
    const JsonValue b = ask(cmd("insn_freeze", "\"nth\":5"));
    EXPECT_EQ(b["freeze_addr"].text, "0x00012340") << "the target stays";
    EXPECT_EQ(g_insn_freeze_nth, 5u);
    EXPECT_EQ(g_insn_freeze_count, 0u);
    EXPECT_EQ(g_insn_log_frozen, 0);
    // Each request sets nth afresh: leaving it out gives 1 and does not keep the earlier 5,
    // whereas a missing address keeps the old one.
    EXPECT_EQ(ask(cmd("insn_freeze"))["nth"].number, 1) << "nth defaults to 1";
    const JsonValue st = ask(cmd("insn_freeze_status"));
    EXPECT_EQ((std::vector<std::string>{"id", "ok", "freeze_addr", "nth", "count", "frozen", "insn_log_seq"}), st.keys);

    // A new target must drop the old snapshot and thaw the log, so both flags are raised first.
    // The target is kept with its segment bit, unlike freeze_addr.
    g_freeze_snap_valid = 1;
    g_insn_log_frozen = 1;
    EXPECT_EQ(ask(cmd("insn_freeze_target", "\"target\":\"0x80045678\""))["freeze_on_target"].text, "0x80045678");
    EXPECT_EQ(g_freeze_snap_valid, 0u);
    EXPECT_EQ(g_insn_log_frozen, 0);
    EXPECT_EQ(ask(cmd("insn_freeze_target"))["freeze_on_target"].text, "0x80045678");
    const JsonValue snap = ask(cmd("insn_freeze_snapshot"));
    EXPECT_EQ(snap["valid"].number, 0);
    EXPECT_EQ(snap["target"].text, "0x80045678");
    // Checked fatally because the lines below index up to key 31. An invalid snapshot still lists
    // all 32 registers, each as zero.
    ASSERT_EQ(snap["regs"].keys.size(), 32u);
    EXPECT_EQ(snap["regs"].keys[0], "zero");
    EXPECT_EQ(snap["regs"].keys[30], "fp");
    EXPECT_EQ(snap["regs"].keys[31], "ra");
    for (const std::string &k : snap["regs"].keys) EXPECT_EQ(snap["regs"][k].text, "0x00000000") << k;

    // Either gate bound can be set alone, and the other keeps its value. Both are global and are
    // zeroed at the end of the test.
    const JsonValue g = ask(cmd("dirty_insn_gate", "\"lo\":\"0x80010000\""));
    EXPECT_EQ(g["gate_lo"].text, "0x80010000");
    EXPECT_EQ(g["gate_hi"].text, "0x00000000");
    EXPECT_EQ(ask(cmd("dirty_insn_gate", "\"hi\":\"0x80020000\""))["gate_lo"].text, "0x80010000");
    EXPECT_EQ(g_insn_gate_hi, 0x80020000u);
    g_insn_gate_lo = g_insn_gate_hi = 0;
}

TEST_F(KernelDirty, SegmentMissTailAndSummary) {
    // Three addresses take turns. Remainders 0 and 1 occur 1667 times each and remainder 2 occurs
    // 1666 times; the last argument marks the third address as kind 1, shown as "bios", and the
    // others as "game".
    for (uint32_t i = 0; i < 5000; ++i)
        psx_segment_miss_record_kind(0x80010000u + 4 * (i % 3), 0x00010000u, 0, 0, i, i % 3 == 2 ? 1 : 0);
    const JsonValue t = ask(cmd("segment_misses", "\"tail\":10000"));
    EXPECT_EQ(t["total"].number, 5000);
    // The tail is capped at 4096 records, so the oldest one listed is number 5000 - 4096 = 904 and
    // the newest has frame 4999.
    EXPECT_EQ(t["tail"].number, 4096);
    ASSERT_EQ(t["entries"].items.size(), 4096u);
    EXPECT_EQ(t["entries"][0]["seq"].number, 5000 - 4096);
    EXPECT_EQ(t["entries"][4095]["frame"].number, 4999);
    const JsonValue few = ask(cmd("segment_misses", "\"tail\":2"));
    ASSERT_EQ(few["entries"].items.size(), 2u);
    EXPECT_EQ(few["entries"][1]["kind"].text, "game");  // 4999 % 3 == 1
    EXPECT_EQ(few["entries"][0]["kind"].text, "game");

    psx_segment_miss_record_kind(0x80010008u, 0x00010000u, 0, 0, 0, 1);
    psx_segment_miss_record_kind(0x80010008u, 0x00010000u, 0, 0, 0, 1);  // 1,666 + 2: the most frequent
    // A tail of 0 asks for the summary by address. Its counts, 1668 + 1667 + 1667 = 5002, cover
    // all recorded misses and not just the last 4096.
    const JsonValue s = ask(cmd("segment_misses", "\"tail\":0"));
    ASSERT_TRUE(s.has("summary"));
    ASSERT_EQ(s["summary"].items.size(), 3u);
    EXPECT_EQ(s["summary"][0]["pc"].text, "0x80010008");
    EXPECT_EQ(s["summary"][0]["kind"].text, "bios");
    EXPECT_EQ(s["summary"][0]["count"].number, 1668);
    EXPECT_EQ(s["summary"][1]["count"].number, 1667);
    EXPECT_EQ(s["summary"][1]["pc"].text, "0x80010000") << "equal counts by ascending pc";
    EXPECT_EQ(s["summary"][2]["pc"].text, "0x80010004");
}

}  // namespace
