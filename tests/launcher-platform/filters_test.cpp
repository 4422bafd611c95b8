// The mod list filters over a provider double, and the text service.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_files.h"
#include "launcher/launcher_i18n.h"
#include "launcher/launcher_mod_visibility.h"

namespace {

// One feature as the double reports it; its index in the table also becomes its id.
struct FeatureRow {
    const char *package;
    int hidden, enabled;
};

// A provider lending its features from a table.
struct ProviderDouble {
    std::vector<FeatureRow> rows;
    VorlinLauncherCModProvider table;

    // The callbacks are captureless lambdas, as plain C function pointers need, and reach the rows
    // through user_data. That pointer is this object's own address, so a double must not be copied
    // or moved once built.
    explicit ProviderDouble(std::vector<FeatureRow> r, int hide) : rows(std::move(r)) {
        // Callbacks that are not assigned below stay null.
        std::memset(&table, 0, sizeof table);
        table.user_data = this;
        table.feature_count = [](void *u) { return int(static_cast<ProviderDouble *>(u)->rows.size()); };
        table.feature_get = [](void *u, int i, VorlinLauncherCModFeature *out) {
            // An index outside the table throws here instead of reading past the rows.
            const FeatureRow &row = static_cast<ProviderDouble *>(u)->rows.at(size_t(i));
            launcher_files_copy_text(out->package_id, sizeof out->package_id, row.package);
            // Ids run f0, f1, f2 by position, so they stay distinct even when several rows share a
            // package.
            launcher_files_copy_text(out->id, sizeof out->id, ("f" + std::to_string(i)).c_str());
            out->hidden = row.hidden;
            out->enabled = row.enabled;
            return 1;
        };
        table.hide_hidden_features = hide;
    }
};

// A feature with only the two flags that the filters are tested on; the other members are zero.
VorlinLauncherCModFeature feature(int hidden, int enabled) {
    VorlinLauncherCModFeature f;
    std::memset(&f, 0, sizeof f);
    f.hidden = hidden;
    f.enabled = enabled;
    return f;
}

TEST(LauncherModFilters, FeatureConcealedAndListed) {
    ProviderDouble hiding({}, 1), open({}, 0);
    struct Case {
        const VorlinLauncherCModProvider *provider;
        int hidden, enabled, concealed, listed;
    };
    // Concealed needs both a hiding provider and a hidden feature, and being enabled does not lift
    // it. Where nothing is concealed, a feature is listed if it is visible or enabled, so an open
    // provider with hidden 1 and enabled 0 gives 0 for both answers. A null provider acts like one
    // that does not hide.
    const Case cases[] = {
        {&hiding.table, 1, 0, 1, 0}, {&hiding.table, 1, 1, 1, 0}, {&hiding.table, 0, 0, 0, 1},
        {&open.table, 1, 0, 0, 0},   {&open.table, 1, 1, 0, 1},   {&open.table, 0, 1, 0, 1},
        {nullptr, 1, 1, 0, 1},       {nullptr, 1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.provider == &hiding.table ? "hiding" : c.provider ? "open" : "none")
                                        << " hidden " << c.hidden << " enabled " << c.enabled);
        const VorlinLauncherCModFeature f = feature(c.hidden, c.enabled);
        EXPECT_EQ(launcher_mod_feature_concealed(c.provider, &f), c.concealed);
        EXPECT_EQ(launcher_mod_feature_listed(c.provider, &f), c.listed);
    }
    // A null feature is neither listed nor concealed.
    EXPECT_EQ(launcher_mod_feature_listed(&hiding.table, nullptr), 0);
    EXPECT_EQ(launcher_mod_feature_concealed(&hiding.table, nullptr), 0);
}

TEST(LauncherModFilters, PackagesAndTheListedCount) {
    // With hiding on, "mixed" survives through its one visible row, f3, while both rows of
    // "all.hidden" are concealed. The listed features are f3 and f4, which makes the count 2.
    ProviderDouble p({{"all.hidden", 1, 1}, {"mixed", 1, 0}, {"all.hidden", 1, 0}, {"mixed", 0, 0}, {"plain", 0, 1}},
                     1);
    EXPECT_EQ(launcher_mod_package_listed(&p.table, "all.hidden"), 0);
    EXPECT_EQ(launcher_mod_package_listed(&p.table, "mixed"), 1);
    EXPECT_EQ(launcher_mod_package_listed(&p.table, "plain"), 1);
    // A package is dropped only when it has features and all of them are concealed, so one without
    // rows stays listed, and so does a null name.
    EXPECT_EQ(launcher_mod_package_listed(&p.table, "no.features"), 1);
    EXPECT_EQ(launcher_mod_package_listed(&p.table, nullptr), 1);
    EXPECT_EQ(launcher_mod_listed_feature_count(&p.table), 2);

    // Hiding off: every package, and the enabled hidden feature too.
    p.table.hide_hidden_features = 0;
    EXPECT_EQ(launcher_mod_package_listed(&p.table, "all.hidden"), 1);
    // f0, hidden but enabled, now joins f3 and f4. The hidden and disabled f1 and f2 stay out,
    // which gives 3.
    EXPECT_EQ(launcher_mod_listed_feature_count(&p.table), 3);

    // The count agrees with the per-feature filter.
    for (int hide = 0; hide < 2; ++hide) {
        p.table.hide_hidden_features = hide;
        int listed = 0;
        for (int i = 0; i < int(p.rows.size()); ++i) {
            VorlinLauncherCModFeature f;
            // The double's getter fills only the ids and the two flags, so the rest of the record
            // must be cleared first.
            std::memset(&f, 0, sizeof f);
            p.table.feature_get(&p, i, &f);
            listed += launcher_mod_feature_listed(&p.table, &f);
        }
        EXPECT_EQ(launcher_mod_listed_feature_count(&p.table), listed);
    }

    // Without a provider or its feature getter: every package, no features.
    EXPECT_EQ(launcher_mod_package_listed(nullptr, "all.hidden"), 1);
    EXPECT_EQ(launcher_mod_listed_feature_count(nullptr), 0);
    // Hiding is switched on again so that the listing below comes from the missing getter and not
    // from the switch.
    p.table.hide_hidden_features = 1;
    p.table.feature_get = nullptr;
    EXPECT_EQ(launcher_mod_package_listed(&p.table, "all.hidden"), 1);
    EXPECT_EQ(launcher_mod_listed_feature_count(&p.table), 0);
}

TEST(LauncherTexts, EnglishPassThrough) {
    EXPECT_STREQ(launcher_i18n_language(), "en");
    const char *text = "Play";
    // Compares addresses, not text: the very pointer passed in has to come back. A null gives an
    // empty string instead of null.
    EXPECT_EQ(launcher_i18n_text(text), text);
    EXPECT_STREQ(launcher_i18n_text(nullptr), "");
}

}  // namespace
