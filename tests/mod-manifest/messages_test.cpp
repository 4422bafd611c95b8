// The manifest reader's refusals: one manifest per message with its text
// typed beside it (tests/mod-manifest/manifest_cases.h), the rows at the
// bounds of the rules, the reading order where two rules break, the TOML
// library's own errors as single lines, and the size limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tests/mod-manifest/manifest_read.h"

using namespace TolvaneV4;

namespace {

void expect_table(const std::vector<ManifestCase> &cases) {
    ScratchDir scratch("mod_manifest");
    ASSERT_TRUE(scratch.ok());
    std::set<std::string> names;
    for (const ManifestCase &c : cases) {
        ASSERT_TRUE(names.insert(c.name).second) << "two cases named " << c.name;
        const ManifestRead r = mod_manifest_read_case(scratch, c);
        if (c.message.empty()) {
            EXPECT_TRUE(r.ok) << c.name << ": " << r.error;
        } else if (c.message[0] == '~') {
            EXPECT_FALSE(r.ok) << c.name;
            EXPECT_EQ(r.error.rfind(r.path + ": ", 0), 0u) << c.name << ": " << r.error;
            EXPECT_NE(r.error.find(c.message.substr(1)), std::string::npos) << c.name << ": " << r.error;
            EXPECT_EQ(r.error.find('\n'), std::string::npos) << c.name << ": " << r.error;
        } else {
            EXPECT_FALSE(r.ok) << c.name;
            EXPECT_EQ(r.error, r.path + ": " + mod_manifest_expected(c, r.dir)) << c.name;
        }
    }
}

TEST(ModManifestMessages, EveryMessageVerbatimAfterThePath) { expect_table(mod_manifest_message_cases()); }

TEST(ModManifestMessages, BoundaryRows) { expect_table(mod_manifest_boundary_cases()); }

TEST(ModManifestMessages, TheFirstRuleReadDecides) { expect_table(mod_manifest_order_cases()); }

TEST(ModManifestMessages, SuccessLeavesTheErrorTextAlone) {
    ScratchDir scratch("mod_manifest");
    ASSERT_TRUE(scratch.ok());
    const ManifestCase c{"fine", mod_manifest_cases::manifest(7, ""), ""};
    const std::string dir = mod_manifest_write_case(scratch, c);
    std::string error = "untouched";
    ModPackage p;
    p.id = "stale";
    p.options.resize(3);
    EXPECT_TRUE(ModPackageManager::read_manifest(dir + "/manifest.toml", p, &error));
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(p.id, "demo");
    EXPECT_TRUE(p.options.empty());
    // A refusal without an error text is still a refusal, and out is reset.
    std::ofstream(dir + "/manifest.toml") << "format_version = 9\n";
    EXPECT_FALSE(ModPackageManager::read_manifest(dir + "/manifest.toml", p, nullptr));
    EXPECT_EQ(p.id, "");
}

// The library's own errors: one line after the path, naming the key where
// there is one.
TEST(ModManifestMessages, LibraryErrorsAreSingleLines) {
    ScratchDir scratch("mod_manifest");
    ASSERT_TRUE(scratch.ok());
    const std::string head = "format_version = 7\nid = \"demo\"\nversion = \"1.0.0\"\nname = \"Demo\"\n";
    struct Case {
        const char *name;
        std::string text;  // empty: no file at all
        std::string part;  // the line holds this
    };
    const Case cases[] = {
        {"missing_file", "", "No such file"},
        {"syntax", head + "author = \"unclosed\n", "line 5"},
        {"missing_key", "format_version = 7\nid = \"demo\"\nname = \"Demo\"\n", "\"version\""},
        {"string_for_integer", "format_version = \"7\"\n", "format_version = \"7\""},
        {"missing_key_in_target", head + "[[target]]\nexe_sha256 = \"\"\n", "\"game_id\""},
        {"bad_when_value", mod_manifest_cases::fs(7, mod_manifest_cases::literal("when = { flag = true }\n")),
         "flag = true"},
        {"nested", "x = " + std::string(200, '[') + std::string(200, ']') + "\n", "nested deeper than 64"},
    };
    for (const Case &c : cases) {
        const std::string dir = scratch.file(c.name);
        std::filesystem::create_directories(dir);
        const std::string path = dir + "/manifest.toml";
        if (!c.text.empty()) std::ofstream(path) << c.text;
        ModPackage p;
        std::string error;
        EXPECT_FALSE(ModPackageManager::read_manifest(path, p, &error)) << c.name;
        EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << c.name << ": " << error;
        EXPECT_EQ(error.rfind(path + ": " + path, 0), std::string::npos) << c.name << ": the path twice: " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find(c.part), std::string::npos) << c.name << ": " << error;
    }
    // A folder in place of the file.
    ModPackage p;
    std::string error;
    EXPECT_FALSE(ModPackageManager::read_manifest(scratch.path(), p, &error));
    EXPECT_EQ(error.rfind(scratch.path() + ": ", 0), 0u) << error;
}

// 1 MiB is read; one byte more is refused before the parse.
TEST(ModManifestMessages, SizeLimit) {
    ScratchDir scratch("mod_manifest");
    ASSERT_TRUE(scratch.ok());
    const std::string text = mod_manifest_cases::manifest(7, "");
    for (size_t size : {size_t(1048576), size_t(1048577)}) {
        const std::string path = scratch.file("manifest_" + std::to_string(size) + ".toml");
        std::string padded = text + "#";
        padded += std::string(size - padded.size() - 1, 'x') + "\n";
        ASSERT_EQ(padded.size(), size);
        std::ofstream(path, std::ios::binary) << padded;
        ModPackage p;
        std::string error;
        const bool ok = ModPackageManager::read_manifest(path, p, &error);
        if (size == 1048576) {
            EXPECT_TRUE(ok) << error;
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, path + ": manifest is too large");
        }
    }
}

}  // namespace
