// The overlay commands on native overlays end to end: the overlay host's
// images turned into shards by our code generator (gcc) in a cache, and
// psx-headless running the overlay program from its disc with
// --overlay-cache and the debug server. The fixed variant, queried after
// its end (the server lingers), against the same run without the server:
// the loader's status, candidates at a pc of image A, the shadow report,
// the native-call ring and the modified-RAM dump against the run's RAM
// and its dirty-page bitmap;
// the endless variant, queried while it runs: native execution off and on,
// the block list refusing a shard's entry.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <utility>
#include <vector>

#include "config/config_loader.h"
#include "tests/support/served_headless.h"
#include "tests/support/tool_run.h"

namespace {

const std::string kGuest = PSX_GUEST_DIR;
const std::string kToml = kGuest + "/overlay_host.toml";
const char *kGame = "TOLV-00005";
constexpr uint32_t kMailbox = 0x1FFF00, kMailboxBytes = 0x60;

uint32_t le32(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

std::string hex8(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
}

// An image's entry table: its count, then the entries.
std::vector<uint32_t> entries_of(const std::vector<uint8_t> &image) {
    std::vector<uint32_t> e;
    for (uint32_t i = 0; i < le32(image, 0); ++i) e.push_back(le32(image, 4 + 4 * i));
    return e;
}

// The cache with both images' shards (gcc), made once.
struct Cache {
    Cache() : dir("debug_overlay_cache") {
        chmod(dir.path().c_str(), 0755);
        const uint32_t hash = TolvaneV4::overlay_codegen_config_hash(TolvaneV4::load_game_config(kToml));
        for (const char *image : {"OVLA.BIN", "OVLB.BIN"}) {
            const std::string path = kGuest + "/overlay_host/" + image;
            std::string args = shell_word(std::string(PSX_SOURCE_DIR) + "/tolvane/tolvane_cli.py") +
                               "shard --image " + shell_word(path) + "--load-address 0x80100000 --out-dir " +
                               shell_word(dir.path()) + "--game-id " + kGame + " --config-hash " + hex8(hash) +
                               " --compiler gcc --cc " + shell_word(PSX_SHARD_GCC_PATH) + "--runtime-include " +
                               shell_word(PSX_SOURCE_DIR);
            for (uint32_t e : entries_of(read_bytes(path))) args += " --entry " + hex8(e);
            const ToolRun r = run_tool(PSX_PYTHON3, args);
            ok = ok && r.status == 0;
            output += r.output;
        }
    }
    ScratchDir dir;
    bool ok = true;
    std::string output;
};

Cache &cache() {
    static Cache c;
    return c;
}

std::string host_args(const ScratchDir &dir, const std::string &disc, const std::string &more) {
    return "--bios " + shell_word(kGuest + "/kit_bios.bin") + "--disc " + shell_word(kGuest + "/disc/" + disc + ".cue") +
           "--tty " + shell_word(dir.file("tty.txt")) + "--ram " + shell_word(dir.file("ram.bin")) +
           "0x80000000 0x200000 --game-config " + shell_word(kToml) + "--overlay-cache " +
           shell_word(cache().dir.path()) + more;
}

class OverlayServed : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(cache().ok) << cache().output; }
};

TEST_F(OverlayServed, TheFixedRunReportsAndItsModifiedRam) {
    ScratchDir plain("debug_overlay_plain"), served_dir("debug_overlay_served");
    ASSERT_TRUE(plain.ok() && served_dir.ok());
    const std::string stop = " --until-tty 'overlay_host done' --frames 1200";
    auto quiet = std::async(std::launch::async, [&] {
        return run_tool(PSX_HEADLESS_OVERLAY_HOST, host_args(plain, "overlay_host", stop));
    });
    served_headless::Run run =
        served_headless::start(served_dir, PSX_HEADLESS_OVERLAY_HOST,
                               host_args(served_dir, "overlay_host", stop) + " --debug-linger-ms 120000");
    ASSERT_TRUE(run.child) << served_dir.read("out.txt") << served_dir.read("err.txt");
    ASSERT_TRUE(run.child->wait_for_output("summary:", 180)) << served_dir.read("out.txt");
    const ToolRun alone = quiet.get();
    ASSERT_EQ(alone.status, 0) << alone.output;
    ASSERT_NE(served_dir.read("tty.txt").find("overlay_host done"), std::string::npos);

    // The program's results are those of the run without the server.
    const std::vector<uint8_t> ram = read_bytes(served_dir.file("ram.bin"));
    const std::vector<uint8_t> ram_alone = read_bytes(plain.file("ram.bin"));
    ASSERT_EQ(ram.size(), 0x200000u);
    ASSERT_EQ(ram_alone.size(), 0x200000u);
    EXPECT_TRUE(std::equal(ram.begin() + kMailbox, ram.begin() + kMailbox + kMailboxBytes,
                           ram_alone.begin() + kMailbox));
    EXPECT_EQ(served_dir.read("tty.txt"), plain.read("tty.txt"));

    std::string raw;
    const JsonValue status = ask(run, "\"cmd\":\"overlay_loader_status\",\"id\":1", &raw);
    EXPECT_EQ(raw.substr(raw.size() - 2), "\n\n");
    EXPECT_GE(status["registered"].number, 1);
    EXPECT_GT(status["dispatch_native"].number, 0);
    EXPECT_EQ(status["game_id"].text, kGame);
    EXPECT_EQ(status["cache_dir"].text.find(cache().dir.path()), 0u) << status["cache_dir"].text;

    // Candidates at a pc inside image A (an entry of it: the loader lists
    // the candidates entered there) list its shard's.
    const std::vector<uint32_t> a_entries = entries_of(read_bytes(kGuest + "/overlay_host/OVLA.BIN"));
    ASSERT_FALSE(a_entries.empty());
    const JsonValue at = ask(run, "\"cmd\":\"overlay_candidates\",\"id\":2,\"pc\":\"" + hex8(a_entries[0]) + "\"");
    // A's image is in place at the end (placed again after B): its shard's
    // candidate for that entry matches live RAM.
    ASSERT_EQ(at["candidates"].items.size(), 1u);
    const JsonValue &c = at["candidates"][0];
    EXPECT_EQ(c["addr"].text, "0x" + hex8(a_entries[0] & 0x1FFFFFFFu));
    EXPECT_EQ(c["match"].number, 1);
    EXPECT_GE(c["dll"].number, 0);
    EXPECT_TRUE(c.has("device_touch"));
    EXPECT_EQ(ask(run, "\"cmd\":\"overlay_candidates\",\"id\":3")["candidates"].kind, JsonValue::kArray);

    EXPECT_TRUE(ask(run, "\"cmd\":\"overlay_shadow_dump\",\"id\":4")["shadow"].has("shadow_calls"));
    const JsonValue ring = ask(run, "\"cmd\":\"overlay_native_ring\",\"id\":5")["ring"];
    EXPECT_GT(ring["calls_total"].number, 0);
    EXPECT_FALSE(ring["recent"].items.empty());

    // Every modified region from the start of RAM, each file its bytes,
    // named by zlib's CRC-32 of them; from a KSEG0 address none.
    ScratchDir out("debug_overlay_regions");
    ASSERT_TRUE(out.ok());
    const JsonValue dump = ask(run, "\"cmd\":\"overlay_dump\",\"id\":6,\"lo\":\"0\",\"dir\":\"" + out.path() + "/r\"");
    ASSERT_TRUE(dump["ok"].boolean);
    ASSERT_FALSE(dump["regions"].items.empty());
    double end = -1;
    bool covers_ovl = false;
    for (const JsonValue &g : dump["regions"].items) {
        const uint32_t addr = uint32_t(std::strtoul(g["addr"].text.c_str(), nullptr, 16));
        const uint32_t size = uint32_t(g["size"].number);
        ASSERT_EQ(addr % 4096, 0u);
        ASSERT_GT(double(addr), end) << "ascending, apart";
        end = double(addr + size);
        ASSERT_LE(end, 0x200000);
        const uint32_t crc = uint32_t(crc32(0, ram.data() + addr, size));
        EXPECT_EQ(g["file"].text, hex8(crc) + ".bin");
        EXPECT_EQ(g["crc32"].text, "0x" + hex8(crc));
        EXPECT_EQ(read_bytes(out.path() + "/r/" + g["file"].text),
                  std::vector<uint8_t>(ram.begin() + addr, ram.begin() + addr + size));
        covers_ovl = covers_ovl || (addr <= 0x100000 && 0x100000 < addr + size);
    }
    EXPECT_TRUE(covers_ovl) << "the images were placed at 0x100000";
    // The regions are exactly the runs of set bits of the dirty-page
    // bitmap read back on the same run (a window of no pc keeps the per-pc
    // table empty, so no word is cut): its byte offset and length.
    const JsonValue stats = ask(run, "\"cmd\":\"dirty_ram_stats\",\"id\":7,\"lo\":\"0\",\"hi\":\"0\"");
    ASSERT_EQ(stats["dirty_bitmap_words"].items.size(), 16u);  // 2 MiB of RAM
    std::vector<std::pair<uint32_t, uint32_t>> runs, listed;
    for (uint32_t page = 0; page < 512; ++page) {
        const uint32_t word = uint32_t(std::strtoul(stats["dirty_bitmap_words"][page / 32].text.c_str(), nullptr, 16));
        if (!((word >> (page % 32)) & 1u)) continue;
        if (!runs.empty() && runs.back().first + runs.back().second == page * 4096)
            runs.back().second += 4096;
        else
            runs.emplace_back(page * 4096, 4096);
    }
    for (const JsonValue &g : dump["regions"].items)
        listed.emplace_back(uint32_t(std::strtoul(g["addr"].text.c_str(), nullptr, 16)), uint32_t(g["size"].number));
    EXPECT_EQ(listed, runs);
    EXPECT_TRUE(ask(run, "\"cmd\":\"overlay_dump\",\"id\":8,\"lo\":\"0x80000000\",\"dir\":\"" + out.path() + "/k\"")
                    ["regions"].items.empty());

    ask(run, "\"cmd\":\"quit\",\"id\":9");
    run.child->stop(SIGTERM, 30);
}

TEST_F(OverlayServed, NativeExecutionAndTheBlockListWhileItRuns) {
    ScratchDir dir("debug_overlay_endless");
    ASSERT_TRUE(dir.ok());
    served_headless::Run run = served_headless::start(dir, PSX_HEADLESS_OVERLAY_HOST,
                                                      host_args(dir, "overlay_host_endless", " --frames 2000000"));
    ASSERT_TRUE(run.child) << dir.read("out.txt") << dir.read("err.txt");
    const std::string status = "\"cmd\":\"overlay_loader_status\",\"id\":1";
    auto native = [](const JsonValue &v) { return v["dispatch_native"].number; };
    auto interp = [](const JsonValue &v) { return v["dispatch_interp_fallback"].number; };
    JsonValue s = served_headless::ask_until(run, status, [&](const JsonValue &v) { return native(v) > 0; });
    ASSERT_GT(native(s), 0) << dir.read("out.txt");

    // Off: the dispatches that would run natively are interpreted.
    EXPECT_EQ(ask(run, "\"cmd\":\"overlay_native_off\",\"id\":2")["native_exec"].number, 0);
    const JsonValue off = ask(run, status);
    s = served_headless::ask_until(run, status, [&](const JsonValue &v) { return interp(v) > interp(off) + 100; });
    EXPECT_GT(interp(s), interp(off) + 100);
    EXPECT_EQ(native(s), native(off));
    // On again: native calls resume.
    EXPECT_EQ(ask(run, "\"cmd\":\"overlay_native_on\",\"id\":3")["native_exec"].number, 1);
    const JsonValue on = ask(run, status);
    s = served_headless::ask_until(run, status, [&](const JsonValue &v) { return native(v) > native(on) + 100; });
    EXPECT_GT(native(s), native(on) + 100);

    // A blocked entry of image A is refused natively; the list holds an
    // address once and 64 at most.
    const std::vector<uint32_t> a_entries = entries_of(read_bytes(kGuest + "/overlay_host/OVLA.BIN"));
    ASSERT_FALSE(a_entries.empty());
    std::string block = "\"cmd\":\"overlay_native_block\",\"id\":4,\"clear\":1,\"addr\":\"" + hex8(a_entries[0]) + "\"";
    JsonValue b = ask(run, block);
    EXPECT_EQ(b["count"].number, 1);
    b = served_headless::ask_until(run, "\"cmd\":\"overlay_native_block\",\"id\":5",
                                   [](const JsonValue &v) { return v["hits"].number > 0; });
    EXPECT_GT(b["hits"].number, 0);
    EXPECT_EQ(ask(run, "\"cmd\":\"overlay_native_block\",\"id\":6,\"addr\":\"" + hex8(a_entries[0]) + "\"")["count"]
                  .number,
              1);
    for (uint32_t i = 1; i < 64; ++i)
        ask(run, "\"cmd\":\"overlay_native_block\",\"id\":7,\"addr\":\"" + hex8(0x80180000u + 4 * i) + "\"");
    b = ask(run, "\"cmd\":\"overlay_native_block\",\"id\":8,\"addr\":\"0x801C0000\"");
    EXPECT_EQ(b["count"].number, 64);
    EXPECT_EQ(b["blocked"].items.size(), 64u);
    EXPECT_EQ(ask(run, "\"cmd\":\"overlay_native_block\",\"id\":9,\"clear\":1")["count"].number, 0);

    ask(run, "\"cmd\":\"quit\",\"id\":10");
    run.child->stop(SIGTERM, 30);
}

}  // namespace
