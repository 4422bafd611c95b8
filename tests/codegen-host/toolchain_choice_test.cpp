// Choosing the pack: every source in order (each row sets up its source and
// all the later ones and expects its own), the cache bases with their
// duplicates and the length limit, the preferred cache root, and a stamp
// that names a folder without cmake.
#include "codegen_fixture.h"

namespace {

using namespace codegen_test;

// The order is the precedence under test: a row starts at one enumerator, makes that source and
// the later ones, and expects its own bin. Moving an enumerator therefore changes what is
// asserted. QUENSEL_DIR to WQZ_DIR and PROJECT_PACK to PROJECT_FOLDER must stay contiguous, since
// the loops treat them as ranges.
enum Source {
    ANNOUNCED,
    QUENSEL_DIR,
    TOLVANE_DIR,
    PLAIN_DIR,
    WQZ_DIR,
    STAMP,
    PROJECT_PACK,
    PROJECT_LINK,
    PROJECT_FOLDER,
    BASE_LATEST,
    BASE_OFFLINE,
    BASE_ITSELF,
    SOURCES
};

// Indexed by Source, so it must keep the enum's order. The four entries ending in _TOOLCHAIN_DIR
// or equal to TOOLCHAIN_DIR are passed to setenv and unsetenv as they stand and also name folders
// under packs; the rest only label traces.
const char *const kNames[SOURCES] = {"announced",    "QUENSEL_TOOLCHAIN_DIR", "TOLVANE_TOOLCHAIN_DIR",
                                     "TOOLCHAIN_DIR", "WQZ_TOOLCHAIN_DIR",    "stamp",
                                     "project pack", "project link",          "project folder",
                                     "base latest",  "base offline",          "base itself"};

class Choice : public HostTest {
protected:
    // Makes the source; the bin it should resolve to.
    fs::path make(Source s, const fs::path &root) {
        const fs::path packs = base() / "packs";
        const fs::path cache = quensel_base();
        switch (s) {
        case ANNOUNCED: {
            const fs::path bin = fake_pack(packs / "announced") / "bin";
            // The bin is handed to the host by a call, not through the environment or a file, so
            // only a state reset between rows takes it away again.
            codegen_host_note_cli_toolchain_bin(bin.c_str());
            return bin;
        }
        case QUENSEL_DIR:
        case TOLVANE_DIR:
        case PLAIN_DIR:
        case WQZ_DIR: {
            // A folder holding the pack: resolved through the folder's children.
            const fs::path dir = packs / kNames[s];
            fake_pack(dir / "inner");
            // This changes the process environment; the caller captures it again before it
            // resolves.
            setenv(kNames[s], dir.c_str(), 1);
            return dir / "inner/bin";
        }
        case STAMP: {
            const fs::path bin = fake_pack(packs / "stamped") / "bin";
            // The trailing blanks are part of the test: the expected bin has none, so the stamp
            // must be trimmed when it is read.
            write_file(root / "toolchain/.tolvane-bin", bin.string() + "  \n");
            return bin;
        }
        case PROJECT_PACK:
            fake_pack(root / "toolchain");
            return root / "toolchain/bin";
        case PROJECT_LINK:
            fake_pack(packs / "linked");
            // The expected bin keeps the link's own name, so resolving must not replace the link
            // with its target under packs.
            fs::create_directory_symlink(packs / "linked", root / "toolchain");
            return root / "toolchain/bin";
        case PROJECT_FOLDER:
            fake_pack(root / "toolchain/some-pack");
            return root / "toolchain/some-pack/bin";
        case BASE_LATEST:
            fake_pack(cache / "latest");
            return cache / "latest/bin";
        case BASE_OFFLINE:
            fake_pack(cache / "offline");
            return cache / "offline/bin";
        case BASE_ITSELF:
            // The folder is named neither latest nor offline, so it can be found only as a child
            // of the base.
            fake_pack(cache / "1.0.14");
            return cache / "1.0.14/bin";
        default:
            return {};
        }
    }
};

// Row n leaves out every source before n. With first = STAMP, for example, the stamp, the project
// pack and the three cache packs exist, the environment variables are unset, and packs/stamped/bin
// must win.
TEST_F(Choice, EachSourceWinsOverAllLaterOnes) {
    for (int first = 0; first < SOURCES; ++first) {
        SCOPED_TRACE(kNames[first]);
        // Row 0 announces a bin. If that survived into row 1, it would still win there and
        // QUENSEL_TOOLCHAIN_DIR could not be tested.
        codegen_host_state_reset();
        // A row sets the variables from its own on, so those left by the row before have to go, or
        // an earlier source would win.
        for (int s = QUENSEL_DIR; s <= WQZ_DIR; ++s) unsetenv(kNames[s]);
        fs::remove_all(base() / "packs");
        fs::remove_all(data_ / "quensel");
        const fs::path root = make_root(base() / ("root" + std::to_string(first)));
        codegen_copy(g_project_root, sizeof g_project_root, root.c_str());
        fs::path expected;
        // The project forms share the path root/toolchain, so one is made per row: the first that
        // is not before the row's own source. For first = STAMP that is PROJECT_PACK; for first =
        // PROJECT_LINK it is the link, which could not be created over an existing folder.
        for (int s = first; s < SOURCES; ++s) {
            // The project's toolchain entry is one of its three forms.
            if (s >= PROJECT_PACK && s <= PROJECT_FOLDER && s != std::max(first, int(PROJECT_PACK))) continue;
            codegen_env_capture();
            fs::path bin = make(Source(s), root);
            if (s == first) expected = bin;
        }
        // Captured once more because the last make in the loop may have come after the previous
        // capture.
        codegen_env_capture();
        char out[CODEGEN_BIN_BYTES];
        ASSERT_TRUE(resolve_toolchain_bin(out, sizeof out));
        EXPECT_EQ(std::string(out), expected.string());
        fs::remove_all(root);
    }
}

TEST_F(Choice, StampWithoutCmakeIsPassedOver) {
    const fs::path root = make_root(base() / "root");
    codegen_copy(g_project_root, sizeof g_project_root, root.c_str());
    // The folder exists but is empty, so a test for mere existence would wrongly accept the stamp.
    fs::create_directories(base() / "empty/bin");
    write_file(root / "toolchain/.tolvane-bin", (base() / "empty/bin").string() + "\n");
    fake_pack(quensel_base() / "offline");
    char out[CODEGEN_BIN_BYTES];
    ASSERT_TRUE(resolve_toolchain_bin(out, sizeof out));
    EXPECT_EQ(std::string(out), (quensel_base() / "offline/bin").string());
    // With the cache gone, the stamp is the one candidate left by this test, and it must still be
    // refused rather than used as a last resort.
    fs::remove_all(quensel_base());
    EXPECT_FALSE(resolve_toolchain_bin(out, sizeof out));
}

// The steps build on each other: each one changes variables left by the step before, so they
// cannot be reordered freely.
TEST_F(Choice, CacheBasesAndThePreferredRoot) {
    char bases[CODEGEN_CACHE_BASES][CODEGEN_BIN_BYTES];
    // XDG_DATA_HOME and HOME: four, two under each.
    ASSERT_EQ(collect_toolchain_cache_bases(bases), 4);
    EXPECT_EQ(std::string(bases[0]), (data_ / "quensel/toolchains/cmake-clang-v1").string());
    EXPECT_EQ(std::string(bases[1]), (data_ / "tolvane/toolchains/cmake-clang-v1").string());
    EXPECT_EQ(std::string(bases[2]), (home_ / ".local/share/quensel/toolchains/cmake-clang-v1").string());
    EXPECT_EQ(std::string(bases[3]), (home_ / ".local/share/tolvane/toolchains/cmake-clang-v1").string());

    // The explicit cache first; a data home equal to XDG's quensel folder
    // gives a duplicate, dropped.
    const std::string cache = (base() / "cache").string();
    set_var("QUENSEL_TOOLCHAIN_CACHE", cache);
    set_var("QUENSEL_DATA_HOME", (data_ / "quensel").string());
    // Six candidates give five bases: the explicit cache, the quensel data home, and two each
    // under XDG_DATA_HOME and HOME. The data home and XDG's quensel folder join to the same path,
    // which is kept at its first position.
    ASSERT_EQ(collect_toolchain_cache_bases(bases), 5);
    EXPECT_EQ(std::string(bases[0]), cache);
    EXPECT_EQ(std::string(bases[1]), (data_ / "quensel/toolchains/cmake-clang-v1").string());
    EXPECT_EQ(std::string(bases[2]), (data_ / "tolvane/toolchains/cmake-clang-v1").string());
    char preferred[CODEGEN_BIN_BYTES];
    ASSERT_TRUE(preferred_toolchain_cache_root(preferred, sizeof preferred));
    // The explicit cache is bases[0] but has no "quensel" in its path, so the preferred root is
    // the next base and not simply the first.
    EXPECT_EQ(std::string(preferred), (data_ / "quensel/toolchains/cmake-clang-v1").string());

    // Only bases without "quensel": the first.
    set_var("QUENSEL_DATA_HOME", nullptr);
    set_var("XDG_DATA_HOME", nullptr);
    set_var("HOME", nullptr);
    ASSERT_EQ(collect_toolchain_cache_bases(bases), 1);
    ASSERT_TRUE(preferred_toolchain_cache_root(preferred, sizeof preferred));
    EXPECT_EQ(std::string(preferred), cache);

    // A joined path longer than 1,399 characters is no base.
    set_var("QUENSEL_TOOLCHAIN_CACHE", nullptr);
    // HOME has 1,371 characters with its slash, and
    // "/.local/share/quensel/toolchains/cmake-clang-v1" adds 47, making 1,418. The tolvane path is
    // just as long, so both are dropped whole instead of being cut to fit.
    set_var("HOME", "/" + std::string(1370, 'h'));
    EXPECT_EQ(collect_toolchain_cache_bases(bases), 0);
    EXPECT_FALSE(preferred_toolchain_cache_root(preferred, sizeof preferred));
}

// A folder that is a pack comes back unchanged; a folder that holds one gives the child's path.
TEST_F(Choice, UnwrapAndLatestLeaves) {
    fake_pack(base() / "direct");
    fake_pack(base() / "holder/pack");
    char out[CODEGEN_BIN_BYTES];
    ASSERT_TRUE(unwrap_toolchain_pack_root((base() / "direct").c_str(), out, sizeof out));
    EXPECT_EQ(std::string(out), (base() / "direct").string());
    ASSERT_TRUE(unwrap_toolchain_pack_root((base() / "holder").c_str(), out, sizeof out));
    EXPECT_EQ(std::string(out), (base() / "holder/pack").string());
    // A bin/cmake below a dot folder does not make the parent a holder of a pack.
    fs::create_directories(base() / "nothing/.hidden/bin");
    write_file(base() / "nothing/.hidden/bin/cmake", "");
    EXPECT_FALSE(unwrap_toolchain_pack_root((base() / "nothing").c_str(), out, sizeof out));

    // The last component must be exactly "latest", with or without a trailing slash, or "latest"
    // directly followed by "bin".
    for (const char *leaf : {"/c/latest", "/c/latest/", "/c/latest/bin", "latest"})
        EXPECT_TRUE(path_is_toolchain_latest_leaf(leaf)) << leaf;
    // Near misses: a folder between latest and bin, a name that only begins with latest, and a bin
    // whose parent is something else.
    for (const char *other : {"/c/offline", "/c/latest/x/bin", "/c/latestx", "/c/bin"})
        EXPECT_FALSE(path_is_toolchain_latest_leaf(other)) << other;
}

}  // namespace
