// Removal of installed versions: refused while in use (selected with a
// feature on, switched on by another package's requirement, named by an
// enabled package's dependency), when missing or bundled; otherwise the
// folder and the catalog entry go (the id with its last version) and the
// state file stays. psx-modpkg remove --load decides with the saved
// selections.
#include <gtest/gtest.h>

#include "tests/mod-install/install_support.h"
#include "tests/mod-resolve/resolve_world.h"

using namespace mod_install;
namespace fs = std::filesystem;
using mod_catalog_tree::feature;
using mod_catalog_tree::head;
using mod_catalog_tree::requirement;

namespace {

// Sets up a small world of packages that depend on each other and tries to remove versions from
// it, through ModPackageManager and through the command-line tool. For the manager the order is
// scan, select versions, switch features on, then remove, since the refusals depend on what is
// active by then. Each outcome is checked on disk, in the catalog, in the selections and in
// state.toml, and the last two must stay the same even when a removal succeeds. The tool starts
// afresh on every run, so it knows of active features only through the saved state.
const std::string kTool = PSX_MODPKG;

// lib 1.0.0 and 2.0.0 (feature core), app depending on lib >= 1.0.0
// (feature a), p with a requirement of lib/core (feature f), a bundled one.
void write_world(const std::string &root) {
    // Both versions satisfy the ">=1.0.0" of app, which lets a case ask whether one may go while
    // the other remains.
    mod_catalog_tree::write_version(root, "installed", "lib", "1.0.0", head("lib", "1.0.0") + feature("core"));
    mod_catalog_tree::write_version(root, "installed", "lib", "2.0.0", head("lib", "2.0.0") + feature("core"));
    mod_catalog_tree::write_version(root, "installed", "app", "1.0.0",
                                    head("app", "1.0.0") + mod_resolve_world::dependency("lib", ">=1.0.0") +
                                        feature("a"));
    mod_catalog_tree::write_version(root, "installed", "p", "1.0.0",
                                    head("p", "1.0.0") + feature("f") + requirement("f", "lib", "core"));
    mod_catalog_tree::write_version(root, "bundled", "base", "1.0.0", head("base", "1.0.0") + feature("b"));
    // Only a comment, so any rewriting of the file by a removal would show.
    mod_catalog_tree::write_text(fs::path(root) / "state.toml", "# kept as it is\n");
}

struct RemoveCase {
    const char *name;
    // Switched on after the versions below are selected.
    std::vector<std::pair<std::string, std::string>> on;  // package, feature
    // Pairs of package and version to select; where lib has none, 2.0.0 is the one in use, as the
    // first and fifth cases show.
    std::vector<std::pair<std::string, std::string>> versions;
    std::string id, version;
    std::string message;  // empty: removed
};

TEST(ModRemove, RefusalsAndRemovals) {
    // The lib rows show how far protection goes. With lib/core on, 2.0.0 is refused but 1.0.0 may
    // go. With app/a on, even 1.0.0 is refused, although 2.0.0 would satisfy the dependency too.
    // With nothing on, 2.0.0 can be removed although it is the version in use.
    const std::vector<RemoveCase> cases = {
        {"selected with a feature on", {{"lib", "core"}}, {}, "lib", "2.0.0", "cannot remove an active package version"},
        {"switched on by a requirement", {{"p", "f"}}, {}, "lib", "2.0.0", "cannot remove a version required by p/f"},
        {"named by a dependency, another version satisfying it too", {{"app", "a"}}, {}, "lib", "1.0.0",
         "cannot remove a version required by app"},
        {"the dependent package itself, its feature on", {{"app", "a"}}, {{"lib", "2.0.0"}}, "app", "1.0.0",
         "cannot remove an active package version"},
        {"an unselected version with nothing on", {{"lib", "core"}}, {}, "lib", "1.0.0", ""},
        {"a selected version with its features off", {}, {}, "lib", "2.0.0", ""},
        {"a missing version", {}, {}, "lib", "3.0.0", "package version is not installed"},
        {"a missing id", {}, {}, "nope", "1.0.0", "package version is not installed"},
        {"a bundled version", {}, {}, "base", "1.0.0", "cannot remove a bundled package; it ships with the game"},
    };
    for (const RemoveCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir("mod_remove");
        write_world(dir.path());
        TolvaneV4::ModPackageManager m(dir.path());
        ASSERT_TRUE(m.scan());
        std::string error;
        for (const auto &[id, version] : c.versions) ASSERT_TRUE(m.select_version(id, version, &error)) << error;
        for (const auto &[id, f] : c.on) ASSERT_TRUE(m.set_feature_enabled(id, f, true, &error)) << error;
        // A copy, to compare with after the removal.
        const auto selections = m.selections;
        const bool removed = m.remove_version(c.id, c.version, &error);
        EXPECT_EQ(removed, c.message.empty()) << error;
        if (!removed) {
            EXPECT_EQ(error, c.message);
        }
        const bool on_disk = fs::exists(fs::path(dir.path()) / (c.id == "base" ? "bundled" : "installed") / c.id /
                                        c.version / "manifest.toml");
        // The count comes first because at() throws for an id that isn't in the catalog, as with
        // "nope" or an id whose last version has gone.
        const bool listed = m.packages.count(c.id) != 0 && m.packages.at(c.id).count(c.version) != 0;
        // Version 3.0.0 and the id "nope" were never there, so they must be absent although
        // nothing was removed. For base 1.0.0 existed is true and removed false, so it must still
        // be on disk and listed.
        const bool existed = c.version != "3.0.0" && c.id != "nope";
        EXPECT_EQ(on_disk, existed && !removed);
        EXPECT_EQ(listed, existed && !removed);
        // Holds after a successful removal too: removing lib 2.0.0 doesn't touch the selections.
        EXPECT_TRUE(m.selections == selections);
        EXPECT_EQ(dir.read("state.toml"), "# kept as it is\n");
    }
}

TEST(ModRemove, TheLastVersionTakesTheIdOutOfTheCatalog) {
    ScratchDir dir("mod_remove");
    write_world(dir.path());
    TolvaneV4::ModPackageManager m(dir.path());
    ASSERT_TRUE(m.scan());
    std::string error;
    // Nothing is switched on here, so neither the dependency of app nor the requirement of p
    // stands in the way.
    ASSERT_TRUE(m.remove_version("lib", "1.0.0", &error)) << error;
    EXPECT_EQ(m.packages.at("lib").size(), 1u);
    ASSERT_TRUE(m.remove_version("lib", "2.0.0", &error)) << error;
    EXPECT_EQ(m.packages.count("lib"), 0u);
    EXPECT_FALSE(fs::exists(fs::path(dir.path()) / "installed/lib/2.0.0"));
    // A folder link inside the version is removed, never followed.
    mod_catalog_tree::write_text(fs::path(dir.path()) / "keep/file.txt", "outside");
    // Made after the scan, so the removal meets something on disk that wasn't there when the
    // catalog was built.
    fs::create_directory_symlink(fs::path(dir.path()) / "keep", fs::path(dir.path()) / "installed/p/1.0.0/link");
    ASSERT_TRUE(m.remove_version("p", "1.0.0", &error)) << error;
    EXPECT_EQ(dir.read("keep/file.txt"), "outside");
}

TEST(ModRemove, TheToolDecidesWithTheSavedSelectionsUnderLoad) {
    ScratchDir dir("mod_remove");
    write_world(dir.path());
    // With the placeholder gone, the state read below is what --save has written.
    fs::remove(dir.file("state.toml"));
    const std::string root = shell_word(dir.path());
    ToolRun run = run_tool(kTool, "resolve " + root + "--game game --on lib/core --save");
    ASSERT_EQ(run.status, 0) << run.output;
    // Taken after the save, as the removals that follow must leave this text alone.
    const std::string state = dir.read("state.toml");
    run = run_tool(kTool, "remove " + root + "lib 2.0.0 --load");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "cannot remove an active package version\n");
    // With lib/core saved as on, 2.0.0 is the active version, so 1.0.0 is free to go even under
    // --load.
    run = run_tool(kTool, "remove " + root + "lib 1.0.0 --load");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "removed: lib 1.0.0\n");
    // Without the saved selections nothing is on.
    run = run_tool(kTool, "remove " + root + "lib 2.0.0");
    EXPECT_EQ(run.output, "removed: lib 2.0.0\n");
    // The saved state still has lib/core on although no version of lib is left; removing doesn't
    // tidy it.
    EXPECT_EQ(dir.read("state.toml"), state);
    EXPECT_EQ(run_tool(kTool, "scan " + root).output,
              "app 1.0.0 installed\nbase 1.0.0 bundled\np 1.0.0 installed\n");
    // Bundled packages are refused whatever is switched on, so this needs no --load.
    run = run_tool(kTool, "remove " + root + "base 1.0.0");
    EXPECT_EQ(run.output, "cannot remove a bundled package; it ships with the game\n");
}

}  // namespace
