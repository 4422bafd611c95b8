// The features list's order and search rule and the resource picker's
// patterns, as tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "launcher/launcher_mod_features.h"

namespace {

// Checks against tables how feature rows are sorted, which features a query matches, and how a
// comma-separated pattern string is split. The builders fill zeroed structs through snprintf,
// which cuts a long text to its field and keeps it terminated. A row's index serves as its label,
// so a sorted list can be compared as a plain list of ints. Search expectations go by position,
// one bool for each record in the shared list.
ModFeatureListItem row(int index, const char *group, const char *name, const char *package, const char *id) {
    ModFeatureListItem r{};
    r.index = index;
    std::snprintf(r.feature.group, sizeof r.feature.group, "%s", group);
    std::snprintf(r.feature.name, sizeof r.feature.name, "%s", name);
    std::snprintf(r.feature.package_id, sizeof r.feature.package_id, "%s", package);
    std::snprintf(r.feature.id, sizeof r.feature.id, "%s", id);
    return r;
}

std::vector<int> sorted(std::vector<ModFeatureListItem> rows) {
    // Rows that mod_feature_less treats as equal keep their input order here, which std::sort
    // would not promise. With rows 0 to 3, where 2 has an empty group and the rest are equal, the
    // result is 2, 0, 1, 3.
    std::stable_sort(rows.begin(), rows.end(), mod_feature_less);
    std::vector<int> out;
    for (const ModFeatureListItem &r : rows) out.push_back(r.index);
    return out;
}

TEST(ModFeatureOrder, GroupsNamesPackagesIdsAndProviderOrder) {
    struct Case {
        const char *what;
        std::vector<ModFeatureListItem> rows;
        std::vector<int> want;
    };
    // Capitals come before small letters: 'V' is 0x56 and 'a' is 0x61, so "Video" precedes
    // "audio", and the empty group precedes both. The last case needs unsigned bytes, since 0xC3
    // as a signed char is -61 and would land before 'z'.
    const std::vector<Case> cases = {
        {"groups by unsigned bytes", {row(0, "audio", "a", "p", "f"), row(1, "Video", "a", "p", "f"), row(2, "", "z", "p", "f")},
         {2, 1, 0}},
        {"names within a group", {row(0, "g", "beta", "p", "f"), row(1, "g", "Alpha", "p", "f"), row(2, "g", "alpha", "p", "f")},
         {1, 2, 0}},
        {"package id breaks a name tie", {row(0, "g", "same", "zed", "f"), row(1, "g", "same", "abc", "f")}, {1, 0}},
        {"feature id after the package", {row(0, "g", "same", "p", "y"), row(1, "g", "same", "p", "x"), row(2, "g", "same", "o", "z")},
         {2, 1, 0}},
        {"equal rows keep provider order", {row(0, "g", "n", "p", "f"), row(1, "g", "n", "p", "f"), row(2, "", "n", "p", "f"), row(3, "g", "n", "p", "f")},
         {2, 0, 1, 3}},
        {"a high byte after ASCII", {row(0, "\xc3\xa9t\xc3\xa9", "n", "p", "f"), row(1, "zz", "n", "p", "f")}, {1, 0}},
    };
    for (const Case &c : cases) EXPECT_EQ(sorted(c.rows), c.want) << c.what;
}

VorlinLauncherCModFeature record(const char *name, const char *package_name, int channel) {
    VorlinLauncherCModFeature f{};
    std::snprintf(f.name, sizeof f.name, "%s", name);
    std::snprintf(f.id, sizeof f.id, "id_%s", name);
    std::snprintf(f.package_name, sizeof f.package_name, "%s", package_name);
    std::snprintf(f.package_id, sizeof f.package_id, "pkg.%s", package_name);
    // From here to the diagnostic the texts are the same in every record, so a query on them
    // matches all or none; name, package and channel tell records apart.
    std::snprintf(f.group, sizeof f.group, "Grp");
    std::snprintf(f.author, sizeof f.author, "Ann Author");
    std::snprintf(f.description, sizeof f.description, "Makes things better");
    std::snprintf(f.diagnostic, sizeof f.diagnostic, "needs a bios");
    f.channel = channel;
    return f;
}

TEST(ModFeatureSearch, ChannelWordsPackagesAndWordOrder) {
    const std::vector<VorlinLauncherCModFeature> all = {
        record("Widescreen", "Visual Pack", 0), record("Fast Load", "Visual Pack", 1),
        record("Frame Meter", "Dev Tools", 2),  record("Retexture", "Other", 1),
        record("Colour", "Visual Pack", 0)};
    struct Case {
        const char *query;
        std::vector<bool> want;
    };
    // The query is one run of text, not separate words: "author makes" matches across the end of
    // the author and the start of the description, while "better author" asks for the opposite
    // order. "experimental" picks the records with channel 1, "developer" the one with channel 2.
    const std::vector<Case> cases = {
        {"", {true, true, true, true, true}},
        {"experimental", {false, true, false, true, false}},
        {"EXPERIMENTAL", {false, true, false, true, false}},
        {"developer", {false, false, true, false, false}},
        {"Visual Pack", {true, true, false, false, true}},
        {"visual pack", {true, true, false, false, true}},
        {"pack visual", {false, false, false, false, false}},
        {"better author", {false, false, false, false, false}},
        {"author makes", {true, true, true, true, true}},
        {"needs a BIOS", {true, true, true, true, true}},
        {"pkg.dev tools", {false, false, true, false, false}},
        {"id_fast load", {false, true, false, false, false}},
    };
    // The same i indexes both lists unchecked, so each want needs as many entries as all.
    for (const Case &c : cases)
        for (size_t i = 0; i < all.size(); ++i)
            EXPECT_EQ(mod_feature_text_matches(c.query, all[i]), c.want[i]) << c.query << " / " << all[i].name;
    EXPECT_TRUE(mod_feature_text_matches(nullptr, all[0]));
}

TEST(ModResourcePatterns, SplitAtCommasKeepingSpaces) {
    struct Case {
        const char *text;
        std::vector<std::string> want;
    };
    // Empty pieces vanish, so ",*.iso," yields one pattern, while a space after a comma stays part
    // of the next one.
    const std::vector<Case> cases = {
        {"*.png,*.jpg,,*.bmp", {"*.png", "*.jpg", "*.bmp"}},
        {"*.png, *.jpg", {"*.png", " *.jpg"}},
        {"", {}},
        {",,", {}},
        {"*.bin", {"*.bin"}},
        {",*.iso,", {"*.iso"}},
    };
    for (const Case &c : cases) EXPECT_EQ(mod_resource_patterns(c.text), c.want) << c.text;
    EXPECT_TRUE(mod_resource_patterns(nullptr).empty());
}

}  // namespace
