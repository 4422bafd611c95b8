// Where shard files go: the folder ds_init makes of the root and the game
// name (reduced to one path component), no file without a folder or when
// the folder cannot be written (the capture completes all the same); and
// the statistics JSON, read by python3's json module.
#include "ds_world.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

class Files : public DsWorld {
protected:
    uint32_t calls_ = 0;

    // One finished capture with one written word; answers whether it was
    // counted as a shard.
    bool capture_one() {
        const StatDelta delta;
        set_args(++calls_, 0, 0, 0);  // a call of its own: no replay
        arm(ds_test_key);
        psx_write_word(0x80030000u, 0x01020304u);
        psx_datashard_ret(&cpu);
        return delta("captures_ok") == 1 && delta("shards") == 1 && g_ds_recording == 0;
    }
};

TEST_F(Files, NoFolderNoFile) {
    const char *roots[][2] = {{nullptr, "game"}, {"/tmp", nullptr}, {nullptr, nullptr}};
    for (const auto &r : roots) {
        ds_init(r[0], r[1]);
        EXPECT_TRUE(capture_one());
    }
    EXPECT_TRUE(files_under(dir.path()).empty());
}

TEST_F(Files, AFolderThatCannotBeWrittenIsSkipped) {
    // A regular file where a folder would have to be: as the game folder,
    // and as the shard folder itself.
    const fs::path root = dir.path();
    std::ofstream(root / "blocked") << "x";
    fs::create_directories(root / "game2");
    std::ofstream(root / "game2" / "datashards") << "x";
    ds_init(root.c_str(), "blocked");
    EXPECT_TRUE(capture_one());
    ds_init(root.c_str(), "game2");
    EXPECT_TRUE(capture_one());
    EXPECT_EQ(files_under(root).size(), 2u) << "only the two blocking files";
}

TEST_F(Files, TheFolderIsMadeWhenMissing) {
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(capture_one());
    const DssFile f = only_shard_file();
    EXPECT_EQ(f.writes, (std::vector<DssRange>{{0x30000u, 4}}));
    EXPECT_EQ(f.write_bytes, (std::vector<uint8_t>{4, 3, 2, 1}));
    EXPECT_FALSE(fs::exists(folder + "/" + files_under(folder)[0].filename().string() + ".tmp"));
}

struct GameName {
    const char *name;
    const char *given;
    const char *component;  // null: no folder
};

class SafeName : public Files, public ::testing::WithParamInterface<GameName> {};

TEST_P(SafeName, StaysOneComponentUnderTheRoot) {
    const GameName g = GetParam();
    const fs::path root = fs::path(dir.path()) / "cache";
    fs::create_directories(root);
    ds_init(root.c_str(), g.given);
    EXPECT_TRUE(capture_one());
    const auto files = files_under(dir.path());
    if (!g.component) {
        EXPECT_TRUE(files.empty()) << files.front();
        return;
    }
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].parent_path(), root / g.component / "datashards");
    int entries = 0;
    for (const auto &e : fs::directory_iterator(root)) {
        EXPECT_EQ(e.path().filename(), g.component);
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SafeName,
    ::testing::Values(GameName{"ParentThenName", "../x", ".._x"}, GameName{"TwoComponents", "a/b", "a_b"},
                      GameName{"Absolute", "/etc", "_etc"},
                      GameName{"Spaces", "Brimwald: Gate of Ostermere", "Brimwald__Gate_of_Ostermere"},
                      GameName{"Kept", "SLUS-990.01_v2", "SLUS-990.01_v2"}, GameName{"Dot", ".", nullptr},
                      GameName{"DotDot", "..", nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

// A script of every outcome, then the statistics through python3's json.
TEST_F(Files, StatsJsonParsesAndCountsTheScript) {
    const DsStats before = ds_stats();
    ds_init(nullptr, nullptr);
    // Two shards, one replayed twice, one failed verification.
    arm(ds_test_key);
    psx_read_word(0x80060000u);
    psx_write_half(0x80060010u, 0xAAAA);
    psx_advance_cycles(3000);
    psx_datashard_ret(&cpu);
    EXPECT_EQ(psx_datashard_enter(&cpu, ds_test_key), 1);
    EXPECT_EQ(psx_datashard_enter(&cpu, ds_test_key), 1);
    psx_host_write_word(0x80060000u, 0xFFFFFFFFu);
    arm(ds_test_key);  // the verify failure, then a fresh capture
    psx_datashard_ret(&cpu);
    // One capture poisoned of each kind.
    arm(ds_test_key + 0x40u);
    psx_read_word(kIoStat);
    psx_datashard_ret(&cpu);
    arm(ds_test_key + 0x80u);
    ds_note_dma_write();
    psx_datashard_ret(&cpu);
    arm(ds_test_key + 0xC0u);
    ds_note_thread_switch();
    psx_datashard_ret(&cpu);
    arm(ds_test_key + 0x100u);
    psx_datashard_enter(&cpu, ds_test_key + 0x100u);
    psx_datashard_ret(&cpu);
    arm(ds_test_key + 0x140u);  // the last key entered, poisoned, and left running
    psx_read_word(kIoStat);

    char buf[1024];
    ds_stats_json(buf, sizeof buf);
    psx_datashard_ret(&cpu);
    const std::string json = std::string("{") + buf + "}";
    std::ofstream(dir.file("stats.json")) << json;
    const ToolRun r = run_tool(PSX_PYTHON3,
                               "-c 'import json,sys\n"
                               "for k, v in json.load(open(sys.argv[1])).items(): print(k, v)' " +
                                   shell_word(dir.file("stats.json")));
    ASSERT_EQ(r.status, 0) << r.output << json;
    std::map<std::string, std::string> parsed;
    std::istringstream lines(r.output);
    std::string key, value;
    while (lines >> key >> value) parsed[key] = value;
    ASSERT_EQ(parsed.size(), 18u) << r.output;

    const auto grew = [&](const char *name) { return std::stoull(parsed[name]) - stat_number(before, name); };
    EXPECT_EQ(parsed["enabled"], "1");
    EXPECT_EQ(parsed["recording"], "1");
    EXPECT_EQ(grew("enters"), 10u);
    EXPECT_EQ(grew("replays"), 2u);
    EXPECT_EQ(grew("captures_armed"), 7u);
    EXPECT_EQ(grew("captures_ok"), 2u);
    EXPECT_EQ(grew("captures_poisoned"), 5u);
    EXPECT_EQ(grew("verify_fail"), 1u);
    EXPECT_EQ(grew("shards"), 2u);
    EXPECT_EQ(grew("bytes_replayed"), 4u);
    EXPECT_EQ(grew("cyc_credited"), 6000u);
    EXPECT_EQ(grew("poison_mmio"), 2u);
    EXPECT_EQ(grew("poison_dma"), 1u);
    EXPECT_EQ(grew("poison_thread"), 1u);
    EXPECT_EQ(grew("poison_budget"), 0u);
    EXPECT_EQ(grew("poison_stale"), 1u);
    EXPECT_EQ(parsed["last_key"], key_text(ds_test_key + 0x140u));
    EXPECT_EQ(parsed["last_poison_key"], key_text(ds_test_key + 0x140u));
}

TEST_F(Files, StatsJsonIsCutLikeSnprintf) {
    char full[1024];
    const int n = ds_stats_json(full, sizeof full);
    char small[16];
    EXPECT_EQ(ds_stats_json(small, sizeof small), n);
    EXPECT_EQ(std::string(small), std::string(full).substr(0, 15));
    EXPECT_EQ(std::string(full).rfind("\"enabled\":1,", 0), 0u);
}

}  // namespace
