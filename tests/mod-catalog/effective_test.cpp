// Effective selections over catalogs written as manifests and scanned:
// features switched on by requirements of other packages (chains against
// byte order, constraints inside the required package, conditions that
// match only after an activation, repeated targets), each unmet requirement
// reported once per call with its parties, the report lists, and
// feature_implicitly_enabled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/mod-catalog/catalog_tree.h"
#include "tests/support/scratch_dir.h"

using namespace TolvaneV4;
using namespace mod_catalog_tree;

namespace {

using Implicit = ModResolution::ImplicitFeature;
using Diagnostic = ModResolution::Diagnostic;

// A scanned catalog in its own scratch root.
struct Catalog {
    ScratchDir scratch{"mod_catalog_eff"};
    ModPackageManager m{scratch.path()};

    void add(const std::string &id, const std::string &version, const std::string &tables) {
        write_package(scratch.path(), "installed", id, version, tables);
    }
    void add_legacy(const std::string &id, const std::string &version) {
        write_version(scratch.path(), "installed", id, version, head(id, version));
    }
    void scan() {
        ASSERT_TRUE(m.scan());
        ASSERT_TRUE(m.problems.empty()) << m.problems.front();
    }
    void turn_on(const std::string &id, const std::string &feature_id) {
        std::string error;
        ASSERT_TRUE(m.set_feature_enabled(id, feature_id, true, &error)) << error;
    }
};

struct Reports {
    std::vector<Implicit> implicit;
    std::vector<Diagnostic> diagnostics;
    std::vector<std::string> errors;
};

std::map<std::string, ModSelection> run(const ModPackageManager &m, Reports &r) {
    return m.effective_selections(&r.implicit, &r.diagnostics, &r.errors);
}

TEST(ModEffective, NothingStoredNothingOn) {
    Catalog c;
    c.add("p", "1.0.0", feature("a") + requirement("a", "q", "b"));
    c.add("q", "1.0.0", feature("b"));
    c.scan();
    Reports r;
    EXPECT_TRUE(run(c.m, r).empty());
    EXPECT_TRUE(r.implicit.empty());
    EXPECT_TRUE(r.diagnostics.empty());
    EXPECT_TRUE(r.errors.empty());
}

TEST(ModEffective, RequiredFeatureSwitchedOn) {
    Catalog c;
    c.add("p", "1.0.0", feature("a") + requirement("a", "q", "b"));
    c.add("q", "1.0.0", feature("b") + feature("other"));
    c.scan();
    c.turn_on("p", "a");
    const auto stored = c.m.selections;
    Reports r;
    const auto effective = run(c.m, r);
    ASSERT_EQ(effective.count("q"), 1u);
    const ModFeatureSelection &b = effective.at("q").features.at("b");
    EXPECT_TRUE(b.enabled);
    EXPECT_TRUE(b.is_explicit);
    EXPECT_EQ(effective.at("q").features.count("other"), 0u);
    EXPECT_EQ(effective.at("p"), stored.at("p"));
    EXPECT_EQ(r.implicit, (std::vector<Implicit>{{"q", "b", "p", "a"}}));
    EXPECT_TRUE(r.diagnostics.empty());
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(c.m.selections, stored);
    EXPECT_TRUE(c.m.feature_implicitly_enabled("q", "b"));
    EXPECT_FALSE(c.m.feature_enabled("q", "b"));
    EXPECT_FALSE(c.m.feature_implicitly_enabled("q", "other"));
    EXPECT_FALSE(c.m.feature_implicitly_enabled("p", "a"));
}

TEST(ModEffective, AlreadyOnByDefaultOrChoice) {
    for (bool by_default : {true, false}) {
        Catalog c;
        c.add("p", "1.0.0", feature("a") + requirement("a", "q", "b"));
        c.add("q", "1.0.0", feature("b", by_default));
        c.scan();
        c.turn_on("p", "a");
        if (!by_default) c.turn_on("q", "b");
        Reports r;
        const auto effective = run(c.m, r);
        EXPECT_EQ(effective, c.m.selections) << by_default;
        EXPECT_TRUE(r.implicit.empty()) << by_default;
        EXPECT_TRUE(r.errors.empty()) << by_default;
        EXPECT_FALSE(c.m.feature_implicitly_enabled("q", "b")) << by_default;
    }
}

// zeta's z needs mid's m, which needs alpha's x: the ids run against the
// order of the chain, so the second activation comes in a later pass.
TEST(ModEffective, ChainAgainstByteOrder) {
    Catalog c;
    c.add("zeta", "1.0.0", feature("z") + requirement("z", "mid", "m"));
    c.add("mid", "1.0.0", feature("m") + requirement("m", "alpha", "x"));
    c.add("alpha", "1.0.0", feature("x"));
    c.scan();
    c.turn_on("zeta", "z");
    Reports r;
    const auto effective = run(c.m, r);
    EXPECT_TRUE(effective.at("mid").features.at("m").enabled);
    EXPECT_TRUE(effective.at("alpha").features.at("x").enabled);
    EXPECT_EQ(r.implicit, (std::vector<Implicit>{{"mid", "m", "zeta", "z"}, {"alpha", "x", "mid", "m"}}));
    EXPECT_TRUE(c.m.feature_implicitly_enabled("alpha", "x"));
}

// Inside the required package its own requires_feature constraint pulls c
// in with the option value; only b gets a record.
TEST(ModEffective, ConstraintInsideRequiredPackage) {
    Catalog c;
    c.add("p", "1.0.0", feature("a") + requirement("a", "q", "b"));
    c.add("q", "1.0.0",
          feature("b") + feature("c") + choice_option("c", "mode", {"slow", "fast"}, "slow") +
              requires_feature("b", "c", "mode", "fast"));
    c.scan();
    c.turn_on("p", "a");
    Reports r;
    const auto effective = run(c.m, r);
    const ModFeatureSelection &cs = effective.at("q").features.at("c");
    EXPECT_TRUE(cs.enabled && cs.is_explicit);
    EXPECT_EQ(cs.values.at("mode"), "fast");
    EXPECT_EQ(r.implicit, (std::vector<Implicit>{{"q", "b", "p", "a"}}));
    EXPECT_FALSE(c.m.feature_implicitly_enabled("q", "c"));  // on, but no record of its own
}

// aq's c requires sx's d only while c's mode is fast, which the activation
// from zp stores; aq is visited before zp, so its requirement is handled in
// the next pass. The requirement on mode slow never matches.
TEST(ModEffective, ConditionsMatchingAfterAnActivation) {
    Catalog c;
    c.add("zp", "1.0.0", feature("a") + requirement("a", "aq", "b"));
    c.add("aq", "1.0.0",
          feature("b") + feature("c") + choice_option("c", "mode", {"slow", "fast"}, "slow") +
              requires_feature("b", "c", "mode", "fast") + requirement("c", "sx", "d", "", "mode", "fast") +
              requirement("c", "sx", "e", "", "mode", "slow"));
    c.add("sx", "1.0.0", feature("d") + feature("e"));
    c.scan();
    c.turn_on("zp", "a");
    Reports r;
    const auto effective = run(c.m, r);
    EXPECT_EQ(r.implicit, (std::vector<Implicit>{{"aq", "b", "zp", "a"}, {"sx", "d", "aq", "c"}}));
    EXPECT_EQ(effective.at("sx").features.count("e"), 0u);
    EXPECT_TRUE(r.errors.empty());
}

// Three requirements of a naming q's b: the first does not match its
// conditions, the second is handled (and fails its version), the third is
// never looked at.
TEST(ModEffective, SameTargetHandledOnce) {
    Catalog c;
    c.add("p", "1.0.0",
          feature("a") + choice_option("a", "mode", {"x", "y"}, "y") + requirement("a", "q", "b", "*", "mode", "x") +
              requirement("a", "q", "b", ">=9.0.0") + requirement("a", "q", "b", "*"));
    c.add("q", "1.0.0", feature("b"));
    c.scan();
    c.turn_on("p", "a");
    Reports r;
    const auto effective = run(c.m, r);
    EXPECT_EQ(effective.count("q"), 0u);
    EXPECT_TRUE(r.implicit.empty());
    EXPECT_EQ(r.errors, std::vector<std::string>{"p/a requires q/b, but q 1.0.0 does not satisfy >=9.0.0"});
}

struct UnmetRow {
    std::string name;
    std::string target;   // the required package and feature of p's a
    std::string version;  // the requirement's version constraint
    std::string message;
};

// p's a needs the row's target; it also needs helper's h, whose activation
// makes a second pass run, so every requirement is met by the passes twice.
TEST(ModEffective, UnmetRequirementsOncePerCall) {
    const std::vector<UnmetRow> rows = {
        {"missing", "x/y", "", "p/a requires x/y, but package x is not in this build's mod catalog"},
        {"stored_version", "old/f", "", "p/a requires old/f, but the selected version of old is not installed"},
        {"version", "beta/fonts", ">=2.0.0", "p/a requires beta/fonts, but beta 1.4.0 does not satisfy >=2.0.0"},
        {"no_feature", "beta/y", "", "p/a requires beta/y, but beta 1.4.0 has no feature y"},
        {"legacy", "leg/legacy", "", "p/a requires leg/legacy, but leg 1.0.0 has no feature legacy"},
        {"rule_8", "q/b", "", "p/a requires q/b, but b: has an invalid feature requirement"},
    };
    for (const UnmetRow &row : rows) {
        const std::string package = row.target.substr(0, row.target.find('/'));
        const std::string required = row.target.substr(row.target.find('/') + 1);
        Catalog c;
        c.add("p", "1.0.0",
              feature("a") + requirement("a", "helper", "h") + requirement("a", package, required, row.version));
        c.add("helper", "1.0.0", feature("h"));
        c.add("old", "1.0.0", feature("f"));
        c.add("old", "2.0.0", feature("f"));
        c.add("beta", "1.4.0", feature("fonts"));
        c.add_legacy("leg", "1.0.0");
        c.add("q", "1.0.0", feature("b") + feature("dev", false, "developer") + requires_feature("b", "dev"));
        c.scan();
        c.turn_on("p", "a");
        c.m.selections["old"].version = "9.9.9";
        const auto stored = c.m.selections;
        Reports r;
        r.errors.push_back("earlier");  // appended to, not cleared
        r.implicit.push_back({"e", "e", "e", "e"});
        const auto effective = run(c.m, r);
        ASSERT_EQ(r.diagnostics.size(), 1u) << row.name;
        const Diagnostic want{row.message, "requirement:" + row.target, "p", "a", package, required};
        EXPECT_EQ(r.diagnostics[0], want) << row.name;
        EXPECT_EQ(r.errors, (std::vector<std::string>{"earlier", row.message})) << row.name;
        EXPECT_EQ(r.implicit, (std::vector<Implicit>{{"e", "e", "e", "e"}, {"helper", "h", "p", "a"}})) << row.name;
        // The requiring feature stays on; the target is left as it was.
        EXPECT_TRUE(effective.at("p").features.at("a").enabled) << row.name;
        if (stored.count(package) != 0) EXPECT_EQ(effective.at(package), stored.at(package)) << row.name;
        else EXPECT_EQ(effective.count(package), 0u) << row.name;
        // No report lists at all: the same selections.
        EXPECT_EQ(c.m.effective_selections(), effective) << row.name;
        std::vector<std::string> only_errors;
        c.m.effective_selections(nullptr, nullptr, &only_errors);
        EXPECT_EQ(only_errors, std::vector<std::string>{row.message}) << row.name;
    }
}

// The example of the version message with its resource and parties.
TEST(ModEffective, VersionMessageExample) {
    Catalog c;
    c.add("alpha", "1.0.0", feature("hud") + requirement("hud", "beta", "fonts", ">=2.0.0"));
    c.add("beta", "1.4.0", feature("fonts"));
    c.scan();
    c.turn_on("alpha", "hud");
    std::vector<Diagnostic> diagnostics;
    c.m.effective_selections(nullptr, &diagnostics, nullptr);
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0].message, "alpha/hud requires beta/fonts, but beta 1.4.0 does not satisfy >=2.0.0");
    EXPECT_EQ(diagnostics[0].resource, "requirement:beta/fonts");
    EXPECT_EQ(diagnostics[0].package_id, "alpha");
    EXPECT_EQ(diagnostics[0].feature_id, "hud");
    EXPECT_EQ(diagnostics[0].other_package_id, "beta");
    EXPECT_EQ(diagnostics[0].other_feature_id, "fonts");
}

// Requirements of a package whose stored version is not installed, and of a
// feature that is off, are not looked at.
TEST(ModEffective, NoSelectedVersionOrFeatureOff) {
    Catalog c;
    c.add("p", "1.0.0", feature("a", true) + requirement("a", "x", "y"));
    c.add("r", "1.0.0", feature("a") + requirement("a", "x", "y"));
    c.scan();
    c.m.selections["p"].version = "2.0.0";
    Reports r;
    EXPECT_EQ(run(c.m, r), c.m.selections);
    EXPECT_TRUE(r.errors.empty());
    EXPECT_TRUE(r.diagnostics.empty());
}

}  // namespace
