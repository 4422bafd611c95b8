// Every refusal of the widescreen tables and of the BIOS profile reader, one
// fixture folder each (fixtures/<case>/game.toml or profile.toml with
// expected.txt beside it, see tests/config/fixture_cases.h), through the
// reader and through psx-config-check. A case with two faults shows which
// check comes first.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config_loader.h"
#include "tests/config/config_test_util.h"
#include "tests/config/fixture_cases.h"
#include "tests/support/tool_run.h"

namespace fs = std::filesystem;
using config_test::Fixture;

namespace {

// Calling this again gives the same cases, so the suite below and the count test look at one set
// of folders.
std::vector<Fixture> fixtures() { return config_test::fixtures(PSX_TABLES_FIXTURES); }

// The file name alone picks both the reader and the tool flag; a case whose file is not
// profile.toml is loaded as a game configuration.
bool is_profile(const Fixture &f) { return f.file == "profile.toml"; }

class TableRefusal : public testing::TestWithParam<Fixture> {
protected:
    config_test::GameDir dir;
    // gtest builds a new fixture object per test, so the copy lands in that test's own directory.
    // It keeps the case's file name.
    fs::path copy() const {
        const Fixture &f = GetParam();
        return dir.write(config_test::slurp(fs::path(PSX_TABLES_FIXTURES) / f.name / f.file), f.file);
    }
};

TEST_P(TableRefusal, ReaderGivesTheMessage) {
    const fs::path file = copy();
    try {
        if (is_profile(GetParam())) TolvaneV4::load_bios_config(file);
        else TolvaneV4::load_game_config(file);
        // Reached only when the load returned. Without it a file that is wrongly accepted would
        // pass the test.
        ADD_FAILURE() << "loaded";
    } catch (const std::exception &e) {
        config_test::expect_refusal(GetParam(), file, e);
    }
}

TEST_P(TableRefusal, CheckToolPrintsOneLineNamingTheFile) {
    const fs::path file = copy();
    const std::string flag = is_profile(GetParam()) ? "--bios-profile " : "--game ";
    ToolRun r = run_tool(PSX_CONFIG_CHECK, flag + shell_word(file));
    EXPECT_EQ(r.status, 2);
    // An assertion, since back() on an empty string is undefined.
    ASSERT_FALSE(r.output.empty());
    EXPECT_EQ(r.output.back(), '\n');
    const config_test::Verdict v = config_test::verdict(r.output);
    EXPECT_EQ(v.lines, 1) << r.output;
    config_test::expect_tool_line(GetParam(), file, v.line);
}

// The folder name becomes the test name, so it must be unique and hold only characters gtest
// allows there.
INSTANTIATE_TEST_SUITE_P(Fixtures, TableRefusal, testing::ValuesIn(fixtures()),
                         [](const testing::TestParamInfo<Fixture> &info) { return info.param.name; });

TEST(Fixtures, BothReadersAndEveryKind) {
    const std::vector<Fixture> all = fixtures();
    // count_if gives a signed count, hence the cast before it is taken from size(). The floors
    // catch folders that go missing, which would otherwise only shrink the suite.
    const auto profiles = std::count_if(all.begin(), all.end(), is_profile);
    EXPECT_GE(all.size() - size_t(profiles), 70u);
    EXPECT_GE(profiles, 15);
    for (const char *kind : {"exact", "prefix", "library"}) {
        EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const Fixture &f) { return f.kind == kind; })) << kind;
    }
    for (const Fixture &f : all) EXPECT_TRUE(f.kind == "exact" || f.kind == "prefix" || f.kind == "library") << f.name;
}

} // namespace
