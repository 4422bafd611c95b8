// A real package archive made by Info-ZIP zip (deflated and stored entries,
// folder entries, the payload in a subfolder) through psx-modpkg install,
// scan and resolve; a second install, a leftover staging folder and a link
// stored by zip --symlinks are refused.
#include <gtest/gtest.h>

#include <zlib.h>

#include "tests/mod-install/install_support.h"
#include "tests/mod-resolve/resolve_world.h"

using namespace mod_install;

namespace {

const std::string kTool = PSX_MODPKG;
namespace fs = std::filesystem;

// A package folder for version with its overlay payload and two more files,
// zipped into name (".bin" files stored, the rest deflated).
fs::path zip_package(const ModsRoot &mods, const std::string &name, const std::string &version,
                     const Bytes &payload, bool with_link = false) {
    // The source folder stays beside the archive under "src-" plus the archive's name, where the
    // install test finds it again to compare files.
    const fs::path dir = mods.file("src-" + name);
    const std::string text = mod_resolve_world::head("demo", version, true) + mod_resolve_world::feature("f") +
                             mod_resolve_world::overlay("f", "disc_user", 0x800, "payload/over.bin",
                                                        mod_resolve_world::sha256_of(payload));
    mod_catalog_tree::write_text(dir / "manifest.toml", text);
    // This also makes "payload" itself. Nothing is ever put into "empty", so only a folder entry
    // in the archive can carry it.
    fs::create_directories(dir / "payload/empty");
    write_bytes(dir / "payload/over.bin", payload);
    const Bytes words = text_bytes(40000);
    write_bytes(dir / "payload/readme.txt", words);
    // The target is a file of the same package, so a refusal cannot be due to a link that leads
    // outside. Without --symlinks, zip would follow the link and store the file's contents.
    if (with_link) fs::create_symlink("readme.txt", dir / "payload/link");
    const fs::path archive = mods.file(name);
    // The cd makes entry names relative to the package folder, which puts manifest.toml at the
    // archive's root. The archive is written outside that folder, so zip does not meet its own
    // output.
    const ToolRun run = run_tool("sh", "-c " + shell_word("cd " + dir.string() + " && zip -q -r -n .bin " +
                                                          (with_link ? "--symlinks " : "") + archive.string() + " ."));
    // A fatal ASSERT cannot be used in a function that returns a value, so after a failed zip the
    // caller still gets the path and goes on.
    EXPECT_EQ(run.status, 0) << run.output;
    return archive;
}

// CRC-32 of the whole archive file, not of an entry; the staging test builds the folder name from
// it.
uint32_t zlib_crc(const fs::path &file) {
    const Bytes b = read_bytes(file);
    return static_cast<uint32_t>(crc32(0, b.data(), static_cast<uInt>(b.size())));
}

TEST(ModInstallInfoZip, AnArchiveFromZipInstallsScansAndResolves) {
    ModsRoot mods;
    const std::string root = shell_word(mods.root());
    const Bytes payload = random_bytes(4096, 11);
    const fs::path first = zip_package(mods, "demo-1.0.0.tolmod", "1.0.0", payload);
    const fs::path second = zip_package(mods, "demo-1.1.0.tolmod", "1.1.0", random_bytes(4096, 12));
    // zip stored the .bin payload and deflated the others.
    const ToolRun listing = run_tool("unzip", "-v " + shell_word(first));
    EXPECT_NE(listing.output.find("Stored"), std::string::npos) << listing.output;
    EXPECT_NE(listing.output.find("Defl:N"), std::string::npos) << listing.output;

    // The arguments are joined without a space of their own: the separator comes from shell_word.
    ToolRun run = run_tool(kTool, "install " + root + shell_word(first));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "installed: demo 1.0.0\n");
    run = run_tool(kTool, "install " + root + shell_word(second));
    EXPECT_EQ(run.output, "installed: demo 1.1.0\n");

    // Compared with the source folder rather than with fixed values, which covers both the stored
    // and the deflated entries.
    for (const char *file : {"manifest.toml", "payload/over.bin", "payload/readme.txt"})
        EXPECT_TRUE(read_bytes(mods.root() / "installed/demo/1.0.0" / file) ==
                    read_bytes(mods.file("src-demo-1.0.0.tolmod") / file))
            << file;
    EXPECT_TRUE(fs::is_directory(mods.root() / "installed/demo/1.0.0/payload/empty"));
    EXPECT_EQ(tree_listing(mods.root() / ".staging"), "");

    // Both demo versions are listed, so the second install did not replace the first. The packages
    // base and old are not installed by this test; they are in the mods root already.
    EXPECT_EQ(run_tool(kTool, "scan " + root).output,
              "base 1.0.0 bundled\ndemo 1.0.0 installed\ndemo 1.1.0 installed\nold 2.0.0 installed\n");
    // Two versions are installed, so the older one is asked for by name. Their payloads come from
    // different seeds, and the hash in the expected plan shows which version was taken.
    run = run_tool(kTool, "resolve " + root + "--game game --disc " + mod_resolve_world::kDisc +
                              " --version demo=1.0.0 --on demo/f");
    EXPECT_EQ(run.status, 0) << run.output;
    // The offset is printed in hexadecimal without a prefix: the overlay's 0x800 appears as
    // "@800".
    const std::string text = "source_disc=" + mod_resolve_world::kDisc + "\ndemo@1.0.0\nfeature:f=enabled\n" +
                             "disc_user_overlay@800:" + mod_resolve_world::sha256_of(payload) + "::demo:f\n";
    EXPECT_EQ(run.output.substr(0, text.size()), text) << run.output;
    // Searching from the end of the plan text and finding the label right there proves that no
    // further line comes between. The fingerprint's value is left open.
    EXPECT_EQ(run.output.find("fingerprint: ", text.size()), text.size()) << run.output;

    run = run_tool(kTool, "install " + root + shell_word(first));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, first.string() + ": package version is already installed\n");
    EXPECT_EQ(tree_listing(mods.root() / ".staging"), "");
}

TEST(ModInstallInfoZip, ALeftoverStagingFolderBlocksThatArchive) {
    ModsRoot mods;
    const fs::path archive = zip_package(mods, "demo.tolmod", "1.0.0", random_bytes(100, 1));
    // The folder must bear the name the installer picks for this very archive: "install-" and the
    // CRC in decimal. With another name nothing would be in the way and the install would go
    // through.
    const fs::path staging = mods.root() / ".staging" / ("install-" + std::to_string(zlib_crc(archive)));
    fs::create_directories(staging);
    mod_catalog_tree::write_text(staging / "half.bin", "from an interrupted run");
    const ToolRun run = run_tool(kTool, "install " + shell_word(mods.root()) + shell_word(archive));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, archive.string() + ": install staging path already exists; remove " + staging.string() + "\n");
    // The marker file is unchanged, so the installer neither cleared the folder nor wrote over it;
    // removing it is left to the user, as the message says.
    EXPECT_EQ(read_text(staging / "half.bin"), "from an interrupted run");
    EXPECT_FALSE(fs::exists(mods.root() / "installed/demo"));
}

TEST(ModInstallInfoZip, ALinkStoredByZipIsRefused) {
    ModsRoot mods;
    const fs::path archive = zip_package(mods, "demo.tolmod", "1.0.0", random_bytes(100, 1), true);
    const ToolRun run = run_tool(kTool, "install " + shell_word(mods.root()) + shell_word(archive));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, archive.string() + ": unsafe ZIP path: payload/link\n");
    // Wherever the link stands among the entries, files unpacked before it must be gone as well,
    // and no folder for the id may remain.
    EXPECT_EQ(tree_listing(mods.root() / ".staging"), "");
    EXPECT_FALSE(fs::exists(mods.root() / "installed/demo"));
}

}  // namespace
