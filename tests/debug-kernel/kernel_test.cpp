// The guest-kernel commands through the dispatch in process: the BIOS
// image against the loaded ROM, the high-level layer's call ring with
// 20,000 calls, the TTY tail, the vsync-query switches, the event blocks
// read from RAM the test writes, the BIOS-call recorder and its count
// table, and the thread, register-save and restore traces with records the
// test appends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "core/psx_vsync_query_hle.h"
#include "kernel_world.h"

namespace {

using namespace kernel_world;

using KernelCalls = KernelWorld;

// Writes a ROM of zeros with a single byte changed to a temporary file and returns its path, or an
// empty string when the file cannot be made or filled. The caller removes the file after loading
// it.
std::string rom_file(uint32_t changed_offset, uint8_t value) {
    std::vector<uint8_t> rom(PSX_BIOS_ROM_BYTES, 0);
    rom[changed_offset] = value;
    // mkstemp replaces the X characters in place, so the path has to be a writable array and not a
    // pointer to a literal.
    char path[] = "/tmp/debug_kernel_rom_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "";
    // A short write counts as a failure, since a cut ROM would test something else.
    const bool ok = write(fd, rom.data(), rom.size()) == ssize_t(rom.size());
    close(fd);
    return ok ? path : "";
}

TEST_F(KernelCalls, BiosInfoComparesTheRecordWithTheLoadedRom) {
    // The record is a global that reset_kernel_state does not touch, so the test keeps a copy and
    // puts it back at its end.
    const PsxBiosImage saved = psx_bios_image;
    psx_bios_image.crc32 = 0x0000ABCDu;
    // The word sum decides the match: it is taken from the loaded ROM, while the checksum and
    // digest around it are made up, and the reply still says match 1.
    psx_bios_image.image_wordsum = memory_get_bios_checksum();
    psx_bios_image.kbless_ram_lo = 0x500;
    psx_bios_image.sha256 = "00ff";
    // The quotes inside the name must be escaped in the reply, or the parse below would not give
    // the same text back.
    psx_bios_image.image_id = "test \"image\"";
    const std::string text = dispatch(cmd("bios_info"));
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n") << "the reply's own line feed, then the server's";
    const JsonValue v = parse(text);
    EXPECT_EQ((std::vector<std::string>{"id", "ok", "image_id", "sha256", "crc32", "size", "bundled",
                                        "kbless_ram_lo", "kbless_ram_hi", "kbless_rom_off", "shell_entry_phys",
                                        "deliver_event_ret", "image_wordsum", "loaded_wordsum", "match"}),
              v.keys);
    // Two number styles are fixed here: the checksum is padded to eight digits without a prefix,
    // the RAM bound has 0x and no padding.
    EXPECT_EQ(v["crc32"].text, "0000ABCD");
    EXPECT_EQ(v["kbless_ram_lo"].text, "0x500");
    EXPECT_EQ(v["image_id"].text, "test \"image\"");
    EXPECT_EQ(v["match"].number, 1);

    // One byte differs from the fixture's zero ROM, enough to change the word sum while the record
    // still holds the old one.
    const std::string changed = rom_file(0x1234, 0x5A);
    ASSERT_FALSE(changed.empty());
    memory_init(changed.c_str());
    // Once memory_init has read the image the file has no further use, and removing it here leaves
    // nothing behind if a later check fails.
    unlink(changed.c_str());
    const JsonValue m = ask(cmd("bios_info"));
    EXPECT_EQ(m["match"].number, 0);
    char sum[16];
    std::snprintf(sum, sizeof sum, "%08X", memory_get_bios_checksum());
    EXPECT_EQ(m["loaded_wordsum"].text, sum);
    EXPECT_NE(m["loaded_wordsum"].text, m["image_wordsum"].text);
    psx_bios_image = saved;
}

TEST_F(KernelCalls, HleDumpOverTwentyThousandCalls) {
    psx_bios_hle_configure(1, 0);
    const uint64_t base = psx_hle_ring_seq();
    // The sequence numbers expected below are absolute, so the ring must start from zero.
    ASSERT_EQ(base, 0u);
    for (uint32_t i = 0; i < 20000; ++i) {
        // T1 carries the function number: even calls are 0x3D and odd ones 0x3C, which gives the
        // function filter below half of the calls to find.
        cpu.gpr[hle::kT1] = i % 2 ? 0x3C : 0x3D;
        cpu.gpr[hle::kA0] = i;
        bios_hle_dispatch(&cpu, 0xA0u);
    }
    ASSERT_EQ(psx_hle_ring_seq(), 20000u);
    // A since key outweighs the tail of 5: the listing begins at the oldest call still held. The
    // ring keeps 16,384 of the 20,000 calls, so that is 20000 - 16384 = 3616.
    const JsonValue v = ask(cmd("hle_dump", "\"tail\":5,\"since\":0"));
    EXPECT_EQ(v["total"].number, 20000);
    EXPECT_EQ(v["start"].number, 3616);
    ASSERT_EQ(v["entries"].items.size(), 16384u);
    EXPECT_EQ(v["entries"][0]["seq"].number, 3616);
    EXPECT_EQ(v["entries"][0]["vec"].text, "0xA0");
    EXPECT_EQ(v["truncated"].number, 0);
    const JsonValue t = ask(cmd("hle_dump", "\"tail\":5"));
    EXPECT_EQ(t["start"].number, 19995);
    EXPECT_EQ(t["entries"].items.size(), 5u);
    // The tail is cut before the filter runs. The last ten calls are 19990 to 19999, and the five
    // even ones are function 61, or 0x3D; filtering first would have given ten.
    const JsonValue fn = ask(cmd("hle_dump", "\"tail\":10,\"fn\":61"));
    ASSERT_EQ(fn["entries"].items.size(), 5u);
    for (const JsonValue &e : fn["entries"].items) EXPECT_EQ(e["fn"].text, "0x3D");
    // The calls made here are recorded with route 0, so asking for route 1 empties the list and
    // route 0 leaves it whole.
    EXPECT_EQ(ask(cmd("hle_dump", "\"tail\":10,\"route\":1"))["entries"].items.size(), 0u);
    EXPECT_EQ(ask(cmd("hle_dump", "\"tail\":10,\"route\":0"))["entries"].items.size(), 10u);
    const JsonValue s = ask(cmd("hle_dump"));
    EXPECT_EQ((std::vector<std::string>{"id", "ok", "backend", "boot_skip", "boot_turbo_active", "total"}), s.keys);
    EXPECT_EQ(s["backend"].text, "HLE (LLE fallback)");
    EXPECT_EQ(s["total"].number, 20000);
}

TEST_F(KernelCalls, TtyTailAndVsyncSwitches) {
    // 70,000 characters overrun the 65,536 that are kept: total goes on counting them all, while
    // the tail is held to what is left. The hex text has two digits for each byte.
    for (int i = 0; i < 70000; ++i) psx_guest_tty_putchar('a' + i % 26);
    const JsonValue all = ask(cmd("guest_tty_dump", "\"tail\":70000"));
    EXPECT_EQ(all["total"].number, 70000);
    EXPECT_EQ(all["tail"].number, 65536);
    EXPECT_EQ(all["hex"].text.size(), 2u * 65536);
    // An explicit 0 asks for nothing and a negative tail is treated the same way; leaving the key
    // out is different and gives the default of 4096.
    const JsonValue none = ask(cmd("guest_tty_dump", "\"tail\":0"));
    EXPECT_EQ(none["tail"].number, 0);
    EXPECT_EQ(none["hex"].text, "");
    EXPECT_EQ(ask(cmd("guest_tty_dump", "\"tail\":-3"))["tail"].number, 0);
    const JsonValue three = ask(cmd("guest_tty_dump", "\"tail\":3"));
    EXPECT_EQ(three["hex"].text, "666768");  // 69,997..69,999: f, g, h
    EXPECT_EQ(ask(cmd("guest_tty_dump"))["tail"].number, 4096);

    psx_vsync_query_hle_set_enabled(0);
    // A value other than 0 or 1 is no error, but it leaves the switch as it was: still 0 after
    // this request for 2.
    const JsonValue two = ask(cmd("vsync_query_hle", "\"enable\":2"));
    EXPECT_TRUE(two["ok"].boolean);
    EXPECT_EQ(two["enabled"].number, 0);
    EXPECT_EQ(two.keys.size(), 17u);
    EXPECT_EQ(ask(cmd("vsync_query_hle", "\"enable\":1,\"horizon\":1"))["horizon_enabled"].number, 1);
    // Asking without keys reports the state and changes nothing, so the 1 set just before is still
    // there.
    EXPECT_EQ(ask(cmd("vsync_query_hle"))["enabled"].number, 1);
    // The switches outlive the test and reset_kernel_state does not cover them, so they are turned
    // off here.
    ask(cmd("vsync_query_hle", "\"enable\":0,\"horizon\":0,\"extra\":0"));
}

TEST_F(KernelCalls, EventBlocksAreReadFromRam) {
    const uint32_t table = 0x8000A000u;
    // The kernel keeps the table's address at 0x80000120 and its size in bytes at 0x80000124. Each
    // block is seven words, 28 bytes, and word w of block i holds i * 0x100 + w, so a value read
    // back tells where it came from.
    hle::poke(0x80000120u, table);
    for (uint32_t i = 0; i < 40; ++i)
        for (uint32_t w = 0; w < 7; ++w) hle::poke(table + i * 28 + w * 4, i * 0x100 + w);
    hle::poke(0x80000124u, 0);
    const JsonValue zero = ask(cmd("evcb_snapshot"));
    EXPECT_EQ(zero["snapshot"]["entry_count"].number, 0);
    EXPECT_EQ(zero["snapshot"]["entries"].items.size(), 0u);
    // The sequence is 2^64 - 1, which a double would round, so the text is compared. A snapshot
    // made on request carries it in place of a ring position.
    EXPECT_EQ(zero["snapshot"]["seq"].text, "18446744073709551615");

    // 1000 / 28 gives 35 whole blocks, more than the 32 a snapshot can hold, so the count stops at
    // 32.
    hle::poke(0x80000124u, 1000);
    cpu.gpr[4] = 0x44;
    const JsonValue full = ask(cmd("evcb_snapshot"));
    const JsonValue &s = full["snapshot"];
    EXPECT_EQ(s["entry_count"].number, 32);
    EXPECT_EQ(s["evcb_base"].text, "0x8000A000");
    EXPECT_EQ(s["a0"].text, "0x00000044");
    EXPECT_EQ(s["tag"].text, "entry");
    ASSERT_EQ(s["entries"].items.size(), 32u);
    for (uint32_t i = 0; i < 32; ++i) {
        const JsonValue &e = s["entries"][i];
        EXPECT_EQ(e["i"].number, i);
        EXPECT_EQ(hex(e["class"]), i * 0x100);
        // Class, mode and fhandler are words 0, 3 and 4 of a block; for block 2 they read 0x200,
        // 0x203 and 0x204.
        EXPECT_EQ(hex(e["mode"]), i * 0x100 + 3);
        EXPECT_EQ(hex(e["fhandler"]), i * 0x100 + 4);
    }
    hle::poke(0x80000124u, 100);  // three whole blocks
    EXPECT_EQ(ask(cmd("evcb_snapshot"))["snapshot"]["entries"].items.size(), 3u);

    // A table that runs past the last byte of RAM: the blocks that fit.
    for (uint32_t i = 0; i < 4; ++i) hle::poke(0x801FFF80u + i * 28, 0xC0 + i);
    hle::poke(0x80000120u, 0x801FFF80u);
    // 280 / 28 is ten blocks, and the count stays ten although just four fit: four end at
    // 0x801FFFF0, the fifth would end at 0x8020000C, past the 2 MiB. Those that do not fit are
    // listed as zeros.
    hle::poke(0x80000124u, 280);
    const JsonValue cut = ask(cmd("evcb_snapshot"));
    EXPECT_EQ(cut["snapshot"]["entry_count"].number, 10);
    ASSERT_EQ(cut["snapshot"]["entries"].items.size(), 10u);
    EXPECT_EQ(hex(cut["snapshot"]["entries"][3]["class"]), 0xC3u);
    EXPECT_EQ(hex(cut["snapshot"]["entries"][4]["class"]), 0u) << "the fifth block would end past RAM";

    // A snapshot includes the register a0, so without a registered CPU the command answers an
    // error instead of a partial reply.
    debug_server_set_cpu(nullptr);
    const JsonValue no = ask(cmd("evcb_snapshot"));
    EXPECT_FALSE(no["ok"].boolean);
    EXPECT_EQ(no["error"].text, "no cpu ptr");
}

TEST_F(KernelCalls, TheSnapshotRingBeforeAndAfterStart) {
    // Before allocation the dump is an error, yet the statistics still answer with the fixed
    // capacities and a total of zero.
    EXPECT_EQ(ask(cmd("evcb_walk_dump"))["error"].text, "evcb ring not allocated");
    const JsonValue st = ask(cmd("evcb_walk_stats"));
    EXPECT_EQ(st["total"].number, 0);
    EXPECT_EQ(st["ring_cap"].number, 4096);
    EXPECT_EQ(st["max_entries"].number, 32);
    ASSERT_EQ(debug_stores_allocate_function_rings(), 1);
    const JsonValue empty = ask(cmd("evcb_walk_dump"));
    EXPECT_EQ(empty["shown"].number, 0);
    EXPECT_EQ(empty["snapshots"].items.size(), 0u);
    for (uint32_t i = 0; i < 3; ++i) {
        // Records are added the way a ring recorder does it: the slot is the sequence modulo the
        // capacity, the slot is cleared, and the sequence moves on after it is stored.
        EvcbSnapshot &s = s_evcb_ring[s_evcb_ring_seq % DEBUG_EVCB_RECORDS];
        s = EvcbSnapshot{};
        s.seq = s_evcb_ring_seq++;
        s.is_exit = i == 2;
        s.entry_count = i;
        s.entries[0][0] = 0xF0 + i;
    }
    // A count takes the newest records but lists them oldest first, so asking for two of the three
    // gives 1 and then 2.
    const JsonValue two = ask(cmd("evcb_walk_dump", "\"count\":2"));
    EXPECT_EQ(two["shown"].number, 2);
    ASSERT_EQ(two["snapshots"].items.size(), 2u);
    EXPECT_EQ(two["snapshots"][0]["seq"].number, 1);
    EXPECT_EQ(two["snapshots"][1]["tag"].text, "exit");
    // The number of entries listed follows entry_count, not the words that were filled: record 2
    // shows two entries though just the first has a class, 0xF0 + 2.
    ASSERT_EQ(two["snapshots"][1]["entries"].items.size(), 2u);
    EXPECT_EQ(two["snapshots"][1]["entries"][0]["class"].text, "0x000000F2");
}

TEST_F(KernelCalls, BiosCallsAreCountedByPair) {
    // Counting goes by table and function together. These lines make three pairs, B0/07 five times
    // and A0/07 and B0/08 once each, so function 7 alone matches two pairs and table B0 alone
    // matches two others.
    for (uint32_t i = 0; i < 5; ++i) psx_bioscall_record(0xB0, 0x07, 0x80001000u, i, 0, 0, 0, 0x80010000u);
    psx_bioscall_record(0xA0, 0x07, 0x80002000u, 0, 0, 0, 0, 0);
    psx_bioscall_record(0xB0, 0x08, 0x80003000u, 0, 0, 0, 0, 0);
    const JsonValue counts = ask(cmd("bioscall_dump"));
    EXPECT_EQ(counts["total"].number, 7);
    EXPECT_EQ(counts["unique"].number, 3);
    EXPECT_EQ(counts["counts"].items.size(), 3u);
    const JsonValue b07 = ask(cmd("bioscall_dump", "\"index\":7,\"table\":\"0xB0\""));
    ASSERT_EQ(b07["counts"].items.size(), 1u);
    EXPECT_EQ(b07["counts"][0]["count"].number, 5);
    EXPECT_EQ(ask(cmd("bioscall_dump", "\"index\":7"))["counts"].items.size(), 2u);
    EXPECT_EQ(ask(cmd("bioscall_dump", "\"table\":\"0xB0\""))["counts"].items.size(), 2u);
    // Again the tail is cut first: the last four calls are B0/07 with a0 3 and 4, A0/07 and B0/08.
    // The table filter then removes one, leaving three that start at a0 3.
    const JsonValue tail = ask(cmd("bioscall_dump", "\"tail\":4,\"table\":\"0xB0\""));
    EXPECT_EQ(tail["tail"].number, 4);
    ASSERT_EQ(tail["entries"].items.size(), 3u);
    EXPECT_EQ(tail["entries"][0]["a0"].text, "0x00000003");
    EXPECT_EQ(tail["entries"][2]["index"].number, 8);

    // Each new function number adds one pair, so the loop ends with the count table exactly full,
    // whatever its capacity.
    for (uint32_t i = 0; s_bioscall_unique_count < DEBUG_BIOSCALL_PAIRS; ++i)
        psx_bioscall_record(0xC0, 0x100 + i, 0, 0, 0, 0, 0, 0);
    const uint64_t before = s_bioscall_seq;
    psx_bioscall_record(0xC0, 0x7FFFF, 0x1234, 0, 0, 0, 0, 0);
    // The ring and the count table are separate: the sequence advances for a call whose pair found
    // no room.
    EXPECT_EQ(s_bioscall_seq, before + 1);
    EXPECT_EQ(s_bioscall_unique_count, DEBUG_BIOSCALL_PAIRS) << "a full table drops the new pair";
    const JsonValue last = ask(cmd("bioscall_dump", "\"tail\":1"));
    EXPECT_EQ(last["entries"][0]["index"].number, 0x7FFFF) << "its ring record stays";
    EXPECT_EQ(ask(cmd("bioscall_dump", "\"index\":524287"))["counts"].items.size(), 0u);
}

TEST_F(KernelCalls, ThreadTraceCountsFiltersAndOrder) {
    // Record i has kind i % 3 + 1, current block 0x100 or 0x101 by parity, target 0x101 on
    // multiples of five, and frame i. The expected counts below follow from these four patterns.
    for (uint32_t i = 0; i < 20; ++i) thread_append(i % 3 + 1, 0x100 + i % 2, i % 5 == 0 ? 0x101 : 0x103, i);
    EXPECT_EQ(ask(cmd("thread_trace", "\"count\":0"))["entries"].items.size(), 0u);
    const JsonValue five = ask(cmd("thread_trace", "\"count\":5"));
    ASSERT_EQ(five["entries"].items.size(), 5u);
    EXPECT_EQ(five["entries"][0]["seq"].number, 15);
    EXPECT_EQ(five["entries"][0].keys.size(), 43u);
    EXPECT_EQ(five["entries"][0]["name"].text, "save");  // 15 % 3 + 1
    // Without newest the same records come oldest first, as the five above starting at 15; with it
    // the list starts at the last one.
    const JsonValue newest = ask(cmd("thread_trace", "\"count\":3,\"newest\":1"));
    EXPECT_EQ(newest["entries"][0]["seq"].number, 19);
    // Only frame_hi: filtering on, the whole ring searched.
    const JsonValue fh = ask(cmd("thread_trace", "\"count\":100,\"frame_hi\":\"0x10\""));
    // frame_hi is read as hex and included in the range: frames 0 to 16 are 17 records.
    EXPECT_EQ(fh["emitted"].number, 17);
    EXPECT_EQ(fh["entries"][0]["seq"].number, 0);
    const JsonValue fh3 = ask(cmd("thread_trace", "\"count\":3,\"frame_hi\":\"0x10\""));
    EXPECT_EQ(fh3["entries"][0]["seq"].number, 0) << "the oldest kept record first";
    const JsonValue tcb = ask(cmd("thread_trace", "\"count\":100,\"tcb\":\"0x101\""));
    // The ten odd records match by their current block; of the multiples of five, 5 and 15 are odd
    // already, so the target adds just 0 and 10.
    EXPECT_EQ(tcb["emitted"].number, 12) << "current 0x101 (odd) or target 0x101 (0, 5, 10, 15)";
    EXPECT_EQ(ask(cmd("thread_trace", "\"count\":100,\"target_tcb\":\"0x101\""))["emitted"].number, 4);
    const JsonValue kind = ask(cmd("thread_trace", "\"count\":100,\"kind\":\"2\",\"current_tcb\":\"0x100\""));
    for (const JsonValue &e : kind["entries"].items) {
        EXPECT_EQ(e["kind"].number, 2);
        EXPECT_EQ(e["current_tcb"].text, "0x00000100");
    }
    EXPECT_EQ(kind["emitted"].number, 3);  // i even, i % 3 == 1: 4, 10, 16
    const JsonValue lo = ask(cmd("thread_trace", "\"count\":4,\"seq_lo\":\"18\""));
    EXPECT_EQ(lo["emitted"].number, 2);
    EXPECT_EQ(ask(cmd("thread_trace_clear")).keys, (std::vector<std::string>{"id", "ok"}));
    EXPECT_EQ(ask(cmd("thread_trace"))["total"].number, 0);

    // The kinds chosen sit at the edges of the name table: the first and last named ones, the
    // numbers just outside, and gaps between, which must give a name and not a null pointer.
    const struct {
        unsigned kind;
        const char *name;
    } names[] = {{0, "unknown"}, {1, "save"}, {13, "fiber_dispatch_exit"}, {14, "unknown"}, {20, "syscall3_enter"},
                 {25, "unknown"}, {33, "deferred_switch_stale"}, {34, "unknown"}};
    for (const auto &n : names) EXPECT_STREQ(thread_kind_name(n.kind), n.name) << n.kind;
}

TEST_F(KernelCalls, RegisterSaveTraceDumpAndFind) {
    // The whole reply is compared as text, fixing that an empty trace is a success with found
    // false and not an error.
    EXPECT_EQ(dispatch(cmd("sreg_trace_find")), "{\"id\":7,\"ok\":true,\"found\":false,\"total\":0,\"entries\":[]}\n");
    // Ten ordinary records come first, with record 6 the one whose s0 is zero. Records 10 and 11
    // then use the two function addresses that the search treats as yields, one with s0 zero and
    // one with s0 set.
    for (uint32_t i = 0; i < 10; ++i) sreg_append(0x80100000u + i % 2, 0x80020000u + i, i == 6 ? 0 : 1, i);
    sreg_append(0x80100000u, 0x800223E0u, 0, 50);
    sreg_append(0x80100001u, 0x800171D4u, 5, 60);
    const struct {
        const char *keys;
        size_t emitted;
    } dumps[] = {
        {"\"func_lo\":\"0x80020003\",\"func_hi\":\"0x80020003\"", 0},
        {"\"func_lo\":\"0x80020003\",\"func_hi\":\"0x80020004\"", 1},
        {"\"func_lo\":\"80020003\",\"func_hi\":\"80020005\"", 2},
        {"\"tcb\":\"0x80100001\"", 6},
        {"\"frame_lo\":\"2\",\"frame_hi\":\"4\"", 3},
        {"\"count\":3", 3},
        {"", 12},
    };
    // The two ranges end differently: func_hi is left out, so equal bounds match nothing, while
    // frame_hi is included, so 2 to 4 gives three. The block filter finds records 1, 3, 5, 7, 9
    // and 11.
    for (const auto &d : dumps) {
        const JsonValue v = ask(cmd("sreg_trace_dump", d.keys));
        EXPECT_EQ(v["emitted"].number, double(d.emitted)) << d.keys;
        EXPECT_EQ(v["entries"].items.size(), d.emitted) << d.keys;
    }
    const JsonValue one = ask(cmd("sreg_trace_dump", "\"func_lo\":\"0x80020003\",\"func_hi\":\"0x80020004\""));
    EXPECT_EQ(one["entries"][0]["func"].text, "0x80020003");
    EXPECT_EQ(one["entries"][0].keys.size(), 34u);

    // Record 6 also has a zero s0, but its function is not a yield, so the default search passes
    // it and stops at 10. Two records on either side would be 8 to 12, cut at the last one, 11.
    const JsonValue y = ask(cmd("sreg_trace_find", "\"window\":2"));
    EXPECT_TRUE(y["found"].boolean);
    EXPECT_EQ(y["match_seq"].number, 10) << "a yield function with s0 zero";
    EXPECT_EQ(y["match_frame"].number, 50);
    ASSERT_EQ(y["entries"].items.size(), 4u);  // 8 .. 11
    EXPECT_EQ(y["entries"][0]["seq"].number, 8);
    EXPECT_EQ(y["entries"][0].keys.size(), 21u);
    // With the yield condition off, the oldest zero wins, record 6; adding newest searches from
    // the other end and finds 10.
    const JsonValue any = ask(cmd("sreg_trace_find", "\"yield_only\":0,\"window\":0"));
    EXPECT_EQ(any["match_seq"].number, 6);
    EXPECT_EQ(ask(cmd("sreg_trace_find", "\"yield_only\":0,\"newest\":1,\"window\":0"))["match_seq"].number, 10);
    // zero set to 0 turns the condition round to a nonzero s0. The yield condition is still on, so
    // of this block's six records just 11 qualifies.
    const JsonValue nz = ask(cmd("sreg_trace_find", "\"zero\":0,\"tcb\":\"0x80100001\""));
    EXPECT_EQ(nz["match_seq"].number, 11);
    const JsonValue none = ask(cmd("sreg_trace_find", "\"frame_lo\":\"100\""));
    EXPECT_FALSE(none["found"].boolean);
    EXPECT_EQ(none["total"].number, 12);
    EXPECT_EQ(ask(cmd("sreg_trace_stats"))["capacity"].number, 262144);
    ask(cmd("sreg_trace_clear"));
    EXPECT_EQ(ask(cmd("sreg_trace_stats"))["total"].number, 0);
}

TEST_F(KernelCalls, RestoreTraceWindows) {
    for (uint32_t i = 0; i < 20; ++i) restore_append(i % 5, i);
    // 5 - 8 would fall below zero, so the window starts at 0; with after left out it reaches past
    // the last record, and all twenty are listed.
    const JsonValue w = ask(cmd("restore_trace_window", "\"byte_seq\":5,\"before\":8"));
    ASSERT_EQ(w["entries"].items.size(), 20u);  // 0 .. 21, of 0 .. 19
    EXPECT_EQ(w["entries"][0]["byte_seq"].number, 0);
    // A negative after counts as 0: the window is 3 to 5, the asked position included.
    const JsonValue a = ask(cmd("restore_trace_window", "\"byte_seq\":5,\"before\":2,\"after\":-1"));
    ASSERT_EQ(a["entries"].items.size(), 3u);
    EXPECT_EQ(a["entries"][2]["byte_seq"].number, 5);
    EXPECT_EQ(a["entries"][0]["name"].text, "restore_resume");  // kind 3
    // Position zero is valid, so a missing key and a negative one share the error instead of being
    // taken as 0.
    for (const char *bad : {"", "\"byte_seq\":-1"}) {
        const JsonValue e = ask(cmd("restore_trace_window", bad));
        EXPECT_EQ(e["error"].text, "missing byte_seq") << bad;
    }
    const JsonValue t = ask(cmd("restore_trace", "\"count\":4"));
    ASSERT_EQ(t["entries"].items.size(), 4u);
    EXPECT_EQ(t["entries"][0]["seq"].number, 16);
    EXPECT_EQ(t["entries"][0]["name"].text, "restore_escape");  // kind 1
    EXPECT_EQ(t["entries"][0].keys.size(), 25u);
    ask(cmd("restore_trace_clear"));
    EXPECT_EQ(ask(cmd("restore_trace"))["total"].number, 0);
}

TEST_F(KernelCalls, CoreRingsParse) {
    // This ring belongs to the core and reset_kernel_state leaves it alone, so the test rewinds it
    // both before and after its own records.
    g_thread_ctx_seq = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        PsxThreadCtxRecord &r = g_thread_ctx_ring[g_thread_ctx_seq % PSX_THREAD_RING_SIZE];
        r = PsxThreadCtxRecord{};
        r.seq = g_thread_ctx_seq++;
        r.kind = i % 2;
        r.tcb = 0x80008000u + 0xC0 * i;
    }
    // The newest two are records 1 and 2: kind 1 reads as restore and kind 0 as save, and the last
    // block address is 0x80008000 + 2 * 0xC0.
    const JsonValue c = ask(cmd("thread_ctx_ring", "\"count\":2"));
    ASSERT_EQ(c["entries"].items.size(), 2u);
    EXPECT_EQ(c["entries"][0]["op"].text, "restore");
    EXPECT_EQ(c["entries"][1]["op"].text, "save");
    EXPECT_EQ(c["entries"][1]["tcb"].text, "0x80008180");
    g_thread_ctx_seq = 0;
    EXPECT_TRUE(ask(cmd("sp_ring"))["ok"].boolean);
    EXPECT_TRUE(ask(cmd("d44_ring"))["ok"].boolean);
}

}  // namespace
