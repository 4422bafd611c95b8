// The edit slots: each edit's manager call with the error text kept for
// the page, the preview (empty until a commit of this process has
// fingerprinted a disc), the implicit legacy feature's package-level
// calls, the null texts that change nothing, the commits, the state file
// written only by a commit, and the installation of an archive with its
// rescan.
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "tests/support/tool_run.h"
#include "tests/support/zip_writer.h"

#include "provider_world.h"

using namespace provider_world;

namespace {

// p/f and q/g write other bytes at one address: resolving with both on
// gives one diagnostic. old is a package without feature tables.
void colliding_world(const World &w) {
    w.add("installed", "p", "1.0.0", manifest("p", "1.0.0", feature("f") + patch("f", 0x80010000u, "0100")));
    w.add("installed", "q", "1.0.0", manifest("q", "1.0.0", feature("g") + patch("g", 0x80010000u, "0200")));
    w.add("installed", "old", "1.0.0",
          manifest("old", "1.0.0",
                   "[[option]]\nid = \"mode\"\nlabel = \"Mode\"\ntype = \"choice\"\ndefault = \"a\"\n"
                   "choice = [{ value = \"a\", label = \"A\" }, { value = \"b\", label = \"B\" }]\n"));
    w.add("bundled", "base", "1.0.0", manifest("base", "1.0.0", feature("f")));
}

std::string file_or_none(const std::filesystem::path &path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec) ? mod_catalog_tree::read_text(path) : std::string("(none)");
}

std::filesystem::path write_archive(const World &w, const std::string &name, const std::string &id,
                                    const std::string &version) {
    ZipWriter zip;
    zip.add(ZipWriterEntry::text("manifest.toml", manifest(id, version, feature("f"))));
    zip.add(ZipWriterEntry::text("data/readme.txt", "installed through the launcher"));
    const std::filesystem::path path = w.file(name);
    write_bytes(path, zip.bytes());
    return path;
}

bool s_failing_rescan(TolvaneV4::ModPackageManager &, std::string *error) {
    if (error) *error = "cannot scan packages: the seam said no";
    return false;
}

}  // namespace

// Before any commit a successful edit leaves an empty preview; a failed
// commit fingerprints the disc, after which the next edit's preview shows
// the diagnostic.
TEST(ModProviderEdits, ThePreviewWaitsForAFingerprintedDisc) {
    World w;
    colliding_world(w);
    w.open();
    ASSERT_EQ(table().feature_enable(nullptr, "p", "f", 1), 1);
    ASSERT_EQ(table().feature_enable(nullptr, "q", "g", 1), 1);
    EXPECT_EQ(table().diagnostic_count(nullptr, "q", "g"), 0);
    EXPECT_FALSE(mods().pending.ok);
    EXPECT_TRUE(mods().pending.errors.empty());
    EXPECT_EQ(error_text(), "");

    ASSERT_EQ(table().commit(nullptr, w.disc().c_str()), 0);
    EXPECT_NE(error_text(), "");
    EXPECT_FALSE(mods().disc_sha256.empty());
    // Switching g off and on again: the preview now resolves.
    ASSERT_EQ(table().feature_enable(nullptr, "q", "g", 0), 1);
    EXPECT_EQ(error_text(), "");
    EXPECT_EQ(table().diagnostic_count(nullptr, "q", "g"), 0);
    EXPECT_TRUE(mods().pending.ok);
    ASSERT_EQ(table().feature_enable(nullptr, "q", "g", 1), 1);
    EXPECT_EQ(table().diagnostic_count(nullptr, "q", "g"), 1);
    EXPECT_EQ(table().diagnostic_count(nullptr, "p", "f"), 1);
    EXPECT_FALSE(mods().committed.ok);  // the preview commits nothing
}

// enable with 5 enables; the implicit legacy feature goes to the
// package-level calls (feature_enable and feature_set_option), whose value
// option_get then shows.
TEST(ModProviderEdits, TheLegacyFeatureUsesThePackageLevelCalls) {
    World w;
    colliding_world(w);
    w.open();
    ASSERT_EQ(table().enable(nullptr, "old", 5), 1);
    EXPECT_TRUE(mods().catalog.selections["old"].enabled);
    EXPECT_EQ(feature_named("old", "legacy").enabled, 1);
    EXPECT_STREQ(package_at(1).id, "old");  // base, old, p, q
    EXPECT_EQ(package_at(1).enabled, 1);
    ASSERT_EQ(table().feature_enable(nullptr, "old", "legacy", 0), 1);
    EXPECT_FALSE(mods().catalog.selections["old"].enabled);
    EXPECT_EQ(mods().catalog.selections["old"].features.count("legacy"), 0u);

    ASSERT_EQ(table().feature_set_option(nullptr, "old", "legacy", "mode", "b"), 1);
    EXPECT_EQ(mods().catalog.selections["old"].values["mode"], "b");
    EXPECT_STREQ(option_at("old", 0).value, "b");
    ASSERT_EQ(table().set_option(nullptr, "old", "mode", "a"), 1);
    EXPECT_STREQ(option_at("old", 0).value, "a");
    // A feature-style package goes to the feature calls.
    ASSERT_EQ(table().feature_enable(nullptr, "p", "f", 1), 1);
    EXPECT_TRUE(mods().catalog.selections["p"].features["f"].is_explicit);
}

// Failing edits keep the manager's text (the second of two), a successful
// edit empties it; failures leave pending as it was.
TEST(ModProviderEdits, TheLastFailureIsTheErrorText) {
    World w;
    colliding_world(w);
    w.open();
    struct Row {
        const char *what;
        std::function<int()> call;
        const char *message;
    };
    VorlinLauncherCModProvider &t = table();
    const std::vector<Row> rows = {
        {"select", [&] { return t.select(nullptr, "p", "7.7.7"); }, "package version is not installed"},
        {"enable", [&] { return t.enable(nullptr, "p", 1); }, "feature-style packages must be enabled per feature"},
        {"set_option", [&] { return t.set_option(nullptr, "old", "mode", "z"); }, "invalid option value"},
        {"feature_enable", [&] { return t.feature_enable(nullptr, "p", "nope", 1); }, "unknown package feature"},
        {"resource", [&] { return t.feature_resource_set_path(nullptr, "p", "f", "r", "/tmp"); },
         "unknown feature resource"},
        {"remove", [&] { return t.remove(nullptr, "base", "1.0.0"); },
         "cannot remove a bundled package; it ships with the game"},
        {"install", [&] { return t.install(nullptr, w.file("missing.tolmod").c_str()); }, nullptr},
    };
    mods().pending.errors = {"kept"};
    for (const Row &row : rows) {
        EXPECT_EQ(row.call(), 0) << row.what;
        if (row.message) EXPECT_EQ(error_text(), row.message) << row.what;
        else EXPECT_NE(error_text(), "") << row.what;
        EXPECT_EQ(mods().pending.errors, std::vector<std::string>{"kept"}) << row.what;
    }
    ASSERT_EQ(t.select(nullptr, "p", "1.0.0"), 1);
    EXPECT_EQ(error_text(), "");
    EXPECT_TRUE(mods().pending.errors.empty());
}

// A null required text answers 0 and touches neither error nor pending.
TEST(ModProviderEdits, NullTextsChangeNothing) {
    World w;
    colliding_world(w);
    w.open();
    VorlinLauncherCModProvider &t = table();
    ASSERT_EQ(t.select(nullptr, "p", "9.9.9"), 0);
    const std::string kept = error_text();
    mods().pending.errors = {"kept"};
    const std::vector<std::function<int()>> calls = {
        [&] { return t.install(nullptr, nullptr); },
        [&] { return t.remove(nullptr, nullptr, "1.0.0"); },
        [&] { return t.remove(nullptr, "p", nullptr); },
        [&] { return t.enable(nullptr, nullptr, 1); },
        [&] { return t.select(nullptr, nullptr, "1.0.0"); },
        [&] { return t.select(nullptr, "p", nullptr); },
        [&] { return t.set_option(nullptr, nullptr, "mode", "a"); },
        [&] { return t.set_option(nullptr, "old", nullptr, "a"); },
        [&] { return t.set_option(nullptr, "old", "mode", nullptr); },
        [&] { return t.feature_enable(nullptr, nullptr, "f", 1); },
        [&] { return t.feature_enable(nullptr, "p", nullptr, 1); },
        [&] { return t.feature_set_option(nullptr, nullptr, "f", "o", "v"); },
        [&] { return t.feature_set_option(nullptr, "p", nullptr, "o", "v"); },
        [&] { return t.feature_set_option(nullptr, "p", "f", nullptr, "v"); },
        [&] { return t.feature_set_option(nullptr, "p", "f", "o", nullptr); },
        [&] { return t.feature_resource_set_path(nullptr, nullptr, "f", "r", "/"); },
        [&] { return t.feature_resource_set_path(nullptr, "p", nullptr, "r", "/"); },
        [&] { return t.feature_resource_set_path(nullptr, "p", "f", nullptr, "/"); },
        [&] { return t.feature_resource_set_path(nullptr, "p", "f", "r", nullptr); },
    };
    const auto selections = mods().catalog.selections;
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i](), 0) << i;
        EXPECT_EQ(error_text(), kept) << i;
        EXPECT_EQ(mods().pending.errors, std::vector<std::string>{"kept"}) << i;
    }
    EXPECT_EQ(mods().catalog.selections, selections);
}

// Edits leave state.toml as it was; a commit writes it. commit with a null
// path commits the empty path; commit_netplay drops the plan.
TEST(ModProviderEdits, OnlyACommitWritesTheStateFile) {
    World w;
    colliding_world(w);
    mod_catalog_tree::write_text(w.state_file(), "format_version = 2\n");
    w.open();
    const std::string before = file_or_none(w.state_file());
    ASSERT_EQ(table().feature_enable(nullptr, "p", "f", 1), 1);
    ASSERT_EQ(table().enable(nullptr, "old", 1), 1);
    ASSERT_EQ(table().set_option(nullptr, "old", "mode", "b"), 1);
    EXPECT_EQ(file_or_none(w.state_file()), before);

    ASSERT_EQ(table().commit(nullptr, w.disc().c_str()), 1) << error_text();
    EXPECT_EQ(error_text(), "");
    const std::string written = file_or_none(w.state_file());
    EXPECT_NE(written, before);
    EXPECT_NE(written.find("\"old\""), std::string::npos) << written;
    EXPECT_NE(written.find("\"b\""), std::string::npos) << written;
    EXPECT_TRUE(mods().committed.ok);
    EXPECT_EQ(mods().disc_path, w.disc());
    EXPECT_EQ(mods().committed.writes.size(), 1u);

    ASSERT_EQ(table().commit(nullptr, nullptr), 1) << error_text();
    EXPECT_TRUE(mods().disc_path.empty());
    EXPECT_TRUE(mods().disc_sha256.empty());
    EXPECT_TRUE(mods().committed.ok);

    ASSERT_EQ(table().commit_netplay(nullptr, "ignored"), 1);
    EXPECT_FALSE(mods().committed.ok);
    EXPECT_TRUE(mods().committed.writes.empty());
    EXPECT_TRUE(TolvaneV4::mod_runtime_fingerprint().empty());
    EXPECT_EQ(error_text(), "");
    ASSERT_EQ(table().commit_netplay(nullptr, nullptr), 1);
}

// An archive installs, is scanned and selected, and is listed by the next
// package_get; a failing rescan answers 0 with its text while the version
// stays installed.
TEST(ModProviderEdits, InstallScansAndSelects) {
    World w;
    colliding_world(w);
    w.add("installed", "fresh", "1.0.0", manifest("fresh", "1.0.0", feature("f")));
    w.open();
    ASSERT_EQ(table().commit(nullptr, w.disc().c_str()), 1) << error_text();
    const size_t before = package_ids().size();

    // An older version than the one installed: selected all the same.
    ASSERT_EQ(table().install(nullptr, write_archive(w, "fresh.tolmod", "fresh", "0.5.0").c_str()), 1)
        << error_text();
    EXPECT_EQ(error_text(), "");
    EXPECT_TRUE(std::filesystem::is_regular_file(w.root() / "installed/fresh/0.5.0/data/readme.txt"));
    EXPECT_EQ(package_ids().size(), before);
    EXPECT_EQ(mods().catalog.selections["fresh"].version, "0.5.0");
    EXPECT_EQ(table().version_count(nullptr, "fresh"), 2);
    EXPECT_EQ(version_at("fresh", 0).selected, 1);
    EXPECT_TRUE(mods().pending.ok);  // the preview of a fingerprinted disc

    // A damaged archive is refused with the file named before the reason.
    const std::string damaged = w.file("damaged.tolmod");
    mod_catalog_tree::write_text(damaged, std::string(22, '\0'));
    EXPECT_EQ(table().install(nullptr, damaged.c_str()), 0);
    EXPECT_EQ(error_text(), damaged + ": ZIP end record is missing");
    EXPECT_EQ(package_ids().size(), before);

    ASSERT_EQ(table().install(nullptr, write_archive(w, "brand.tolmod", "brand.new", "2.0.0").c_str()), 1);
    const std::vector<std::string> ids = package_ids();
    EXPECT_EQ(ids.size(), before + 1);
    EXPECT_EQ(ids[1], "brand.new");
    EXPECT_STREQ(package_at(1).version, "2.0.0");
    EXPECT_EQ(package_at(1).removable, 1);

    TolvaneV4::g_mod_provider_seams.rescan = s_failing_rescan;
    const std::string kept_state = file_or_none(w.state_file());
    EXPECT_EQ(table().install(nullptr, write_archive(w, "late.tolmod", "late", "1.0.0").c_str()), 0);
    EXPECT_EQ(error_text(), "cannot scan packages: the seam said no");
    EXPECT_TRUE(std::filesystem::is_regular_file(w.root() / "installed/late/1.0.0/manifest.toml"));
    EXPECT_EQ(mods().catalog.selections.count("late"), 0u);
    EXPECT_TRUE(mods().pending.packages.empty());
    EXPECT_TRUE(mods().committed.packages.empty());
    EXPECT_TRUE(mods().committed.ok);  // the plan in force keeps its values
    EXPECT_EQ(file_or_none(w.state_file()), kept_state);
    TolvaneV4::mod_provider_seams_reset();

    // Removing: a bundled version is refused with the manager's text, an
    // installed one not in use goes.
    EXPECT_EQ(table().remove(nullptr, "base", "1.0.0"), 0);
    EXPECT_EQ(error_text(), "cannot remove a bundled package; it ships with the game");
    ASSERT_EQ(table().remove(nullptr, "brand.new", "2.0.0"), 1) << error_text();
    EXPECT_EQ(table().version_count(nullptr, "brand.new"), 0);
    EXPECT_FALSE(std::filesystem::exists(w.root() / "installed/brand.new/2.0.0"));
}

// Selections edited and committed through the table reach state.toml; a
// new process opening the same root and committing the same disc comes to
// the same plan fingerprint.
TEST(ModProviderAcrossProcesses, ANewProcessCommitsTheSamePlan) {
    if (const char *root = std::getenv("MOD_PROVIDER_CHILD_ROOT")) {
        // The child: a fresh process on the parent's files.
        std::string error;
        ASSERT_TRUE(TolvaneV4::mod_runtime_initialize(root, kGame, 0x80010000u, std::getenv("MOD_PROVIDER_CHILD_EXE"),
                                                      &error))
            << error;
        ASSERT_TRUE(TolvaneV4::mod_runtime_commit(std::getenv("MOD_PROVIDER_CHILD_DISC"), &error)) << error;
        std::printf("fingerprint=%s\n", TolvaneV4::mod_runtime_fingerprint().c_str());
        return;
    }
    World w;
    colliding_world(w);
    w.open();
    ASSERT_EQ(table().commit(nullptr, w.disc().c_str()), 1) << error_text();
    const std::string vanilla = TolvaneV4::mod_runtime_fingerprint();
    ASSERT_EQ(table().feature_enable(nullptr, "q", "g", 1), 1);
    ASSERT_EQ(table().enable(nullptr, "old", 1), 1);
    ASSERT_EQ(table().feature_set_option(nullptr, "old", "legacy", "mode", "b"), 1);
    ASSERT_EQ(table().commit(nullptr, w.disc().c_str()), 1) << error_text();
    const std::string fingerprint = TolvaneV4::mod_runtime_fingerprint();
    ASSERT_EQ(fingerprint.size(), 64u);
    EXPECT_NE(fingerprint, vanilla);

    const std::string env = "MOD_PROVIDER_CHILD_ROOT=" + shell_word(w.root()) +
                            "MOD_PROVIDER_CHILD_EXE=" + shell_word(w.exe()) +
                            "MOD_PROVIDER_CHILD_DISC=" + shell_word(w.disc());
    const ToolRun child = run_tool(std::filesystem::read_symlink("/proc/self/exe").string(),
                                   "--gtest_filter=ModProviderAcrossProcesses.ANewProcessCommitsTheSamePlan", env);
    ASSERT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("fingerprint=" + fingerprint + "\n"), std::string::npos) << child.output;
}
