// Reading the state file: every refused file with its exact line and the
// file left byte for byte, the selections stored before a refusal kept, the
// accepted forms compared selection by selection, and no file at all.
#include <gtest/gtest.h>

#include <string>

#include "tests/mod-state/state_cases.h"
#include "tests/mod-state/state_world.h"

using namespace mod_state_cases;
using mod_state_world::World;

namespace {

TEST(ModStateLoad, EveryRefusalNamesTheFileAndLeavesItAsItWas) {
    World w;
    for (const Refusal &c : refusals()) {
        SCOPED_TRACE(c.name);
        w.write_state(c.text);
        w.manager().selections["stale"].enabled = true;  // cleared by every load
        std::string error;
        EXPECT_FALSE(w.manager().load_state(&error));
        const std::string lead = w.state_path() + ": ";
        ASSERT_EQ(error.compare(0, lead.size(), lead), 0) << error;
        const std::string message = error.substr(lead.size());
        if (!c.message.empty()) {
            EXPECT_EQ(message, c.message);
        } else {
            EXPECT_FALSE(message.empty());
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;  // the library's text as one line
            EXPECT_NE(message.find(c.fragment), std::string::npos) << message;
        }
        EXPECT_EQ(w.state(), c.text);
        EXPECT_EQ(w.manager().selections.count("stale"), 0u);
    }
}

TEST(ModStateLoad, SelectionsReadBeforeARefusalStay) {
    World w;
    w.write_state(kHead + package("alpha", "enabled = true\nversion = \"1.0.0\"\n[package.values]\nspeed = 3\n") +
                  package("Beta") + feature("alpha", "legacy", "enabled = true\n"));
    std::string error;
    EXPECT_FALSE(w.manager().load_state(&error));
    EXPECT_EQ(error, w.state_path() + ": invalid state package id");
    const Selections kept{{"alpha", ModSelection{true, "1.0.0", {{"speed", "3"}}, {}}}};
    EXPECT_EQ(w.manager().selections, kept);

    // A refused feature table keeps the packages and the features before it.
    w.write_state(kHead + package("alpha") + feature("beta", "fast", "enabled = true\n") +
                  feature("beta", "slow", "enabled = true\n[feature.resources]\nrom = false\n"));
    EXPECT_FALSE(w.manager().load_state(&error));
    EXPECT_EQ(error, w.state_path() + ": state feature resource paths must be strings");
    const Selections features{{"alpha", ModSelection{}}, {"beta", ModSelection{false, "", {}, {{"fast", on_off(true)}}}}};
    EXPECT_EQ(w.manager().selections, features);
}

TEST(ModStateLoad, AcceptedFormsGiveTheirSelections) {
    World w;
    for (const Accepted &c : accepted()) {
        SCOPED_TRACE(c.name);
        w.write_state(c.text);
        w.manager().selections["stale"].enabled = true;
        std::string error;
        ASSERT_TRUE(w.manager().load_state(&error)) << error;
        EXPECT_EQ(w.manager().selections, c.selections);
        for (const auto &[id, s] : w.manager().selections)
            for (const auto &[feature_id, f] : s.features) EXPECT_TRUE(f.is_explicit) << id << "/" << feature_id;
        EXPECT_EQ(w.state(), c.text);
        // The catalog is not consulted: the loaded selections name what it lacks.
        EXPECT_EQ(w.manager().packages.size(), 2u);
    }
}

TEST(ModStateLoad, NoFileIsNoSelections) {
    World w;
    w.manager().selections["alpha"].enabled = true;
    std::string error = "untouched";
    EXPECT_TRUE(w.manager().load_state(&error));
    EXPECT_TRUE(w.manager().selections.empty());
    EXPECT_EQ(error, "untouched");
    EXPECT_FALSE(w.state_exists());

    // A missing mods root reads the same.
    TolvaneV4::ModPackageManager elsewhere(w.root() + "/not/there");
    elsewhere.selections["alpha"].enabled = true;
    EXPECT_TRUE(elsewhere.load_state());
    EXPECT_TRUE(elsewhere.selections.empty());
}

TEST(ModStateLoad, AFolderInThePlaceOfTheFileIsRefused) {
    World w;
    std::filesystem::create_directories(w.state_path());
    std::string error;
    EXPECT_FALSE(w.manager().load_state(&error));
    EXPECT_EQ(error.rfind(w.state_path() + ": ", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

}  // namespace
