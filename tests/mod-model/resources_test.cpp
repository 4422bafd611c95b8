// Resource paths chosen by the player, checked against real files in a
// scratch folder, and the stored selections whose package is not
// installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modpkg/mod_package_manager.h"
#include "tests/support/mod_catalog_builder.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;
using namespace TolvaneV4;

namespace {

// Checks the paths a player picks for a feature's resources, and which stored selections belong to
// no installed package. Before each test the fixture creates a file, a folder and three links in a
// scratch directory, then adds a package whose resources use four different formats. The tests
// store paths through the manager's setter, which looks at the real file system, and read them
// back through its getter, which does not need the resource to be declared. Every test gets a
// fresh fixture, so no selection carries over.
class ModResources : public testing::Test {
protected:
    void SetUp() override {
        // A failure here ends the set-up and keeps the test body from running on paths that were
        // never made.
        ASSERT_TRUE(scratch.ok());
        file = scratch.file("game.bin");
        dir = scratch.file("tree");
        std::ofstream(file) << "x";
        fs::create_directory(dir);
        fs::create_directory_symlink(dir, scratch.file("tree_link"));
        fs::create_symlink(file, scratch.file("file_link"));
        // Creating a link does not require its target, so this one exists while pointing at
        // nothing.
        fs::create_symlink(scratch.file("nothing"), scratch.file("dangling"));
        mod_catalog_add(m, ModPackageBuilder("p", "1.0.0")
                               .feature("f", "F")
                               .resource("f", "rom", "file", true)
                               .resource("f", "dir", "directory")
                               .resource("f", "tree", "folder")
                               .resource("f", "other", "zip")
                               .build());
    }

    ScratchDir scratch{"mod_resources"};
    std::string file, dir;
    ModPackageManager m{"/nonexistent/mods"};
};

TEST_F(ModResources, FormatsTable) {
    struct Case {
        const char *resource;
        std::string path;
        const char *message;  // null: accepted
    };
    const char *not_file = "selected resource path is not a file";
    const char *not_dir = "selected resource path is not a directory";
    // Links are followed: one to a file counts as a file and one to a folder as a folder, while
    // the dangling one is refused like a missing path. "folder" and "directory" behave the same.
    const Case cases[] = {
        {"rom", file, nullptr},
        {"rom", scratch.file("file_link"), nullptr},
        {"rom", dir, not_file},
        {"rom", scratch.file("missing"), not_file},
        {"rom", scratch.file("dangling"), not_file},
        {"other", file, nullptr},  // any other format asks for a file
        {"other", dir, not_file},
        {"dir", dir, nullptr},
        {"dir", scratch.file("tree_link"), nullptr},
        {"dir", file, not_dir},
        {"dir", scratch.file("missing"), not_dir},
        {"tree", dir, nullptr},
        {"tree", scratch.file("tree_link"), nullptr},
        {"tree", file, not_dir},
        {"rom", "", "resource path is empty"},
        {"tree", "", "resource path is empty"},
    };
    for (const Case &c : cases) {
        // Starting without selections lets the last check prove that a refused path does not even
        // leave an empty entry behind.
        m.selections.clear();
        std::string error = "untouched";
        bool ok = m.set_feature_resource_path("p", "f", c.resource, c.path, &error);
        EXPECT_EQ(ok, c.message == nullptr) << c.resource << " " << c.path;
        EXPECT_EQ(error, c.message ? c.message : "untouched") << c.resource << " " << c.path;
        if (ok) {
            EXPECT_EQ(m.feature_resource_path("p", "f", c.resource), fs::path(c.path));
            const ModFeatureSelection &entry = m.selections.at("p").features.at("f");
            EXPECT_EQ(entry.resources.at(c.resource), c.path);
            EXPECT_FALSE(entry.is_explicit);  // the on/off choice is untouched
        } else {
            EXPECT_TRUE(m.selections.empty()) << c.resource << " " << c.path;
        }
    }
}

TEST_F(ModResources, PathThatIsNotUtf8) {
    // The file exists: the text alone refuses it.
    const std::string odd = scratch.file("rom\xFF.bin");
    // The byte 0xFF never occurs in UTF-8, but the file system here takes it in a name.
    std::ofstream(odd) << "x";
    ASSERT_TRUE(fs::is_regular_file(odd));
    std::string error;
    EXPECT_FALSE(m.set_feature_resource_path("p", "f", "rom", odd, &error));
    EXPECT_EQ(error, "selected resource path is not valid UTF-8");
    EXPECT_TRUE(m.selections.empty());
    // Well-formed multi-byte text is fine; overlong and surrogate forms are not.
    const std::string accented = scratch.file("r\xC3\xB6m \xF0\x9F\x8E\xAE.bin");
    std::ofstream(accented) << "x";
    EXPECT_TRUE(m.set_feature_resource_path("p", "f", "rom", accented, &error)) << error;
    // In turn: an overlong form of "/", the surrogate U+D800, a value just above U+10FFFF, and a
    // sequence cut short after its first byte. None of these files exists, yet the message is
    // about the text, so the text is checked before the file.
    for (const char *name : {"r\xC0\xAF", "r\xED\xA0\x80", "r\xF4\x90\x80\x80", "r\xC3"}) {
        EXPECT_FALSE(m.set_feature_resource_path("p", "f", "rom", scratch.file(name), &error)) << name;
        EXPECT_EQ(error, "selected resource path is not valid UTF-8");
    }
    // The four refusals left the path stored before them in place.
    EXPECT_EQ(m.feature_resource_path("p", "f", "rom"), fs::path(accented));
}

TEST_F(ModResources, StoredPathOutlivesItsResource) {
    std::string error;
    ASSERT_TRUE(m.set_feature_resource_path("p", "f", "rom", file, &error)) << error;
    // The next version of the package declares no such resource.
    m.packages["p"].clear();
    // The selection is kept by package id, apart from the catalog, so replacing the version does
    // not touch the stored path.
    mod_catalog_add(m, ModPackageBuilder("p", "1.1.0").feature("f", "F").build());
    EXPECT_EQ(m.feature_resource_path("p", "f", "rom"), fs::path(file));
    EXPECT_TRUE(m.feature_resource_path("p", "f", "dir").empty());
    EXPECT_TRUE(m.feature_resource_path("p", "g", "rom").empty());
    // An unknown feature or package gives an empty path and not an error.
    EXPECT_TRUE(m.feature_resource_path("nosuch", "f", "rom").empty());
}

TEST_F(ModResources, DormantSelectionsInByteOrder) {
    for (const char *id : {"zeta", "p", "\xC3\xA9t\xC3\xA9", "Alpha", "beta"}) m.selections[id].enabled = true;
    // "p" is installed and so is left out. Bytes compare as unsigned: "A" is 0x41 and sorts before
    // the lowercase letters, while the accented name starts with 0xC3 and comes last.
    EXPECT_EQ(m.dormant_selections(), (std::vector<std::string>{"Alpha", "beta", "zeta", "\xC3\xA9t\xC3\xA9"}));
    m.selections.erase("p");
    // Still four, since "p" was not counted while its selection existed.
    EXPECT_EQ(m.dormant_selections().size(), 4u);
    m.selections.clear();
    EXPECT_TRUE(m.dormant_selections().empty());
}

}  // namespace
