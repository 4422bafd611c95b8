// Loading one shard: a table of rejections (each returns 0 with its
// message, registers nothing, adds no loaded path and leaves the library
// closed: a shard that was opened runs its destructor, which leaves a mark
// file; one refused before opening leaves none); an identical pair in
// another file reused; a function whose range is written outside KSEG0
// left out and its pair not kept; a shard that no longer fits the
// candidate table suppressed for good; and an accepted shard with its
// candidates, owner and callback table.
#include <dlfcn.h>
#include <unistd.h>

#include "loader_world.h"
#include "overlays/overlay_callbacks.h"

namespace loader_test {
namespace {

constexpr uint32_t kCode = 0x80100000u;
constexpr uint32_t kRegion = kCode & 0x1FFFFFFFu;

// A shard of n functions of 16 words each over the code at kCode.
Shard shard_of(int n) {
    Shard s;
    for (int i = 0; i < n; ++i) {
        const uint32_t entry = kCode + uint32_t(i) * 0x40;
        s.funcs.push_back(Func{entry, {{entry, 0x40}}});
    }
    return s;
}

// Where a row puts its files: the KSEG0 folder of the gcc tree and a
// scratch folder outside the cache tree for marks.
struct Place {
    std::string folder, scratch;
    std::string shard(uint32_t tag) const { return folder + "/" + shard_name(kRegion, tag); }
    std::string mark(const std::string &name) const { return scratch + "/" + name + ".closed"; }
};

// What a row expects of its load.
struct Rejection {
    std::string path;
    std::string message;  // the whole message, or its start when prefix
    bool prefix = false;
    bool opened = false;  // the library was opened (and so closed again)
    std::string mark;     // the shard's mark file; empty when no library could carry one
};

// A shard with its mark, built into the folder; the row's rejection.
Rejection built(const Place &at, Shard s, uint32_t tag, bool opened, const std::string &message_after_path) {
    Rejection r;
    r.path = at.shard(tag);
    r.mark = s.mark = at.mark(hex8(tag));
    EXPECT_TRUE(build_shard(kGcc, s, r.path));
    r.opened = opened;
    r.message = message_after_path;
    return r;
}

// n hard links of one shard in the folder, each with its own copy of the
// manifest, all loaded; the return values are checked against want(i).
void load_links(const Place &at, const Shard &s, int n, int (*want)(int)) {
    const std::string base = at.shard(0x10000);
    ASSERT_TRUE(build_shard(kGcc, s, base));
    const std::string manifest = slurp(manifest_of(base));
    for (int i = 0; i < n; ++i) {
        const std::string path = at.shard(uint32_t(i));
        ASSERT_EQ(link(base.c_str(), path.c_str()), 0) << path;
        write_file(manifest_of(path), manifest);
        const int got = load_one_dll(path.c_str(), nullptr);
        if (got != want(i)) {
            ADD_FAILURE() << "load " << i << " of " << path << " answered " << got << ": " << overlay_loader_last_msg();
            return;
        }
    }
}

Rejection loaded_dll_table_full(const Place &at) {
    // The first link registers its pair; every other one is that pair
    // again: nothing registered, but a loaded path all the same.
    Shard s = shard_of(1);
    s.pair_line = s.pair_export = true;
    load_links(at, s, OVERLAY_LOADED_CAP, [](int i) { return i == 0 ? 1 : -1; });
    EXPECT_EQ(overlay_loaded_path_count(), OVERLAY_LOADED_CAP);
    EXPECT_EQ(g_overlay_counters.pair_aliases, uint64_t(OVERLAY_LOADED_CAP - 1));
    EXPECT_EQ(overlay_owner_count(), 1);
    // Another shard altogether: refused before it is opened.
    Rejection r = built(at, shard_of(1), 0x20000, false, "");
    r.message = "*** LOADED-DLL TABLE FULL (4096): refusing " + r.path +
                " -- its region stays interpreted. Raise MAX_LOADED_DLLS.";
    return r;
}

Rejection owner_table_full(const Place &at) {
    // Every owner is a loaded path, and the loaded paths are as many as the
    // owners and checked first: with the owner table full the loaded-path
    // table is full too, so it is the loaded-path limit that refuses the
    // next shard ("overlay DLL owner table full" cannot be reached here).
    // Links of a shard without a pair id: each one registers again.
    load_links(at, shard_of(1), OVERLAY_OWNER_CAP, [](int) { return 1; });
    EXPECT_EQ(overlay_owner_count(), OVERLAY_OWNER_CAP);
    EXPECT_EQ(g_overlay_counters.shards_loaded, OVERLAY_OWNER_CAP);
    EXPECT_EQ(g_overlay_cand_count, OVERLAY_OWNER_CAP);
    Rejection r = built(at, shard_of(1), 0x20000, false, "");
    r.message = "*** LOADED-DLL TABLE FULL (4096): refusing " + r.path +
                " -- its region stays interpreted. Raise MAX_LOADED_DLLS.";
    return r;
}

Rejection no_manifest(const Place &at) {
    Rejection r = built(at, shard_of(1), 1, false, "");
    fs::remove(manifest_of(r.path));
    r.message = "no/empty manifest " + manifest_of(r.path) + " — DLL left to interpreter";
    return r;
}

Rejection empty_manifest(const Place &at) {
    Rejection r = built(at, shard_of(1), 1, false, "");
    write_file(manifest_of(r.path), "");
    r.message = "no/empty manifest " + manifest_of(r.path) + " — DLL left to interpreter";
    return r;
}

Rejection segment_of_another_folder(const Place &at) {
    // A KUSEG manifest in the KSEG0 folder.
    Shard s;
    s.segment_line = "S 0";
    s.funcs = {Func{kRegion, {{kCode, 0x40}}}};
    Rejection r = built(at, s, 1, false, "");
    r.message = "manifest " + manifest_of(r.path) +
                " names segment 0x00000000, not its directory's 0x80000000 -- DLL left to interpreter";
    return r;
}

Rejection not_a_library(const Place &at) {
    Rejection r;
    r.path = at.shard(1);
    write_file(r.path, "this is no shared object\n", 0755);
    write_file(manifest_of(r.path), manifest_text(shard_of(1)));
    r.message = "dlopen(" + r.path + ") failed: ";
    r.prefix = true;
    return r;
}

Rejection abi_24(const Place &at) {
    Shard s = shard_of(1);
    s.abi = 24;
    Rejection r = built(at, s, 1, true, "");
    r.message = "ABI/flavor mismatch in " + r.path + ": dll=0x18 runtime=0x19 — rejecting without pathname deletion";
    return r;
}

std::string pair_mismatch(const std::string &path) {
    return "DLL/manifest pair mismatch in " + path + " -- rejecting without deleting (publication may be in progress)";
}

Rejection pair_export_without_line(const Place &at) {
    Shard s = shard_of(1);
    s.pair_export = true;
    Rejection r = built(at, s, 1, true, "");
    r.message = pair_mismatch(r.path);
    return r;
}

Rejection pair_line_without_export(const Place &at) {
    Shard s = shard_of(1);
    s.pair_line = true;
    Rejection r = built(at, s, 1, true, "");
    r.message = pair_mismatch(r.path);
    return r;
}

Rejection pair_export_of_another_id(const Place &at) {
    Shard s = shard_of(1);
    s.pair_line = s.pair_export = true;
    s.pair_export_value = s.pair_id + 1;
    Rejection r = built(at, s, 1, true, "");
    r.message = pair_mismatch(r.path);
    return r;
}

Rejection no_init(const Place &at) {
    Shard s = shard_of(1);
    s.init = false;
    Rejection r = built(at, s, 1, true, "");
    r.message = "no overlay_init in " + r.path;
    return r;
}

Rejection missing_function(const Place &at) {
    Shard s = shard_of(3);
    s.funcs[1].exported = false;
    Rejection r = built(at, s, 1, true, "");
    r.message = "manifest/export mismatch in " + r.path + ": missing func_80100040 -- rejecting whole DLL";
    return r;
}

Rejection no_flush(const Place &at) {
    Shard s = shard_of(1);
    s.flush = false;
    Rejection r = built(at, s, 1, true, "");
    r.message = "no ABI-v11 cycle flush export in " + r.path;
    return r;
}

struct Row {
    const char *name;
    Rejection (*make)(const Place &);
};
void PrintTo(const Row &row, std::ostream *out) { *out << row.name; }

const Row kRows[] = {
    {"LoadedDllTableFull", loaded_dll_table_full},
    {"OwnerTableFullMeetsTheLoadedDllLimitFirst", owner_table_full},
    {"NoManifest", no_manifest},
    {"EmptyManifest", empty_manifest},
    {"SegmentOfAnotherFolder", segment_of_another_folder},
    {"NotALibrary", not_a_library},
    {"Abi24", abi_24},
    {"PairExportWithoutPLine", pair_export_without_line},
    {"PLineWithoutPairExport", pair_line_without_export},
    {"PairExportOfAnotherId", pair_export_of_another_id},
    {"NoOverlayInit", no_init},
    {"MissingFunctionExport", missing_function},
    {"NoCycleFlush", no_flush},
};

class Load : public LoaderWorld {
protected:
    void SetUp() override {
        LoaderWorld::SetUp();
        init(); // an empty cache tree: the shards below are in no index
        place_words(kCode, plain_code(256));
    }
    Place place() const { return Place{folder(kGcc), dir.path()}; }
    static bool loaded(const std::string &path) { return overlay_loaded_path_has(path.c_str()) != 0; }
};

class Rejects : public Load, public ::testing::WithParamInterface<Row> {};

TEST_P(Rejects, NothingIsRegisteredAndTheLibraryIsClosed) {
    const Rejection r = GetParam().make(place());
    ASSERT_FALSE(HasFailure());
    const int cands = g_overlay_cand_count, valid = g_overlay_counters.valid_count;
    const int paths = overlay_loaded_path_count(), owners = overlay_owner_count();
    const uint64_t aliases = g_overlay_counters.pair_aliases;

    EXPECT_EQ(load_one_dll(r.path.c_str(), nullptr), 0);
    if (r.prefix) {
        EXPECT_EQ(last().substr(0, r.message.size()), r.message) << last();
    } else {
        EXPECT_EQ(last(), r.message);
    }
    EXPECT_EQ(g_overlay_cand_count, cands);
    EXPECT_EQ(g_overlay_counters.valid_count, valid);
    EXPECT_EQ(overlay_loaded_path_count(), paths);
    EXPECT_EQ(overlay_owner_count(), owners);
    EXPECT_EQ(g_overlay_counters.pair_aliases, aliases);
    EXPECT_FALSE(loaded(r.path));
    if (!r.mark.empty()) {
        EXPECT_EQ(fs::exists(r.mark), r.opened) << (r.opened ? "opened, so it must have been closed"
                                                             : "refused before it was opened");
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, Rejects, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

TEST_F(Load, AnIdenticalPairInAnotherFileReusesTheFirst) {
    Shard s = shard_of(2);
    s.pair_line = s.pair_export = true;
    s.header = "# tolvane overlay provenance hosted-v1";
    const Place at = place();
    const std::string first = at.shard(1), copy = at.shard(2);
    ASSERT_TRUE(build_shard(kGcc, s, first));
    s.mark = at.mark("copy");
    ASSERT_TRUE(build_shard(kGcc, s, copy));

    ASSERT_EQ(load_one_dll(first.c_str(), nullptr), 2) << last();
    EXPECT_EQ(load_one_dll(copy.c_str(), nullptr), -1) << last();
    EXPECT_EQ(last(), "validated duplicate overlay pair in " + copy + " -- reusing canonical candidate bundle");
    EXPECT_EQ(g_overlay_cand_count, 2);
    EXPECT_EQ(g_overlay_counters.pair_aliases, 1u);
    EXPECT_EQ(overlay_owner_count(), 1);
    EXPECT_EQ(overlay_loaded_path_count(), 2);
    EXPECT_TRUE(loaded(copy));
    EXPECT_TRUE(fs::exists(s.mark)) << "the copy's library is closed";
}

TEST_F(Load, AFunctionWithAKusegRangeIsLeftOutAndThePairIsNotKept) {
    // Five functions of 16 bytes; the third one's range is written as a
    // KUSEG address: the reader takes it, the structural check does not.
    Shard s;
    for (uint32_t i = 0; i < 5; ++i) s.funcs.push_back(Func{kCode + i * 0x10, {{kCode + i * 0x10, 0x10}}});
    s.funcs[2].ranges[0].start = kRegion + 0x20;
    s.pair_line = s.pair_export = true;
    const Place at = place();
    const std::string first = at.shard(1), copy = at.shard(2);
    ASSERT_TRUE(build_shard(kGcc, s, first));
    ASSERT_TRUE(build_shard(kGcc, s, copy));
    ASSERT_NE(slurp(manifest_of(first)).find("R 00100020 10\n"), std::string::npos);

    ASSERT_EQ(load_one_dll(first.c_str(), nullptr), 4) << last();
    EXPECT_EQ(last(), "loaded " + first + " -> 4 manifest candidates");
    EXPECT_EQ(g_overlay_cand_count, 4);
    EXPECT_EQ(overlay_exact_head(kRegion + 0x20), -1);
    EXPECT_GE(overlay_exact_head(kRegion + 0x30), 0);
    // No pair was kept: the same pair in another file loads again.
    EXPECT_EQ(load_one_dll(copy.c_str(), nullptr), 4) << last();
    EXPECT_EQ(g_overlay_cand_count, 8);
    EXPECT_EQ(g_overlay_counters.pair_aliases, 0u);
    EXPECT_EQ(overlay_owner_count(), 2);
}

TEST_F(Load, AShardThatNoLongerFitsTheCandidateTableIsSuppressedForGood) {
    // A 12-function shard in the cache index (a stamped folder: the
    // preflight does not open it).
    const Place at = place();
    stamp(at.folder);
    Shard twelve = shard_of(12);
    twelve.mark = at.mark("twelve");
    const std::string path = at.shard(1);
    ASSERT_TRUE(build_shard(kGcc, twelve, path));
    overlay_loader_rescan();
    ASSERT_GE(overlay_cache_find_path(path.c_str()), 0);

    // 32,758 candidates from eight tcc shards outside the cache tree, one
    // word of code each.
    constexpr uint32_t kBulk = 0x80200000u;
    constexpr int kTotal = OVERLAY_CAND_CAP - 10, kPerShard = 4096;
    place_words(kBulk, plain_code(kTotal, 0x100));
    for (int done = 0, n = 0; done < kTotal; done += n) {
        n = std::min(kPerShard, kTotal - done);
        Shard bulk;
        for (int i = 0; i < n; ++i) {
            const uint32_t a = kBulk + uint32_t(done + i) * 4;
            bulk.funcs.push_back(Func{a, {{a, 4}}});
        }
        const std::string p = dir.path() + "/bulk/tcc/" + shard_name(kBulk & 0x1FFFFFFFu, uint32_t(done));
        ASSERT_TRUE(build_shard(kTcc, bulk, p));
        ASSERT_EQ(load_one_dll(p.c_str(), nullptr), n) << last();
    }
    ASSERT_EQ(g_overlay_cand_count, kTotal);

    const uint64_t overflow = g_overlay_counters.cand_overflow;
    EXPECT_EQ(load_one_dll(path.c_str(), nullptr), 0);
    EXPECT_EQ(last(), "*** CANDIDATE TABLE SHORTFALL (32768): suppressing " + path +
                          " (12 manifest candidates, 10 slots remain); native coverage is falling back to the "
                          "interpreter");
    EXPECT_EQ(overlay_cache_index_entry(overlay_cache_find_path(path.c_str()))->suppressed, 1);
    EXPECT_EQ(g_overlay_counters.cand_overflow, overflow + 12);
    EXPECT_EQ(g_overlay_cand_count, kTotal);
    EXPECT_FALSE(fs::exists(twelve.mark)) << "suppressed before it was opened";

    // A rescan keeps the mark; the file is not tried again.
    overlay_loader_rescan();
    const int i = overlay_cache_find_path(path.c_str());
    ASSERT_GE(i, 0);
    EXPECT_EQ(overlay_cache_index_entry(i)->suppressed, 1);
    const std::string before = last();
    const size_t messages = g_loader_messages.size();
    EXPECT_EQ(load_one_dll(path.c_str(), nullptr), 0);
    EXPECT_EQ(last(), before);
    EXPECT_EQ(g_loader_messages.size(), messages);
    EXPECT_EQ(g_overlay_counters.cand_overflow, overflow + 12);
    EXPECT_FALSE(loaded(path));
}

TEST_F(Load, AnAcceptedShardRegistersEveryFunctionAndGetsTheCallbackTable) {
    Shard s = shard_of(3);
    const Place at = place();
    s.mark = at.mark("accepted");
    const std::string path = at.shard(1);
    ASSERT_TRUE(build_shard(kGcc, s, path));

    ASSERT_EQ(load_one_dll(path.c_str(), nullptr), 3) << last();
    EXPECT_EQ(last(), "loaded " + path + " -> 3 manifest candidates");
    EXPECT_EQ(g_overlay_cand_count, 3);
    EXPECT_EQ(g_overlay_counters.valid_count, 3);
    EXPECT_EQ(g_overlay_counters.shards_loaded, 1);
    EXPECT_EQ(overlay_owner_count(), 1);
    EXPECT_TRUE(loaded(path));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g_overlay_cands[i].entry, kRegion + uint32_t(i) * 0x40);
        EXPECT_EQ(g_overlay_cands[i].owner, 0);
        EXPECT_EQ(g_overlay_cands[i].flavor, OVERLAY_CACHE_FLAVOUR_GCC);
    }
    EXPECT_FALSE(fs::exists(s.mark)) << "an accepted library stays open";

    // The shard as loaded: it kept the callback table, and the owner's
    // flush is its overlay_flush_cycles.
    void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr) << "still loaded";
    const auto *table = static_cast<const void *const *>(dlsym(library, "g_shard_table"));
    const auto *flushes = static_cast<const int *>(dlsym(library, "g_shard_flushes"));
    ASSERT_NE(table, nullptr);
    ASSERT_NE(flushes, nullptr);
    EXPECT_EQ(*table, static_cast<const void *>(overlay_loader_callbacks()));
    ASSERT_NE(overlay_owner_flush(0), nullptr);
    overlay_owner_flush(0)();
    EXPECT_EQ(*flushes, 1);
    dlclose(library);
}

} // namespace
} // namespace loader_test
