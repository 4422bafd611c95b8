// Readiness with repair over packs of our pack tool: a broken pack in a
// cache base set aside with ".broken", one pack per attempt and three
// attempts at most, a dangling "latest" link removed; broken packs the
// host did not install (named by TOOLCHAIN_DIR, the stamp or the project's
// toolchain), a "latest" folder without the pack marker and a pack whose
// rename fails stay byte for byte; the legacy location migrated.
#include <cstring>

#include "codegen_fixture.h"
#include "launcher/codegen_host_seams.h"

namespace {

using namespace codegen_test;

constexpr const char *kDiscardedNote =
    "Portable toolchain is installed but cannot compile/link (path or library error). Redownload the latest pack.";
constexpr const char *kHealedNote =
    "Removed a broken portable toolchain cache (compiler/linker failed a smoke test). Download the latest pack to "
    "continue.";

std::vector<std::pair<std::string, std::string>> s_renames;
bool s_rename_fails = false;

int recording_rename(const char *from, const char *to) {
    s_renames.emplace_back(from, to);
    if (s_rename_fails) return -1;
    return std::rename(from, to);
}

class Repair : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        root_ = make_root(base() / "root");
        codegen_copy(g_project_root, sizeof g_project_root, root_.c_str());
        s_renames.clear();
        s_rename_fails = false;
        g_codegen_host_rename = recording_rename;
    }
    void TearDown() override {
        g_codegen_host_rename = std::rename;
        HostTest::TearDown();
    }
    // A pack of our tool that cannot link: no ld.lld.
    fs::path broken_pack(const fs::path &dir) {
        real_pack(dir);
        fs::remove(dir / "bin/ld.lld");
        return dir;
    }
    std::string note() const {
        const char *n = host_toolchain_repair_note();
        return n ? n : "";
    }
    fs::path root_;
};

TEST_F(Repair, BrokenPackInACacheBaseIsSetAside) {
    const fs::path pack = broken_pack(quensel_base() / "1.0.14");
    ASSERT_TRUE(codegen_toolchain_refresh());
    EXPECT_EQ(std::string(g_toolchain_bin), (pack / "bin").string());
    write_project_toolchain_stamp(g_toolchain_bin);
    discard_unhealthy_active_toolchain();
    EXPECT_FALSE(fs::exists(pack));
    EXPECT_TRUE(fs::exists(quensel_base() / "1.0.14.broken/quensel-toolchain.json"));
    EXPECT_FALSE(fs::exists(root_ / "toolchain/.tolvane-bin"));
    EXPECT_STREQ(g_toolchain_bin, "");
    EXPECT_EQ(note(), kDiscardedNote);

    // The readiness loop finds the set-aside pack through the base itself
    // and sets it aside again, once per attempt.
    EXPECT_EQ(host_toolchain_is_ready(), 0);
    EXPECT_TRUE(fs::exists(quensel_base() / "1.0.14.broken.broken.broken.broken"));
    EXPECT_EQ(s_renames.size(), 4u);
    EXPECT_EQ(note(), kDiscardedNote);
}

TEST_F(Repair, OnePackPerAttemptAndThreeAttempts) {
    // Named by the variable but inside the cache: the host's own.
    broken_pack(quensel_base() / "named");
    broken_pack(quensel_base() / "offline");
    setenv("QUENSEL_TOOLCHAIN_DIR", (quensel_base() / "named").c_str(), 1);
    codegen_env_capture();
    EXPECT_EQ(host_toolchain_is_ready(), 0);
    ASSERT_EQ(s_renames.size(), 3u);
    EXPECT_EQ(s_renames[0].first, (quensel_base() / "named").string());
    EXPECT_EQ(s_renames[0].second, (quensel_base() / "named.broken").string());
    EXPECT_EQ(s_renames[1].first, (quensel_base() / "offline").string());
    EXPECT_NE(s_renames[2].first.find(".broken"), std::string::npos);

    // A healthy pack after a broken one: ready at the second attempt.
    s_renames.clear();
    fs::remove_all(quensel_base());
    broken_pack(quensel_base() / "named");
    real_pack(quensel_base() / "offline");
    codegen_env_capture();  // activation pointed the host's QUENSEL_TOOLCHAIN_DIR at the last pack
    EXPECT_EQ(host_toolchain_is_ready(), 1);
    EXPECT_EQ(s_renames.size(), 1u);
    EXPECT_EQ(std::string(g_toolchain_bin), (quensel_base() / "offline/bin").string());
}

TEST_F(Repair, DanglingLatestLinkIsRemoved) {
    fs::create_directories(quensel_base());
    fs::create_directory_symlink(base() / "gone", quensel_base() / "latest");
    const fs::path pack = real_pack(quensel_base() / "1.0.14");
    write_project_toolchain_stamp((pack / "bin").c_str());
    EXPECT_EQ(host_toolchain_is_ready(), 1);
    EXPECT_FALSE(codegen_exists_here((quensel_base() / "latest").c_str()));
    EXPECT_EQ(note(), kHealedNote);
}

TEST_F(Repair, BrokenLatestLinkGoesAsALinkLeavingItsPack) {
    const fs::path pack = broken_pack(base() / "elsewhere/pack");
    fs::create_directories(quensel_base());
    fs::create_directory_symlink(pack, quensel_base() / "latest");
    const auto before = tree_picture(pack);
    EXPECT_EQ(host_toolchain_is_ready(), 0);
    EXPECT_FALSE(codegen_exists_here((quensel_base() / "latest").c_str()));
    EXPECT_EQ(tree_picture(pack), before);
}

TEST_F(Repair, PacksTheHostDidNotInstallStayUntouched) {
    for (const char *how : {"TOOLCHAIN_DIR", "stamp", "project toolchain"}) {
        SCOPED_TRACE(how);
        fs::remove_all(base() / "user");
        fs::remove_all(root_ / "toolchain");
        setenv("TOOLCHAIN_DIR", "", 1);
        fs::path pack;
        if (std::strcmp(how, "project toolchain") == 0) {
            pack = broken_pack(root_ / "toolchain");
        } else {
            pack = broken_pack(base() / "user/pack");
            if (std::strcmp(how, "TOOLCHAIN_DIR") == 0) setenv("TOOLCHAIN_DIR", pack.c_str(), 1);
            else write_file(root_ / "toolchain/.tolvane-bin", (pack / "bin").string() + "\n");
        }
        codegen_env_capture();
        // (The project's toolchain folder is the pack itself: no stamp in it.)
        if (std::strcmp(how, "TOOLCHAIN_DIR") == 0) write_project_toolchain_stamp((pack / "bin").c_str());
        const auto before = tree_picture(pack);
        ASSERT_FALSE(before.empty());
        EXPECT_EQ(host_toolchain_is_ready(), 0);
        EXPECT_EQ(tree_picture(pack), before);
        EXPECT_FALSE(fs::exists(root_ / "toolchain/.tolvane-bin"));
        EXPECT_TRUE(s_renames.empty());
        EXPECT_EQ(note(), "Portable toolchain at " + pack.string() +
                              " cannot compile/link; fix it or point QUENSEL_TOOLCHAIN_DIR at another pack.");
    }
}

TEST_F(Repair, LatestFolderWithoutTheMarkerStays) {
    const fs::path latest = broken_pack(quensel_base() / "latest");
    fs::remove(latest / "quensel-toolchain.json");
    setenv("QUENSEL_TOOLCHAIN_MIN_VERSION", "off", 1);
    codegen_env_capture();
    const auto before = tree_picture(latest);
    EXPECT_EQ(host_toolchain_is_ready(), 0);
    EXPECT_EQ(tree_picture(latest), before);
    EXPECT_NE(note().find(latest.string()), std::string::npos) << note();

    // With the marker it is the host's and goes.
    write_file(latest / "quensel-toolchain.json", "{\"version\": \"1.0.14\"}\n");
    EXPECT_EQ(host_toolchain_is_ready(), 0);
    EXPECT_FALSE(codegen_exists_here(latest.c_str()));
    EXPECT_EQ(note(), kHealedNote);
}

TEST_F(Repair, FailedRenameLeavesThePackWhole) {
    const fs::path pack = broken_pack(quensel_base() / "1.0.14");
    s_rename_fails = true;
    const auto before = tree_picture(pack);
    EXPECT_EQ(host_toolchain_is_ready(), 0);
    EXPECT_EQ(s_renames.size(), 3u);
    EXPECT_EQ(tree_picture(pack), before);
    EXPECT_FALSE(fs::exists(quensel_base() / "1.0.14.broken"));
}

TEST_F(Repair, LegacyLatestBecomesALinkUnderThePreferredRoot) {
    const fs::path legacy = real_pack(data_ / "tolvane/toolchains/cmake-clang-v1/latest");
    migrate_legacy_tolvane_toolchain();
    const fs::path target = quensel_base() / "latest";
    ASSERT_TRUE(codegen_is_link(target.c_str()));
    EXPECT_EQ(fs::read_symlink(target), legacy);
    // Once there, nothing more happens; the pack is ready through it.
    migrate_legacy_tolvane_toolchain();
    EXPECT_EQ(fs::read_symlink(target), legacy);
    EXPECT_EQ(host_toolchain_is_ready(), 1);
    EXPECT_EQ(std::string(g_toolchain_bin), (target / "bin").string());
    EXPECT_EQ(note(), "");

    // A folder of someone else's at the target is left alone.
    fs::remove(target);
    fs::create_directories(target / "mine");
    migrate_legacy_tolvane_toolchain();
    EXPECT_FALSE(codegen_is_link(target.c_str()));
    EXPECT_TRUE(fs::exists(target / "mine"));
}

TEST_F(Repair, WithoutAProjectRootNothingIsReady) {
    real_pack(quensel_base() / "1.0.14");
    g_project_root[0] = '\0';
    EXPECT_EQ(host_toolchain_is_ready(), 0);
    EXPECT_EQ(host_toolchain_repair_note(), nullptr);
}

}  // namespace
