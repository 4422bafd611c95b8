// Constraints against a selection and their propagation through the
// feature setters: required features switched on with their option values,
// features whose requirement fails switched off, cycles, undeclared
// requirements, the ordered_integer refusal and the requirement texts.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "modpkg/mod_package_internal.h"
#include "tests/support/mod_catalog_builder.h"

using namespace TolvaneV4;

namespace {

// Follows constraints between features as the manager's setters apply them: switching a feature on
// pulls in what it needs, and switching one off or changing a needed value turns off what depended
// on it. Packages are built in memory and added to a manager, then each test calls setters in
// sequence and reads the stored selection back. Ordering constraints behave differently, as they
// refuse the change and do not repair it. Some tests also call the underlying rules directly with
// a selection of their own. The lookup here uses at, so a missing entry throws and is not silently
// created.
const ModFeatureSelection &entry_of(const ModPackageManager &m, const std::string &package,
                                    const std::string &feature) {
    return m.selections.at(package).features.at(feature);
}

// a needs b with b's speed at 2.
ModPackageManager speed_manager() {
    ModPackageManager m("/nonexistent/mods");
    // The default speed is 1, which does not meet the requirement, so switching a on must store a
    // value for b and not just its on state.
    mod_catalog_add(m, ModPackageBuilder("p", "1.0.0")
                           .feature("a", "A")
                           .feature("b", "B")
                           .integer_option("b", "speed", 1, 9, 1, "1", "Speed")
                           .requires_feature("a", "b", "speed", "2")
                           .build());
    return m;
}

TEST(ModPropagation, SwitchingOnPullsTheRequiredFeatureIn) {
    ModPackageManager m = speed_manager();
    std::string error = "untouched";
    // Only a is asked for; b and its speed have to follow from the constraint.
    ASSERT_TRUE(m.set_feature_enabled("p", "a", true, &error)) << error;
    EXPECT_TRUE(entry_of(m, "p", "a").enabled && entry_of(m, "p", "a").is_explicit);
    EXPECT_TRUE(entry_of(m, "p", "b").enabled && entry_of(m, "p", "b").is_explicit);
    EXPECT_EQ(entry_of(m, "p", "b").values.at("speed"), "2");
    EXPECT_EQ(m.feature_option_value("p", "b", "speed"), "2");
    ModSelection expected;
    expected.features["a"] = {true, true, {}, {}};
    expected.features["b"] = {true, true, {{"speed", "2"}}, {}};
    // Comparing the whole selection also proves what is absent: a gets no option values and no
    // third entry appears.
    EXPECT_EQ(m.selections.at("p"), expected);

    // Switching b off takes a with it.
    ASSERT_TRUE(m.set_feature_enabled("p", "b", false, &error)) << error;
    EXPECT_FALSE(entry_of(m, "p", "b").enabled);
    EXPECT_FALSE(entry_of(m, "p", "a").enabled);
    // The cascade records an explicit off in a's entry and does not remove it, so a's default no
    // longer has a say.
    EXPECT_TRUE(entry_of(m, "p", "a").is_explicit);
    EXPECT_EQ(error, "untouched");
}

TEST(ModPropagation, ChangingTheRequiredValueSwitchesTheNeedOff) {
    ModPackageManager m = speed_manager();
    std::string error = "untouched";
    ASSERT_TRUE(m.set_feature_enabled("p", "a", true, &error));
    // The new value is accepted although a depends on the old one. It is a that gives way, while b
    // stays on with speed 3.
    ASSERT_TRUE(m.set_feature_option("p", "b", "speed", "3", &error)) << error;
    EXPECT_FALSE(m.feature_enabled("p", "a"));
    EXPECT_TRUE(entry_of(m, "p", "a").is_explicit);
    EXPECT_TRUE(m.feature_enabled("p", "b"));
    EXPECT_EQ(m.feature_option_value("p", "b", "speed"), "3");
    EXPECT_EQ(error, "untouched");
}

TEST(ModPropagation, CyclesAndChains) {
    ModPackageManager m("/nonexistent/mods");
    // Following the requirements from a leads to b and back to a, so the walk has to end when it
    // meets a feature it is already working on.
    mod_catalog_add(m, ModPackageBuilder("cycle", "1.0.0")
                           .feature("a", "A")
                           .feature("b", "B")
                           .requires_feature("a", "b")
                           .requires_feature("b", "a")
                           .build());
    // c needs a, a needs b, b needs d with d's mode "x"; the constraints are
    // listed so that switching d off needs more than one pass.
    mod_catalog_add(m, ModPackageBuilder("chain", "1.0.0")
                           .feature("a", "A")
                           .feature("b", "B")
                           .feature("c", "C")
                           .feature("d", "D")
                           .choice_option("d", "mode", {"x", "y"}, "y", "Mode")
                           .requires_feature("c", "a")
                           .requires_feature("a", "b")
                           .requires_feature("b", "d", "mode", "x")
                           .build());
    std::string error;
    ASSERT_TRUE(m.set_feature_enabled("cycle", "a", true, &error)) << error;
    EXPECT_TRUE(m.feature_enabled("cycle", "a"));
    EXPECT_TRUE(m.feature_enabled("cycle", "b"));
    ASSERT_TRUE(m.set_feature_enabled("cycle", "b", false, &error)) << error;
    EXPECT_FALSE(m.feature_enabled("cycle", "a"));
    EXPECT_FALSE(m.feature_enabled("cycle", "b"));

    ASSERT_TRUE(m.set_feature_enabled("chain", "c", true, &error)) << error;
    // Switching c on reaches a, then b, then d, and replaces d's default mode "y" with the
    // required "x".
    for (const char *f : {"a", "b", "c", "d"}) EXPECT_TRUE(m.feature_enabled("chain", f)) << f;
    EXPECT_EQ(m.feature_option_value("chain", "d", "mode"), "x");
    // The rule leaves the chain it was given as it was.
    ModSelection direct;
    std::set<std::string> in_progress{"outer"};
    // Called directly on an empty selection. The set names the features already being worked on,
    // and "outer" plays the part of an entry belonging to a caller further up.
    ASSERT_TRUE(apply_feature_requirements(m.packages["chain"]["1.0.0"], direct, "c", in_progress, &error));
    EXPECT_EQ(in_progress, std::set<std::string>{"outer"});
    EXPECT_EQ(direct.features.size(), 3u);  // a, b and d; c itself is the caller's to set

    // Taken in the listed order, a first pass finds c and a still satisfied and only switches b
    // off. The second switches a off and the third c. Stopping after one pass would leave features
    // on without what they need.
    ASSERT_TRUE(m.set_feature_option("chain", "d", "mode", "y", &error)) << error;
    EXPECT_TRUE(m.feature_enabled("chain", "d"));
    for (const char *f : {"a", "b", "c"}) {
        EXPECT_FALSE(m.feature_enabled("chain", f)) << f;
        EXPECT_TRUE(entry_of(m, "chain", f).is_explicit) << f;
    }
}

// In p the broken requirement is a's own, in q it is reached through b. Either way the setter must
// refuse and leave the selection without the features it had begun to switch on.
TEST(ModPropagation, UndeclaredRequirementStoresNothing) {
    ModPackageManager m("/nonexistent/mods");
    // a needs b, and b needs a feature the package does not declare: the
    // message names the feature whose constraint is broken.
    mod_catalog_add(m, ModPackageBuilder("p", "1.0.0")
                           .feature("a", "A")
                           .feature("b", "B")
                           .requires_feature("a", "ghost")
                           .requires_feature("b", "ghost")
                           .build());
    mod_catalog_add(m, ModPackageBuilder("q", "1.0.0")
                           .feature("a", "A")
                           .feature("b", "B")
                           .requires_feature("a", "b")
                           .requires_feature("b", "ghost")
                           .build());
    std::string error;
    EXPECT_FALSE(m.set_feature_enabled("p", "a", true, &error));
    EXPECT_EQ(error, "a: has an invalid feature requirement");
    // Indexing creates an empty selection if there is none, so this accepts both a missing entry
    // and an empty one.
    EXPECT_EQ(m.selections["p"], ModSelection{});
    EXPECT_FALSE(m.set_feature_enabled("q", "a", true, &error));
    EXPECT_EQ(error, "b: has an invalid feature requirement");
    EXPECT_EQ(m.selections["q"], ModSelection{});

    // The rule itself: in_progress is back to what it was.
    const ModPackage &q = m.packages["q"]["1.0.0"];
    ModSelection s;
    std::set<std::string> in_progress{"outer"};
    // Only the set is checked after this failure. What the rule leaves in the selection it was
    // given is not pinned here, so a caller should not count on it being unchanged.
    EXPECT_FALSE(apply_feature_requirements(q, s, "a", in_progress, &error));
    EXPECT_EQ(in_progress, std::set<std::string>{"outer"});
}

TEST(ModPropagation, OrderedPairBindsOnlyWhileItsFeatureIsOn) {
    ModPackageManager m("/nonexistent/mods");
    mod_catalog_add(m, ModPackageBuilder("p", "1.0.0")
                           .feature("f", "F")
                           .integer_option("f", "lo", 0, 99, 1, "10", "Low")
                           .integer_option("f", "hi", 0, 99, 1, "20", "High")
                           .ordered_integer("f", {"lo", "hi"})
                           .build());
    std::string error;
    ASSERT_TRUE(m.set_feature_enabled("p", "f", true, &error)) << error;
    // Raises lo from 10 to hi's 20, which is allowed because equal values are in order.
    ASSERT_TRUE(m.set_feature_option("p", "f", "lo", "20", &error)) << error;
    // 21 would exceed hi's 20, so the setter refuses and the old value stays. Lowering hi to 19
    // below breaks the same pair from the other side and gives the same message.
    EXPECT_FALSE(m.set_feature_option("p", "f", "lo", "21", &error));
    EXPECT_EQ(error, "p/f: Low must be less than or equal to High");
    EXPECT_EQ(m.feature_option_value("p", "f", "lo"), "20");
    EXPECT_FALSE(m.set_feature_option("p", "f", "hi", "19", &error));
    EXPECT_EQ(error, "p/f: Low must be less than or equal to High");
    EXPECT_EQ(m.feature_option_value("p", "f", "hi"), "20");

    ASSERT_TRUE(m.set_feature_enabled("p", "f", false, &error));
    // With f off the pair is not enforced, so 21 is stored although hi is 20. The check is made up
    // for when f is switched on again, and that call fails.
    ASSERT_TRUE(m.set_feature_option("p", "f", "lo", "21", &error)) << error;
    EXPECT_EQ(m.feature_option_value("p", "f", "lo"), "21");
    EXPECT_FALSE(m.set_feature_enabled("p", "f", true, &error));
    EXPECT_EQ(error, "p/f: Low must be less than or equal to High");
    EXPECT_FALSE(m.feature_enabled("p", "f"));
}

TEST(ModPropagation, RequirementTexts) {
    struct Case {
        const char *name;   // of the required feature t
        const char *label;  // of t's option speed
        bool t_on;
        const char *message;
    };
    // The on state is tested before the value: with t off the message asks for t, and only with t
    // on does it mention the speed, which is 1 by default where 2 is needed. An empty name or
    // label is replaced by the id, giving "t" and "speed".
    const Case cases[] = {
        {"Turbo Mode", "Speed", false, "requires Turbo Mode to be enabled"},
        {"Turbo Mode", "Speed", true, "requires Turbo Mode Speed = 2"},
        {"", "Speed", false, "requires t to be enabled"},
        {"", "", true, "requires t speed = 2"},
    };
    for (const Case &c : cases) {
        const ModPackage p = ModPackageBuilder("p", "1.0.0")
                                 .feature("x", "X", true)
                                 .feature("t", c.name, c.t_on)
                                 .integer_option("t", "speed", 1, 9, 1, "1", c.label)
                                 .requires_feature("x", "t", "speed", "2")
                                 .build();
        ModSelection s;
        std::string error;
        EXPECT_FALSE(runtime_constraint_satisfied(p, s, p.constraints[0], &error));
        EXPECT_EQ(error, c.message);
        std::string failed = "untouched";
        // Cleared so that the text compared below must come from this second call. That call
        // checks the whole package and also names the feature whose constraint failed.
        error.clear();
        EXPECT_FALSE(package_constraints_satisfied(p, s, &failed, &error));
        EXPECT_EQ(failed, "x");
        EXPECT_EQ(error, c.message);
        // Satisfied once the value holds; outputs untouched.
        s.features["t"] = {true, true, {{"speed", "2"}}, {}};
        failed = error = "untouched";
        EXPECT_TRUE(package_constraints_satisfied(p, s, &failed, &error));
        EXPECT_EQ(failed, "untouched");
        EXPECT_EQ(error, "untouched");
        // A constraint binds only while its own feature is on.
        s = {};
        // x is on by default, so it takes an explicit off to release it. The reset above also
        // dropped t's speed of 2, so the constraint would fail if x were on.
        s.features["x"] = {false, true, {}, {}};
        EXPECT_TRUE(runtime_constraint_satisfied(p, s, p.constraints[0], &error));
    }

    // A required feature the package does not declare is named by its id; a
    // constraint of an undeclared feature never fails.
    const ModPackage p = ModPackageBuilder("p", "1.0.0")
                             .feature("x", "X", true)
                             .requires_feature("x", "ghost")
                             .requires_feature("nobody", "ghost")
                             .build();
    std::string error;
    // With an empty selection x is on by default, so its constraint counts. The second constraint
    // belongs to "nobody", which can never be on.
    EXPECT_FALSE(runtime_constraint_satisfied(p, {}, p.constraints[0], &error));
    EXPECT_EQ(error, "requires ghost to be enabled");
    EXPECT_TRUE(runtime_constraint_satisfied(p, {}, p.constraints[1], &error));
    // Switching off cascades only through declared, non-legacy features.
    ModSelection s;
    cascade_unsatisfied_feature_requirements(p, s);
    EXPECT_FALSE(is_feature_enabled(p, s, p.features[0]));
    // The one entry is x, stored as off because its need for "ghost" cannot be met. Nothing may be
    // stored for "nobody", which the package does not declare.
    EXPECT_EQ(s.features.size(), 1u);
}

}  // namespace
