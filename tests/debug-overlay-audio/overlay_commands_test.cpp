// The overlay family through the dispatch in process: the switches
// (interrupt suppression and its rate limit, event stepping, diff mode,
// native execution, the block list, the continuation probe, data shards)
// against their owners' getters; the loader's reports with their keys in
// order and their echoed texts escaped; the fingerprint file's failures;
// the background compiler's status and run; the modified-RAM dump over a
// bitmap and RAM the test sets, its files against zlib's CRC-32 and the
// RAM bytes, and its failures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/file_write.h"
#include "core/memory.h"
#include "overlay_audio_world.h"
#include "overlays/overlay_capture.h"
#include "overlays/overlay_ci.h"
#include "overlays/overlay_loader_tables.h"
#include "overlays/overlay_messages.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace overlay_audio_world;

// The switches under test are process-wide globals, so the reset runs on both sides of each test:
// before it for a known start, after it so that a switch left on, or an assertion that ends the
// test early, does not reach the next test.
class OverlayCommands : public ::testing::Test {
protected:
    void SetUp() override { reset_all(); }
    void TearDown() override { reset_all(); }
};

// A path that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison in the caller. Binary mode matters because RAM dumps are read through here too.
std::string read_all(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the file held. The stream closes on return, so the bytes are in the file
// before the next request is dispatched.
void write_text(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The keys come in the order the reply had them, and callers compare the whole vector: an added,
// renamed or moved reply key fails the test until its list is changed at the same place.
std::vector<std::string> keys_of(const JsonValue &v) { return v.keys; }

TEST_F(OverlayCommands, InterruptSuppressionAndItsRateLimit) {
    JsonValue r = ask_block(req("overlay_irq_suppress_on"));
    EXPECT_EQ(r["irq_suppress"].number, 1);
    int flag = 0;
    // Starts at a value the switch does not set, so the check for 0 below also shows that the
    // getter wrote it.
    uint32_t rate = 99;
    uint64_t held = 0;
    overlay_loader_get_irq_suppress(&flag, &rate, &held);
    EXPECT_EQ(flag, 1);
    // Plain suppression carries no rate limit, which the getter shows as 0; the rate limit command
    // never goes below 1.
    EXPECT_EQ(rate, 0u);

    // Off reports what was held back since the last call, then clears it.
    for (int i = 0; i < 3; ++i) overlay_ci_note_suppressed();
    r = ask_block(req("overlay_irq_suppress_off"));
    EXPECT_EQ(r["irq_suppress"].number, 0);
    EXPECT_EQ(r["was_suppressed"].number, 3);
    overlay_loader_get_irq_suppress(&flag, &rate, &held);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(held, 0u);

    // Zero, negative and absent counts all become 1, and a quoted hexadecimal text is accepted:
    // "0x10" gives 16.
    const struct {
        const char *keys;
        uint32_t rate;
    } cases[] = {{"\"n\":0", 1}, {"\"n\":-4", 1}, {"", 1}, {"\"n\":5", 5}, {"\"n\":\"0x10\"", 16}};
    for (const auto &c : cases) {
        // One interrupt is noted ahead of each call so that the zero count afterwards proves a
        // reset; without it the count would be zero anyway.
        overlay_ci_note_suppressed();
        r = ask_block(req("overlay_irq_ratelimit", c.keys));
        EXPECT_EQ(r["irq_suppress"].number, 1) << c.keys;
        EXPECT_EQ(r["ratelimit"].number, double(c.rate)) << c.keys;
        overlay_loader_get_irq_suppress(&flag, &rate, &held);
        EXPECT_EQ(flag, 1) << c.keys;
        EXPECT_EQ(rate, c.rate) << c.keys;
        EXPECT_EQ(held, 0u) << "every call resets the held-back count: " << c.keys;
    }
    // Suppression is still on from the last case. The reply must be exactly 1: the five notes made
    // in the loop were each dropped by their own call and must not add up here.
    overlay_ci_note_suppressed();
    EXPECT_EQ(ask_block(req("overlay_irq_suppress_off"))["was_suppressed"].number, 1);
}

TEST_F(OverlayCommands, EventGranularityIsConservativeOnlyForTheExactWord) {
    // The word is compared whole, with case and without trimming: a capital letter or a trailing
    // space already means normal. Any other text, the empty one included, is accepted as normal
    // and is not an error.
    const struct {
        const char *mode;
        const char *reply;
        int flag;
    } cases[] = {{"conservative", "conservative", 1}, {"Conservative", "normal", 0}, {"normal", "normal", 0},
                 {"CONSERVATIVE", "normal", 0},       {"conservative ", "normal", 0}, {"", "normal", 0}};
    for (const auto &c : cases) {
        // Starts from the opposite of the expected flag, so a request that did nothing would fail:
        // "conservative" expects 1 and begins at 0.
        g_event_step_conservative = 1 - c.flag;
        const JsonValue r = ask_block(req("overlay_native_event_granularity", "\"mode\":\"" + std::string(c.mode) + "\""));
        EXPECT_EQ(r["event_granularity"].text, c.reply) << c.mode;
        EXPECT_EQ(g_event_step_conservative, c.flag) << c.mode;
    }
    // Set to 1 because a missing mode treated like an unknown one would fall to normal; only from
    // 1 can that be told from a refusal.
    g_event_step_conservative = 1;
    const JsonValue r = ask(req("overlay_native_event_granularity"));
    EXPECT_FALSE(r["ok"].boolean);
    EXPECT_EQ(r["error"].text, "missing mode (conservative|normal)");
    EXPECT_EQ(g_event_step_conservative, 1) << "a refused request changes nothing";
}

TEST_F(OverlayCommands, DiffModeAndNativeExecutionFollowTheirSwitches) {
    // The reset leaves diff mode off and native execution on, so the first request of each pair
    // has to move its switch away from the start value and the second has to bring it back.
    EXPECT_EQ(ask_block(req("overlay_diff_on"))["diff_mode"].number, 1);
    EXPECT_EQ(g_overlay_diff_mode, 1);
    EXPECT_EQ(ask_block(req("overlay_diff_off"))["diff_mode"].number, 0);
    EXPECT_EQ(g_overlay_diff_mode, 0);
    EXPECT_EQ(ask_block(req("overlay_native_off"))["native_exec"].number, 0);
    EXPECT_EQ(overlay_loader_get_native_exec(), 0);
    EXPECT_EQ(ask_block(req("overlay_native_on"))["native_exec"].number, 1);
    EXPECT_EQ(overlay_loader_get_native_exec(), 1);
}

TEST_F(OverlayCommands, TheBlockListKeepsPhysicalAddressesOnceAndAtMost64) {
    // The segment bits are dropped before storing, so 0x80101000 is kept as 0x00101000. The
    // spellings tried next must all land on that entry; "101000" does so only because a text
    // without a prefix is read as hexadecimal, as decimal it would be 0x18A88.
    JsonValue r = ask_block(req("overlay_native_block", "\"addr\":\"0x80101000\""));
    EXPECT_EQ(r["count"].number, 1);
    EXPECT_EQ(r["hits"].number, 0);
    ASSERT_EQ(r["blocked"].items.size(), 1u);
    EXPECT_EQ(r["blocked"][0].text, "0x00101000");
    // The same physical address through another segment is no new entry.
    for (const char *again : {"0x80101000", "0xA0101000", "101000"})
        EXPECT_EQ(ask_block(req("overlay_native_block", "\"addr\":\"" + std::string(again) + "\""))["count"].number, 1)
            << again;
    // One entry exists already, so i from 1 to 63 brings the count to 64. The addresses run from
    // 0x80110004 to 0x801100FC in steps of four and none of them meets the first entry.
    for (int i = 1; i < 64; ++i) {
        char addr[32];
        std::snprintf(addr, sizeof addr, "\"addr\":\"0x%08X\"", 0x80110000u + 4u * unsigned(i));
        r = ask_block(req("overlay_native_block", addr));
        ASSERT_EQ(r["count"].number, double(i + 1));
    }
    // A full list does not make the request fail: the reply has its usual shape and the unchanged
    // count is the only sign that the address was not taken.
    r = ask_block(req("overlay_native_block", "\"addr\":\"0x80180000\""));
    EXPECT_EQ(r["count"].number, 64) << "the 65th distinct address is not added";
    ASSERT_EQ(r["blocked"].items.size(), 64u);
    // The count alone would also be 64 if the new address had pushed out an old one, so the
    // entries are searched as well.
    for (const JsonValue &a : r["blocked"].items) EXPECT_NE(a.text, "0x00180000");
    // Without "addr" it only reports; "clear" empties it first.
    EXPECT_EQ(ask_block(req("overlay_native_block"))["count"].number, 64);
    // The list is full at this point, so the order inside the command shows: adding before
    // clearing would leave a count of 0, not 1.
    r = ask_block(req("overlay_native_block", "\"clear\":1,\"addr\":\"0x80120000\""));
    EXPECT_EQ(r["count"].number, 1);
    EXPECT_EQ(r["blocked"][0].text, "0x00120000");
    EXPECT_EQ(ask_block(req("overlay_native_block", "\"clear\":1"))["count"].number, 0);
}

TEST_F(OverlayCommands, TheContinuationProbeIsArmedOnAPhysicalAddress) {
    JsonValue r = ask_block(req("overlay_cps_probe", "\"addr\":\"0x80102000\""));
    // The order is part of the check, so a new probe field has to be added here in its place.
    EXPECT_EQ(keys_of(r), (std::vector<std::string>{"id", "ok", "probe_pc", "count", "chosen_addr", "ci",
                                                    "chosen_nranges", "cands_in_range", "crc_matched", "outcome"}));
    EXPECT_EQ(r["probe_pc"].text, "0x00102000");
    // Nothing has been dispatched at the armed address, so these are the values before a first
    // hit. The unset value of "ci" is -2 while the other numbers use -1, so a reader of the reply
    // cannot test them all against one marker.
    EXPECT_EQ(r["count"].number, 0);
    EXPECT_EQ(r["chosen_addr"].text, "0x00000000");
    EXPECT_EQ(r["ci"].number, -2);
    EXPECT_EQ(r["chosen_nranges"].number, -1);
    EXPECT_EQ(r["crc_matched"].number, -1);
    EXPECT_EQ(r["outcome"].number, -1);
    // A request without an address neither disarms the probe nor moves it to zero.
    EXPECT_EQ(ask_block(req("overlay_cps_probe"))["probe_pc"].text, "0x00102000") << "without addr it reports";
}

TEST_F(OverlayCommands, DataShardsSwitchOnlyForZeroAndOne) {
    // The cases run in order and each starts from the state the one before left. Values other than
    // 0 and 1 are tried once while on and once while off, which shows they leave the switch alone;
    // a quoted "1" counts as the number.
    const struct {
        const char *keys;
        int enabled;
    } cases[] = {{"\"enable\":1", 1}, {"\"enable\":2", 1}, {"\"enable\":-1", 1}, {"", 1},
                 {"\"enable\":0", 0}, {"\"enable\":2", 0}, {"\"enable\":\"1\"", 1}};
    for (const auto &c : cases) {
        const JsonValue r = ask(req("data_shards", c.keys));
        EXPECT_TRUE(r["ok"].boolean) << c.keys;
        EXPECT_EQ(r["enabled"].number, c.enabled) << c.keys;
        EXPECT_EQ(keys_of(r),
                  (std::vector<std::string>{"id", "ok", "enabled", "enters", "replays", "captures_armed", "captures_ok",
                                            "captures_poisoned", "verify_fail", "shards", "bytes_replayed",
                                            "cyc_credited", "recording", "last_key", "last_poison_key", "poison_mmio",
                                            "poison_dma", "poison_thread", "poison_budget", "poison_stale"}))
            << c.keys;
    }
}

TEST_F(OverlayCommands, TheStaticEntriesAnswerTheirFixedError) {
    // Compared as raw text, so the key order and the single line feed at the end are fixed too;
    // this error carries no empty line after it.
    EXPECT_EQ(dispatch(req("overlay_static_entries")),
              "{\"id\":7,\"ok\":false,\"error\":\"no static overlay dispatcher linked (GAME_OVERLAY_STATIC_C "
              "unset)\"}\n");
}

TEST_F(OverlayCommands, LoaderStatusKeysInOrderAndEchoedTextsEscaped) {
    // Quotes, a backslash, a tab and a control character would each break the JSON line if echoed
    // raw. The texts must come back from the parser exactly as stored.
    const std::string cache = "/tmp/cache \"q\" back\\slash\ttab";
    const std::string game = "GAME\"\x01-ID";
    overlay_loader_store_settings(cache.c_str(), game.c_str());
    // The message is built from a printf-style format, so the quote, the backslash and the control
    // byte reach the reply partly from the format and partly from its arguments.
    overlay_loader_set_message("shard \"%s\" \\ %c", "x.so", '\x02');
    // The checked list is filled directly, since no region is loaded in this test; the reply must
    // show both entries, the first noted coming first.
    overlay_lazy_checked_note(0x00100000u);
    overlay_lazy_checked_note(0x00108000u);
    const JsonValue r = ask_block(req("overlay_loader_status"));
    ASSERT_TRUE(r["ok"].boolean);
    EXPECT_EQ(r["cache_dir"].text, cache);
    EXPECT_EQ(r["game_id"].text, game);
    EXPECT_EQ(r["last_msg"].text, std::string("shard \"x.so\" \\ \x02"));
    ASSERT_EQ(r["checked"].items.size(), 2u);
    EXPECT_EQ(r["checked"][0].text, "0x00100000");
    EXPECT_EQ(keys_of(r),
              (std::vector<std::string>{
                  "id", "ok", "active", "registered", "regions_checked", "last_crc", "file_found", "cache_dir", "game_id",
                  "last_msg", "checked", "regions", "loads", "invalidations", "revalidations", "unregistered_funcs",
                  "dispatch_native", "dispatch_interp_fallback", "stale_blocked", "last_write_pc", "last_write_addr",
                  "last_write_size", "r0_valid", "r0_writes_since_invalid", "r0_fn_lo", "r0_fn_hi", "r0_crc_live",
                  "reval_attempts", "reval_crc_miss", "last_reval_crc", "gen_fastpath", "range_links",
                  "range_index_overflow", "lazy_manifests", "lazy_manifest_overflow", "candidate_overflow",
                  "pair_aliases", "segment_alias_interp", "segment_native", "irq_need_defer", "irq_need_delivery",
                  "irq_skip_none", "irq_skip_sr", "irq_skip_cooldown", "irq_skip_nested", "image_warm_loaded",
                  "image_warm_pending"}));
    EXPECT_EQ(r["unregistered_funcs"].number, 0);
    EXPECT_EQ(r["image_warm_loaded"].number, 0);
    EXPECT_EQ(r["image_warm_pending"].number, 0);

    // No checked region: no "checked".
    overlay_lazy_checked_clear();
    // The settings outlive the request, so they are emptied here to keep the odd texts above from
    // showing up in later tests of the same process.
    overlay_loader_store_settings("", "");
    EXPECT_FALSE(ask_block(req("overlay_loader_status")).has("checked"));
}

TEST_F(OverlayCommands, TheLoadersDumpsAreInsertedAsTheyAre) {
    EXPECT_EQ(ask_block(req("overlay_candidates"))["candidates"].kind, JsonValue::kArray);
    EXPECT_EQ(ask_block(req("overlay_candidates", "\"pc\":\"0x80100000\""))["candidates"].kind, JsonValue::kArray);
    // "lazy" changes the type of the value: the same key holds an array without it and an object
    // with "entries" with it, so a client has to know which form it asked for.
    const JsonValue lazy = ask_block(req("overlay_candidates", "\"pc\":\"0x80100000\",\"lazy\":1"))["candidates"];
    EXPECT_EQ(lazy.kind, JsonValue::kObject);
    EXPECT_TRUE(lazy.has("entries"));
    const JsonValue ring = ask(req("overlay_native_ring"))["ring"];
    EXPECT_TRUE(ring.has("native_exec") && ring.has("recent"));
    EXPECT_TRUE(ask_block(req("overlay_shadow_dump"))["shadow"].has("diff_mode"));
    EXPECT_TRUE(ask_block(req("overlay_shadow_detail"))["detail"].has("captured"));
    EXPECT_TRUE(ask_block(req("overlay_rescan"))["ok"].boolean);
    // Capture inactive: nothing is written, the count is reported.
    const JsonValue cap = ask_block(req("overlay_capture_dump"));
    // Compared with the owner's count and not with a fixed number, so the test does not depend on
    // what ran earlier in the process.
    EXPECT_EQ(cap["capture_entries"].number, overlay_capture_count());
}

TEST_F(OverlayCommands, TheFingerprintFileAndItsFailures) {
    ScratchDir dir("debug_overlay_fp");
    ASSERT_TRUE(dir.ok());
    // The name itself holds quotes and a backslash, so the reply has to escape it for the parser
    // to give the same path back.
    const std::string path = dir.file("fp\"1\"\\x.json");
    // The path is the last key, so the bare value ends at the brace that req() adds; that brace
    // must not become part of the file name.
    JsonValue r = ask_block(req("overlay_fp_dump", "\"path\":" + path));  // bare: the name holds quotes
    ASSERT_TRUE(r["ok"].boolean);
    EXPECT_EQ(r["file"].text, path);
    // The running count can exceed what the ring holds, so the file has the smaller of the count
    // and OVERLAY_FP_RING entries.
    EXPECT_EQ(r["entries"].number, double(overlay_fp_count() < OVERLAY_FP_RING ? overlay_fp_count() : OVERLAY_FP_RING));
    EXPECT_EQ(parse(read_all(path)).kind, JsonValue::kArray);

    // A folder that is a regular file, and a file whose temporary name is
    // taken by a folder: the error, the existing file byte for byte.
    write_text(dir.file("plain"), "x");
    const std::string keep = dir.file("keep.json");
    write_text(keep, "old contents\n");
    // The writer goes through a temporary file named after the target, ".tmp." and the process id.
    // The dispatch runs in this process, so getpid() gives the same name, and a folder there
    // cannot be opened for writing. If the naming scheme changes, this line must follow or the
    // write will succeed and the test fail.
    ASSERT_EQ(mkdir((keep + ".tmp." + std::to_string(long(getpid()))).c_str(), 0755), 0);
    // The first path fails because its parent is no folder, the second only because of its
    // temporary name. Both must give the same error text.
    for (const std::string &p : {dir.file("plain") + "/fp.json", keep}) {
        const std::string text = dispatch(req("overlay_fp_dump", "\"path\":\"" + p + "\""));
        EXPECT_EQ(text, "{\"id\":7,\"ok\":false,\"error\":\"cannot write fingerprint file\"}\n") << p;
    }
    EXPECT_EQ(read_all(keep), "old contents\n");
    // Permission bits do not hold root back, so this part would fail when the tests run as root.
    if (geteuid() != 0) {
        const std::string ro = dir.file("ro");
        ASSERT_EQ(mkdir(ro.c_str(), 0755), 0);
        write_text(ro + "/fp.json", "kept\n");
        ASSERT_EQ(chmod(ro.c_str(), 0555), 0);
        EXPECT_FALSE(ask(req("overlay_fp_dump", "\"path\":\"" + ro + "/fp.json\""))["ok"].boolean);
        // Entries of a folder without write permission cannot be removed, so the mode is put back
        // before the scratch folder is cleaned up.
        chmod(ro.c_str(), 0755);
        EXPECT_EQ(read_all(ro + "/fp.json"), "kept\n");
    }
}

TEST_F(OverlayCommands, AutocompileStatusInOrderAndARunAskedOfTheProvider) {
    const JsonValue r = ask_block(req("autocompile_status"));
    EXPECT_EQ(keys_of(r), (std::vector<std::string>{"id", "ok", "autocapture_enabled", "triggers", "futile_skips",
                                                    "backoff_mult", "last_pressure", "last_insns_pressure",
                                                    "autocapture", "compile"}));
    EXPECT_EQ(keys_of(r["autocapture"]),
              (std::vector<std::string>{"wedged", "gate", "ms_since_sample", "capture_active", "write_state",
                                        "write_job_pending", "write_job_attempts", "provider_pending",
                                        "provider_attempts"}));
    EXPECT_EQ(r["autocapture"]["wedged"].number, 0);
    const std::vector<std::string> &compile = r["compile"].keys;
    // Only the first four keys and the last are fixed, along with a minimum number; keys can be
    // added in between without touching this test. The size check also has to come before the
    // iterator arithmetic on the next line.
    ASSERT_GE(compile.size(), 16u);
    const std::vector<std::string> head(compile.begin(), compile.begin() + 4);
    EXPECT_EQ(head, (std::vector<std::string>{"degraded", "degraded_reason", "configured", "state"}));
    EXPECT_EQ(compile.back(), "output_tail");

    // Nothing configured: no run starts; the provider is gcc's.
    const JsonValue run = ask_block(req("autocompile_run"));
    // A request that starts nothing is still answered as a normal reply; "started" is what tells
    // the caller.
    EXPECT_EQ(run["started"].number, 0);
    EXPECT_EQ(run["backend"].text, "gcc");
}

// ----------------------------------------------------------- overlay_dump

struct Region {
    // Both in bytes. The address is an offset from the start of RAM without segment bits, since
    // the helpers add it straight to the RAM pointer.
    uint32_t addr, size;
};

// Adds known RAM contents to the clean switches. The base SetUp clears the page bitmap, so a test
// sees only the pages it marks itself.
class OverlayDump : public OverlayCommands {
protected:
    void SetUp() override {
        OverlayCommands::SetUp();
        // The tests use pages up to 0x1FF as the end of RAM, which holds only for 2 MiB. A fatal
        // failure in SetUp keeps the test body from running.
        ASSERT_EQ(g_psx_ram_size, 0x200000u);
        uint8_t *ram = memory_get_ram_ptr();
        // The bytes must differ from page to page because the dump names its files after their
        // CRC: with a constant fill, the one-page regions at 0x98000 and 0x100000 would share one
        // file name. Byte 0 is 0x00 and byte 1 is 0xBB.
        for (uint32_t i = 0; i < g_psx_ram_size; ++i) ram[i] = uint8_t((i * 2654435761u) >> 13);
    }
    // One bit stands for a 4 KiB page, 32 pages to a word: page 0x98 is 152, so word 4, bit 24,
    // and covers 0x98000 to 0x98FFF. Bits are only added, so calls within a test build up.
    static void mark(uint32_t first_page, uint32_t pages) {
        for (uint32_t p = first_page; p < first_page + pages; ++p) dirty_ram_bitmap[p >> 5] |= 1u << (p & 31u);
    }
    // Works out the expected file name with zlib's own CRC over live RAM, apart from the dump's
    // code. RAM must not change between the dump and this call. Eight digits, ".bin" and the
    // terminator take 13 of the 16 bytes.
    static std::string crc_name(const Region &r) {
        char name[16];
        std::snprintf(name, sizeof name, "%08X.bin",
                      unsigned(crc32(0, memory_get_ram_ptr() + r.addr, r.size)));
        return name;
    }
    // The reply lists exactly the regions, each file holding the bytes.
    static void expect_regions(const JsonValue &reply, const std::string &dir, const std::vector<Region> &want) {
        // Fatal, because the loop below indexes the reply by the expected count. It leaves only
        // this helper; the calling test goes on.
        ASSERT_EQ(reply["regions"].items.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            const JsonValue &g = reply["regions"][i];
            char addr[16];
            std::snprintf(addr, sizeof addr, "0x%08X", want[i].addr);
            EXPECT_EQ(g["addr"].text, addr) << i;
            EXPECT_EQ(g["size"].number, want[i].size) << i;
            const std::string name = crc_name(want[i]);
            EXPECT_EQ(g["file"].text, name) << i;
            // The first two characters of the reply's text are cut off, so its digits are compared
            // with the eight that begin the file name.
            EXPECT_EQ("0x" + g["crc32"].text.substr(2), "0x" + name.substr(0, 8)) << i;
            EXPECT_TRUE(g["written"].boolean) << i;
            const std::string bytes = read_all(dir + "/" + name);
            EXPECT_EQ(bytes, std::string(reinterpret_cast<const char *>(memory_get_ram_ptr()) + want[i].addr,
                                         want[i].size))
                << i;
        }
    }
};

TEST_F(OverlayDump, EveryRunOfSetBitsFromTheOffsetUp) {
    // Pages 0x10 to 0x12 make one region at 0x10000 of 0x3000 bytes; neighbouring pages are joined
    // into one file.
    mark(0x10, 3);
    mark(0x31, 2);   // across a word boundary
    mark(0x98, 1);
    mark(0x100, 1);
    mark(0x1FE, 2);  // up to the end of RAM
    ScratchDir dir("debug_overlay_dump");
    ASSERT_TRUE(dir.ok());
    // An offset inside a run cuts it: 0x11000 leaves 0x2000 of the first region's 0x3000 bytes.
    // With no "lo" the regions below 0x98000 are left out. The value is taken as a plain offset,
    // so 0x80000000 lies past the end of RAM and gives an empty list, not the whole of RAM.
    const struct {
        const char *lo;
        std::vector<Region> want;
    } cases[] = {
        {"\"lo\":\"0\"",
         {{0x10000, 0x3000}, {0x31000, 0x2000}, {0x98000, 0x1000}, {0x100000, 0x1000}, {0x1FE000, 0x2000}}},
        {"", {{0x98000, 0x1000}, {0x100000, 0x1000}, {0x1FE000, 0x2000}}},
        {"\"lo\":\"0x11000\"", {{0x11000, 0x2000}, {0x31000, 0x2000}, {0x98000, 0x1000}, {0x100000, 0x1000},
                                {0x1FE000, 0x2000}}},
        {"\"lo\":\"0x1FF000\"", {{0x1FF000, 0x1000}}},
        {"\"lo\":\"0x80000000\"", {}},
        {"\"lo\":\"0x80010000\"", {}},
    };
    int k = 0;
    for (const auto &c : cases) {
        // Each case gets a folder of its own, since the same region has the same file name in
        // every case and an earlier file could hide one not written. None of the three levels
        // exists yet, so the command has to create them all.
        const std::string out = dir.file("case" + std::to_string(k++) + "/nested/deeper");
        // The comma is added only when there is a "lo" key; the empty case would otherwise begin
        // its keys with one.
        const JsonValue r = ask_block(req("overlay_dump", std::string(c.lo) + (c.lo[0] ? "," : "") + "\"dir\":\"" +
                                                              out + "\""));
        ASSERT_TRUE(r["ok"].boolean) << c.lo;
        SCOPED_TRACE(c.lo);
        expect_regions(r, out, c.want);
        // The folder is made even when no region matches, as in the last two cases.
        EXPECT_TRUE(std::filesystem::is_directory(out));
    }
}

TEST_F(OverlayDump, AllPagesSetIsOneRegionToTheEnd) {
    for (uint32_t &w : dirty_ram_bitmap) w = 0;
    // 512 pages of 4 KiB are exactly 0x200000 bytes. The run crosses every word border of the
    // bitmap and ends with RAM, so a split at a border or a missing last region would show.
    mark(0, 512);
    ScratchDir dir("debug_overlay_dump_all");
    ASSERT_TRUE(dir.ok());
    const JsonValue r = ask_block(req("overlay_dump", "\"lo\":\"0\",\"dir\":\"" + dir.path() + "\""));
    expect_regions(r, dir.path(), {{0, 0x200000}});
}

TEST_F(OverlayDump, AFolderThatCannotBeMadeAndFilesThatCannotBeWritten) {
    mark(0x98, 1);
    mark(0xA0, 2);
    ScratchDir dir("debug_overlay_dump_fail");
    ASSERT_TRUE(dir.ok());
    write_text(dir.file("plain"), "x");
    // A regular file stands first as the parent of the wanted folder and then in its place; both
    // are refused before any region is written.
    EXPECT_EQ(dispatch(req("overlay_dump", "\"dir\":\"" + dir.file("plain") + "/sub\"")),
              "{\"id\":7,\"ok\":false,\"error\":\"cannot create directory\"}\n");
    EXPECT_EQ(dispatch(req("overlay_dump", "\"dir\":\"" + dir.file("plain") + "\"")),
              "{\"id\":7,\"ok\":false,\"error\":\"cannot create directory\"}\n");
    if (geteuid() != 0) {
        const std::string ro = dir.file("ro");
        ASSERT_EQ(mkdir(ro.c_str(), 0555), 0);
        EXPECT_EQ(ask(req("overlay_dump", "\"dir\":\"" + ro + "/x\""))["error"].text, "cannot create directory");
        chmod(ro.c_str(), 0755);
    }

    // The first region's file cannot be created: not there afterwards, the
    // second one written.
    const std::string out = dir.file("out");
    ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
    // The names depend only on RAM, so they are known before the dump and stay valid for the
    // second one below.
    const std::string first = crc_name({0x98000, 0x1000}), second = crc_name({0xA0000, 0x2000});
    // The injected failure is used up by the first file that reaches the create step, which is why
    // the second region is written in the same request.
    file_write_inject_failure(FILE_WRITE_STEP_CREATE, EACCES);
    JsonValue r = ask_block(req("overlay_dump", "\"dir\":\"" + out + "\""));
    // A partial failure is an error reply that still lists each region, so the caller can see from
    // "written" which files it has.
    EXPECT_FALSE(r["ok"].boolean);
    EXPECT_EQ(r["error"].text, "some region files were not written");
    ASSERT_EQ(r["regions"].items.size(), 2u);
    EXPECT_FALSE(r["regions"][0]["written"].boolean);
    EXPECT_TRUE(r["regions"][1]["written"].boolean);
    EXPECT_FALSE(std::filesystem::exists(out + "/" + first));
    EXPECT_EQ(read_all(out + "/" + second).size(), 0x2000u);

    // An existing file whose replacement fails keeps its bytes; a folder in
    // a region file's place is not written either.
    write_text(out + "/" + first, "earlier\n");
    // The two earlier marks are still set, so the next dump has three regions.
    mark(0x1FF, 1);
    // The folder takes the exact name of the third region's file; a regular file cannot be renamed
    // over a folder, so this region fails without any injection.
    ASSERT_EQ(mkdir((out + "/" + crc_name({0x1FF000, 0x1000})).c_str(), 0755), 0);
    // Hits the first region only, after its new contents went to a temporary file. The second
    // region replaces its file from the dump before and succeeds.
    file_write_inject_failure(FILE_WRITE_STEP_RENAME, EIO);
    r = ask_block(req("overlay_dump", "\"dir\":\"" + out + "\""));
    EXPECT_EQ(r["error"].text, "some region files were not written");
    ASSERT_EQ(r["regions"].items.size(), 3u);
    EXPECT_FALSE(r["regions"][0]["written"].boolean);
    EXPECT_TRUE(r["regions"][1]["written"].boolean);
    EXPECT_FALSE(r["regions"][2]["written"].boolean);
    EXPECT_EQ(read_all(out + "/" + first), "earlier\n");

    // Covers both dumps: neither the failed create, the failed rename nor the folder in the way
    // may leave a temporary file behind.
    std::set<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(out)) names.insert(e.path().filename().string());
    for (const std::string &n : names) EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;
}

}  // namespace
