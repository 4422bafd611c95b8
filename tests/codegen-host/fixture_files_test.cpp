// The fixture files (also the fuzz target's seeds) through the readers the
// fuzz target drives: a manifest's version against the minimum, the stamp,
// the overlay_cache scanner.
#include "codegen_fixture.h"

namespace {

using namespace codegen_test;

// The tests copy fixtures into a scratch pack or root, where the readers expect them; the
// overlay_cache scanner takes a path and reads its files in place. The readers also depend on the
// globals g_toolchain_bin and g_project_root, which are set or cleared before they are used.
const fs::path kFixtures = PSX_CODEGEN_FIXTURES;

class FixtureFiles : public HostTest {};

TEST_F(FixtureFiles, ManifestsAgainstTheDefaultMinimum) {
    struct Case {
        const char *file, *version;
        bool meets;
    };
    // The versions lie close around the limit: 1.0.14 meets it and v1.0.13 does not. The text is
    // kept as written, with its "v" or "-rc2".
    const Case cases[] = {
        {"pack_manifest.json", "1.0.14", true},
        {"old_manifest.json", "v1.0.13", false},
        {"compact_manifest.json", "1.0.14.1-rc2", true},
    };
    const fs::path pack = fake_pack(base() / "pack");
    set_var("QUENSEL_TOOLCHAIN_DIR", pack.string());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // All cases share one pack, and copying onto an existing file without this option would
        // throw.
        fs::copy_file(kFixtures / c.file, pack / "quensel-toolchain.json", fs::copy_options::overwrite_existing);
        char version[64];
        ASSERT_TRUE(toolchain_pack_version(pack.c_str(), version, sizeof version));
        EXPECT_STREQ(version, c.version);
        // Emptied so that the pack is resolved from the variable again for each manifest.
        g_toolchain_bin[0] = '\0';
        EXPECT_EQ(active_toolchain_meets_min(), c.meets ? 1 : 0);
    }
}

TEST_F(FixtureFiles, StampAndGameToml) {
    const fs::path root = make_root(base() / "root");
    codegen_copy(g_project_root, sizeof g_project_root, root.c_str());
    fs::create_directories(root / "toolchain");
    fs::copy_file(kFixtures / "stamp.txt", root / "toolchain/.tolvane-bin");
    char stamp[CODEGEN_BIN_BYTES];
    ASSERT_TRUE(read_project_toolchain_stamp(stamp, sizeof stamp));
    EXPECT_STREQ(stamp, "/home/player/.local/share/quensel/toolchains/cmake-clang-v1/latest/bin");
    EXPECT_EQ(codegen_overlay_cache_configured((kFixtures / "game_overlay.toml").c_str()), 0);
    EXPECT_EQ(codegen_overlay_cache_configured((kFixtures / "game_plain.toml").c_str()), 1);
}

}  // namespace
