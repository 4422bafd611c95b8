// The older "packages" tree moved into "installed" at the scan: renamed
// versions with their files byte for byte, versions that "bundled" or
// "installed" already hold deleted, the older tree removed with its stray
// files; across file systems the copy through ".staging" (whole or not at
// all) and its refusal of a FIFO, which leaves the older version intact at
// every scan.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/mod-catalog/catalog_tree.h"
#include "tests/support/scratch_dir.h"

using namespace TolvaneV4;
using namespace mod_catalog_tree;
namespace fs = std::filesystem;

namespace {

const std::string kMain = feature("main");

// A version with a nested data file of every byte value.
std::string binary_blob() {
    std::string bytes;
    for (int i = 0; i < 3 * 256; i++) bytes.push_back(static_cast<char>(i & 0xFF));
    return bytes;
}

fs::path write_legacy(const std::string &legacy, const std::string &id, const std::string &version) {
    const fs::path dir = write_package(legacy, "", id, version, kMain);
    write_text(dir / "data" / "blob.bin", binary_blob());
    write_text(dir / "notes.txt", id + " " + version + "\n");
    return dir;
}

void expect_moved(const std::string &root, const std::string &id, const std::string &version) {
    const fs::path dir = fs::path(root) / "installed" / id / version;
    EXPECT_EQ(read_text(dir / "manifest.toml"), head(id, version) + kMain) << id;
    EXPECT_EQ(read_text(dir / "data" / "blob.bin"), binary_blob()) << id;
    EXPECT_EQ(read_text(dir / "notes.txt"), id + " " + version + "\n") << id;
}

TEST(ModCatalogMigration, VersionsMoveAndTheOldTreeGoes) {
    ScratchDir scratch("mod_catalog_migrate");
    ASSERT_TRUE(scratch.ok());
    const std::string root = scratch.path();
    const std::string legacy = root + "/packages";
    write_legacy(legacy, "alpha", "1.0.0");
    write_legacy(legacy, "alpha", "1.1.0");
    write_legacy(legacy, "beta", "2.0.0");
    write_legacy(legacy, "shipped", "1.0.0");
    write_legacy(legacy, "kept", "1.0.0");
    write_text(legacy + "/stray.txt", "x");
    write_text(legacy + "/alpha/stray.txt", "x");
    fs::create_directories(legacy + "/empty");
    // Already there: the copies under "bundled" and "installed" stay as they
    // are and the older ones are deleted.
    write_package(root, "bundled", "shipped", "1.0.0", kMain);
    write_text(root + "/bundled/shipped/1.0.0/mark", "bundled");
    write_package(root, "installed", "kept", "1.0.0", kMain);
    write_text(root + "/installed/kept/1.0.0/mark", "installed");

    ModPackageManager m(root);
    ASSERT_TRUE(m.scan());
    EXPECT_TRUE(m.problems.empty()) << m.problems.front();
    EXPECT_FALSE(fs::exists(legacy));
    expect_moved(root, "alpha", "1.0.0");
    expect_moved(root, "alpha", "1.1.0");
    expect_moved(root, "beta", "2.0.0");
    EXPECT_EQ(read_text(root + "/bundled/shipped/1.0.0/mark"), "bundled");
    EXPECT_FALSE(fs::exists(root + "/installed/shipped"));
    EXPECT_EQ(read_text(root + "/installed/kept/1.0.0/mark"), "installed");
    EXPECT_FALSE(fs::exists(root + "/installed/kept/1.0.0/notes.txt"));
    EXPECT_EQ(catalog_lines(m), (std::vector<std::string>{"alpha 1.0.0 installed", "alpha 1.1.0 installed",
                                                          "beta 2.0.0 installed", "kept 1.0.0 installed",
                                                          "shipped 1.0.0 bundled"}));
    const ModPackage &alpha = m.packages.at("alpha").at("1.0.0");
    EXPECT_EQ(alpha.root, fs::path(root) / "installed" / "alpha" / "1.0.0");
}

// Links inside the older tree are moved or deleted as links: nothing they
// point to is touched.
TEST(ModCatalogMigration, LinksAreNotFollowedWhenDeleting) {
    ScratchDir scratch("mod_catalog_migrate");
    ASSERT_TRUE(scratch.ok());
    const std::string root = scratch.file("mods");
    const std::string outside = scratch.file("outside");
    write_text(outside + "/precious.txt", "keep me");
    write_package(root, "installed", "dup", "1.0.0", kMain);
    fs::create_directories(root + "/packages/dup");
    fs::create_symlink(outside, root + "/packages/dup/1.0.0");  // installed already holds dup 1.0.0
    fs::create_symlink(outside, root + "/packages/pointer");    // a stray link at the top
    ModPackageManager m(root);
    ASSERT_TRUE(m.scan());
    EXPECT_TRUE(m.problems.empty());
    EXPECT_FALSE(fs::exists(fs::symlink_status(root + "/packages")));
    EXPECT_EQ(read_text(outside + "/precious.txt"), "keep me");
}

// A scratch folder on the shared-memory file system, which lies on another
// device than /tmp on the machines this runs on.
class ShmDir {
public:
    ShmDir() {
        std::string tmpl = "/dev/shm/mod_catalog_XXXXXX";
        if (mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
    }
    ~ShmDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

bool s_same_device(const std::string &a, const std::string &b) {
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

#define SKIP_UNLESS_TWO_DEVICES(scratch, shm)                                                       \
    if ((shm).path().empty()) GTEST_SKIP() << "no folder could be made under /dev/shm";            \
    if (s_same_device((scratch).path(), (shm).path()))                                             \
    GTEST_SKIP() << "/dev/shm and /tmp lie on one device here: the rename cannot fail, no copy runs"

TEST(ModCatalogMigration, CopyAcrossFileSystems) {
    ScratchDir scratch("mod_catalog_migrate");
    ASSERT_TRUE(scratch.ok());
    ShmDir shm;
    SKIP_UNLESS_TWO_DEVICES(scratch, shm);
    const std::string root = scratch.path();
    write_legacy(shm.path(), "far", "1.0.0");
    fs::create_symlink(shm.path(), root + "/packages");
    ModPackageManager m(root);
    ASSERT_TRUE(m.scan());
    EXPECT_TRUE(m.problems.empty()) << m.problems.front();
    expect_moved(root, "far", "1.0.0");
    EXPECT_EQ(catalog_lines(m), std::vector<std::string>{"far 1.0.0 installed"});
    EXPECT_FALSE(fs::exists(shm.path() + "/far/1.0.0"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root + "/packages")));
    EXPECT_TRUE(fs::is_empty(root + "/.staging"));
}

// The copy refuses the FIFO without opening it (which would wait for a
// writer): nothing of the version is left under "installed" or ".staging",
// the older version is whole, and the next scan tries and fails the same.
TEST(ModCatalogMigration, FailedCopyLeavesTheOldVersion) {
    ScratchDir scratch("mod_catalog_migrate");
    ASSERT_TRUE(scratch.ok());
    ShmDir shm;
    SKIP_UNLESS_TWO_DEVICES(scratch, shm);
    const std::string root = scratch.path();
    const fs::path version = write_legacy(shm.path(), "far", "1.0.0");
    ASSERT_EQ(::mkfifo((version / "data" / "pipe").c_str(), 0644), 0);
    fs::create_symlink(shm.path(), root + "/packages");
    const std::string line = root + "/packages: could not migrate 1 package version(s) to " + root +
                             "/installed; the old catalog was left in place";
    for (int run = 0; run < 2; run++) {
        ModPackageManager m(root);
        ASSERT_TRUE(m.scan()) << run;
        EXPECT_EQ(m.problems, std::vector<std::string>{line}) << run;
        EXPECT_TRUE(m.packages.empty()) << run;
        EXPECT_FALSE(fs::exists(root + "/installed/far/1.0.0")) << run;
        EXPECT_TRUE(!fs::exists(root + "/.staging") || fs::is_empty(root + "/.staging")) << run;
        EXPECT_EQ(read_text(version / "manifest.toml"), head("far", "1.0.0") + kMain) << run;
        EXPECT_EQ(read_text(version / "data" / "blob.bin"), binary_blob()) << run;
        EXPECT_EQ(read_text(version / "notes.txt"), "far 1.0.0\n") << run;
        EXPECT_TRUE(fs::is_fifo(version / "data" / "pipe")) << run;
        EXPECT_TRUE(fs::is_symlink(root + "/packages")) << run;
    }
}

// A "packages" that cannot be walked (a file here) is kept and reported
// with the count 0.
TEST(ModCatalogMigration, WalkFailureCountsNothing) {
    ScratchDir scratch("mod_catalog_migrate");
    ASSERT_TRUE(scratch.ok());
    const std::string root = scratch.path();
    write_text(root + "/packages", "not a folder");
    write_package(root, "installed", "fine", "1.0.0", kMain);
    ModPackageManager m(root);
    ASSERT_TRUE(m.scan());
    EXPECT_EQ(m.problems, std::vector<std::string>{root + "/packages: could not migrate 0 package version(s) to " +
                                                   root + "/installed; the old catalog was left in place"});
    EXPECT_EQ(read_text(root + "/packages"), "not a folder");
    EXPECT_EQ(catalog_lines(m), std::vector<std::string>{"fine 1.0.0 installed"});
}

// A package folder reached through a link is walked but nothing is moved
// or deleted through it.
TEST(ModCatalogMigration, LinkedPackageFolderStays) {
    ScratchDir scratch("mod_catalog_migrate");
    ASSERT_TRUE(scratch.ok());
    const std::string root = scratch.file("mods");
    const std::string outside = scratch.file("outside");
    write_legacy(outside, "ext", "1.0.0");
    fs::create_directories(root + "/packages");
    fs::create_symlink(outside + "/ext", root + "/packages/ext");
    ModPackageManager m(root);
    ASSERT_TRUE(m.scan());
    EXPECT_EQ(m.problems, std::vector<std::string>{root + "/packages: could not migrate 1 package version(s) to " +
                                                   root + "/installed; the old catalog was left in place"});
    EXPECT_EQ(read_text(outside + "/ext/1.0.0/notes.txt"), "ext 1.0.0\n");
}

}  // namespace
