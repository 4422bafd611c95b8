// The overlay pipeline end to end in the program (the overlay host's
// variant, psx-runtime-overlay_host), headless on the overlay host's discs
// with overlay_cache on, started through a link in a scratch folder that
// holds a copy of the build's overlay toolchain:
//   - the endless disc: the start-up's lines, a capture, our compile script
//     run in the background until the inventory lists a new shard, then
//     SIGINT, the final capture and status 0;
//   - the fixed disc from that cache: the same words in its exit trace as a
//     run with native overlay code off, with fewer instructions interpreted;
// for each backend, gcc and tcc (whose shards land in a tree of their own).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/host-bringup/bringup_process.h"

namespace fs = std::filesystem;
using bringup::Outcome;

namespace {

constexpr const char *kGame = "TOLV-00005";
// The compile of the first capture (with gcc the shard of the main
// executable's text takes most of it) on a loaded machine.
constexpr double kCompileWaitSeconds = 180;

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The overlay host's game.toml with the runtime block of the test.
void write_game_toml(const ScratchDir &dir, const std::string &backend) {
    std::ofstream out(dir.file("game.toml"));
    out << slurp(bringup::guest("overlay_host.toml")) << "\n[runtime]\noverlay_cache = true\n";
    if (backend != "gcc") out << "overlay_backend = \"" << backend << "\"\n";
}

std::string disc_args(const std::string &disc) {
    return "--headless --bios " + shell_word(bringup::kit_bios()) + "--disc " + shell_word(bringup::disc(disc));
}

// The shard files under a backend's tree of the game's cache.
std::vector<std::string> shards_in(const ScratchDir &dir, const std::string &backend) {
    std::vector<std::string> found;
    const fs::path tree = fs::path(dir.file("cache")) / kGame / backend;
    std::error_code ec;
    if (!fs::is_directory(tree, ec)) return found;
    for (auto it = fs::recursive_directory_iterator(tree, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->path().extension() == ".so") found.push_back(it->path().filename().string());
    return found;
}

// "name=NUMBER" of the line holding key.
uint64_t field(const std::string &text, const std::string &key, const std::string &name) {
    const size_t line = text.find(key);
    if (line == std::string::npos) return ~0ull;
    const size_t at = text.find(" " + name + "=", line);
    return at == std::string::npos ? ~0ull : std::strtoull(text.c_str() + at + name.size() + 2, nullptr, 0);
}

// What a fixed run leaves: its exit trace's registers and stack words, the
// instructions it interpreted and the loader's counters.
struct FixedRun {
    Outcome outcome;
    std::string words;  // final pc, ra, sp and the stack dump's values
    uint64_t interpreted = ~0ull;
    double loads = -1, native = -1;
};

FixedRun run_fixed(const ScratchDir &dir, const std::string &program, const std::string &env) {
    FixedRun r;
    r.outcome = bringup::run(dir, program, disc_args("overlay_host.cue"), env);
    r.interpreted = field(r.outcome.out, "[slice diag]", "dirty_insns");
    std::string why;
    const JsonValue trace = bringup::read_json(dir, "psx_cps_exit_trace.json", &why);
    if (trace.kind == JsonValue::kObject) {
        r.words = trace["final_pc"].text + " " + trace["final_ra"].text + " " + trace["final_sp"].text;
        for (const JsonValue &slot : trace["stack"].items) r.words += " " + slot["val"].text;
    }
    const JsonValue report = bringup::read_json(dir, "psx_last_run_report.json", &why);
    if (report.kind == JsonValue::kObject) {
        r.loads = report["overlay_loader"]["loads"].number;
        r.native = report["overlay_loader"]["disp_native"].number;
    }
    return r;
}

class OverlayPipeline : public ::testing::TestWithParam<std::string> {};

TEST_P(OverlayPipeline, TheEndlessDiscFillsTheCacheAndTheFixedDiscRunsFromIt) {
    const std::string backend = GetParam();
    ScratchDir dir("overlay_pipeline");
    ASSERT_TRUE(dir.ok());
    const std::string program = bringup::link_program(dir, PSX_OVERLAY_HOST_PROGRAM);
    ASSERT_FALSE(program.empty());
    std::error_code ec;
    fs::copy(PSX_OVERLAY_TOOLCHAIN, dir.file("overlay_toolchain"),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    ASSERT_FALSE(ec) << ec.message();
    write_game_toml(dir, backend);

    // The endless disc until the inventory lists a shard of the overlay's
    // region (OVL_BASE, where the fixed disc loads its overlays too): a
    // capture taken before the overlay first ran compiles the main
    // executable's text alone, and a loaded machine can list that first.
    {
        bringup::Child child(dir, program, disc_args("overlay_host_endless.cue"), "PSX_OVERLAY_CACHE_INVENTORY=1");
        ASSERT_TRUE(child.started());
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kCompileWaitSeconds);
        bool listed = false;
        while (!listed && child.running() && std::chrono::steady_clock::now() < end) {
            listed = dir.read("err.txt").find(".so (region=0x00100000") != std::string::npos;
            if (!listed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // A stand-in for the capture store: the final capture replaces it.
        {
            std::ofstream(dir.file("stand_in.json")) << "stand-in\n";
            fs::rename(dir.file("stand_in.json"), dir.file("overlay_captures.json"), ec);
        }
        const Outcome r = child.stop(SIGINT, 30);
        ASSERT_TRUE(listed) << r.out << r.err;
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        const std::string captures = dir.file("overlay_captures.json");
        EXPECT_NE(r.out.find("tolvane: additive overlay capture store = " + captures + " (+ .d history)\n"),
                  std::string::npos)
            << r.out;
        const std::string tier = "tolvane: " + backend + " tier using bundled toolchain (" +
                                 dir.file("overlay_toolchain") + ")" + (backend == "gcc" ? " with " : "\n");
        EXPECT_NE(r.out.find(tier), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("tolvane: overlay autocompile enabled (" + backend + "); cache=" + dir.file("cache") +
                             "; captures=" + captures + "\n"),
                  std::string::npos)
            << r.out;
        // The inventory at start-up is empty; the one after the compile
        // names a shard of the backend's tree.
        EXPECT_NE(r.err.find("overlay cache scan: 0 shared library file(s) indexed"), std::string::npos) << r.err;
        const std::vector<std::string> shards = shards_in(dir, backend);
        ASSERT_FALSE(shards.empty()) << r.err;
        for (const std::string &shard : shards)
            EXPECT_NE(r.err.find("] " + shard + " (region=0x"), std::string::npos) << shard << "\n" << r.err;
        // The final capture holds what ran since the last periodic one,
        // which cleared the evidence: with the shard loaded that may be
        // nothing, an empty list.
        const std::string final_capture = dir.read("overlay_captures.json");
        EXPECT_EQ(final_capture.rfind("[\n", 0), 0u) << "no final capture: " << final_capture;
        EXPECT_TRUE(final_capture.find('{') == std::string::npos ||
                    final_capture.find("\"schema\": \"tolvane overlay capture v3\"") != std::string::npos)
            << final_capture;
    }

    // The fixed disc from the cache, and again with native overlay code off.
    const FixedRun native = run_fixed(dir, program, "");
    ASSERT_EQ(native.outcome.status, 0) << native.outcome.out << native.outcome.err;
    const FixedRun interpreted = run_fixed(dir, program, "PSX_OVERLAY_NATIVE_OFF=1");
    ASSERT_EQ(interpreted.outcome.status, 0) << interpreted.outcome.out << interpreted.outcome.err;
    ASSERT_FALSE(native.words.empty());
    EXPECT_EQ(native.words, interpreted.words);
    EXPECT_GE(native.loads, 1);
    EXPECT_GT(native.native, 0);
    EXPECT_EQ(interpreted.native, 0);
    EXPECT_LT(native.interpreted, interpreted.interpreted);
}

INSTANTIATE_TEST_SUITE_P(Backends, OverlayPipeline, ::testing::Values("gcc", "tcc"),
                         [](const ::testing::TestParamInfo<std::string> &info) { return info.param; });

}  // namespace
