// The package and version reads: ids in byte order over both roots, the
// selected version's texts cut at their fields, the author links, the
// argument checks that leave a record untouched, versions in byte order of
// their texts, and which versions may be removed.
#include <functional>

#include "provider_world.h"

using namespace provider_world;

namespace {

std::string links(int n) {
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "[[author_link]]\nname = " + q("site" + std::to_string(i)) +
                "\nurl = " + q("https://example.org/" + std::to_string(i)) + "\n";
    return text;
}

}  // namespace

// Three ids, one of them only bundled, list in byte order; each record
// describes the selected version.
TEST(ModProviderPackages, IdsComeInByteOrderFromBothRoots) {
    World w;
    w.add("installed", "beta", "1.0.0", manifest("beta", "1.0.0", feature("f")));
    w.add("bundled", "alpha.two", "2.0.0", manifest("alpha.two", "2.0.0", feature("f")));
    w.add("installed", "alpha", "1.0.0", manifest("alpha", "1.0.0", feature("f")));
    w.add("installed", "alpha", "1.5.0", manifest("alpha", "1.5.0", feature("f")));
    w.open();
    EXPECT_EQ(table().package_count(nullptr), 3);
    EXPECT_EQ(package_ids(), (std::vector<std::string>{"alpha", "alpha.two", "beta"}));
    const VorlinLauncherCModPackage alpha = package_at(0);
    EXPECT_STREQ(alpha.version, "1.5.0");
    EXPECT_STREQ(alpha.name, "alpha package");
    EXPECT_EQ(alpha.option_count, 0);
    EXPECT_EQ(alpha.enabled, 0);
}

// Nine author links report eight, all eight filled; the package's texts
// arrive whole, a 600-byte description as its first 511 bytes and a NUL,
// and the unfilled fields stay zero.
TEST(ModProviderPackages, TextsAreCutAtTheirFields) {
    struct Row {
        size_t description_size;
        size_t expected;
    };
    for (const Row &row : {Row{600, 511}, Row{511, 511}, Row{12, 12}}) {
        World w;
        const std::string description(row.description_size, 'd');
        const std::string top = "author = \"Ann\"\ndescription = " + q(description) +
                                "\nlicense = \"MIT\"\nsource_name = \"Home\"\nsource_url = \"https://example.org\"\n" +
                                links(9);
        w.add("installed", "pkg", "1.0.0",
              manifest("pkg", "1.0.0", feature("f") + boolean_option("f", "a") + boolean_option("f", "b"), top));
        w.open();
        VorlinLauncherCModPackage p;
        std::memset(&p, 0xAA, sizeof p);
        ASSERT_EQ(table().package_get(nullptr, 0, &p), 1);
        EXPECT_EQ(std::strlen(p.description), row.expected);
        EXPECT_EQ(std::string(p.description), description.substr(0, row.expected));
        EXPECT_STREQ(p.id, "pkg");
        EXPECT_STREQ(p.author, "Ann");
        EXPECT_STREQ(p.license, "MIT");
        EXPECT_STREQ(p.source_name, "Home");
        EXPECT_STREQ(p.source_url, "https://example.org");
        EXPECT_EQ(p.option_count, 2);
        EXPECT_EQ(p.author_link_count, 8);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(std::string(p.author_links[i].name), "site" + std::to_string(i));
            EXPECT_EQ(std::string(p.author_links[i].url), "https://example.org/" + std::to_string(i));
        }
        EXPECT_EQ(p.extra_text[0], '\0');
        EXPECT_EQ(std::string(p.extra_text, sizeof p.extra_text), std::string(sizeof p.extra_text, '\0'));
        EXPECT_EQ(p.extra_int, 0);
        // The feature record carries the package's eight links too.
        EXPECT_EQ(feature_at(0).author_link_count, 8);
    }
}

// Every read with an index past the end, a negative index, a null record
// or a null text answers 0 and leaves a record filled with 0xAA as it was.
TEST(ModProviderPackages, BadArgumentsAnswerZeroAndTouchNothing) {
    World w;
    w.add("installed", "pkg", "1.0.0",
          manifest("pkg", "1.0.0",
                   feature("f") + mod_catalog_tree::choice_option("f", "c", {"x", "y"}, "x") +
                       resource("f", "r", "file")));
    w.open();
    VorlinLauncherCModProvider &t = table();
    const int count = t.package_count(nullptr);
    ASSERT_EQ(count, 1);
    struct Row {
        const char *what;
        std::function<int(void *)> call;  // the record to fill, or null
    };
    using P = VorlinLauncherCModPackage;
    using O = VorlinLauncherCModOption;
    using C = VorlinLauncherCModChoice;
    using V = VorlinLauncherCModVersion;
    using F = VorlinLauncherCModFeature;
    using R = VorlinLauncherCModResource;
    using D = VorlinLauncherCModDiagnostic;
    const std::vector<Row> rows = {
        {"package past the end", [&](void *r) { return t.package_get(nullptr, count, static_cast<P *>(r)); }},
        {"package -1", [&](void *r) { return t.package_get(nullptr, -1, static_cast<P *>(r)); }},
        {"option past the end", [&](void *r) { return t.option_get(nullptr, "pkg", 1, static_cast<O *>(r)); }},
        {"option -1", [&](void *r) { return t.option_get(nullptr, "pkg", -1, static_cast<O *>(r)); }},
        {"option of a null id", [&](void *r) { return t.option_get(nullptr, nullptr, 0, static_cast<O *>(r)); }},
        {"option of an unknown id", [&](void *r) { return t.option_get(nullptr, "none", 0, static_cast<O *>(r)); }},
        {"choice past the end", [&](void *r) { return t.choice_get(nullptr, "pkg", "c", 2, static_cast<C *>(r)); }},
        {"choice of a null option",
         [&](void *r) { return t.choice_get(nullptr, "pkg", nullptr, 0, static_cast<C *>(r)); }},
        {"choice of an unknown option",
         [&](void *r) { return t.choice_get(nullptr, "pkg", "zz", 0, static_cast<C *>(r)); }},
        {"version past the end", [&](void *r) { return t.version_get(nullptr, "pkg", 1, static_cast<V *>(r)); }},
        {"version -1", [&](void *r) { return t.version_get(nullptr, "pkg", -1, static_cast<V *>(r)); }},
        {"version of an unknown id", [&](void *r) { return t.version_get(nullptr, "x", 0, static_cast<V *>(r)); }},
        {"feature past the end", [&](void *r) { return t.feature_get(nullptr, 1, static_cast<F *>(r)); }},
        {"feature -1", [&](void *r) { return t.feature_get(nullptr, -1, static_cast<F *>(r)); }},
        {"feature option of a null feature",
         [&](void *r) { return t.feature_option_get(nullptr, "pkg", nullptr, 0, static_cast<O *>(r)); }},
        {"feature option past the end",
         [&](void *r) { return t.feature_option_get(nullptr, "pkg", "f", 1, static_cast<O *>(r)); }},
        {"feature choice -1",
         [&](void *r) { return t.feature_choice_get(nullptr, "pkg", "f", "c", -1, static_cast<C *>(r)); }},
        {"feature choice of another feature",
         [&](void *r) { return t.feature_choice_get(nullptr, "pkg", "g", "c", 0, static_cast<C *>(r)); }},
        {"resource past the end",
         [&](void *r) { return t.feature_resource_get(nullptr, "pkg", "f", 1, static_cast<R *>(r)); }},
        {"resource of a null package",
         [&](void *r) { return t.feature_resource_get(nullptr, nullptr, "f", 0, static_cast<R *>(r)); }},
        {"diagnostic that is not there",
         [&](void *r) { return t.diagnostic_get(nullptr, "pkg", "f", 0, static_cast<D *>(r)); }},
        {"diagnostic of a null feature",
         [&](void *r) { return t.diagnostic_get(nullptr, "pkg", nullptr, 0, static_cast<D *>(r)); }},
    };
    for (const Row &row : rows) {
        unsigned char record[sizeof(F)];
        std::memset(record, 0xAA, sizeof record);
        EXPECT_EQ(row.call(record), 0) << row.what;
        EXPECT_EQ(std::string(reinterpret_cast<char *>(record), sizeof record), std::string(sizeof record, '\xAA'))
            << row.what;
    }
    // Null records of calls that would otherwise succeed.
    EXPECT_EQ(t.package_get(nullptr, 0, nullptr), 0);
    EXPECT_EQ(t.option_get(nullptr, "pkg", 0, nullptr), 0);
    EXPECT_EQ(t.choice_get(nullptr, "pkg", "c", 0, nullptr), 0);
    EXPECT_EQ(t.version_get(nullptr, "pkg", 0, nullptr), 0);
    EXPECT_EQ(t.feature_get(nullptr, 0, nullptr), 0);
    EXPECT_EQ(t.feature_option_get(nullptr, "pkg", "f", 0, nullptr), 0);
    EXPECT_EQ(t.feature_choice_get(nullptr, "pkg", "f", "c", 0, nullptr), 0);
    EXPECT_EQ(t.feature_resource_get(nullptr, "pkg", "f", 0, nullptr), 0);
    // Null texts give counts of 0.
    EXPECT_EQ(t.version_count(nullptr, nullptr), 0);
    EXPECT_EQ(t.version_count(nullptr, "none"), 0);
    EXPECT_EQ(t.feature_resource_count(nullptr, "pkg", nullptr), 0);
    EXPECT_EQ(t.diagnostic_count(nullptr, nullptr, "f"), 0);
    EXPECT_EQ(error_text(), "");
}

// Versions in byte order of their texts ("10.0.0" before "9.0.0") with
// selected on the one in force, the highest until another is chosen.
TEST(ModProviderPackages, VersionsComeInByteOrderOfTheirTexts) {
    World w;
    w.add("installed", "pkg", "9.0.0", manifest("pkg", "9.0.0", feature("f")));
    w.add("installed", "pkg", "10.0.0", manifest("pkg", "10.0.0", feature("f")));
    w.open();
    ASSERT_EQ(table().version_count(nullptr, "pkg"), 2);
    EXPECT_STREQ(version_at("pkg", 0).version, "10.0.0");
    EXPECT_STREQ(version_at("pkg", 1).version, "9.0.0");
    EXPECT_EQ(version_at("pkg", 0).selected, 1);
    EXPECT_EQ(version_at("pkg", 1).selected, 0);
    ASSERT_EQ(table().select(nullptr, "pkg", "9.0.0"), 1);
    EXPECT_EQ(version_at("pkg", 0).selected, 0);
    EXPECT_EQ(version_at("pkg", 1).selected, 1);
    EXPECT_STREQ(package_at(0).version, "9.0.0");
}

// Removable: only installed versions, and the selected one only while the
// package is not in use (a feature enabled, or required by another
// package's feature).
TEST(ModProviderPackages, RemovableFollowsTheRootAndTheUse) {
    World w;
    w.add("bundled", "base", "1.0.0", manifest("base", "1.0.0", feature("f", "default_enabled = false\n")));
    w.add("installed", "used", "1.0.0", manifest("used", "1.0.0", feature("f")));
    w.add("installed", "used", "2.0.0", manifest("used", "2.0.0", feature("f")));
    w.add("installed", "needed", "1.0.0", manifest("needed", "1.0.0", feature("g")));
    w.add("installed", "needer", "1.0.0",
          manifest("needer", "1.0.0", feature("h") + mod_catalog_tree::requirement("h", "needed", "g")));
    w.add("installed", "idle", "1.0.0", manifest("idle", "1.0.0", feature("f")));
    w.open();
    auto removable = [](int index) { return package_at(index).removable; };
    // base, idle, needed, needer, used
    ASSERT_EQ(package_ids(), (std::vector<std::string>{"base", "idle", "needed", "needer", "used"}));
    EXPECT_EQ(removable(0), 0);
    EXPECT_EQ(version_at("base", 0).removable, 0);
    for (int i = 1; i < 5; ++i) EXPECT_EQ(removable(i), 1) << package_ids()[i];

    ASSERT_EQ(table().feature_enable(nullptr, "used", "f", 1), 1);
    EXPECT_EQ(removable(4), 0);
    EXPECT_EQ(package_at(4).enabled, 1);
    EXPECT_EQ(version_at("used", 0).removable, 1);  // 1.0.0, not selected
    EXPECT_EQ(version_at("used", 1).removable, 0);  // 2.0.0, selected and in use

    ASSERT_EQ(table().feature_enable(nullptr, "needer", "h", 1), 1);
    EXPECT_EQ(removable(2), 0);  // required by needer/h, though not enabled itself
    EXPECT_EQ(package_at(2).enabled, 0);
    EXPECT_EQ(version_at("needed", 0).removable, 0);
    EXPECT_EQ(removable(1), 1);
}
