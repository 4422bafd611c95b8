// The interpreter and kernel commands in real runs, asked while the server
// lingers after the run: selfmod under its translated runner (its
// rewritten function interpreted once, the dirty page, the block log and
// its file, the kit BIOS's identity); hello's TTY output; bios_events with
// the high-level layer serving its event calls; kernel_threads' context
// saves and restores of its thread control blocks.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <set>
#include <string>

#include "tests/support/served_headless.h"
#include "tests/support/tool_run.h"

namespace {

using served_headless::ask;

const std::string kGuest = PSX_GUEST_DIR;

// Base 16 takes the digits with or without a leading 0x, so one helper serves both styles of
// reply; text with no hex digits gives 0.
uint32_t hex(const JsonValue &v) { return uint32_t(std::strtoul(v.text.c_str(), nullptr, 16)); }

std::string hex_text(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

// A symbol's address from a guest program's ELF (nm; the sign extension
// dropped).
uint32_t symbol(const std::string &elf, const std::string &name) {
    // nm prints an address, a kind letter and a name on each line; a line of another shape, such
    // as an undefined symbol without an address, fails the three-field scan and is skipped. The
    // cast to 32 bits turns a printed ffffffff80010000 into 0x80010000.
    const ToolRun r = run_tool(PSX_NM, shell_word(elf));
    size_t at = 0;
    while (at < r.output.size()) {
        // On a last line without a line feed, end is npos: the oversized count makes substr take
        // the rest, and at then moves to the end of the output, which stops the loop.
        const size_t end = r.output.find('\n', at);
        const std::string line = r.output.substr(at, end - at);
        at = end == std::string::npos ? r.output.size() : end + 1;
        unsigned long long address = 0;
        // The scan width of 127 leaves one byte of sym for the terminator; a longer name is cut
        // and so cannot match.
        char kind = 0, sym[128] = {};
        if (std::sscanf(line.c_str(), "%llx %c %127s", &address, &kind, sym) == 3 && name == sym)
            return uint32_t(address);
    }
    // 0 stands for a name that was not found, which the caller must test before using the address.
    return 0;
}

// A fatal gtest assertion needs a function returning void, hence the shape of this helper. Waiting
// for the summary means the commands that follow look at a finished run.
void wait_end(const ScratchDir &dir, const served_headless::Run &run) {
    ASSERT_TRUE(run.child->wait_for_output("summary:", 240)) << dir.read("out.txt") << dir.read("err.txt");
}

// Each pair of digits becomes one byte, and an odd digit at the end is left out. std::stoi throws
// on a pair that does not start as a number, so a malformed reply does not pass as text.
std::string unhex(const std::string &hex_text) {
    std::string out;
    for (size_t i = 0; i + 1 < hex_text.size(); i += 2) out += char(std::stoi(hex_text.substr(i, 2), nullptr, 16));
    return out;
}

TEST(KernelHeadless, SelfmodInterpretsItsRewrittenFunctionOnce) {
    const uint32_t answer = symbol(kGuest + "/selfmod.elf", "answer");
    ASSERT_NE(answer, 0u);
    // Clearing the top three bits turns a segment address into a physical one, as 0x80012340 into
    // 0x00012340; the reply's pc values are compared in this form.
    const uint32_t phys = answer & 0x1FFFFFFFu;
    ScratchDir dir("debug_kernel_selfmod");
    ASSERT_TRUE(dir.ok());
    // The option text follows shell_word directly, so this relies on the quoted word bringing its
    // own separating space. The linger of 120,000 ms has to outlast all the questions below.
    served_headless::Run run = served_headless::start(
        dir, PSX_HEADLESS_SELFMOD,
        "--exe " + shell_word(kGuest + "/selfmod.exe") +
            "--until-exit --frames 600 --debug-linger-ms 120000");
    ASSERT_TRUE(run.child) << dir.read("out.txt") << dir.read("err.txt");
    wait_end(dir, run);

    // This reply without a window serves the failure message further down: its entry count tells
    // an empty table from a window that missed the function.
    const JsonValue all = ask(run, "\"cmd\":\"dirty_ram_stats\"");
    // The window is the 4 KiB page around the function, its upper bound one past the last byte: an
    // address of 0x80010ABC gives 0x80010000 to 0x80011000.
    const std::string window =
        "\"lo\":\"" + hex_text(answer & ~0xFFFu) + "\",\"hi\":\"" + hex_text((answer | 0xFFFu) + 1) + "\"";
    const JsonValue v = ask(run, "\"cmd\":\"dirty_ram_stats\"," + window);
    bool found = false;
    // Other addresses on the same page may be listed too, so the loop picks out the function's
    // entry and found records that there was one.
    for (const JsonValue &e : v["per_pc"].items) {
        if (hex(e["pc"]) != phys) continue;
        found = true;
        EXPECT_EQ(e["hits"].number, 1) << "only the second call is interpreted";
    }
    EXPECT_TRUE(found) << all["per_pc"].items.size();
    // Sixteen words of 32 bits hold 512 pages of 4 KiB, the whole 2 MiB of RAM. Page 0x23, for
    // example, is bit 3 of word 1.
    const uint32_t page = phys >> 12;
    ASSERT_EQ(v["dirty_bitmap_words"].items.size(), 16u);
    // The dirty-page bitmap covers the kernel's low 64 KiB; a store over
    // the game's text marks its page in the modified-text bitmap.
    ASSERT_EQ(v["text_modified_bitmap_words"].items.size(), 16u);
    EXPECT_NE(hex(v["text_modified_bitmap_words"][page / 32]) & (1u << (page % 32)), 0u)
        << v["text_modified_bitmap_words"][page / 32].text << " page " << page;
    EXPECT_EQ(hex(v["dirty_bitmap_words"][page / 32]) & (1u << (page % 32)), 0u);
    // Skipping far past the end empties the list but not the counts: each match is reported as
    // skipped, so the number of matches can be learned without listing them.
    const JsonValue skip = ask(run, "\"cmd\":\"dirty_ram_stats\",\"skip\":100000");
    EXPECT_EQ(skip["per_pc"].items.size(), 0u);
    EXPECT_EQ(skip["per_pc_skipped"].number, skip["per_pc_matching"].number);
    EXPECT_GE(skip["per_pc_matching"].number, 1);

    // The block log holds the interpreter's last run, entered at a block.
    const JsonValue log = ask(run, "\"cmd\":\"dirty_block_log\"");
    EXPECT_GE(log["total"].number, 1);
    ASSERT_EQ(log["entries"].items.size(), 1u);
    // The target is kept as reported, segment bits included, because the file written below must
    // show the identical value; the mask is applied just for the comparison with phys.
    const uint32_t target = hex(log["entries"][0]["target"]);
    EXPECT_EQ(target & 0x1FFFFFFFu, phys);
    // The server writes the file itself, so the path lies in this test's scratch directory, where
    // the test can read it back.
    const JsonValue file = ask(run, "\"cmd\":\"dirty_block_dump_file\",\"path\":\"" + dir.file("blocks.json") + "\"");
    EXPECT_EQ(file["entries"].number, 1);
    JsonValue blocks;
    ASSERT_TRUE(debug_client::parse(dir.read("blocks.json"), &blocks)) << dir.read("blocks.json");
    ASSERT_EQ(blocks.items.size(), 1u);
    EXPECT_EQ(hex(blocks[0]["target"]), target);

    // Comparing vectors checks the order of the keys as well as their names, so an added, renamed
    // or moved key fails here.
    const std::vector<std::string> bless = {"id", "ok", "entries", "clean", "mismatch", "native_hits",
                                            "verifies", "invalidations", "patch_ranges", "patch_skips"};
    EXPECT_EQ(ask(run, "\"cmd\":\"kernel_bless\"").keys, bless);
    EXPECT_EQ(ask(run, "\"cmd\":\"dirty_ram_unsupported\"").keys.size(), 11u);

    // The kit BIOS's identity against the ROM file.
    const std::vector<uint8_t> rom = read_bytes(kGuest + "/kit_bios.bin");
    // 524288 bytes are 512 KiB, the size of the console's BIOS ROM.
    ASSERT_EQ(rom.size(), 524288u);
    char crc[16];
    // The checksum is compared as text, so the format has to agree with the reply's: eight
    // upper-case digits, zero padded, without 0x.
    std::snprintf(crc, sizeof crc, "%08lX", crc32(0L, rom.data(), uInt(rom.size())));
    // sha256sum prints 64 hex digits and then the file name; the first 64 characters are the
    // digest.
    const ToolRun sha = run_tool("sha256sum", shell_word(kGuest + "/kit_bios.bin"));
    const JsonValue b = ask(run, "\"cmd\":\"bios_info\"");
    EXPECT_EQ(b["crc32"].text, crc);
    EXPECT_EQ(b["sha256"].text, sha.output.substr(0, 64));
    EXPECT_EQ(b["size"].number, 524288);
    EXPECT_EQ(b["match"].number, 1);
    // The signal ends the lingering process now instead of letting it sit out its two minutes.
    run.child->stop(SIGTERM, 30);
}

TEST(KernelHeadless, HelloTty) {
    ScratchDir dir("debug_kernel_hello");
    ASSERT_TRUE(dir.ok());
    served_headless::Run run = served_headless::start(
        dir, PSX_HEADLESS, "--exe " + shell_word(kGuest + "/hello.exe") + "--until-exit --frames 600 --debug-linger-ms 120000");
    ASSERT_TRUE(run.child) << dir.read("out.txt") << dir.read("err.txt");
    wait_end(dir, run);
    const JsonValue t = ask(run, "\"cmd\":\"guest_tty_dump\"");
    std::string text = unhex(t["hex"].text);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    EXPECT_GE(text.size(), 12u);
    // Whatever was printed earlier is allowed, since just the last twelve characters count. The
    // guard on the size matters because EXPECT_GE lets the test go on: on a shorter text, size -
    // 12 would wrap around and substr would throw.
    EXPECT_EQ(text.substr(text.size() < 12 ? 0 : text.size() - 12), "hello, world") << text;
    EXPECT_EQ(t["tail"].number, t["total"].number);
    run.child->stop(SIGTERM, 30);
}

TEST(KernelHeadless, BiosEventsServedByTheHighLevelLayer) {
    ScratchDir dir("debug_kernel_events");
    ASSERT_TRUE(dir.ok());
    served_headless::Run run = served_headless::start(
        dir, PSX_HEADLESS_EVENTS,
        "--exe " + shell_word(kGuest + "/bios_events.exe") + "--until-exit --frames 100 --debug-linger-ms 120000",
        "PSX_BIOS_HLE=1");
    ASSERT_TRUE(run.child) << dir.read("out.txt") << dir.read("err.txt");
    wait_end(dir, run);
    const JsonValue s = ask(run, "\"cmd\":\"hle_dump\"");
    EXPECT_EQ(s["backend"].text, "HLE (LLE fallback)");
    // Naming a tail turns the summary reply into a listing of calls.
    const JsonValue d = ask(run, "\"cmd\":\"hle_dump\",\"tail\":16384");
    std::set<uint32_t> events;
    for (const JsonValue &e : d["entries"].items) {
        const uint32_t fn = hex(e["fn"]);
        // The set drops repeats, so it tells which functions were called and not how often. 0x0A
        // lies inside the range but not in the expected set, so a call to it would fail the test
        // just as a missing one would.
        if (e["vec"].text == "0xB0" && fn >= 0x07 && fn <= 0x0D) events.insert(fn);
    }
    EXPECT_EQ(events, (std::set<uint32_t>{0x07, 0x08, 0x09, 0x0B, 0x0C, 0x0D}));
    // The filter is given as the decimal 8 and comes back as the text 0x08. The check for an empty
    // list comes first because the loop would pass over nothing.
    const JsonValue open = ask(run, "\"cmd\":\"hle_dump\",\"tail\":16384,\"fn\":8");
    ASSERT_FALSE(open["entries"].items.empty());
    for (const JsonValue &e : open["entries"].items) EXPECT_EQ(e["fn"].text, "0x08");
    run.child->stop(SIGTERM, 30);
}

TEST(KernelHeadless, KernelThreadsContextRing) {
    ScratchDir dir("debug_kernel_threads");
    ASSERT_TRUE(dir.ok());
    served_headless::Run run = served_headless::start(
        dir, PSX_HEADLESS,
        "--exe " + shell_word(kGuest + "/kernel_threads.exe") + "--until-exit --frames 600 --debug-linger-ms 120000");
    ASSERT_TRUE(run.child) << dir.read("out.txt") << dir.read("err.txt");
    wait_end(dir, run);
    // The first word is the address of the thread control block table, the second its size in
    // bytes.
    const JsonValue words = ask(run, "\"cmd\":\"mem_words\",\"addr\":\"0x80000110\",\"count\":2");
    ASSERT_EQ(words["words"].items.size(), 2u);
    const uint32_t tcbs = hex(words["words"][0]) & 0x1FFFFFFFu, bytes = hex(words["words"][1]);
    ASSERT_NE(tcbs, 0u);
    const JsonValue ring = ask(run, "\"cmd\":\"thread_ctx_ring\",\"count\":256");
    ASSERT_FALSE(ring["entries"].items.empty());
    std::set<std::string> ops;
    for (const JsonValue &e : ring["entries"].items) {
        ops.insert(e["op"].text);
        // Both sides lose their segment bits, so a cached and an uncached address of one block
        // compare equal.
        const uint32_t tcb = hex(e["tcb"]) & 0x1FFFFFFFu;
        EXPECT_GE(tcb, tcbs) << e["tcb"].text;
        EXPECT_LT(tcb, tcbs + bytes) << e["tcb"].text;
        // Blocks are 0xC0 bytes apart: the third starts at tcbs + 0x180, and 0x180 % 0xC0 is 0. An
        // address inside a block leaves a remainder.
        EXPECT_EQ((tcb - tcbs) % 0xC0u, 0u) << e["tcb"].text;
    }
    // Equality of the sets asks for both directions of the switch and rules out any third name.
    EXPECT_EQ(ops, (std::set<std::string>{"restore", "save"}));
    EXPECT_TRUE(ask(run, "\"cmd\":\"sp_ring\"")["ok"].boolean);
    EXPECT_TRUE(ask(run, "\"cmd\":\"d44_ring\"")["ok"].boolean);
    EXPECT_EQ(ask(run, "\"cmd\":\"evcb_walk_stats\"")["ring_cap"].number, 4096);
    EXPECT_EQ(ask(run, "\"cmd\":\"evcb_walk_dump\"")["shown"].number, 0) << "server start allocated the ring";
    EXPECT_TRUE(ask(run, "\"cmd\":\"evcb_snapshot\"")["ok"].boolean);
    run.child->stop(SIGTERM, 30);
}

}  // namespace
