// The resolved plan record: its default state, copies that own their nested
// lists and maps while sharing the catalog entries they point to, and
// option values answered from a record's selections.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>

#include "tests/support/mod_catalog_builder.h"

using namespace TolvaneV4;

namespace {

// Checked at compile time, so a member that cannot be copied breaks the build here. The nothrow
// move matters to a std::vector of records: with it, growth moves the elements instead of copying
// all their nested lists.
static_assert(std::is_copy_constructible_v<ModResolution> && std::is_nothrow_move_constructible_v<ModResolution>);
static_assert(std::is_copy_assignable_v<ModResolution> && std::is_move_assignable_v<ModResolution>);

// A const object without an initialiser compiles only if its type sets its plain members itself,
// so the declarations of r and w already require defaults for fields such as ok and target.
TEST(ModRecord, DefaultIsEmpty) {
    const ModResolution r;
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.fingerprint.empty());
    EXPECT_TRUE(r.errors.empty());
    EXPECT_TRUE(r.packages.empty() && r.writes.empty() && r.overlays.empty() && r.derived_discs.empty());
    EXPECT_TRUE(r.plugins.empty() && r.resources.empty() && r.diagnostics.empty());
    EXPECT_TRUE(r.implicit_features.empty() && r.selections.empty());
    const ModResolution::Write w;
    EXPECT_EQ(w.target, ModPatchTarget::main_exe);
    EXPECT_EQ(w.address_or_offset, 0u);
    EXPECT_TRUE(w.expected.empty() && w.replace.empty() && w.fields.empty());
    EXPECT_EQ(ModResolution::Write::Field().offset, 0u);
    EXPECT_EQ(ModResolution::Overlay().offset, 0u);
    EXPECT_EQ(ModResolution::DerivedDisc().output_size, 0u);
    EXPECT_TRUE(ModResolution::Resource().path.empty());
    EXPECT_TRUE(ModResolution::Plugin().plugin_id.empty());
}

// Puts one entry into each list that DefaultIsEmpty checks, so a copy has something to share or
// duplicate everywhere. The manager must already hold p 1.0.0, since at() throws otherwise.
ModResolution filled(const ModPackageManager &m) {
    ModResolution r;
    r.ok = true;
    r.fingerprint = std::string(64, 'f');
    // The record stores the address of the catalog entry, not a copy of it, so m must outlive the
    // record and keep that entry.
    r.packages.push_back(&m.packages.at("p").at("1.0.0"));
    ModResolution::Write w;
    w.target = ModPatchTarget::disc_user;
    w.address_or_offset = 0x800;
    w.expected = {1, 2, 3, 4};
    w.fields.push_back({1, {9, 9}});
    w.package_id = "p";
    w.feature_id = "a";
    r.writes.push_back(w);
    // These brace lists fill members by position. Swapping two string members in a struct would
    // still compile and quietly put the values in the wrong fields.
    r.overlays.push_back({ModPatchTarget::disc_raw, 2352, {7, 7, 7}, "s", "", "p", "a"});
    r.derived_discs.push_back({"vcdiff", "/x/patch.vcdiff", "h", 1024, "o", "p"});
    r.plugins.push_back({"widescreen", "p", "a"});
    r.resources.push_back({"p", "a", "bios", "/x/bios.bin"});
    r.diagnostics.push_back({"m", "requirement:q/b", "p", "a", "q", "b"});
    r.implicit_features.push_back({"q", "b", "p", "a"});
    r.selections["p"].features["a"].values["speed"] = "3";
    r.errors.push_back("m");
    return r;
}

// Changes the copy at several depths, then reads the source back: a nested list shared by both
// would show the new value in source as well.
TEST(ModRecord, CopyOwnsItsListsAndSharesThePackages) {
    ModPackageManager m("/nonexistent/mods");
    mod_catalog_add(m, ModPackageBuilder("p", "1.0.0").feature("a").build());
    const ModResolution source = filled(m);
    ModResolution copy = source;
    ASSERT_EQ(copy.packages.size(), 1u);
    // Compares addresses, not contents: both records must point at the one entry in the manager.
    EXPECT_EQ(copy.packages[0], source.packages[0]);
    EXPECT_EQ(copy.packages[0], &m.packages.at("p").at("1.0.0"));
    copy.writes[0].expected[0] = 0xEE;
    // Two levels down, a byte list inside a field inside a write: {9, 9} becomes {9, 0xEE} in the
    // copy only.
    copy.writes[0].fields[0].bytes[1] = 0xEE;
    copy.overlays[0].bytes.push_back(1);
    copy.selections["p"].features["a"].values["speed"] = "9";
    copy.diagnostics[0].message = "changed";
    copy.errors.clear();
    EXPECT_EQ(source.writes[0].expected, (ModBytes{1, 2, 3, 4}));
    EXPECT_EQ(source.writes[0].fields[0].bytes, (ModBytes{9, 9}));
    EXPECT_EQ(source.overlays[0].bytes, (ModBytes{7, 7, 7}));
    EXPECT_EQ(source.selections.at("p").features.at("a").values.at("speed"), "3");
    EXPECT_EQ(source.diagnostics[0].message, "m");
    EXPECT_EQ(source.errors.size(), 1u);

    // The moved record must carry the edited 0xEE along with the same catalog pointer. copy is not
    // read after this.
    ModResolution moved = std::move(copy);
    EXPECT_EQ(moved.packages[0], source.packages[0]);
    EXPECT_EQ(moved.writes[0].expected[0], 0xEE);
    // Starts from a default record so that copy assignment runs, not the copy constructor used
    // above.
    ModResolution assigned;
    assigned = source;
    EXPECT_EQ(assigned.derived_discs[0].output_size, 1024u);
    EXPECT_EQ(assigned.resources[0].path, "/x/bios.bin");
}

// The two versions differ only in the default for speed, 1 against 5, so an answer that falls back
// to a default also tells which version gave it.
TEST(ModRecord, OptionValueFromTheRecord) {
    ModPackageManager m("/nonexistent/mods");
    mod_catalog_add(m, ModPackageBuilder("p", "1.0.0")
                           .feature("a")
                           .integer_option("a", "speed", 1, 9, 1, "1", "Speed")
                           .build());
    mod_catalog_add(m, ModPackageBuilder("p", "2.0.0")
                           .feature("a")
                           .integer_option("a", "speed", 1, 9, 1, "5", "Speed")
                           .build());
    m.selections["p"].features["a"].values["speed"] = "7";  // the stored choice, not the record's
    ModResolution r;
    // With no version selected in m, 2.0.0 answers, hence 5. The stored 7 must not leak in.
    EXPECT_EQ(m.feature_option_value(r, "p", "a", "speed"), "5");  // no record for p: defaults
    r.selections["p"].features["a"].values["speed"] = "3";
    EXPECT_EQ(m.feature_option_value(r, "p", "a", "speed"), "3");
    EXPECT_EQ(m.feature_option_value(r, "p", "a", "none"), "");
    // The overload without a record reads the manager's own selections, and still finds 7 after
    // the lookups through r.
    EXPECT_EQ(m.feature_option_value("p", "a", "speed"), "7");
    // The manager's selected version decides which package answers.
    m.selections["p"].version = "1.0.0";
    // The record keeps its entry for p but loses the feature, so the default of the selected 1.0.0
    // is returned.
    r.selections["p"].features.clear();
    EXPECT_EQ(m.feature_option_value(r, "p", "a", "speed"), "1");
    // No selected version: the empty text whatever the record holds.
    m.selections["p"].version = "3.0.0";
    // The catalog has no 3.0.0, so even a recorded 3 gives the empty text.
    r.selections["p"].features["a"].values["speed"] = "3";
    EXPECT_EQ(m.feature_option_value(r, "p", "a", "speed"), "");
    EXPECT_EQ(m.feature_option_value(r, "absent", "a", "speed"), "");
}

}  // namespace
