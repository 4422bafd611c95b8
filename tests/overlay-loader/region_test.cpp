// Region loading over the lazy manifest index: the region base recovered
// through the dirty-page bitmap and its three lower bounds; the choice
// between shards (gcc over tcc, the newer file, the later path, the whole
// bundle of another region for an exact entry); a failed load marking its
// file; frozen loading and re-simulation loading nothing; the row limit;
// and the miss cache with its three generations.
#include "loader_world.h"

namespace loader_test {
namespace {

constexpr uint32_t kRegion = 0x00108000u; // physical
constexpr uint32_t kEntry = 0x80108000u;

class Region : public LoaderWorld {
protected:
    void SetUp() override {
        LoaderWorld::SetUp();
        dirty_ram_mark_executable_range(kRegion, 0x3000); // pages 0x108 to 0x10A
        place_words(kEntry, plain_code(64));
    }
    // A shard of two functions over the region's code: the entry and one in
    // its middle.
    static Shard region_shard() {
        Shard s;
        s.funcs = {Func{kEntry, {{kEntry, 0x40}}}, Func{kEntry + 0x80, {{kEntry + 0x80, 0x40}}}};
        return s;
    }
    std::string put(const Compiler &cc, uint32_t region, uint32_t tag, const Shard &s, time_t mtime = 1700000000) {
        const std::string path = folder(cc) + "/" + shard_name(region, tag);
        EXPECT_TRUE(build_shard(cc, s, path));
        set_mtime(path, mtime);
        return path;
    }
    static bool loaded(const std::string &path) { return overlay_loaded_path_has(path.c_str()) != 0; }
};

TEST_F(Region, TheBaseIsRecoveredDownTheDirtyPagesToItsBound) {
    // Pages 0x108 to 0x10A are dirty and 0x107 is clean.
    EXPECT_EQ(overlay_lazy_region_base(0x0010A123u), 0x00108000u);
    EXPECT_EQ(overlay_lazy_region_base(0x00108000u), 0x00108000u);

    // Below the floor the walk stops at 64 KiB ...
    dirty_ram_mark_executable_range(0x00000000u, 0x40000);
    EXPECT_EQ(overlay_lazy_region_base(0x00020123u), 0x00010000u);
    // ... up to 0xFFFF at page 0 ...
    EXPECT_EQ(overlay_lazy_region_base(0x0000A123u), 0x00000000u);
    // ... and at or above the floor at the floor's page.
    dirty_ram_mark_executable_range(0x00090000u, 0x10000);
    EXPECT_EQ(overlay_lazy_region_base(0x0009A010u), 0x00098000u);

    init();
    EXPECT_EQ(try_load_region(0x80000000u, 0x0010A123u), 0) << "nothing to load";
    uint32_t bases[4] = {};
    int checked = 0, copied = 0;
    overlay_loader_get_status(nullptr, nullptr, &checked, nullptr, 0, nullptr, 0, bases, 4, &copied, nullptr,
                              nullptr);
    EXPECT_EQ(checked, 1);
    ASSERT_EQ(copied, 1);
    EXPECT_EQ(bases[0], 0x00108000u);
}

TEST_F(Region, GccIsChosenOverTcc) {
    const std::string tcc = put(kTcc, kRegion, 1, region_shard(), 1800000000);
    const std::string gcc = put(kGcc, kRegion, 2, region_shard(), 1700000000);
    init();
    ASSERT_EQ(try_load_region(0x80000000u, kRegion), 1) << last();
    EXPECT_TRUE(loaded(gcc));
    EXPECT_FALSE(loaded(tcc));
    uint32_t found = 0;
    overlay_loader_get_status(nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, &found);
    EXPECT_EQ(found, 1u);
    // Loaded already: the entry is served, nothing more is loaded for it.
    EXPECT_EQ(try_load_region(0x80000000u, kRegion), 1) << "the tcc shard is left";
    EXPECT_TRUE(loaded(tcc));
    EXPECT_EQ(try_load_region(0x80000000u, kRegion), 0);
}

TEST_F(Region, TheNewerFileThenTheLaterPathIsChosen) {
    const std::string old_file = put(kGcc, kRegion, 0x30, region_shard(), 1700000000);
    const std::string new_file = put(kGcc, kRegion, 0x10, region_shard(), 1700000500);
    const std::string tie_low = put(kGcc, kRegion, 0x20, region_shard(), 1700000000);
    init();
    ASSERT_EQ(try_load_region(0x80000000u, kRegion), 1);
    EXPECT_TRUE(loaded(new_file));
    ASSERT_EQ(try_load_region(0x80000000u, kRegion), 1);
    EXPECT_TRUE(loaded(old_file)) << "equal times: the path that sorts later";
    EXPECT_FALSE(loaded(tie_low));
}

TEST_F(Region, AnAddressInsideAFunctionIsServedByTheRangeWalk) {
    const std::string gcc = put(kGcc, kRegion, 1, region_shard());
    init();
    EXPECT_EQ(try_load_region(0x80000000u, kRegion + 0x84), 1) << last();
    EXPECT_TRUE(loaded(gcc));
}

TEST_F(Region, TheRangeWalkNeedsTheShardsRegion) {
    // Named for another region: the range walk leaves it, and the address
    // is no function's entry.
    put(kGcc, 0x00200000u, 1, region_shard());
    init();
    EXPECT_EQ(try_load_region(0x80000000u, kRegion + 0x84), 0);
}

TEST_F(Region, AWholeBundleOfAnotherRegionServesAnExactEntry) {
    const std::string other = put(kGcc, 0x00200000u, 1, region_shard());
    init();
    ASSERT_EQ(try_load_region(0x80000000u, kRegion), 1) << last();
    EXPECT_TRUE(loaded(other));
}

TEST_F(Region, ABundleWithOneFunctionOffIsNotChosenForAnotherRegion) {
    Shard s = region_shard();
    s.funcs[1].wrong_crc = true;
    put(kGcc, 0x00200000u, 1, s);
    init();
    EXPECT_EQ(try_load_region(0x80000000u, kRegion), 0);
}

TEST_F(Region, ASegmentOtherThanTheRowsLoadsNothing) {
    put(kGcc, kRegion, 1, region_shard());
    init();
    EXPECT_EQ(try_load_region(0x00000000u, kRegion), 0) << "KUSEG entry, KSEG0 rows";
    EXPECT_EQ(try_load_region(0xA0000000u, kRegion), 0);
}

TEST_F(Region, AFailedLoadMarksItsFileAndTheNextChoiceIsTried) {
    Shard broken = region_shard();
    broken.init = false;
    const std::string gcc = put(kGcc, kRegion, 1, broken);
    const std::string tcc = put(kTcc, kRegion, 2, region_shard());
    stamp(folder(kGcc)); // the preflight keeps the broken shard in the index
    init();
    ASSERT_EQ(try_load_region(0x80000000u, kRegion), 1) << last();
    EXPECT_TRUE(loaded(tcc));
    EXPECT_TRUE(said("no overlay_init in " + gcc));
    const int i = overlay_cache_find_path(gcc.c_str());
    ASSERT_GE(i, 0);
    EXPECT_EQ(overlay_cache_index_entry(i)->load_failed, 1);
    EXPECT_FALSE(loaded(gcc));
}

TEST_F(Region, FrozenLoadingAndReSimulationLoadNothing) {
    const std::string gcc = put(kGcc, kRegion, 1, region_shard());
    init();
    overlay_loader_set_load_freeze(1);
    EXPECT_EQ(overlay_loader_load_frozen(), 1);
    EXPECT_EQ(try_load_region(0x80000000u, kRegion), 0);
    overlay_loader_set_load_freeze(0);
    g_test_resimulating = 1;
    EXPECT_EQ(try_load_region(0x80000000u, kRegion), 0);
    EXPECT_FALSE(loaded(gcc));
    g_test_resimulating = 0;
    EXPECT_EQ(try_load_region(0x80000000u, kRegion), 1);
}

TEST_F(Region, PastTheRowLimitLaterShardsGetNoRows) {
    // Manifests beside empty shard files in a stamped folder: nothing is
    // opened. 40,000 + 30,000 functions pass the 65,536 rows.
    stamp(folder(kGcc));
    auto manifest = [](int n, uint32_t base) {
        std::string t;
        char line[64];
        for (int i = 0; i < n; ++i) {
            const uint32_t a = base + uint32_t(i) * 4;
            std::snprintf(line, sizeof line, "F %08x 0\nR %08x 4\n", a, a);
            t += line;
        }
        return t;
    };
    const std::string a = folder(kGcc) + "/" + shard_name(0x00100000u, 1);
    const std::string b = folder(kGcc) + "/" + shard_name(0x00140000u, 2);
    const std::string c = folder(kGcc) + "/" + shard_name(0x00180000u, 3);
    for (const std::string &p : {a, b, c}) write_file(p, "", 0755);
    write_file(manifest_of(a), manifest(40000, 0x80100000u));
    write_file(manifest_of(b), manifest(30000, 0x80140000u));
    write_file(manifest_of(c), manifest(10, 0x80180000u));
    init();
    EXPECT_EQ(g_overlay_lazy_row_count, OVERLAY_LAZY_ROW_CAP);
    EXPECT_EQ(g_overlay_lazy_overflow, 1);
    // Rows are entered in scan (directory) order: the shard that meets the
    // limit gets what rows remain, every later one none.
    int remaining = OVERLAY_LAZY_ROW_CAP;
    ASSERT_EQ(overlay_cache_index_count(), 3);
    for (int i = 0; i < 3; ++i) {
        const PsxOverlayCacheEntry *e = overlay_cache_index_entry(i);
        const int want = e->func_count < remaining ? e->func_count : remaining;
        EXPECT_EQ(e->indexed_count, want) << e->path;
        remaining -= want;
        if (e->indexed_count < e->func_count) remaining = 0;
        if (want > 0) {
            EXPECT_TRUE(overlay_exact_bit_test(0x80000000u | e->region)) << e->path;
        }
    }
}

// -------------------------------------------------------------- the miss cache

TEST_F(Region, ARememberedMissHoldsWhileItsThreeGenerationsDo) {
    const std::string gcc = put(kGcc, kRegion, 1, region_shard());
    init();
    const uint32_t miss = 0x80109000u;
    overlay_lazy_miss_remember(miss);
    EXPECT_TRUE(overlay_lazy_miss_cached(miss));
    EXPECT_FALSE(overlay_lazy_miss_cached(miss + 4)) << "another address";

    // A store into a page an indexed manifest watches.
    psx_write_word(kEntry + 8, 0x11111111u);
    EXPECT_FALSE(overlay_lazy_miss_cached(miss));
    overlay_lazy_miss_remember(miss);

    // A store elsewhere changes nothing.
    psx_write_word(0x80170000u, 0x22222222u);
    EXPECT_TRUE(overlay_lazy_miss_cached(miss));

    // A page newly becoming code.
    dirty_ram_mark_executable_range(0x00170000u, 0x1000);
    EXPECT_FALSE(overlay_lazy_miss_cached(miss));
    overlay_lazy_miss_remember(miss);

    // A shard load.
    psx_write_word(kEntry + 8, plain_code(64)[2]);
    ASSERT_EQ(load_one_dll(gcc.c_str(), nullptr), 2) << last();
    EXPECT_FALSE(overlay_lazy_miss_cached(miss));
    overlay_lazy_miss_remember(miss);

    // A rescan.
    overlay_loader_rescan();
    EXPECT_FALSE(overlay_lazy_miss_cached(miss));
    overlay_lazy_miss_remember(miss);

    // A forgotten miss list, which also forgets the checked regions.
    EXPECT_EQ(try_load_region(0x80000000u, 0x00109000u), 0);
    EXPECT_EQ(overlay_lazy_checked_count(), 1);
    overlay_lazy_miss_remember(miss);
    overlay_loader_clear_lazy_miss();
    EXPECT_FALSE(overlay_lazy_miss_cached(miss));
    EXPECT_EQ(overlay_lazy_checked_count(), 0);
}

TEST_F(Region, AGenerationPassingAllOnesClearsTheCacheAndRestartsAtOne) {
    init();
    for (uint32_t *gen : {&g_overlay_lazy_loader_gen, &g_overlay_lazy_watched_code_gen}) {
        *gen = 0xFFFFFFFFu;
        overlay_lazy_miss_remember(0x80120000u);
        overlay_lazy_miss_remember(0x80130004u);
        if (gen == &g_overlay_lazy_loader_gen)
            overlay_loader_clear_lazy_miss();
        else
            overlay_loader_note_code_write();
        EXPECT_EQ(*gen, 1u);
        EXPECT_FALSE(overlay_lazy_miss_cached(0x80120000u));
        EXPECT_FALSE(overlay_lazy_miss_cached(0x80130004u));
        // An emptied entry never answers, not even for address 0.
        EXPECT_FALSE(overlay_lazy_miss_cached(0));
    }
}

TEST_F(Region, AFreshCacheAnswersNothing) {
    init();
    EXPECT_EQ(g_overlay_lazy_loader_gen, 1u);
    EXPECT_EQ(g_overlay_lazy_watched_code_gen, 1u);
    EXPECT_FALSE(overlay_lazy_miss_cached(0));
    EXPECT_FALSE(overlay_lazy_miss_cached(0x80100000u));
}

} // namespace
} // namespace loader_test
