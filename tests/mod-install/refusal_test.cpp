// Malformed archives from the ZIP writer: each refused with its message,
// through the manager and through psx-modpkg install (which names the
// archive), and afterwards the scan's output, state.toml and "installed"
// exactly as before, with no staging folder left.
#include <gtest/gtest.h>

#include "tests/mod-install/refusal_cases.h"

using namespace mod_install;

namespace {

// Runs every refusal case against a fresh mods root, first through ModPackageManager and then
// through the command-line tool, and compares the folder with what was recorded beforehand. Two
// further tests cover the accepted side: the longest possible archive comment, and entry names
// that need tidying but stay inside the package. The records must be taken before the first
// install attempt, or a change made by it would go unnoticed.
const std::string kTool = PSX_MODPKG;

// Mirrors how the tool prints a message: control bytes become '?', so "a\nb" is expected as "a?b".
// The cast keeps bytes from 0x80 up from counting as negative, and so as control characters, where
// char is signed.
std::string one_line(const std::string &text) {
    std::string out;
    for (char c : text) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    return out;
}

TEST(ModInstallRefusals, EachMalformedArchiveGivesItsMessageAndChangesNothing) {
    for (const Refusal &r : refusals()) {
        SCOPED_TRACE(r.name);
        ModsRoot mods;
        const auto path = mods.write_archive("case.tolmod", r.archive());
        const ToolRun before = run_tool(kTool, "scan " + shell_word(mods.root()));
        const std::string state = read_text(mods.root() / "state.toml");
        const std::string installed = tree_listing(mods.root() / "installed");

        TolvaneV4::ModPackageManager manager(mods.root());
        ASSERT_TRUE(manager.scan());
        const TolvaneV4::ModCatalog catalog_before = manager.packages;
        // Marker values, to show that a refusal leaves the caller's id and version alone.
        std::string error, id = "unset", version = "unset";
        EXPECT_FALSE(manager.install_archive(path, &id, &version, &error));
        EXPECT_EQ(error, r.message);
        EXPECT_EQ(id, "unset");
        EXPECT_EQ(version, "unset");
        EXPECT_EQ(manager.packages.size(), catalog_before.size());

        // Uses the same root again, so the refusal just made must not have spoilt it for a second
        // attempt. The pieces are joined without spaces, which relies on shell_word ending in one.
        const ToolRun tool = run_tool(kTool, "install " + shell_word(mods.root()) + shell_word(path));
        EXPECT_EQ(tool.status, 2);
        EXPECT_EQ(tool.output, path.string() + ": " + one_line(r.message) + "\n");

        EXPECT_EQ(run_tool(kTool, "scan " + shell_word(mods.root())).output, before.output);
        EXPECT_EQ(read_text(mods.root() / "state.toml"), state);
        EXPECT_EQ(tree_listing(mods.root() / "installed"), installed);
        // An empty listing means that the folder is either absent or has nothing in it.
        EXPECT_EQ(tree_listing(mods.root() / ".staging"), "");
    }
}

TEST(ModInstallRefusals, AnEndRecordBehindTheLongestCommentIsFound) {
    ModsRoot mods;
    ZipWriter zip;
    zip.add(ZipWriterEntry::text("manifest.toml", manifest()));
    // The counterpart of the refused case with one trailing byte: here the end record starts 22 +
    // 65535 = 65557 bytes from the end, the furthest it can be.
    zip.comment = std::string(65535, 'c');
    TolvaneV4::ModPackageManager manager(mods.root());
    std::string error;
    EXPECT_TRUE(manager.install_archive(mods.write_archive("c.tolmod", zip.bytes()), nullptr, nullptr, &error))
        << error;
}

TEST(ModInstallRefusals, NamesAreNormalisedBeforeTheyAreJoined) {
    ModsRoot mods;
    ZipWriter zip;
    // Climbs, but only back to the package root, so it becomes "b"; "a/../../x" would leave the
    // root and is refused.
    zip.add(ZipWriterEntry::text("a/../b", "climbs back in"));
    zip.add(ZipWriterEntry::text("a\\b.txt", "backslash"));
    zip.add(ZipWriterEntry::text("c/d.txt", "first"));
    // A repeated name isn't an error: the later entry replaces the earlier one.
    zip.add(ZipWriterEntry::text("c/d.txt", "second wins").stored());
    zip.add(ZipWriterEntry::text("empty.bin", ""));
    zip.add(ZipWriterEntry::folder("e/f/"));
    zip.add(ZipWriterEntry::text("manifest.toml", manifest()));
    TolvaneV4::ModPackageManager manager(mods.root());
    std::string error, id, version;
    ASSERT_TRUE(manager.install_archive(mods.write_archive("n.tolmod", zip.bytes()), &id, &version, &error)) << error;
    EXPECT_EQ(id, "demo");
    EXPECT_EQ(version, "1.0.0");
    EXPECT_EQ(tree_listing(mods.root() / "installed/demo/1.0.0"),
              "a/\na/b.txt = backslash\nb = climbs back in\nc/\nc/d.txt = second wins\ne/\ne/f/\nempty.bin = \n"
              "manifest.toml = " + manifest() + "\n");
    // This manager never ran scan(), so the entry comes from the installation itself, and its root
    // must be the final folder and not the staging one.
    const TolvaneV4::ModPackage &p = manager.packages.at("demo").at("1.0.0");
    EXPECT_EQ(p.root, mods.root() / "installed/demo/1.0.0");
    EXPECT_EQ(p.origin, TolvaneV4::ModPackageOrigin::installed);
    EXPECT_EQ(tree_listing(mods.root() / ".staging"), "");
}

}  // namespace
