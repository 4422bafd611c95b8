// Option values and the rules that read a selection: the validation table,
// the canonical integer form, feature state, effective values, conditions,
// and the ordered_integer test with a value source of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>

#include "modpkg/mod_package_internal.h"
#include "tests/support/mod_catalog_builder.h"

using namespace TolvaneV4;

namespace {

// Covers how option texts are validated and how a selection is combined with a package's defaults
// to give feature states, option values and resource paths. The checks move from single texts,
// through lookups in a selection that grows step by step, to a constraint that gets its values
// from a callback. The lookup tests depend on their order, because each assignment to the
// selection stays in force for the lines below it. These two limits are the extremes that the
// integer checks must handle without overflow.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// Sets just the members that bound an integer; id, label and default stay as constructed, and the
// tables using it check bare texts.
ModOption integer_option(int64_t min, int64_t max, int64_t step) {
    ModOption o;
    o.type = ModOptionType::integer;
    o.min = min;
    o.max = max;
    o.step = step;
    return o;
}

TEST(ModOptionValues, ValidationTable) {
    // Accepts 1, 3, 5, 7 and 9. The text "2" is one above min and no multiple of the step, while
    // "11" fits the step but lies above max.
    ModOption odd = integer_option(1, 9, 2);
    // The distance from min to max is 2^64 - 1, more than int64_t can hold, so a step check using
    // signed subtraction would overflow on this option.
    ModOption full = integer_option(kMin, kMax, 1);
    // min - 0 is 2^63, which leaves 2 when divided by 3: 0 is no whole number
    // of steps above min, while 1, -2 and the maximum are.
    ModOption wide = integer_option(kMin, kMax, 3);
    ModOption flag;
    flag.type = ModOptionType::boolean;
    ModOption mode;
    mode.type = ModOptionType::choice;
    mode.choices = {{"fast", "Fast"}, {"slow", "Slow"}};

    struct Case {
        const ModOption *option;
        const char *text;
        bool valid;
    };
    // A text has to be in canonical form as well as in range: "03" means 3, which is allowed, yet
    // it is refused. Choices compare with the value and not the label, so "Fast" fails although it
    // is the label of "fast". For the wide option, "2" lies 2^63 + 2 above min, which leaves 1
    // when divided by 3.
    const Case cases[] = {
        {&odd, "1", true},       {&odd, "3", true},      {&odd, "5", true},    {&odd, "7", true},
        {&odd, "9", true},       {&odd, "2", false},     {&odd, "0", false},   {&odd, "11", false},
        {&odd, "03", false},     {&odd, "+3", false},    {&odd, " 3", false},  {&odd, "3 ", false},
        {&odd, "", false},       {&odd, "-1", false},
        {&full, "0", true},      {&full, "-7", true},
        {&full, "-9223372036854775808", true},           {&full, "9223372036854775807", true},
        {&full, "", false},      {&full, "007", false},  {&full, "-0", false},
        {&full, "9223372036854775808", false},           {&full, "-9223372036854775809", false},
        {&full, "1e3", false},   {&full, "0x10", false}, {&full, "-", false},
        {&wide, "1", true},      {&wide, "-2", true},    {&wide, "9223372036854775807", true},
        {&wide, "-9223372036854775808", true},           {&wide, "0", false},
        {&wide, "2", false},
        {&flag, "true", true},   {&flag, "false", true}, {&flag, "True", false}, {&flag, "TRUE", false},
        {&flag, "1", false},     {&flag, "", false},
        {&mode, "fast", true},   {&mode, "slow", true},  {&mode, "Fast", false}, {&mode, "SLOW", false},
        {&mode, "", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(valid_option_value(*c.option, c.text), c.valid)
            << "'" << c.text << "' min " << c.option->min << " max " << c.option->max << " step " << c.option->step;
    }
}

TEST(ModOptionValues, CanonicalIntegers) {
    struct Case {
        const char *text;
        int64_t value;
    };
    const Case good[] = {{"0", 0}, {"-7", -7}, {"42", 42}, {"-9223372036854775808", kMin},
                         {"9223372036854775807", kMax}};
    for (const Case &c : good) {
        // 99 is none of the expected values, so a call that returns true without storing anything
        // is noticed.
        int64_t v = 99;
        EXPECT_TRUE(parse_canonical_int64(c.text, v)) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    // Two texts are one past either end of the range, and the twenty nines exceed even an unsigned
    // 64-bit number, so a parser that wraps on overflow would be caught.
    for (const char *text : {"", "007", "-0", "-00", "+3", " 3", "3 ", "9223372036854775808",
                             "-9223372036854775809", "99999999999999999999", "1.0", "-"}) {
        int64_t v = 99;
        EXPECT_FALSE(parse_canonical_int64(text, v)) << "'" << text << "'";
        EXPECT_EQ(v, 99) << "'" << text << "'";
    }
}

// One feature is on by default and the other off, in this order, which the tests rely on when they
// index the feature list. The options and the resource all belong to "on"; their defaults are "3"
// and "fast".
ModPackage values_package() {
    return ModPackageBuilder("p", "1.0.0")
        .feature("on", "On", true)
        .feature("off", "Off", false)
        .integer_option("on", "speed", 1, 9, 1, "3", "Speed")
        .choice_option("on", "mode", {"fast", "slow"}, "fast", "Mode")
        .resource("on", "rom")
        .build();
}

TEST(ModOptionValues, FeatureStateAndEffectiveValues) {
    const ModPackage p = values_package();
    ModSelection s;
    const ModFeature &on = p.features[0];
    const ModFeature &off = p.features[1];

    // Defaults while nothing is explicit; a stored enabled without explicit
    // is ignored.
    EXPECT_TRUE(is_feature_enabled(p, s, on));
    EXPECT_FALSE(is_feature_enabled(p, s, off));
    s.features["off"].enabled = true;
    EXPECT_FALSE(is_feature_enabled(p, s, off));
    s.features["off"].is_explicit = true;
    EXPECT_TRUE(is_feature_enabled(p, s, off));
    // Replaces the whole entry. An explicit off beats the feature's default of on.
    s.features["on"] = {false, true, {}, {}};
    EXPECT_FALSE(is_feature_enabled(p, s, on));
    // "on" is off by now, so the answer rests on "off", which was switched on explicitly above.
    EXPECT_TRUE(has_enabled_feature(p, s));
    s.features["off"].enabled = false;
    EXPECT_FALSE(has_enabled_feature(p, s));

    // Stored text unchanged (not validated), else the default, else empty.
    EXPECT_EQ(effective_option_value(p, s, "on", "speed"), "3");
    // "on" is still switched off here, yet its stored text is returned: reading an option value
    // does not depend on the feature's state.
    s.features["on"].values["speed"] = "not a number";
    EXPECT_EQ(effective_option_value(p, s, "on", "speed"), "not a number");
    EXPECT_EQ(effective_option_value(p, s, "on", "mode"), "fast");
    EXPECT_EQ(effective_option_value(p, s, "on", "absent"), "");
    EXPECT_EQ(effective_option_value(p, s, "nosuch", "speed"), "");
    // A value stored under a feature the package does not declare is not read.
    s.features["nosuch"].values["speed"] = "5";
    EXPECT_EQ(effective_option_value(p, s, "nosuch", "speed"), "");

    // An override answers only for its own feature and option.
    const std::string feature = "on", option = "mode", value = "slow";
    EXPECT_EQ(prospective_option_value(p, s, "on", "mode", &feature, &option, &value), "slow");
    EXPECT_EQ(prospective_option_value(p, s, "on", "speed", &feature, &option, &value), "not a number");
    // Without a value pointer there is no override, even though the feature and option names
    // match, and the default is read.
    EXPECT_EQ(prospective_option_value(p, s, "on", "mode", &feature, &option, nullptr), "fast");

    // Conditions: every entry's effective value, byte for byte.
    EXPECT_TRUE(conditions_match(p, s, "on", {}));
    EXPECT_TRUE(conditions_match(p, s, "on", {{"mode", "fast"}}));
    // One mismatch is enough to fail: mode matches, but the stored speed is "not a number" and its
    // default "3" no longer counts. The empty map above has nothing to fail on and matches.
    EXPECT_FALSE(conditions_match(p, s, "on", {{"mode", "fast"}, {"speed", "3"}}));
    EXPECT_FALSE(conditions_match(p, s, "on", {{"mode", "Fast"}}));

    // A stored path is read without looking the resource up.
    s.features["on"].resources["gone"] = "/x/y";
    EXPECT_EQ(effective_resource_path(p, s, "on", "gone"), std::filesystem::path("/x/y"));
    EXPECT_TRUE(effective_resource_path(p, s, "on", "rom").empty());
    // The feature itself must be declared, even though the resource need not be: "gone" above is
    // answered, this one is not.
    s.features["nosuch"].resources["rom"] = "/x";
    EXPECT_TRUE(effective_resource_path(p, s, "nosuch", "rom").empty());
}

// The legacy feature reads its on/off state and option values from the selection's top level,
// where other features use their own entry. The test first fills the wrong place, to show that it
// is ignored, and then the right one.
TEST(ModOptionValues, LegacyFeatureLivesInTheSelection) {
    const ModPackage p = ModPackageBuilder("old", "1.0.0").legacy().boolean_option("legacy", "fast", "false").build();
    ModSelection s;
    EXPECT_FALSE(is_feature_enabled(p, s, p.features[0]));
    // An explicit feature entry does not count for the legacy feature.
    s.features["legacy"] = {true, true, {{"fast", "true"}}, {{"r", "/x"}}};
    EXPECT_FALSE(is_feature_enabled(p, s, p.features[0]));
    EXPECT_EQ(effective_option_value(p, s, "legacy", "fast"), "false");
    EXPECT_TRUE(effective_resource_path(p, s, "legacy", "r").empty());
    s.enabled = true;
    s.values["fast"] = "true";
    EXPECT_TRUE(is_feature_enabled(p, s, p.features[0]));
    EXPECT_EQ(effective_option_value(p, s, "legacy", "fast"), "true");
}

TEST(ModOptionValues, OrderedIntegerWithAValueSource) {
    const ModPackage p = ModPackageBuilder("p", "1.0.0")
                             .feature("f", "F")
                             .integer_option("f", "lo", 0, 99, 1, "1", "Low")
                             .integer_option("f", "mid", 0, 99, 1, "2", "")
                             .integer_option("f", "hi", 0, 99, 1, "3", "High")
                             .build();
    std::map<std::string, std::string> values;
    // Captures the map by reference, so replacing its content for each row below changes what this
    // one source answers. An id that is missing gives an empty text.
    ModValueSource value_of = [&](const std::string &id) { return values.count(id) ? values[id] : ""; };
    auto constraint = [](std::vector<std::string> ids, ModOrderDirection direction) {
        ModConstraint c;
        c.feature = "f";
        c.kind = ModConstraintKind::ordered_integer;
        c.direction = direction;
        c.options = std::move(ids);
        return c;
    };
    const auto up = ModOrderDirection::nondecreasing;
    const auto down = ModOrderDirection::nonincreasing;

    struct Case {
        std::map<std::string, std::string> values;
        ModConstraint constraint;
        const char *message;  // null: satisfied
    };
    // Equal neighbours satisfy both directions, as 3 and 3 do going up. The values are compared as
    // given and not held to the options' 0 to 99, so -5 and -9 are fine going down. With lo 1, mid
    // 5, hi 3 the first pair holds and the second fails; mid's label is empty, so the message
    // starts with a space. Lists of one or no option form no pair and are satisfied.
    const Case cases[] = {
        {{{"lo", "1"}, {"hi", "3"}}, constraint({"lo", "hi"}, up), nullptr},
        {{{"lo", "3"}, {"hi", "3"}}, constraint({"lo", "hi"}, up), nullptr},
        {{{"lo", "4"}, {"hi", "3"}}, constraint({"lo", "hi"}, up), "Low must be less than or equal to High"},
        {{{"lo", "1"}, {"hi", "3"}}, constraint({"lo", "hi"}, down), "Low must be greater than or equal to High"},
        {{{"lo", "-5"}, {"hi", "-9"}}, constraint({"lo", "hi"}, down), nullptr},
        // The pairs in list order; the first failing one speaks. An empty
        // label stays empty; an undeclared option is named by its id.
        {{{"lo", "1"}, {"mid", "5"}, {"hi", "3"}}, constraint({"lo", "mid", "hi"}, up),
         " must be less than or equal to High"},
        {{{"lo", "1"}, {"ghost", "0"}}, constraint({"lo", "ghost"}, up), "Low must be less than or equal to ghost"},
        {{{"lo", "1"}, {"hi", "x"}}, constraint({"lo", "hi"}, up), "constraint references a non-integer value"},
        {{{"lo", "01"}, {"hi", "3"}}, constraint({"lo", "hi"}, up), "constraint references a non-integer value"},
        {{{"lo", "9"}}, constraint({"lo"}, up), nullptr},
        {{}, constraint({}, up), nullptr},
    };
    for (const Case &c : cases) {
        values = c.values;
        std::string error = "untouched";
        bool ok = constraint_satisfied(p, c.constraint, value_of, &error);
        EXPECT_EQ(ok, c.message == nullptr) << (c.message ? c.message : "(satisfied)");
        EXPECT_EQ(error, c.message ? c.message : "untouched");
        // Leaving out the error pointer must not change the verdict.
        EXPECT_EQ(constraint_satisfied(p, c.constraint, value_of), ok);
    }
}

}  // namespace
