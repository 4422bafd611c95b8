// The six setters: every refusal message, produced by the setter that owns
// it, leaves the stored selections as they were; and what a successful edit
// stores.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "modpkg/mod_package_manager.h"
#include "tests/support/mod_catalog_builder.h"

using namespace TolvaneV4;

namespace {

// "old": a package without feature tables. "feat": features with options,
// constraints and resources. "gone": its stored version is not installed.
ModPackageManager make_manager() {
    // The catalog is filled in memory through mod_catalog_add, so the root only has to be a path
    // with no packages of its own. The manager is returned by value and each caller gets a fresh
    // one, which lets a test erase or edit selections freely.
    ModPackageManager m("/nonexistent/mods");
    // The option and the resource hang on the feature id "legacy". The read calls feature_enabled
    // and feature_option_value accept that id, while the set_feature_* calls refuse it, so edits
    // to this package go through set_enabled and set_option.
    mod_catalog_add(m, ModPackageBuilder("old", "1.0.0")
                           .legacy()
                           .boolean_option("legacy", "fast", "false", "Fast")
                           .resource("legacy", "r")
                           .build());
    // The declared values are chosen to collide. Feature a needs speed 2 on b while c, on by
    // default, needs speed 3; bad requires "ghost", which is not declared; and lo must not exceed
    // hi, whose default is 10. Changing a default or a range here changes which refusal the table
    // below gets.
    mod_catalog_add(m, ModPackageBuilder("feat", "1.0.0")
                           .feature("a", "Turbo Mode")
                           .feature("b", "Boost")
                           .feature("c", "Cruise", true)
                           .feature("bad", "Bad")
                           .feature("lohi", "Range")
                           .integer_option("b", "speed", 1, 9, 1, "3", "Speed")
                           .integer_option("lohi", "lo", 0, 99, 1, "1", "Low")
                           .integer_option("lohi", "hi", 0, 99, 1, "10", "High")
                           .requires_feature("a", "b", "speed", "2")
                           .requires_feature("c", "b", "speed", "3")
                           .requires_feature("bad", "ghost")
                           .ordered_integer("lohi", {"lo", "hi"})
                           .resource("a", "rom", "file")
                           .resource("a", "dir", "directory")
                           .resource("a", "tree", "folder")
                           .build());
    // This higher version would be the one in force for "feat" if nothing were stored, and it has
    // only feature a. The stored "1.0.0" below keeps the larger declaration selected.
    mod_catalog_add(m, ModPackageBuilder("feat", "2.0.0").feature("a", "Turbo Mode").build());
    mod_catalog_add(m, ModPackageBuilder("gone", "1.0.0").feature("a", "A").build());
    // Stored choices the refusals must keep.
    m.selections["old"].enabled = true;
    // The stored "true" differs from the declared default "false", so a refused edit that reset
    // the option would show in the comparison.
    m.selections["old"].values["fast"] = "true";
    m.selections["feat"].version = "1.0.0";
    // The first two values are the entry's flags, both true, so b counts as switched on by an
    // explicit choice. Speed 3 satisfies the requirement of the default-on c, so the selection
    // starts out consistent.
    m.selections["feat"].features["b"] = {true, true, {{"speed", "3"}}, {}};
    // Only the value is set, so the flags of this entry keep their initial state and the feature
    // stays off. With hi at its default of 10, the 50 does no harm until lohi is enabled.
    m.selections["feat"].features["lohi"].values["lo"] = "50";
    m.selections["gone"].version = "9.0.0";
    return m;
}

using Setter = std::function<bool(ModPackageManager &, std::string *)>;

// One row of the refusal table. The setter text is more than a label for failure output: the test
// compares it to decide whether an empty new entry is tolerated, so it must match the method
// called in the row exactly.
struct Refusal {
    const char *message;
    const char *setter;
    Setter call;
};

// Nothing may exist at this path, since one value has to fail both the file check and the
// directory check. The rows with an unknown resource use it too, which shows that the resource
// lookup is answered before the path is examined.
const std::filesystem::path kMissing = "/nonexistent/mod-model/path";

TEST(ModSetters, EveryRefusalKeepsTheSelections) {
    // Several rows share a message because different causes lead to it. For speed, with a range of
    // 1 to 9, "10" is too large, while "02" is refused for its spelling although its number fits.
    // Likewise "2.0" does not select the installed "2.0.0", and "TRUE" is not the boolean "true".
    const Refusal cases[] = {
        {"package is not installed", "set_enabled", [](auto &m, auto *e) { return m.set_enabled("nosuch", true, e); }},
        {"package/version is not installed", "set_enabled",
         [](auto &m, auto *e) { return m.set_enabled("gone", true, e); }},
        {"package/version is not installed", "set_option",
         [](auto &m, auto *e) { return m.set_option("gone", "fast", "true", e); }},
        {"package/version is not installed", "set_option",
         [](auto &m, auto *e) { return m.set_option("nosuch", "fast", "true", e); }},
        {"feature-style packages must be enabled per feature", "set_enabled",
         [](auto &m, auto *e) { return m.set_enabled("feat", true, e); }},
        {"package version is not installed", "select_version",
         [](auto &m, auto *e) { return m.select_version("feat", "3.0.0", e); }},
        {"package version is not installed", "select_version",
         [](auto &m, auto *e) { return m.select_version("feat", "2.0", e); }},
        {"package version is not installed", "select_version",
         [](auto &m, auto *e) { return m.select_version("nosuch", "1.0.0", e); }},
        {"feature-style package options must name a feature", "set_option",
         [](auto &m, auto *e) { return m.set_option("feat", "speed", "2", e); }},
        {"unknown package option", "set_option",
         [](auto &m, auto *e) { return m.set_option("old", "slow", "true", e); }},
        {"invalid option value", "set_option", [](auto &m, auto *e) { return m.set_option("old", "fast", "TRUE", e); }},
        {"unknown package feature", "set_feature_enabled",
         [](auto &m, auto *e) { return m.set_feature_enabled("nosuch", "a", true, e); }},
        {"unknown package feature", "set_feature_enabled",
         [](auto &m, auto *e) { return m.set_feature_enabled("gone", "a", true, e); }},
        {"unknown package feature", "set_feature_enabled",
         [](auto &m, auto *e) { return m.set_feature_enabled("feat", "ghost", true, e); }},
        {"unknown package feature", "set_feature_enabled",
         [](auto &m, auto *e) { return m.set_feature_enabled("old", "legacy", true, e); }},
        {"unknown feature option", "set_feature_option",
         [](auto &m, auto *e) { return m.set_feature_option("feat", "b", "gear", "2", e); }},
        {"unknown feature option", "set_feature_option",
         [](auto &m, auto *e) { return m.set_feature_option("feat", "a", "speed", "2", e); }},
        {"unknown feature option", "set_feature_option",
         [](auto &m, auto *e) { return m.set_feature_option("feat", "ghost", "speed", "2", e); }},
        {"unknown feature option", "set_feature_option",
         [](auto &m, auto *e) { return m.set_feature_option("old", "legacy", "fast", "true", e); }},
        {"unknown feature option", "set_feature_option",
         [](auto &m, auto *e) { return m.set_feature_option("nosuch", "b", "speed", "2", e); }},
        {"invalid feature option value", "set_feature_option",
         [](auto &m, auto *e) { return m.set_feature_option("feat", "b", "speed", "10", e); }},
        {"invalid feature option value", "set_feature_option",
         [](auto &m, auto *e) { return m.set_feature_option("feat", "b", "speed", "02", e); }},
        {"unknown feature resource", "set_feature_resource_path",
         [](auto &m, auto *e) { return m.set_feature_resource_path("feat", "a", "iso", kMissing, e); }},
        {"unknown feature resource", "set_feature_resource_path",
         [](auto &m, auto *e) { return m.set_feature_resource_path("feat", "b", "rom", kMissing, e); }},
        {"unknown feature resource", "set_feature_resource_path",
         [](auto &m, auto *e) { return m.set_feature_resource_path("old", "legacy", "r", kMissing, e); }},
        {"unknown feature resource", "set_feature_resource_path",
         [](auto &m, auto *e) { return m.set_feature_resource_path("nosuch", "a", "rom", kMissing, e); }},
        {"resource path is empty", "set_feature_resource_path",
         [](auto &m, auto *e) { return m.set_feature_resource_path("feat", "a", "rom", "", e); }},
        {"selected resource path is not a directory", "set_feature_resource_path",
         [](auto &m, auto *e) { return m.set_feature_resource_path("feat", "a", "dir", kMissing, e); }},
        {"selected resource path is not a directory", "set_feature_resource_path",
         [](auto &m, auto *e) { return m.set_feature_resource_path("feat", "a", "tree", kMissing, e); }},
        {"selected resource path is not a file", "set_feature_resource_path",
         [](auto &m, auto *e) { return m.set_feature_resource_path("feat", "a", "rom", kMissing, e); }},
        {"selected resource path is not valid UTF-8", "set_feature_resource_path",
         [](auto &m, auto *e) { return m.set_feature_resource_path("feat", "a", "rom", "/tmp/\xFF", e); }},
        {"bad: has an invalid feature requirement", "set_feature_enabled",
         [](auto &m, auto *e) { return m.set_feature_enabled("feat", "bad", true, e); }},
        // lo was stored as 50 while the feature was off; switching it on
        // breaks the order.
        {"feat/lohi: Low must be less than or equal to High", "set_feature_enabled",
         [](auto &m, auto *e) { return m.set_feature_enabled("feat", "lohi", true, e); }},
        // a sets Boost's speed to 2, and the default-on c needs 3.
        {"feat/c: requires Boost Speed = 3", "set_feature_enabled",
         [](auto &m, auto *e) { return m.set_feature_enabled("feat", "a", true, e); }},
    };
    for (const Refusal &c : cases) {
        // Each row runs twice, with and without a place for the message, because a setter must
        // refuse in the same way when the error pointer is null. A new manager per run keeps one
        // row from influencing the next.
        for (bool with_text : {true, false}) {
            ModPackageManager m = make_manager();
            // This has to be a copy, as the call works on m.selections itself.
            const std::map<std::string, ModSelection> before = m.selections;
            // The marker shows whether the text was written. With a pointer the whole string must
            // be replaced by the message; without one the local string is never handed over and
            // keeps the marker.
            std::string error = "untouched";
            EXPECT_FALSE(c.call(m, with_text ? &error : nullptr)) << c.setter << ": " << c.message;
            EXPECT_EQ(error, with_text ? c.message : "untouched") << c.setter;
            // The two feature setters may leave an empty entry where none was.
            std::map<std::string, ModSelection> after = m.selections;
            // Held as std::string so that the comparisons below look at the characters; comparing
            // two const char pointers would compare addresses.
            std::string setter = c.setter;
            if (setter == "set_feature_enabled" || setter == "set_feature_option") {
                // Erasing invalidates the current iterator, so the loop continues from the one
                // erase returns and advances by itself only when the entry stays.
                for (auto it = after.begin(); it != after.end();) {
                    // Both conditions are needed. Refusing "nosuch" may leave a default
                    // ModSelection under that id, and this is dropped. A new entry that holds
                    // anything, or an existing entry that was emptied, survives the filter and
                    // fails the comparison.
                    if (!before.count(it->first) && it->second == ModSelection{})
                        it = after.erase(it);
                    else
                        ++it;
                }
            }
            EXPECT_EQ(after, before) << c.setter << ": " << c.message;
        }
    }
}

// Follows a package without feature tables from no stored selection through enabling, setting an
// option and disabling. Each state is read back through the feature calls, using the id "legacy".
TEST(ModSetters, LegacyPackageEdits) {
    ModPackageManager m = make_manager();
    // Removes the choices stored by make_manager, so set_enabled has to create the entry and the
    // package starts out disabled.
    m.selections.erase("old");
    std::string error = "untouched";
    EXPECT_FALSE(m.feature_enabled("old", "legacy"));
    ASSERT_TRUE(m.set_enabled("old", true, &error));
    EXPECT_TRUE(m.feature_enabled("old", "legacy"));
    ASSERT_TRUE(m.set_option("old", "fast", "true", &error));
    EXPECT_EQ(m.feature_option_value("old", "legacy", "fast"), "true");
    ASSERT_TRUE(m.set_enabled("old", false, &error));
    EXPECT_FALSE(m.feature_enabled("old", "legacy"));
    // Successful calls leave the error text alone, so a caller can't detect success by looking for
    // an emptied string; the return value decides.
    EXPECT_EQ(error, "untouched");
    // Disabling clears the flag but keeps the option value, so enabling again would bring "true"
    // back. The choices sit on the package entry itself, and the features map stays empty even
    // though the reads named a feature.
    const ModSelection &s = m.selections.at("old");
    EXPECT_FALSE(s.enabled);
    EXPECT_EQ(s.values, (std::map<std::string, std::string>{{"fast", "true"}}));
    EXPECT_TRUE(s.features.empty());
}

TEST(ModSetters, SelectVersionKeepsEveryChoice) {
    ModPackageManager m = make_manager();
    // A copy again, not a reference: its version is changed below to build the expected entry, in
    // which everything except the version equals what was stored before.
    ModSelection before = m.selections.at("feat");
    std::string error = "untouched";
    ASSERT_TRUE(m.select_version("feat", "2.0.0", &error));
    EXPECT_EQ(error, "untouched");
    before.version = "2.0.0";
    EXPECT_EQ(m.selections.at("feat"), before);
    // Selecting a version changes what selected_package returns at once, with no separate reload
    // step.
    EXPECT_EQ(m.selected_package("feat")->version, "2.0.0");
    // Entries the selected version does not declare stay stored, unread.
    EXPECT_EQ(m.feature_option_value("feat", "b", "speed"), "");
    // Going back makes b readable again. Nothing was removed while 2.0.0 was selected, so a user
    // can switch versions in both directions without losing choices.
    ASSERT_TRUE(m.select_version("feat", "1.0.0", &error));
    EXPECT_EQ(m.feature_option_value("feat", "b", "speed"), "3");
    // A package with no stored selection gets one holding just the version.
    ASSERT_TRUE(m.select_version("gone", "1.0.0", &error));
    // The first call repaired an entry naming the uninstalled 9.0.0. Erasing it makes the second
    // call start from nothing, the case in which the entry has to be created.
    m.selections.erase("gone");
    ASSERT_TRUE(m.select_version("gone", "1.0.0", &error));
    ModSelection only;
    only.version = "1.0.0";
    EXPECT_EQ(m.selections.at("gone"), only);
}

// Storing an option value must not count as a decision to switch the feature on or off. Both
// features start without an entry, one declared on and one declared off, and each must still
// follow its declaration afterwards.
TEST(ModSetters, OptionOnAnUntouchedFeatureKeepsItsDefault) {
    ModPackageManager m("/nonexistent/mods");
    mod_catalog_add(m, ModPackageBuilder("p", "1.0.0")
                           .feature("on", "On", true)
                           .feature("off", "Off", false)
                           .integer_option("on", "n", 0, 9, 1, "0")
                           .integer_option("off", "n", 0, 9, 1, "0")
                           .build());
    std::string error = "untouched";
    ASSERT_TRUE(m.set_feature_option("p", "on", "n", "4", &error));
    ASSERT_TRUE(m.set_feature_option("p", "off", "n", "5", &error));
    EXPECT_EQ(error, "untouched");
    for (const char *id : {"on", "off"}) {
        const ModFeatureSelection &entry = m.selections.at("p").features.at(id);
        // The entry for "on" also has enabled false. That flag has no effect while is_explicit is
        // false, so code that reads the state must go through feature_enabled and not through the
        // raw field.
        EXPECT_FALSE(entry.is_explicit) << id;
        EXPECT_FALSE(entry.enabled) << id;
    }
    EXPECT_TRUE(m.feature_enabled("p", "on"));
    EXPECT_FALSE(m.feature_enabled("p", "off"));
    EXPECT_EQ(m.feature_option_value("p", "on", "n"), "4");
    // The value is returned although the feature is off: reading an option does not depend on the
    // feature being enabled.
    EXPECT_EQ(m.feature_option_value("p", "off", "n"), "5");
    EXPECT_EQ(m.feature_option_value("p", "off", "absent"), "");
    // An explicit choice made earlier stays as it is.
    ASSERT_TRUE(m.set_feature_enabled("p", "off", true, &error));
    // The edit changes the value from 5 to 6 and must leave both flags alone; if it reset
    // is_explicit, the feature would fall back to its declared default of off.
    ASSERT_TRUE(m.set_feature_option("p", "off", "n", "6", &error));
    EXPECT_TRUE(m.feature_enabled("p", "off"));
}

TEST(ModSetters, DefaultsUntilTouchedThenExplicit) {
    ModPackageManager m("/nonexistent/mods");
    mod_catalog_add(m, ModPackageBuilder("p", "1.0.0").feature("f", "F", false).build());
    EXPECT_FALSE(m.feature_enabled("p", "f"));
    // The choice equals the declared default, yet it is stored as explicit, which is what makes it
    // hold below. The call also leaves out the error argument.
    ASSERT_TRUE(m.set_feature_enabled("p", "f", false));
    // A later version that declares the feature on by default: the explicit
    // choice holds.
    mod_catalog_add(m, ModPackageBuilder("p", "2.0.0").feature("f", "F", true).build());
    EXPECT_FALSE(m.feature_enabled("p", "f"));
    // Clearing the flag by hand uncovers the default of 2.0.0. The result turns true although the
    // entry's enabled field is still false.
    m.selections["p"].features["f"].is_explicit = false;
    EXPECT_TRUE(m.feature_enabled("p", "f"));
    EXPECT_FALSE(m.feature_enabled("p", "ghost"));
    EXPECT_FALSE(m.feature_enabled("nosuch", "f"));
    // Compares addresses: the result points at the feature inside the catalog and is not a copy.
    // It is therefore usable only as long as that package entry stays in place.
    EXPECT_EQ(m.selected_feature("p", "f"), &m.packages["p"]["2.0.0"].features[0]);
    EXPECT_EQ(m.selected_feature("p", "ghost"), nullptr);
    EXPECT_EQ(m.selected_feature("nosuch", "f"), nullptr);
    EXPECT_EQ(m.feature_option_value("nosuch", "f", "x"), "");
}

TEST(ModSetters, RootAndCatalogLifecycle) {
    ModPackageManager m("/srv/mods");
    EXPECT_EQ(m.root, std::filesystem::path("/srv/mods"));
    EXPECT_EQ(m.installed_root(), std::filesystem::path("/srv/mods/installed"));
    EXPECT_TRUE(m.problems.empty() && m.packages.empty() && m.selections.empty());
    // Puts something in packages, selections and problems, so the checks after set_root can tell
    // which of them it clears.
    mod_catalog_add(m, ModPackageBuilder("p", "1.0.0").feature("f", "F").build());
    m.selections["p"].version = "1.0.0";
    m.problems.push_back("bad/manifest.toml: invalid package id");
    // Changing the root drops packages and selections together, but the problem list survives. A
    // caller that wants an empty list has to clear it separately.
    m.set_root("/other");
    EXPECT_EQ(m.root, std::filesystem::path("/other"));
    EXPECT_EQ(m.installed_root(), std::filesystem::path("/other/installed"));
    EXPECT_TRUE(m.packages.empty());
    EXPECT_TRUE(m.selections.empty());
    EXPECT_EQ(m.problems.size(), 1u);
}

}  // namespace
