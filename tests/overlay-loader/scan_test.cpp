// The loader's start over a scratch cache tree: the scan of both flavours'
// configuration folders and their segment folders with the inventory on
// standard error, the BIOS-resident preload, the rescan keeping the marks
// of known files (and doing nothing while frozen or re-simulating), the
// full cache index, the configuration-hash mismatch, the start itself
// (active flag, ds_init, status), the environment switches, and the
// publication of a shard into the running loader with the path checks.
#include <algorithm>
#include <functional>
#include <utility>

#include "loader_world.h"
#include "overlays/overlay_ci.h"

namespace loader_test {
namespace {

// Recorded messages that begin with prefix and end with suffix.
int count_said_like(const std::string &prefix, const std::string &suffix = "") {
    int n = 0;
    // The length test comes first: for a message shorter than the suffix, m.size() - suffix.size()
    // would wrap around. Asking for the sum of both lengths also keeps prefix and suffix from
    // matching the same characters. With the default empty suffix the last compare covers no
    // characters, so the prefix alone decides.
    for (const std::string &m : g_loader_messages)
        n += m.size() >= prefix.size() + suffix.size() && m.compare(0, prefix.size(), prefix) == 0 &&
             m.compare(m.size() - suffix.size(), suffix.size(), suffix) == 0;
    return n;
}

// fs::canonical throws when the path does not exist, so the file or folder must have been created
// before this is called.
std::string canonical(const std::string &path) { return fs::canonical(path).string(); }

// One function over `words` words of plain code placed at entry; the
// ranges are written as KSEG0 addresses whatever the entry's segment.
Func function_at(uint32_t entry, int words = 16) {
    // Keeps the low 29 bits and sets the KSEG0 base, so 0xA0106000 and 0x00106000 both become
    // 0x80106000. The Func itself keeps the entry as it was passed in.
    const uint32_t kseg0 = 0x80000000u | (entry & 0x1FFFFFFFu);
    place_words(kseg0, plain_code(words, entry));
    // The range length is in bytes: the default 16 words make 64, so functions placed 0x100 apart
    // do not overlap.
    return Func{entry, {{kseg0, uint32_t(words) * 4}}};
}

// ------------------------------------------------------ scan and inventory

class Scan : public LoaderWorld {
protected:
    // Five shards, one per folder: gcc's configuration folder (two
    // functions), its seg-kuseg and seg-kseg1 folders, tcc's configuration
    // folder (BIOS-resident) and its seg-kuseg folder.
    void build_tree() {
        // The two functions lie at KSEG0 addresses, but the file is named by the address without
        // its segment, 0x00100000. A failing ASSERT here or below leaves only build_tree, not the
        // test that called it.
        Shard kseg0;
        kseg0.funcs = {function_at(0x80100000u), function_at(0x80100100u)};
        paths.push_back(folder(kGcc) + "/" + shard_name(0x00100000u, 1));
        ASSERT_TRUE(build_shard(kGcc, kseg0, paths.back()));

        Shard kuseg;
        // The segment line and the seg- folder go together. The index test expects segment 0 for
        // this shard and 0xA0000000 for the next one, while shards without a line of their own are
        // expected under 0x80000000.
        kuseg.segment_line = "S 0";
        kuseg.funcs = {function_at(0x00104000u)};
        paths.push_back(folder(kGcc, OVERLAY_CACHE_SEG_KUSEG_DIR) + "/" + shard_name(0x00104000u, 2));
        ASSERT_TRUE(build_shard(kGcc, kuseg, paths.back()));

        Shard kseg1;
        kseg1.segment_line = "S A0000000";
        kseg1.funcs = {function_at(0xA0106000u)};
        paths.push_back(folder(kGcc, OVERLAY_CACHE_SEG_KSEG1_DIR) + "/" + shard_name(0x00106000u, 3));
        ASSERT_TRUE(build_shard(kGcc, kseg1, paths.back()));

        Shard resident;
        resident.funcs = {function_at(0x80108000u)};
        paths.push_back(folder(kTcc) + "/" + shard_name(0x00108000u, 4));
        ASSERT_TRUE(build_shard(kTcc, resident, paths.back()));
        // Dropping the last three characters removes ".so", so the marker sits beside the shard as
        // 00108000_00000004.resident. The text ends with a newline here and has none in the later
        // rescan test; both are taken as markers.
        write_file(paths.back().substr(0, paths.back().size() - 3) + ".resident", "tolvane bios resident shard v1\n");

        Shard tcc_kuseg;
        tcc_kuseg.segment_line = "S 0";
        tcc_kuseg.funcs = {function_at(0x0010A000u)};
        paths.push_back(folder(kTcc, OVERLAY_CACHE_SEG_KUSEG_DIR) + "/" + shard_name(0x0010A000u, 5));
        ASSERT_TRUE(build_shard(kTcc, tcc_kuseg, paths.back()));
    }
    // Filled in the order the scan is expected to index the files, so paths[i] is compared with
    // index entry i and paths[3] is the resident shard. Adding or moving a shard in build_tree
    // shifts these numbers in the tests.
    std::vector<std::string> paths;
};

TEST_F(Scan, TheInventoryListsEveryIndexedFileInIndexOrder) {
    build_tree();
    setenv("PSX_OVERLAY_CACHE_INVENTORY", "1", 1);
    // Capturing starts after the shards are built and covers only the start. The whole text is
    // compared, so any further line on standard error during init() fails the test.
    testing::internal::CaptureStderr();
    init();
    const std::string printed = testing::internal::GetCapturedStderr();

    EXPECT_EQ(printed, "overlay cache scan: 5 shared library file(s) indexed [arch=linux-x64]\n"
                       "  [0] 00100000_00000001.so (region=0x00100000, functions=2)\n"
                       "  [1] 00104000_00000002.so (region=0x00104000, functions=1)\n"
                       "  [2] 00106000_00000003.so (region=0x00106000, functions=1)\n"
                       "  [3] 00108000_00000004.so (region=0x00108000, functions=1, BIOS-resident)\n"
                       "  [4] 0010A000_00000005.so (region=0x0010A000, functions=1)\n");
    ASSERT_EQ(overlay_cache_index_count(), 5);
    // One expected value per entry, in the order of paths. The printed inventory does not show the
    // segment, so it is checked on the entries themselves; the three gcc shards report flavour 2
    // and the two tcc ones flavour 1.
    const uint32_t segments[] = {0x80000000u, 0x00000000u, 0xA0000000u, 0x80000000u, 0x00000000u};
    const int flavours[] = {2, 2, 2, 1, 1};
    for (int i = 0; i < 5; ++i) {
        const PsxOverlayCacheEntry *e = overlay_cache_index_entry(i);
        EXPECT_EQ(e->path, paths[size_t(i)]);
        EXPECT_EQ(e->segment, segments[i]) << e->path;
        EXPECT_EQ(e->flavor, flavours[i]) << e->path;
        EXPECT_EQ(e->resident, i == 3 ? 1u : 0u) << e->path;
        // This holds for the resident shard as well, although the start has already preloaded it.
        EXPECT_EQ(e->loaded_seen, -1) << e->path;
    }
}

TEST_F(Scan, TheResidentShardIsPreloadedAtStart) {
    build_tree();
    init();
    EXPECT_TRUE(said("preloaded 1 exact-guarded BIOS resident shard(s), 1 candidates"));
    EXPECT_EQ(overlay_loaded_path_count(), 1) << "only the resident shard is loaded";
    EXPECT_TRUE(overlay_loaded_path_has(paths[3].c_str()));
    ASSERT_EQ(g_overlay_cand_count, 1);
    // The function was declared at 0x80108000; the candidate holds its entry without the segment
    // bits.
    EXPECT_EQ(g_overlay_cands[0].entry, 0x00108000u);
    EXPECT_EQ(g_overlay_cands[0].flavor, OVERLAY_CACHE_FLAVOUR_TCC);
    EXPECT_EQ(g_overlay_cands[0].state, OVERLAY_CAND_VALID) << "its code is in RAM";

    // A rescan finds it loaded and preloads nothing again.
    g_loader_messages.clear();
    overlay_loader_rescan();
    EXPECT_EQ(count_said_like("preloaded "), 0);
    EXPECT_EQ(g_overlay_cand_count, 1);
}

// A marker written after the start makes a known shard resident at the
// next rescan; a suppressed one is left alone.
TEST_F(Scan, AMarkerWrittenLaterMakesAKnownShardResidentAtTheRescan) {
    build_tree();
    init();
    // The baseline is the one candidate of the tcc shard that was resident from the start; the
    // final count builds on it.
    ASSERT_EQ(g_overlay_cand_count, 1);
    // Both gcc shards get a marker, so the suppressed mark set next is the only thing that keeps
    // the second one from being preloaded.
    for (int i : {0, 1}) write_file(paths[size_t(i)].substr(0, paths[size_t(i)].size() - 3) + ".resident",
                                    "tolvane bios resident shard v1");
    overlay_cache_index_entry(overlay_cache_find_path(paths[1].c_str()))->suppressed = 1;
    g_loader_messages.clear();
    overlay_loader_rescan();
    EXPECT_EQ(overlay_cache_index_entry(overlay_cache_find_path(paths[0].c_str()))->resident, 1u);
    // The message counts this pass only: one shard, paths[0], whose two functions give two
    // candidates. Together with the one from the start that makes the three checked below.
    EXPECT_TRUE(said("preloaded 1 exact-guarded BIOS resident shard(s), 2 candidates"));
    EXPECT_TRUE(overlay_loaded_path_has(paths[0].c_str()));
    EXPECT_FALSE(overlay_loaded_path_has(paths[1].c_str())) << "suppressed";
    EXPECT_EQ(g_overlay_cand_count, 3);
}

// Values that leave the inventory off, at start and at rescans; a rescan
// with the variable on prints it.
TEST_F(LoaderWorld, TheInventoryIsSilentUnsetEmptyOrStartingWithZero) {
    stamp(folder(kGcc));
    // An empty file is enough here, since the shard is indexed by its name; the inventory then
    // shows functions=0 for it.
    write_file(folder(kGcc) + "/" + shard_name(0x00100000u, 1), "", 0755);
    testing::internal::CaptureStderr();
    init();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "unset";
    // The first character decides, not the numeric value: "0x1" would be non-zero as a number and
    // still leaves the inventory off.
    for (const char *off : {"0", "", "0x1"}) {
        setenv("PSX_OVERLAY_CACHE_INVENTORY", off, 1);
        testing::internal::CaptureStderr();
        overlay_loader_rescan();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "'" << off << "'";
    }
    // The value need not be a number. Nothing new has appeared in the folder, so this also shows
    // that a rescan prints the whole index and not just its additions.
    setenv("PSX_OVERLAY_CACHE_INVENTORY", "yes", 1);
    testing::internal::CaptureStderr();
    overlay_loader_rescan();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "overlay cache scan: 1 shared library file(s) indexed [arch=linux-x64]\n"
              "  [0] 00100000_00000001.so (region=0x00100000, functions=0)\n");
}

// ----------------------------------------------------------------- rescan

TEST_F(LoaderWorld, ARescanIndexesANewFileOnceAndKeepsTheMarksOfKnownOnes) {
    // Empty shard files in a stamped folder: nothing is opened.
    stamp(folder(kGcc));
    const std::string a = folder(kGcc) + "/" + shard_name(0x00100000u, 1);
    const std::string b = folder(kGcc) + "/" + shard_name(0x00110000u, 2);
    write_file(a, "", 0755);
    write_file(b, "", 0755);
    init();
    ASSERT_EQ(overlay_cache_index_count(), 2);
    // The entries are looked up by path, so the test does not rest on the order in which the two
    // files were indexed.
    const int ia = overlay_cache_find_path(a.c_str()), ib = overlay_cache_find_path(b.c_str());
    ASSERT_GE(ia, 0);
    ASSERT_GE(ib, 0);
    // The marks are set by hand, a different one on each entry, so that no load has to fail first
    // and each mark can be followed through the rescan separately.
    overlay_cache_index_entry(ia)->load_failed = 1;
    overlay_cache_index_entry(ib)->suppressed = 1;

    const std::string c = folder(kGcc) + "/" + shard_name(0x00120000u, 3);
    write_file(c, "", 0755);
    // Read after the start and before the rescan, because the start may move the generation too;
    // the comparison below must see the rescan's step alone.
    const uint32_t gen = g_overlay_lazy_loader_gen;
    overlay_loader_rescan();
    ASSERT_EQ(overlay_cache_index_count(), 3);
    EXPECT_GT(g_overlay_lazy_loader_gen, gen) << "remembered misses are retried";
    EXPECT_EQ(overlay_cache_index_entry(overlay_cache_find_path(a.c_str()))->load_failed, 1);
    EXPECT_EQ(overlay_cache_index_entry(overlay_cache_find_path(b.c_str()))->suppressed, 1);
    const int ic = overlay_cache_find_path(c.c_str());
    ASSERT_GE(ic, 0);
    EXPECT_EQ(overlay_cache_index_entry(ic)->load_failed, 0);
    EXPECT_EQ(overlay_cache_index_entry(ic)->suppressed, 0);
    // The file is empty, so region and tag can come only from its name, 00120000_00000003.so.
    EXPECT_EQ(overlay_cache_index_entry(ic)->region, 0x00120000u);
    EXPECT_EQ(overlay_cache_index_entry(ic)->tag, 3u);

    // All three files are still in the folder, so a scan that failed to recognise known paths
    // would raise the count here.
    overlay_loader_rescan();
    EXPECT_EQ(overlay_cache_index_count(), 3) << "nothing new";
}

TEST_F(LoaderWorld, ARescanDoesNothingWhileFrozenOrReSimulating) {
    stamp(folder(kGcc));
    init();
    ASSERT_EQ(overlay_cache_index_count(), 0);
    // Written after the start, so only a rescan can bring this file into the index.
    write_file(folder(kGcc) + "/" + shard_name(0x00100000u, 1), "", 0755);
    const uint32_t gen = g_overlay_lazy_loader_gen;

    // Each hold is tried alone: the freeze is lifted before re-simulation is switched on, so
    // neither check can pass because of the other.
    overlay_loader_set_load_freeze(1);
    overlay_loader_rescan();
    EXPECT_EQ(overlay_cache_index_count(), 0) << "frozen";
    overlay_loader_set_load_freeze(0);
    g_test_resimulating = 1;
    overlay_loader_rescan();
    EXPECT_EQ(overlay_cache_index_count(), 0) << "re-simulating";
    // The generation stays put as well, so a rescan that was held back does not cause remembered
    // misses to be tried again.
    EXPECT_EQ(g_overlay_lazy_loader_gen, gen);

    g_test_resimulating = 0;
    // The same call now finds the file. This proves that the file could be indexed all along and
    // that the zeros above came from the two holds.
    overlay_loader_rescan();
    EXPECT_EQ(overlay_cache_index_count(), 1);
}

TEST_F(LoaderWorld, ARescanBeforeTheStartDoesNothing) {
    stamp(folder(kGcc));
    write_file(folder(kGcc) + "/" + shard_name(0x00100000u, 1), "", 0755);
    // There has been no init() here, so the loader has not yet been given a root or a game to scan
    // for.
    overlay_loader_rescan();
    EXPECT_EQ(overlay_cache_index_count(), 0);
}

// -------------------------------------------------------------- full index

TEST_F(LoaderWorld, PastTheIndexCapacityFurtherFilesAreIgnoredWithOneMessage) {
    const std::string f = folder(kGcc);
    stamp(f);
    // The bound is inclusive, which creates one file more than the index holds. Each temporary
    // stream creates an empty file and closes it at the end of its statement, so thousands of
    // files do not stay open at once.
    for (int i = 0; i <= PSX_OVERLAY_CACHE_CAP; ++i)
        std::ofstream(f + "/" + shard_name(0x00100000u + uint32_t(i) * 0x100u, uint32_t(i)));
    init();
    EXPECT_EQ(overlay_cache_index_count(), PSX_OVERLAY_CACHE_CAP);
    // The text between the folder and the suffix is left unchecked, so the test does not depend on
    // which file was the one too many.
    EXPECT_EQ(count_said_like("*** CACHE INDEX FULL (4096): further DLLs near " + f + "/",
                              " are being IGNORED \xE2\x80\x94 their regions will run interpreted. "
                              "Raise CACHE_IDX_CAP."),
              1);
    // Counts by the opening words alone, so a second message that names another folder or ends
    // differently would also be noticed.
    EXPECT_EQ(count_said_like("*** CACHE INDEX FULL"), 1);
}

// A game id from the game's configuration that is not one folder name
// never leads the scan out of the cache root.
TEST_F(LoaderWorld, AGameIdThatIsNotAFolderNameIndexesNothing) {
    // Shards where "<root>/../<game>/..." would lead: beside the root.
    const std::string outside = dir.path() + "/" + std::string(kGame) + "/gcc/linux-x64/" + config_name();
    // A stamped folder with a shard really exists at the place the id points to, so an index count
    // of zero means the id was refused and not that there was nothing to find.
    stamp(outside);
    std::ofstream(outside + "/" + shard_name(0x00100000u, 1));
    const std::string id = std::string("../") + kGame;
    overlay_loader_init(root().c_str(), id.c_str(), kConfigHash);
    EXPECT_EQ(overlay_cache_index_count(), 0);
    EXPECT_TRUE(said("overlay cache: game id '" + id + "' is not a folder name -- overlays run interpreted"));
    EXPECT_EQ(g_overlay_loader_active, 1) << "the loader runs, with nothing indexed";
}

// ------------------------------------------------- configuration mismatch

std::string mismatch(const char *flavour, const std::string &own, const std::string &other) {
    // Builds the complete text for one flavour: own is the configuration folder this runtime
    // reads, other the one where the shards were found.
    return std::string("*** OVERLAY CACHE HASH MISMATCH: this build reads ") + flavour + "/" + own +
           " but shards exist under " + flavour + "/" + other +
           ". The autocompile is writing to a DIFFERENT codegen/config hash than this runtime reads -> ALL overlays "
           "run INTERPRETED (slow). Fix overlay_autocompile_cmd's --recompiler/--runtime-include to match THIS "
           "build's framework.";
}

struct MismatchCase {
    const char *name;
    // Held as pointers to kGcc and kTcc, because the test finds a flavour in this list by
    // comparing addresses.
    std::vector<const Compiler *> other; // trees with shards under another configuration folder
    bool own_shard;                      // a shard in the runtime's own gcc folder too
};

// Lets GoogleTest show a failing case by its name instead of dumping the bytes of the struct.
void PrintTo(const MismatchCase &c, std::ostream *os) { *os << c.name; }

class Mismatch : public LoaderWorld, public ::testing::WithParamInterface<MismatchCase> {};

TEST_P(Mismatch, ShardsOnlyUnderAnotherConfigurationAreNamed) {
    const MismatchCase &c = GetParam();
    const std::string other = config_name(0xDEADBEEFu);
    // The files are empty and their folder is not stamped: the presence of a shard name under the
    // other configuration is enough to be reported.
    for (const Compiler *cc : c.other) write_file(platform(*cc) + "/" + other + "/" + shard_name(0x00100000u, 1), "");
    if (c.own_shard) {
        stamp(folder(kGcc));
        write_file(folder(kGcc) + "/" + shard_name(0x00100000u, 1), "", 0755);
    }
    init();
    for (const Compiler *cc : {&kGcc, &kTcc}) {
        // A shard in the runtime's own gcc folder silences both messages. In OwnShardsToo tcc has
        // shards only under the other configuration, and still nothing is said about it.
        const bool named = !c.own_shard && std::find(c.other.begin(), c.other.end(), cc) != c.other.end();
        EXPECT_EQ(count_said(mismatch(cc->name, config_name(), other)), named ? 1 : 0) << cc->name;
    }
    // The total is checked too, so a mismatch message with unexpected wording cannot slip past the
    // exact comparison above.
    EXPECT_EQ(count_said_like("*** OVERLAY CACHE HASH MISMATCH"),
              c.own_shard ? 0 : int(c.other.size()));
}

// GoogleTest builds the test names from these case names, so they must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Trees, Mismatch,
                         ::testing::Values(MismatchCase{"Gcc", {&kGcc}, false}, MismatchCase{"Tcc", {&kTcc}, false},
                                           MismatchCase{"Both", {&kGcc, &kTcc}, false},
                                           MismatchCase{"OwnShardsToo", {&kGcc, &kTcc}, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ start

TEST_F(LoaderWorld, TheStartTurnsTheLoaderOnAndCallsDsInitOnce) {
    // Starts at a value that is neither 0 nor 1, so reading 0 afterwards proves that the call
    // wrote it. The null pointers show that outputs the caller does not want may be left out.
    uint32_t active = 7;
    overlay_loader_get_status(&active, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr,
                              nullptr);
    EXPECT_EQ(active, 0u);
    EXPECT_EQ(g_overlay_loader_active, 0);
    init();
    EXPECT_EQ(g_overlay_loader_active, 1);
    ASSERT_EQ(g_ds_init_calls.size(), 1u);
    EXPECT_EQ(g_ds_init_calls[0].root, root());
    EXPECT_EQ(g_ds_init_calls[0].game, kGame);

    char dir_text[512], game[64];
    // Preset to -1 so that the zeros expected below must have been written by the call.
    int registered = -1, checked = -1;
    overlay_loader_get_status(&active, &registered, &checked, dir_text, sizeof dir_text, game, sizeof game, nullptr,
                              0, nullptr, nullptr, nullptr);
    EXPECT_EQ(active, 1u);
    EXPECT_EQ(registered, 0);
    EXPECT_EQ(checked, 0);
    EXPECT_EQ(std::string(dir_text), root());
    EXPECT_EQ(std::string(game), kGame);

    // Both buffers are too small on purpose. The texts are cut and still terminated: 8 bytes hold
    // the first 7 characters of the root, and 4 bytes hold "GAM".
    char small_dir[8], small_game[4];
    overlay_loader_get_status(nullptr, nullptr, nullptr, small_dir, sizeof small_dir, small_game, sizeof small_game,
                              nullptr, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(std::string(small_dir), root().substr(0, 7));
    EXPECT_EQ(std::string(small_game), "GAM");
}

// ------------------------------------------------------------ environment

OverlayCiSuppression suppression() {
    // Zeroed first, so a field that the call left alone would read as 0 and not as stack garbage.
    OverlayCiSuppression s{};
    overlay_ci_get_suppression(&s);
    return s;
}

std::vector<uint32_t> blocklist() {
    // Sized to the full capacity before the call, then cut to the number of entries the call
    // returns, so the comparisons see no unused zeros at the end.
    std::vector<uint32_t> out(OVERLAY_NATIVE_BLOCK_CAP);
    out.resize(size_t(overlay_loader_native_block_list(out.data(), int(out.size()))));
    return out;
}

// One start with the given variables. check runs after init() and reads the state the switches
// left behind; an empty messages list means that the environment must cause no message at all.
struct EnvCase {
    const char *name;
    std::vector<std::pair<const char *, const char *>> vars;
    std::vector<std::string> messages; // the environment's messages, in order
    std::function<void()> check;
};

// The value has four items, separated by commas and blanks, but seeds two entries: 0x80100000
// appears twice and counts once, and the 0 is dropped. The message quotes the value unchanged.
const char *const kBlockAll =
    "PSX_NATIVE_BLOCK seeded 2 native-block entries from '0x80100000, 0x80100010,0x80100000 0'";
const char *const kNativeOff = "PSX_OVERLAY_NATIVE_OFF set: native overlay exec OFF from boot";
const char *const kSuppress = "PSX_OVERLAY_IRQ_SUPPRESS set: native overlay IRQ checks suppressed from boot";
const char *const kBudget = "PSX_OVERLAY_IRQ_BUDGET set: native overlay IRQ checks every 256 guest cycle(s)";
const char *const kNoCdrom = "PSX_OVERLAY_IRQ_NO_CDROM set: native overlay CDROM-only IRQ checks suppressed";
const char *const kDefer = "PSX_OVERLAY_IRQ_DEFER_CDROM set: native overlay CDROM IRQ delivery deferred";
const char *const kPump = "PSX_OVERLAY_IRQ_POST_PUMP set: native overlay dispatch-return IRQ pump enabled";
const char *const kDiff = "PSX_OVERLAY_DIFF set: native/interp shadow diff ON from boot";
const char *const kDiffAddr = "PSX_OVERLAY_DIFF_ADDR set: shadow diff restricted to 0x80101234";

// Everything set; the rate limit's message is there only without SUPPRESS.
std::vector<std::pair<const char *, const char *>> all_vars(bool suppress) {
    // Listed roughly backwards compared with the expected messages, so the order of the messages
    // has to come from the loader and not from the order in which the variables were set.
    std::vector<std::pair<const char *, const char *>> v = {
        {"PSX_OVERLAY_DIFF_ADDR", "0x80101234"},
        {"PSX_OVERLAY_DIFF", "1"},
        {"PSX_OVERLAY_IRQ_POST_PUMP", "1"},
        {"PSX_OVERLAY_IRQ_DEFER_CDROM", "1"},
        {"PSX_OVERLAY_IRQ_NO_CDROM", "1"},
        {"PSX_OVERLAY_IRQ_BUDGET", "0x100"},
        {"PSX_OVERLAY_IRQ_RATELIMIT", "7"},
        {"PSX_OVERLAY_NATIVE_OFF", "1"},
        {"PSX_NATIVE_BLOCK", "0x80100000, 0x80100010,0x80100000 0"},
    };
    // Added after the rate limit, which stays set; expect_all(true) then shows that suppression
    // wins although both are present.
    if (suppress) v.push_back({"PSX_OVERLAY_IRQ_SUPPRESS", "1"});
    return v;
}

void expect_all(bool suppress) {
    const OverlayCiSuppression s = suppression();
    EXPECT_EQ(s.suppress_irq, 1);
    // The variable asks for 7 in both cases. Under full suppression the limit reads 0, and without
    // it the limit itself turns suppress_irq on, which is why that field is 1 either way.
    EXPECT_EQ(s.rate_limit, suppress ? 0u : 7u);
    EXPECT_EQ(s.budget_cycles, 256u);
    EXPECT_EQ(s.cdrom_only, 1);
    EXPECT_EQ(s.defer_cdrom, 1);
    EXPECT_EQ(overlay_loader_get_native_exec(), 0);
    EXPECT_EQ(g_overlay_irq_post_pump, 1);
    EXPECT_EQ(g_overlay_diff_mode, 1);
    // The diff address keeps its segment bits, whereas the block list below holds 0x80100010 as
    // 0x00100010.
    EXPECT_EQ(g_overlay_diff_addr, 0x80101234u);
    EXPECT_EQ(blocklist(), (std::vector<uint32_t>{0x00100000u, 0x00100010u}));
}

const EnvCase kEnvCases[] = {
    {"BlockList",
     {{"PSX_NATIVE_BLOCK", "0x80100000, 0x80100010,0x80100000 0"}},
     {kBlockAll},
     [] { EXPECT_EQ(blocklist(), (std::vector<uint32_t>{0x00100000u, 0x00100010u})); }},
    {"BlockOne",
     {{"PSX_NATIVE_BLOCK", "\t0xA0100020"}},
     {"PSX_NATIVE_BLOCK seeded 1 native-block entry from '\t0xA0100020'"},
     [] { EXPECT_EQ(blocklist(), (std::vector<uint32_t>{0x00100020u})); }},
    {"BlockOnlyZero",
     {{"PSX_NATIVE_BLOCK", "0"}},
     {"PSX_NATIVE_BLOCK seeded 0 native-block entries from '0'"},
     [] { EXPECT_TRUE(blocklist().empty()); }},
    {"NativeOff", {{"PSX_OVERLAY_NATIVE_OFF", "1"}}, {kNativeOff}, [] {
         EXPECT_EQ(overlay_loader_get_native_exec(), 0);
     }},
    {"Suppress", {{"PSX_OVERLAY_IRQ_SUPPRESS", "yes"}}, {kSuppress}, [] {
         // "yes" is accepted, so this switch does not need a number. A set flag with a rate limit
         // of 0 is how complete suppression reads.
         EXPECT_EQ(suppression().suppress_irq, 1);
         EXPECT_EQ(suppression().rate_limit, 0u);
     }},
    {"SuppressWinsOverRateLimit",
     {{"PSX_OVERLAY_IRQ_SUPPRESS", "1"}, {"PSX_OVERLAY_IRQ_RATELIMIT", "5"}},
     {kSuppress},
     [] {
         // The rate limit of 5 is neither stored nor announced: the expected messages hold the
         // suppression line alone.
         EXPECT_EQ(suppression().suppress_irq, 1);
         EXPECT_EQ(suppression().rate_limit, 0u);
     }},
    {"RateLimitHex",
     {{"PSX_OVERLAY_IRQ_RATELIMIT", "0x10"}},
     {"PSX_OVERLAY_IRQ_RATELIMIT set: native overlay IRQ checks every 16 call(s)"},
     [] {
         // The limit is parsed with its prefix, so "0x10" is 16, and setting a limit is enough to
         // turn suppress_irq on.
         EXPECT_EQ(suppression().suppress_irq, 1);
         EXPECT_EQ(suppression().rate_limit, 16u);
     }},
    {"RateLimitZeroIsOne",
     {{"PSX_OVERLAY_IRQ_RATELIMIT", "0"}},
     {"PSX_OVERLAY_IRQ_RATELIMIT set: native overlay IRQ checks every 1 call(s)"},
     [] {
         // Zero is raised to 1. A stored 0 would read the same as the complete suppression of the
         // cases above.
         EXPECT_EQ(suppression().suppress_irq, 1);
         EXPECT_EQ(suppression().rate_limit, 1u);
     }},
    {"Budget", {{"PSX_OVERLAY_IRQ_BUDGET", "0x100"}}, {kBudget}, [] {
         // Unlike the rate limit, a budget leaves suppress_irq off. Prefixes count here too:
         // "0x100" is 256, and "010" in the next case is octal and gives 8.
         EXPECT_EQ(suppression().budget_cycles, 256u);
         EXPECT_EQ(suppression().suppress_irq, 0);
     }},
    {"BudgetOctal",
     {{"PSX_OVERLAY_IRQ_BUDGET", "010"}},
     {"PSX_OVERLAY_IRQ_BUDGET set: native overlay IRQ checks every 8 guest cycle(s)"},
     [] { EXPECT_EQ(suppression().budget_cycles, 8u); }},
    {"NoCdrom", {{"PSX_OVERLAY_IRQ_NO_CDROM", "1"}}, {kNoCdrom}, [] {
         EXPECT_EQ(suppression().cdrom_only, 1);
     }},
    {"DeferCdrom", {{"PSX_OVERLAY_IRQ_DEFER_CDROM", "1"}}, {kDefer}, [] {
         EXPECT_EQ(suppression().defer_cdrom, 1);
     }},
    {"PostPump", {{"PSX_OVERLAY_IRQ_POST_PUMP", "1"}}, {kPump}, [] { EXPECT_EQ(g_overlay_irq_post_pump, 1); }},
    {"Diff", {{"PSX_OVERLAY_DIFF", "1"}}, {kDiff}, [] { EXPECT_EQ(g_overlay_diff_mode, 1); }},
    {"DiffAddr", {{"PSX_OVERLAY_DIFF_ADDR", "0x80101234"}}, {kDiffAddr}, [] {
         // An address alone only narrows the diff; the mode stays off until its own variable is
         // set.
         EXPECT_EQ(g_overlay_diff_addr, 0x80101234u);
         EXPECT_EQ(g_overlay_diff_mode, 0);
     }},
    {"PerfDiag", {{"PSX_RUNTIME_PERF_DIAG", "1"}}, {}, [] { EXPECT_EQ(g_overlay_native_hot_enabled, 1); }},
    {"OffValues",
     {{"PSX_NATIVE_BLOCK", ""},
      {"PSX_OVERLAY_NATIVE_OFF", "0"},
      {"PSX_OVERLAY_IRQ_SUPPRESS", "0"},
      {"PSX_OVERLAY_IRQ_RATELIMIT", ""},
      {"PSX_OVERLAY_IRQ_BUDGET", ""},
      {"PSX_OVERLAY_IRQ_NO_CDROM", "0"},
      {"PSX_OVERLAY_IRQ_DEFER_CDROM", ""},
      {"PSX_OVERLAY_IRQ_POST_PUMP", "0"},
      {"PSX_OVERLAY_DIFF", "0"},
      {"PSX_OVERLAY_DIFF_ADDR", ""},
      {"PSX_RUNTIME_PERF_DIAG", "0"}},
     {},
     [] {
         // Switches are off when empty or "0". The rate limit has to use the empty form here,
         // because "0" would turn it on with a limit of 1, as RateLimitZeroIsOne shows.
         const OverlayCiSuppression s = suppression();
         EXPECT_EQ(s.suppress_irq, 0);
         EXPECT_EQ(s.rate_limit, 0u);
         EXPECT_EQ(s.budget_cycles, 0u);
         EXPECT_EQ(s.cdrom_only, 0);
         EXPECT_EQ(s.defer_cdrom, 0);
         // Native execution is the one setting here whose resting value is 1.
         EXPECT_EQ(overlay_loader_get_native_exec(), 1);
         EXPECT_EQ(g_overlay_irq_post_pump, 0);
         EXPECT_EQ(g_overlay_diff_mode, 0);
         EXPECT_EQ(g_overlay_diff_addr, 0u);
         EXPECT_EQ(g_overlay_native_hot_enabled, 0);
         EXPECT_TRUE(blocklist().empty());
     }},
    {"AllWithSuppress",
     all_vars(true),
     {kBlockAll, kNativeOff, kSuppress, kBudget, kNoCdrom, kDefer, kPump, kDiff, kDiffAddr},
     [] { expect_all(true); }},
    {"AllWithRateLimit",
     all_vars(false),
     {kBlockAll, kNativeOff, "PSX_OVERLAY_IRQ_RATELIMIT set: native overlay IRQ checks every 7 call(s)", kBudget,
      kNoCdrom, kDefer, kPump, kDiff, kDiffAddr},
     [] { expect_all(false); }},
};

void PrintTo(const EnvCase &c, std::ostream *os) { *os << c.name; }

class Env : public LoaderWorld, public ::testing::WithParamInterface<EnvCase> {};

TEST_P(Env, TheSwitchActsWithItsMessage) {
    const EnvCase &c = GetParam();
    // The variables must be in place before init(), since the switches take effect during the
    // start.
    for (const auto &[name, value] : c.vars) setenv(name, value, 1);
    init();
    // Only messages that begin with "PSX_" are kept, so other lines of the start do not matter.
    // The vectors are compared whole, which checks order, wording and the absence of extra
    // messages together.
    std::vector<std::string> got;
    for (const std::string &m : g_loader_messages)
        if (m.rfind("PSX_", 0) == 0) got.push_back(m);
    EXPECT_EQ(got, c.messages);
    c.check();
}

INSTANTIATE_TEST_SUITE_P(Switches, Env, ::testing::ValuesIn(kEnvCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ------------------------------------------------------------ publication

class Publish : public LoaderWorld {
protected:
    // A two-function gcc shard at path (code in RAM), its destructor
    // creating mark when given.
    static void put(const std::string &path, const std::string &mark = "") {
        Shard s;
        s.funcs = {function_at(0x80100000u), function_at(0x80100100u)};
        s.mark = mark;
        ASSERT_TRUE(build_shard(kGcc, s, path));
    }
    // All these shards share one region and differ only in the tag, so a new tag gives a new file
    // over the same code addresses.
    std::string shard(uint32_t tag) const { return folder(kGcc) + "/" + shard_name(0x00100000u, tag); }
    // The mark files lie beside the cache root and not in it, so a scan of the root does not meet
    // them.
    std::string mark(const char *name) const { return dir.path() + "/" + name; }
};

TEST_F(Publish, AShardInsideTheRootIsLoadedOnCommitAndOnlyOnce) {
    init();
    const std::string path = shard(1);
    // Built after the start, so the start's own scan has not seen the file and the publication is
    // what brings it in.
    put(path);
    OverlayPublished *h = overlay_loader_prepare_published(path.c_str());
    ASSERT_NE(h, nullptr) << last();
    // The result is the number of functions loaded, two for this shard. A prepared handle ends
    // either in this call or in overlay_loader_discard_prepared.
    EXPECT_EQ(overlay_loader_commit_published(h), 2) << last();
    // A published shard is recorded under its resolved path, so the lookup has to use the
    // canonical form too.
    EXPECT_TRUE(overlay_loaded_path_has(canonical(path).c_str()));
    EXPECT_EQ(g_overlay_cand_count, 2);
    EXPECT_EQ(g_overlay_cands[0].flavor, OVERLAY_CACHE_FLAVOUR_GCC);

    // The same path again: opened, but its commit loads nothing.
    h = overlay_loader_prepare_published(path.c_str());
    ASSERT_NE(h, nullptr);
    // Zero here means that nothing was added, not that preparing failed; the candidate and path
    // counts stay as they were.
    EXPECT_EQ(overlay_loader_commit_published(h), 0);
    EXPECT_EQ(g_overlay_cand_count, 2);
    EXPECT_EQ(overlay_loaded_path_count(), 1);

    // A ".." that stays inside the root is fine.
    const std::string inside = shard(2);
    put(inside);
    // Steps into the game's folder and back out before following the rest of the path. The substr
    // drops the root and its slash, so the text differs from inside but resolves to the same file.
    const std::string roundabout = root() + "/" + kGame + "/../" + inside.substr(root().size() + 1);
    h = overlay_loader_prepare_published(roundabout.c_str());
    ASSERT_NE(h, nullptr);
    overlay_loader_discard_prepared(h);
    // Preparing and discarding leaves no record of the path; only a commit that loads does.
    EXPECT_FALSE(overlay_loaded_path_has(canonical(inside).c_str()));
}

TEST_F(Publish, PathsOutsideTheRootOrNotNamedAsShardsAreRefused) {
    init();
    const std::string name = shard_name(0x00100000u, 1);
    // Complete shards are built at the refused places, so a refusal there cannot be put down to a
    // missing or broken file.
    put(dir.path() + "/outside/" + name);
    put(dir.path() + "/cache-sibling/" + name);
    put(folder(kGcc) + "/overlay.so");
    put(folder(kGcc) + "/" + shard_name(0x00100000u, 1) + ".bak");
    // By its text a path through this link stays under the root; only resolving it reveals that it
    // ends outside.
    fs::create_directory_symlink(dir.path() + "/outside", root() + "/linked");
    const std::string refused[] = {
        root() + "/../outside/" + name,                // leaves through ".."
        root() + "/linked/" + name,                    // leaves through a link
        dir.path() + "/cache-sibling/" + name,         // the root's name is only a prefix of it
        folder(kGcc) + "/overlay.so",                  // not a shard name
        folder(kGcc) + "/" + name + ".bak",            // not a shard name
        folder(kGcc) + "/" + shard_name(0x00200000u, 9), // no such file
        "",
    };
    for (const std::string &p : refused) EXPECT_EQ(overlay_loader_prepare_published(p.c_str()), nullptr) << p;
    // Null is tried apart from the list, because a std::string cannot hold it.
    EXPECT_EQ(overlay_loader_prepare_published(nullptr), nullptr);
    EXPECT_EQ(overlay_loaded_path_count(), 0);
}

TEST_F(Publish, ACommitWhileLoadsAreNotAllowedClosesTheLibrary) {
    init();
    struct Case {
        const char *mark;
        std::function<void(int)> hold; // 1: loads not allowed, 0: allowed again
    };
    const Case cases[] = {
        {"closed_frozen", [](int on) { overlay_loader_set_load_freeze(on); }},
        {"closed_resimulating", [](int on) { g_test_resimulating = on; }},
    };
    uint32_t tag = 1;
    for (const Case &c : cases) {
        // Each round uses a fresh tag and so a new file, which keeps one round's library from
        // standing in for the other's.
        const std::string path = shard(tag++);
        put(path, mark(c.mark));
        OverlayPublished *h = overlay_loader_prepare_published(path.c_str());
        ASSERT_NE(h, nullptr) << c.mark;
        EXPECT_FALSE(fs::exists(mark(c.mark))) << "open until the commit";
        // The hold begins between preparing and committing. Preparing was still allowed, so the
        // commit has to check the state again by itself.
        c.hold(1);
        EXPECT_EQ(overlay_loader_commit_published(h), 0) << c.mark;
        c.hold(0);
        // The mark file is created by the library's destructor, so its existence shows that the
        // refused commit unloaded the library and did not leave it open.
        EXPECT_TRUE(fs::exists(mark(c.mark))) << c.mark << ": the library was closed";
        EXPECT_FALSE(overlay_loaded_path_has(canonical(path).c_str())) << c.mark;
    }
    EXPECT_EQ(g_overlay_cand_count, 0);
}

TEST_F(Publish, DiscardClosesTheLibrary) {
    init();
    const std::string path = shard(1);
    put(path, mark("closed_discard"));
    OverlayPublished *h = overlay_loader_prepare_published(path.c_str());
    ASSERT_NE(h, nullptr);
    // The mark must be absent while the handle is held; otherwise its presence after the discard
    // would prove nothing.
    EXPECT_FALSE(fs::exists(mark("closed_discard")));
    overlay_loader_discard_prepared(h);
    EXPECT_TRUE(fs::exists(mark("closed_discard")));
    EXPECT_EQ(overlay_loaded_path_count(), 0);
    // A null handle is accepted and loads nothing, so the result of a refused preparation can be
    // passed straight on.
    EXPECT_EQ(overlay_loader_commit_published(nullptr), 0);
}

TEST_F(Publish, ARootThatDoesNotResolveRefusesEveryPublication) {
    const std::string path = dir.path() + "/elsewhere/" + shard_name(0x00100000u, 1);
    put(path);
    // Before the start there is no root to compare with, so the path is refused, and the next
    // check shows that this happens without a message.
    EXPECT_EQ(overlay_loader_prepare_published(path.c_str()), nullptr) << "not started";
    EXPECT_EQ(count_said_like("publication rejected"), 0);

    // This folder is never created. The start accepts it all the same, and the problem is reported
    // only when a publication needs the resolved root.
    const std::string missing = dir.path() + "/missing";
    overlay_loader_init(missing.c_str(), kGame, kConfigHash);
    EXPECT_EQ(overlay_loader_prepare_published(path.c_str()), nullptr);
    EXPECT_TRUE(said("publication rejected: cache root " + missing + " does not canonicalize"));
    EXPECT_EQ(overlay_loaded_path_count(), 0);
}

TEST_F(LoaderWorld, CanonicalizeAnswersZeroWhenThereIsNoWholeAnswer) {
    const std::string real = canonical(root());
    // Leads out of the root and back in, so the input is longer than its resolved form. The size
    // checks below must therefore go by the length of the answer, not of the input.
    const std::string path = root() + "/../cache";
    char out[4096];
    EXPECT_EQ(overlay_path_canonicalize(nullptr, out, sizeof out), 0);
    EXPECT_EQ(overlay_path_canonicalize("", out, sizeof out), 0);
    EXPECT_EQ(overlay_path_canonicalize(path.c_str(), nullptr, sizeof out), 0);
    EXPECT_EQ(overlay_path_canonicalize(path.c_str(), out, 1), 0);
    EXPECT_EQ(overlay_path_canonicalize(path.c_str(), out, 0), 0);
    EXPECT_EQ(overlay_path_canonicalize((root() + "/missing").c_str(), out, sizeof out), 0);
    // With exactly real.size() bytes the characters fit but the final zero does not, and the
    // answer is refused rather than cut. One byte more, as in the next call, is the smallest
    // buffer that works.
    EXPECT_EQ(overlay_path_canonicalize(path.c_str(), out, real.size()), 0) << "no room for the terminator";
    ASSERT_EQ(overlay_path_canonicalize(path.c_str(), out, real.size() + 1), 1);
    EXPECT_EQ(std::string(out), real);
}

} // namespace
} // namespace loader_test
