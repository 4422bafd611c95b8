// Writing the state file: the whole text for typed selections over a
// scanned catalog, the quoting of values and keys, and save then load
// reproducing the selections (special characters, stale entries, pinned
// defaults, an empty version).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "tests/mod-state/state_cases.h"
#include "tests/mod-state/state_world.h"

using namespace mod_state_cases;
using mod_state_world::World;

namespace {

std::string saved(World &w) {
    std::string error;
    EXPECT_TRUE(w.manager().save_state(&error)) << error;
    EXPECT_FALSE(w.temporary_exists());
    return w.state();
}

TEST(ModStateSave, WritesTheSelectionsInTheirFixedLayout) {
    World w;
    // gamma is a legacy package whose stored version is not installed.
    mod_catalog_tree::write_package(w.root(), "installed", "gamma", "1.0.0", mod_state_world::legacy_options());
    w.rescan();
    Selections &s = w.manager().selections;
    s["alpha"] = ModSelection{true, "", {{"z.x", "true"}, {"speed", "4"}}, {}};
    s["beta"] = ModSelection{true, "2.0.0", {{"ignored", "1"}}, {}};
    s["beta"].features["slow"] =
        ModFeatureSelection{true, true, {{"\xc3\xa9", "x"}, {"z", "true"}}, {{"rom", "/p/a b.bin"}}};
    s["beta"].features["fast"] = ModFeatureSelection{false, false, {}, {}};  // never switched: default on
    s["beta"].features["extra"] = ModFeatureSelection{true, false, {}, {}};  // not declared: as stored
    s["gamma"] = ModSelection{true, "5.0.0", {{"speed", "2"}}, {}};
    const Selections before = s;
    const std::string text =
        "format_version = 2\n"
        "\n[[package]]\nid = \"alpha\"\nenabled = true\n[package.values]\nspeed = \"4\"\n\"z.x\" = \"true\"\n"
        "\n[[package]]\nid = \"beta\"\nversion = \"2.0.0\"\n"
        "\n[[package]]\nid = \"gamma\"\nversion = \"5.0.0\"\n"
        "\n[[feature]]\npackage_id = \"beta\"\nid = \"extra\"\nenabled = true\n"
        "\n[[feature]]\npackage_id = \"beta\"\nid = \"fast\"\nenabled = true\n"
        "\n[[feature]]\npackage_id = \"beta\"\nid = \"slow\"\nenabled = true\n"
        "[feature.values]\nz = \"true\"\n\"\xc3\xa9\" = \"x\"\n"
        "[feature.resources]\nrom = \"/p/a b.bin\"\n";
    EXPECT_EQ(saved(w), text);
    EXPECT_EQ(s, before);  // the selections are not touched
    EXPECT_EQ(w.manager().packages.size(), 3u);

    // A disabled legacy package keeps its switch; no values, no values table.
    s.clear();
    s["alpha"] = ModSelection{false, "1.0.0", {}, {}};
    EXPECT_EQ(saved(w), "format_version = 2\n\n[[package]]\nid = \"alpha\"\nversion = \"1.0.0\"\nenabled = false\n");
    s.clear();
    EXPECT_EQ(saved(w), "format_version = 2\n");
}

struct QuoteRow {
    const char *name;
    std::string text;
    std::string written;
};

TEST(ModStateSave, QuotesValuesAndKeys) {
    const QuoteRow values[] = {
        {"double quote", "a\"b", "\"a\\\"b\""},
        {"backslash", "a\\b", "\"a\\\\b\""},
        {"line feed", "a\nb", "\"a\\nb\""},
        {"carriage return", "a\rb", "\"a\\rb\""},
        {"tab", "a\tb", "\"a\tb\""},
        {"e acute", "\xc3\xa9", "\"\xc3\xa9\""},
        {"0x01", "\x01", "\"\\u0001\""},
        {"0x1f", "\x1f", "\"\\u001F\""},
        {"0x7f", "\x7f", "\"\\u007F\""},
        {"empty", "", "\"\""},
    };
    World w;
    for (const QuoteRow &r : values) {
        SCOPED_TRACE(r.name);
        w.manager().selections = {{"alpha", ModSelection{true, "", {{"k", r.text}}, {}}}};
        EXPECT_EQ(saved(w), "format_version = 2\n\n[[package]]\nid = \"alpha\"\nenabled = true\n[package.values]\nk = " +
                                r.written + "\n");
    }
    const QuoteRow keys[] = {
        {"bare", "a-b_C9", "a-b_C9"},
        {"dot", "a.b", "\"a.b\""},
        {"empty", "", "\"\""},
        {"blank", "a b", "\"a b\""},
        {"quote", "a\"b", "\"a\\\"b\""},
        {"e acute", "\xc3\xa9", "\"\xc3\xa9\""},
    };
    for (const QuoteRow &r : keys) {
        SCOPED_TRACE(r.name);
        w.manager().selections = {{"alpha", ModSelection{true, "", {{r.text, "v"}}, {}}}};
        EXPECT_EQ(saved(w), "format_version = 2\n\n[[package]]\nid = \"alpha\"\nenabled = true\n[package.values]\n" +
                                r.written + " = \"v\"\n");
    }
}

TEST(ModStateSave, SaveThenLoadGivesTheSelectionsBack) {
    World w;
    const std::string special = "q\" b\\ n\n r\r t\t \xc3\xa9 \x01 \x7f end";
    Selections &s = w.manager().selections;
    s["alpha"] = ModSelection{true, "1.0.0", {{"speed", "4"}, {"z.x", special}, {"", "empty key"}}, {}};
    s["beta"] = ModSelection{false, "2.0.0", {}, {}};
    s["beta"].features["slow"] = ModFeatureSelection{true, true, {{"z", special}, {"a.b", "1"}}, {{"rom", special}}};
    s["beta"].features["fast"] = ModFeatureSelection{false, false, {}, {}};
    s["ghost"] = ModSelection{false, "0.0.1-rc.1", {}, {}};
    s["ghost"].features["x"] = ModFeatureSelection{false, true, {{"o", special}}, {{"r", "/a/" + special}}};
    Selections expected = s;
    expected["beta"].features["fast"] = ModFeatureSelection{true, true, {}, {}};  // the default, pinned
    const std::string first = saved(w);

    s.clear();
    std::string error;
    ASSERT_TRUE(w.manager().load_state(&error)) << error;
    EXPECT_EQ(s, expected);
    EXPECT_EQ(saved(w), first);

    // Package switches and values of a package with features of its own are
    // not kept.
    s["beta"].enabled = true;
    s["beta"].values["z"] = "1";
    saved(w);
    ASSERT_TRUE(w.manager().load_state(&error)) << error;
    EXPECT_EQ(s, expected);
}

TEST(ModStateSave, AnEmptyVersionComesBackAsTheHighestInstalled) {
    World w;
    w.manager().selections["alpha"] = ModSelection{true, "", {{"speed", "2"}}, {}};
    EXPECT_EQ(saved(w), "format_version = 2\n\n[[package]]\nid = \"alpha\"\nenabled = true\n[package.values]\n"
                        "speed = \"2\"\n");
    w.manager().selections.clear();
    ASSERT_TRUE(w.manager().load_state());
    EXPECT_EQ(w.manager().selections["alpha"].version, "");
    const TolvaneV4::ModPackage *p = w.manager().selected_package("alpha");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->version, "1.2.0");
    EXPECT_TRUE(w.manager().feature_enabled("alpha", "legacy"));
    EXPECT_EQ(w.manager().feature_option_value("alpha", "legacy", "speed"), "2");
}

}  // namespace

// A save whose text the file already holds writes nothing: the file keeps
// its inode and time, so programs started side by side from one folder
// never race over the temporary file; a changed selection writes again.
TEST(ModStateSave, AnUnchangedStateIsNotWrittenAgain) {
    World w;
    w.manager().selections["alpha"] = ModSelection{true, "1.0.0", {}, {}};
    const std::string first = saved(w);
    struct stat before {};
    ASSERT_EQ(::stat(w.state_path().c_str(), &before), 0);
    // A time the writer would not give the file.
    const struct timespec old_times[2] = {{1, 0}, {1, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, w.state_path().c_str(), old_times, 0), 0);
    EXPECT_EQ(saved(w), first);
    struct stat after {};
    ASSERT_EQ(::stat(w.state_path().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, 1);
    EXPECT_FALSE(w.temporary_exists());

    w.manager().selections["alpha"].enabled = false;
    EXPECT_NE(saved(w), first);
    ASSERT_EQ(::stat(w.state_path().c_str(), &after), 0);
    EXPECT_NE(after.st_mtim.tv_sec, 1);
}
