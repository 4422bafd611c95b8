// The feature and option reads: every selected version's features in
// package and manifest order, hidden ones included; the author fall-back
// and the channel; package-level and feature option values with their
// defaults; options disabled by a boolean of the same feature exactly
// while it is "true"; choices in manifest order.
#include "tests/support/mod_catalog_builder.h"

#include "provider_world.h"

using namespace provider_world;

namespace {

std::string option_with(const std::string &feature_key, const std::string &id, const std::string &type_keys,
                        const std::string &more = "") {
    return "[[option]]\n" + feature_key + "id = " + q(id) + "\nlabel = " + q("Label " + id) +
           "\ndescription = " + q("About " + id) + "\ngroup = \"Tuning\"\n" + type_keys + more;
}

const std::string kSpeed = "type = \"integer\"\nmin = 2\nmax = 20\nstep = 2\ndefault = 4\n";
const std::string kFlag = "type = \"boolean\"\n";
const std::string kMode =
    "type = \"choice\"\ndefault = \"b\"\nchoice = [{ value = \"c\", label = \"Cee\" }, { value = \"a\", label = "
    "\"Ay\" }, { value = \"b\", label = \"Bee\" }]\n";

}  // namespace

// Two packages' features in id order and manifest order, a hidden one
// among them (a developer feature never reaches the catalog); the
// feature's own author or else the package's; the channel as the manifest
// gives it; the option count per feature.
TEST(ModProviderFeatures, EverySelectedVersionsFeaturesInOrder) {
    World w;
    w.add("installed", "zeta", "1.0.0",
          manifest("zeta", "1.0.0",
                   feature("z2", "author = \"Zed\"\ngroup = \"Looks\"\ndescription = \"Second\"\n") +
                       feature("z1", "hidden = true\nchannel = \"experimental\"\n") +
                       option_with("feature = \"z1\"\n", "s", kSpeed),
                   "author = \"Pack Author\"\nsource_url = \"https://example.org/z\"\n"));
    w.add("installed", "alpha", "1.0.0",
          manifest("alpha", "1.0.0",
                   feature("a", "default_enabled = true\n") + feature("dev", "channel = \"developer\"\n")));
    w.add("installed", "alpha", "0.9.0", manifest("alpha", "0.9.0", feature("old")));
    w.open();
    ASSERT_EQ(table().feature_count(nullptr), 3);
    struct Row {
        const char *package, *id, *author, *group;
        int hidden, channel, enabled, options;
    };
    const Row rows[] = {{"alpha", "a", "", "General", 0, 0, 1, 0},
                        {"zeta", "z2", "Zed", "Looks", 0, 0, 0, 0},
                        {"zeta", "z1", "Pack Author", "General", 1, 1, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        const VorlinLauncherCModFeature f = feature_at(i);
        EXPECT_STREQ(f.package_id, rows[i].package) << i;
        EXPECT_STREQ(f.id, rows[i].id) << i;
        EXPECT_STREQ(f.author, rows[i].author) << i;
        EXPECT_STREQ(f.group, rows[i].group) << i;
        EXPECT_EQ(f.hidden, rows[i].hidden) << i;
        EXPECT_EQ(f.channel, rows[i].channel) << i;
        EXPECT_EQ(f.enabled, rows[i].enabled) << i;
        EXPECT_EQ(f.option_count, rows[i].options) << i;
        EXPECT_STREQ(f.package_version, "1.0.0");
        EXPECT_EQ(f.has_diagnostic, 0);
        EXPECT_EQ(f.extra_int, 0);
    }
    const VorlinLauncherCModFeature z2 = feature_at(1);
    EXPECT_STREQ(z2.name, "Feature z2");
    EXPECT_STREQ(z2.package_name, "zeta package");
    EXPECT_STREQ(z2.description, "Second");
    EXPECT_STREQ(z2.source_name, "Project page");
    EXPECT_STREQ(z2.source_url, "https://example.org/z");
}

// A channel outside 0..2 (only a catalog made in code can hold one) reads
// as 0.
TEST(ModProviderFeatures, AChannelOutsideTheThreeReadsStable) {
    World w;
    w.open();
    for (int channel : {7, -1, 2}) {
        mods().catalog.packages.clear();
        mod_catalog_add(mods().catalog, ModPackageBuilder("odd", "1.0.0")
                                            .feature("f", "F", false, static_cast<TolvaneV4::ModChannel>(channel))
                                            .build());
        EXPECT_EQ(feature_at(0).channel, channel == 2 ? 2 : 0) << channel;
    }
}

// option_get over all features in manifest order: a stored package-level
// value, else the default; the type, range, choices and texts.
TEST(ModProviderFeatures, OptionsShowTheStoredValueElseTheDefault) {
    World w;
    w.add("installed", "old", "1.0.0",
          manifest("old", "1.0.0", option_with("", "speed", kSpeed) + option_with("", "mode", kMode) +
                                       option_with("", "flag", kFlag)));
    w.open();
    ASSERT_EQ(package_at(0).option_count, 3);
    VorlinLauncherCModOption speed = option_at("old", 0);
    EXPECT_STREQ(speed.id, "speed");
    EXPECT_STREQ(speed.label, "Label speed");
    EXPECT_STREQ(speed.description, "About speed");
    EXPECT_STREQ(speed.group, "Tuning");
    EXPECT_STREQ(speed.value, "4");
    EXPECT_STREQ(speed.default_value, "4");
    EXPECT_EQ(speed.type, 2);
    EXPECT_EQ(speed.min, 2);
    EXPECT_EQ(speed.max, 20);
    EXPECT_EQ(speed.step, 2);
    EXPECT_EQ(speed.choice_count, 0);
    EXPECT_EQ(speed.align_pad, 0);
    const VorlinLauncherCModOption mode = option_at("old", 1);
    EXPECT_EQ(mode.type, 1);
    EXPECT_EQ(mode.choice_count, 3);
    EXPECT_STREQ(mode.value, "b");
    EXPECT_EQ(option_at("old", 2).type, 0);
    EXPECT_STREQ(option_at("old", 2).value, "false");

    ASSERT_EQ(table().set_option(nullptr, "old", "speed", "12"), 1);
    speed = option_at("old", 0);
    EXPECT_STREQ(speed.value, "12");
    EXPECT_STREQ(speed.default_value, "4");
    // The feature option read of the legacy feature sees the same value.
    EXPECT_STREQ(feature_option_at("old", "legacy", 0).value, "12");

    // Choices in manifest order, through both reads.
    const char *values[] = {"c", "a", "b"}, *labels[] = {"Cee", "Ay", "Bee"};
    for (int i = 0; i < 3; ++i) {
        VorlinLauncherCModChoice c, fc;
        ASSERT_EQ(table().choice_get(nullptr, "old", "mode", i, &c), 1);
        ASSERT_EQ(table().feature_choice_get(nullptr, "old", "legacy", "mode", i, &fc), 1);
        EXPECT_STREQ(c.value, values[i]);
        EXPECT_STREQ(c.label, labels[i]);
        EXPECT_EQ(std::memcmp(&c, &fc, sizeof c), 0);
    }
}

// Option b is disabled by the boolean option a of the same feature
// exactly while a's current value is "true": "1" and "TRUE" do not count.
// For option_get the package-level value decides, for feature_option_get
// the feature option value.
TEST(ModProviderFeatures, DisabledExactlyWhileTheBooleanIsTrue) {
    World w;
    w.add("installed", "old", "1.0.0",
          manifest("old", "1.0.0",
                   option_with("", "a", kFlag) + option_with("", "b", kSpeed, "disabled_by = \"a\"\n")));
    w.add("installed", "new", "1.0.0",
          manifest("new", "1.0.0",
                   feature("f") + feature("g") + option_with("feature = \"g\"\n", "a", kFlag) +
                       option_with("feature = \"f\"\n", "a", kFlag) +
                       option_with("feature = \"f\"\n", "b", kSpeed, "disabled_by = \"a\"\n")));
    w.open();
    struct Row {
        const char *stored;
        int disabled;
    };
    for (const Row &row : {Row{"true", 1}, Row{"false", 0}, Row{"1", 0}, Row{"TRUE", 0}, Row{"true ", 0}}) {
        mods().catalog.selections["old"].values["a"] = row.stored;
        EXPECT_EQ(option_at("old", 1).disabled, row.disabled) << row.stored;
        EXPECT_EQ(option_at("old", 0).disabled, 0);
    }
    // The feature-style package: g's a does not count, f's a does.
    EXPECT_EQ(feature_option_at("new", "f", 1).disabled, 0);
    ASSERT_EQ(table().feature_set_option(nullptr, "new", "g", "a", "true"), 1);
    EXPECT_EQ(feature_option_at("new", "f", 1).disabled, 0);
    ASSERT_EQ(table().feature_set_option(nullptr, "new", "f", "a", "true"), 1);
    const VorlinLauncherCModOption b = feature_option_at("new", "f", 1);
    EXPECT_STREQ(b.id, "b");
    EXPECT_EQ(b.disabled, 1);
    EXPECT_STREQ(feature_option_at("new", "f", 0).value, "true");
    EXPECT_STREQ(feature_option_at("new", "g", 0).value, "true");
    ASSERT_EQ(table().feature_set_option(nullptr, "new", "f", "a", "false"), 1);
    EXPECT_EQ(feature_option_at("new", "f", 1).disabled, 0);
    // option_get counts over all features: g/a, f/a, f/b.
    EXPECT_EQ(package_at(0).option_count, 3);
    EXPECT_STREQ(option_at("new", 2).id, "b");
}

// feature_option_get reads the feature option value, not the package-level
// one, and its default before any choice.
TEST(ModProviderFeatures, FeatureOptionsReadTheFeatureValue) {
    World w;
    w.add("installed", "new", "1.0.0",
          manifest("new", "1.0.0", feature("f") + option_with("feature = \"f\"\n", "speed", kSpeed)));
    w.open();
    EXPECT_STREQ(feature_option_at("new", "f", 0).value, "4");
    ASSERT_EQ(table().feature_set_option(nullptr, "new", "f", "speed", "18"), 1);
    EXPECT_STREQ(feature_option_at("new", "f", 0).value, "18");
    EXPECT_STREQ(feature_option_at("new", "f", 0).default_value, "4");
    EXPECT_EQ(mods().catalog.selections["new"].values.count("speed"), 0u);
    // option_get's value is the package-level one, which a feature-style
    // package does not store: the default.
    EXPECT_STREQ(option_at("new", 0).value, "4");
}
