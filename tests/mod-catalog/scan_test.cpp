// The catalog scan over mods roots written into scratch folders: missing
// and empty roots, a root that is no folder, folder names that differ from
// the manifest, a broken manifest, versions without a manifest, stray files
// and dangling links at every level, the same version in both trees, links
// to package and version folders, and the same trees through
// psx-modpkg scan with its lines typed out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/mod-catalog/catalog_tree.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"

using namespace TolvaneV4;
using namespace mod_catalog_tree;

namespace {

// One mods root and what a scan of it must give. The same rows drive the library test and the tool
// test, so a new row is checked both ways.
struct ScanRow {
    std::string name;
    // Called with a root folder that already exists; it adds only what the row needs.
    std::function<void(const std::string &root)> build;
    bool ok;
    std::string error;                   // when !ok
    std::vector<std::string> versions;   // catalog_lines
    std::vector<std::string> problems;   // "{root}" stands for the mods root
};

// Replaces each "{root}" (6 characters) with the real path, so "{root}/installed" with root /tmp/a
// becomes /tmp/a/installed. The search restarts at the beginning after each replacement, so a root
// that itself contained "{root}" would loop without end.
std::string with_root(std::string text, const std::string &root) {
    for (size_t at; (at = text.find("{root}")) != std::string::npos;) text.replace(at, 6, root);
    return text;
}

const std::string kMain = feature("main");
// Begins with the manifest's file name, so rows append it straight to the version folder's path.
const std::string kMismatch = "/manifest.toml: package path does not match manifest id/version";

// Takes the folder names and the manifest's id and version separately, so that a row can make them
// disagree.
void write_named(const std::string &root, const std::string &id_folder, const std::string &version_folder,
                 const std::string &id, const std::string &version) {
    write_version(root, "installed", id_folder, version_folder, head(id, version) + kMain);
}

std::vector<ScanRow> scan_rows() {
    return {
        {"empty_root", [](const std::string &) {}, true, "", {}, {}},
        {"no_trees",
         [](const std::string &root) {
             // Neither a state file nor a leftover staging folder counts as a package, and the
             // absence of both trees is no error.
             write_text(root + "/state.toml", "");
             std::filesystem::create_directories(root + "/.staging/install-1");
         },
         true, "", {}, {}},
        {"bundled_is_a_file",
         [](const std::string &root) {
             write_text(root + "/bundled", "not a folder\n");
             // A valid package that must stay unlisted: the scan fails at "bundled" before it gets
             // to "installed".
             write_package(root, "installed", "good", "1.0.0", kMain);
         },
         false, "cannot scan packages: Not a directory", {}, {}},
        {"version_folder_differs",
         [](const std::string &root) { write_named(root, "demo", "1.0.0", "demo", "01.0.0"); }, true, "", {},
         {"{root}/installed/demo/1.0.0" + kMismatch}},
        {"short_version_folder",
         [](const std::string &root) { write_named(root, "demo", "1.0", "demo", "1.0.0"); }, true, "", {},
         {"{root}/installed/demo/1.0" + kMismatch}},
        // A manifest saying 1.0 is refused by the reader before the names
        // are compared: 1.0 is no version.
        {"manifest_short_version",
         [](const std::string &root) { write_named(root, "demo", "1.0.0", "demo", "1.0"); }, true, "", {},
         {"{root}/installed/demo/1.0.0/manifest.toml: invalid semantic version"}},
        {"package_folder_case",
         [](const std::string &root) { write_named(root, "Foo", "1.0.0", "foo", "1.0.0"); }, true, "", {},
         {"{root}/installed/Foo/1.0.0" + kMismatch}},
        {"broken_manifest",
         [](const std::string &root) {
             // Folder names and manifest agree here, which leaves format_version as the one reason
             // for the refusal.
             write_version(root, "bundled", "bad", "1.0.0",
                           "format_version = 9\nid = \"bad\"\nversion = \"1.0.0\"\nname = \"Bad\"\n");
         },
         true, "", {}, {"{root}/bundled/bad/1.0.0/manifest.toml: unsupported format_version"}},
        {"no_manifest_and_strays",
         [](const std::string &root) {
             // One stray file at each level: in the root, in a tree and in a package folder. None
             // of them may produce a problem line.
             write_text(root + "/stray.txt", "x");
             write_text(root + "/installed/stray.txt", "x");
             write_text(root + "/installed/pkg/stray.txt", "x");
             // A version folder without a manifest is skipped silently, unlike one whose manifest
             // is broken.
             write_text(root + "/installed/pkg/1.0.0/readme.txt", "no manifest here");
             write_text(root + "/bundled/pkg/2.0.0/payload.bin", "abc");
             // The target is not created, so both links dangle, one in the place of a package
             // folder and one in the place of a version folder.
             std::filesystem::create_symlink(root + "/nowhere", root + "/installed/ghost");
             std::filesystem::create_symlink(root + "/nowhere", root + "/installed/pkg/3.0.0");
         },
         true, "", {}, {}},
        {"both_trees",
         [](const std::string &root) {
             // The trees are merged by version, not by package: the installed 1.0.0 hides the
             // bundled 1.0.0, while 0.9.0, present only in "bundled", stays listed.
             write_package(root, "bundled", "both", "1.0.0", kMain);
             write_package(root, "installed", "both", "1.0.0", kMain);
             write_package(root, "bundled", "both", "0.9.0", kMain);
             write_package(root, "installed", "zed", "2.0.0", kMain);
         },
         true, "", {"both 0.9.0 bundled", "both 1.0.0 installed", "zed 2.0.0 installed"}, {}},
        {"links_followed",
         [](const std::string &root) {
             // A sibling of the root: for a root S/links_followed this is S/links_followed_away.
             // It lies outside the scanned root, so its packages can be found only through the
             // links, yet still inside the scratch folder.
             const std::string away = root + "/../" + std::filesystem::path(root).filename().string() + "_away";
             write_package(away, "x", "linked", "1.0.0", kMain);
             write_package(away, "x", "vlink", "2.0.0", kMain);
             // A real package folder, so that only its version is a link. It also creates
             // "installed", which must exist before the next line can put a link in it.
             std::filesystem::create_directories(root + "/installed/vlink");
             std::filesystem::create_symlink(away + "/x/linked", root + "/installed/linked");
             std::filesystem::create_symlink(away + "/x/vlink/2.0.0", root + "/installed/vlink/2.0.0");
         },
         true, "", {"linked 1.0.0 installed", "vlink 2.0.0 installed"}, {}},
    };
}

// One mods root per row under the scratch folder.
std::string build_row(const ScratchDir &scratch, const ScanRow &row) {
    // Each row may be built once per scratch folder, because create_symlink throws if the link is
    // already there.
    const std::string root = scratch.file(row.name);
    // Made here because a row such as empty_root writes nothing itself.
    std::filesystem::create_directories(root);
    row.build(root);
    return root;
}

TEST(ModCatalogScan, MockRootsTable) {
    ScratchDir scratch("mod_catalog_scan");
    ASSERT_TRUE(scratch.ok());
    for (const ScanRow &row : scan_rows()) {
        const std::string root = build_row(scratch, row);
        ModPackageManager m(root);
        // A scan must start with an empty problem list; otherwise this line would remain and the
        // comparison below would fail.
        m.problems.push_back("left from an earlier scan");
        // Shows that a successful scan leaves the caller's text alone, even when it reports
        // problems.
        std::string error = "untouched";
        EXPECT_EQ(m.scan(&error), row.ok) << row.name;
        if (!row.ok) EXPECT_EQ(error, row.error) << row.name;
        else EXPECT_EQ(error, "untouched") << row.name;
        EXPECT_EQ(catalog_lines(m), row.versions) << row.name;
        std::vector<std::string> problems;
        for (const std::string &p : row.problems) problems.push_back(with_root(p, root));
        EXPECT_EQ(m.problems, problems) << row.name;
        // A second scan gives the same.
        EXPECT_EQ(m.scan(), row.ok) << row.name;
        // Versions must neither double nor vanish on the repeat, which also runs without an error
        // string, including for the row that fails.
        EXPECT_EQ(catalog_lines(m), row.versions) << row.name;
    }
}

// A root that does not exist counts as an empty catalog, not as a failure, both for the whole scan
// and for scan_root on a single tree.
TEST(ModCatalogScan, MissingRootAddsNothing) {
    ModPackageManager m("/nonexistent/tolvane/mods");
    std::string error = "untouched";
    EXPECT_TRUE(m.scan(&error));
    EXPECT_EQ(error, "untouched");
    EXPECT_TRUE(m.packages.empty());
    EXPECT_TRUE(m.problems.empty());
    EXPECT_TRUE(m.scan_root("/nonexistent/tolvane/mods/installed", ModPackageOrigin::installed));
}

// The installed copy wins with its own folder; the selections survive.
TEST(ModCatalogScan, InstalledReplacesBundledAndKeepsSelections) {
    ScratchDir scratch("mod_catalog_scan");
    ASSERT_TRUE(scratch.ok());
    const std::string root = scratch.path();
    write_package(root, "bundled", "both", "1.0.0", kMain);
    const std::filesystem::path installed = write_package(root, "installed", "both", "1.0.0", kMain);
    ModPackageManager m(root);
    // No package of this name exists in either tree, so the entry survives only if scan leaves
    // selections without a package alone.
    m.selections["gone"].enabled = true;
    ASSERT_TRUE(m.scan());
    const ModPackage &p = m.packages.at("both").at("1.0.0");
    EXPECT_EQ(p.origin, ModPackageOrigin::installed);
    // The folder must change along with the origin, or the installed entry would point at the
    // bundled files.
    EXPECT_EQ(p.root, installed);
    EXPECT_EQ(m.selections.count("gone"), 1u);
}

// Versions read before the walk broke stay in the catalog: "installed" is
// not scanned after "bundled" failed, but what scan_root took stays.
TEST(ModCatalogScan, FailedRootKeepsEarlierVersions) {
    ScratchDir scratch("mod_catalog_scan");
    ASSERT_TRUE(scratch.ok());
    const std::string root = scratch.path();
    write_package(root, "bundled", "one", "1.0.0", kMain);
    // The reverse of the bundled_is_a_file row: here the second tree is the broken one, so the
    // first has already been read.
    write_text(root + "/installed", "a file");
    ModPackageManager m(root);
    std::string error;
    EXPECT_FALSE(m.scan(&error));
    EXPECT_EQ(error, "cannot scan packages: Not a directory");
    EXPECT_EQ(catalog_lines(m), std::vector<std::string>{"one 1.0.0 bundled"});
}

// Builds the rows again in its own scratch folder and composes the expected text from them:
// version lines first, then one "ignored: " line per problem, with status 0. Problems alone do not
// make the tool fail.
TEST(ModCatalogScan, ToolPrintsTheCatalog) {
    ScratchDir scratch("mod_catalog_tool");
    ASSERT_TRUE(scratch.ok());
    for (const ScanRow &row : scan_rows()) {
        const std::string root = build_row(scratch, row);
        std::string expected;
        if (row.ok) {
            for (const std::string &v : row.versions) expected += v + "\n";
            for (const std::string &p : row.problems) expected += "ignored: " + with_root(p, root) + "\n";
        } else {
            // On failure the error line is the whole output, with status 2.
            expected = row.error + "\n";
        }
        ToolRun r = run_tool(PSX_MODPKG, "scan " + shell_word(root));
        EXPECT_EQ(r.status, row.ok ? 0 : 2) << row.name;
        EXPECT_EQ(r.output, expected) << row.name;
    }
}

// Lines typed out for two of the trees, so that the tool's text is not
// only compared with the test's own composition.
TEST(ModCatalogScan, ToolLinesTyped) {
    ScratchDir scratch("mod_catalog_tool");
    ASSERT_TRUE(scratch.ok());
    const std::string root = scratch.path();
    write_package(root, "bundled", "both", "1.0.0", kMain);
    write_package(root, "installed", "both", "1.0.0", kMain);
    write_package(root, "bundled", "alpha", "0.1.0", kMain);
    // The folder says Foo and the manifest foo: a difference in case alone is enough for the
    // package to be ignored.
    write_version(root, "installed", "Foo", "1.0.0", head("foo", "1.0.0") + kMain);
    ToolRun r = run_tool(PSX_MODPKG, "scan " + shell_word(root));
    EXPECT_EQ(r.status, 0);
    // alpha comes first although it is bundled: the lines are ordered by package id and not
    // grouped by tree.
    EXPECT_EQ(r.output, "alpha 0.1.0 bundled\nboth 1.0.0 installed\nignored: " + root +
                            "/installed/Foo/1.0.0/manifest.toml: package path does not match manifest id/version\n");
    // The folder has to go first, since a file cannot be written at a path that a folder still
    // occupies.
    std::filesystem::remove_all(root + "/bundled");
    write_text(root + "/bundled", "");
    r = run_tool(PSX_MODPKG, "scan " + shell_word(root));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.output, "cannot scan packages: Not a directory\n");
    // Without a root argument the tool also ends with status 2; its text is not checked here.
    r = run_tool(PSX_MODPKG, "scan");
    EXPECT_EQ(r.status, 2);
}

}  // namespace
