// Resolutions refused, each with its exact messages and an empty plan (the
// checker demands it): versions not installed, targets that do not match,
// dependencies, conflicts, constraints, stored values, resolvers, cycles,
// overlay payloads changed after the scan, plugins and resources, two
// derived discs, and test resolvers that emit a bad write or fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "modpkg/mod_plugin_registry.h"
#include "tests/mod-resolve/resolve_world.h"

using namespace TolvaneV4;
using namespace mod_resolve_world;

namespace {

using Lines = std::vector<std::string>;

// Sets up small package trees, resolves them and compares the complete error list. Both registries
// live outside any World, so they are cleared before and after each test: a resolver or plugin
// left behind would change the outcome of a later one. Clearing in TearDown also matters because
// the resolver in the last test captures locals by reference, and TearDown still runs when an
// ASSERT ends a test early.
class ModRefusal : public ::testing::Test {
protected:
    void SetUp() override {
        mod_clear_plugins_for_tests();
        mod_clear_builtin_resolvers_for_tests();
    }
    void TearDown() override {
        mod_clear_plugins_for_tests();
        mod_clear_builtin_resolvers_for_tests();
    }
    // Resolves and expects exactly these errors.
    void expect_errors(const World &w, const Lines &errors, const std::string &game = "game",
                       const std::string &exe = "", const std::string &disc = kDisc) {
        // World::resolve runs the invariant checker itself, so the emptiness of a refused plan is
        // checked there and not here. The list is compared as a whole: an extra message, a missing
        // one or another order fails.
        const ModResolution r = w.resolve(game, exe, disc);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.errors, errors);
    }
};

// A package with no feature at all, which is why its test switches it on with set_enabled. The
// hashes only have the right length; the one-byte d.vcdiff written by the test does not have to
// match them for the scan and resolve to accept it.
std::string legacy_disc(const std::string &id) {
    return head(id) + "[[derived_disc]]\npatch = \"d.vcdiff\"\npatch_sha256 = " + q(std::string(64, '1')) +
           "\noutput_size = 10\noutput_sha256 = " + q(std::string(64, '2')) + "\n";
}

TEST_F(ModRefusal, StoredVersionNotInstalled) {
    // The refusal must come out the same with the feature stored as on and with no stored feature
    // state, so a missing version is an error even when nothing of the package is switched on.
    for (bool on : {true, false}) {
        World w;
        w.write("p", head("p") + feature("f"));
        w.scan();
        // The selection is edited directly, bypassing the manager's setters, to stand for a stored
        // choice that names a version other than the installed 1.0.0.
        ModSelection &s = w.manager().selections["p"];
        s.version = "9.9.9";
        if (on) s.features["f"] = {true, true, {}, {}};
        expect_errors(w, {"selected package/version is not installed: p"});
    }
}

// The manifests are spelled out because head() writes a target of its own. The four cases are a
// different game, an exe hash of c's against a target wanting b's, a target with an exe hash when
// the caller gives none, and a wildcard game whose disc hash is b's while kDisc is a's. One key
// that fails refuses the target, even if the game matches.
TEST_F(ModRefusal, TargetsThatDoNotMatch) {
    const std::string other(64, 'b');
    const struct {
        std::string target;
        std::string exe;
    } cases[] = {
        {"game_id = \"other\"\n", ""},
        {"game_id = \"game\"\nexe_sha256 = " + q(other) + "\n", std::string(64, 'c')},
        {"game_id = \"game\"\nexe_sha256 = " + q(other) + "\n", ""},
        {"game_id = \"*\"\ndisc_sha256 = " + q(other) + "\n", ""},
    };
    for (const auto &c : cases) {
        World w;
        w.write("p", "format_version = 7\nid = \"p\"\nversion = \"1.0.0\"\nname = \"p\"\n[[target]]\n" + c.target +
                         feature("f", true));
        w.scan();
        expect_errors(w, {"package does not target this game/image: p"}, "game", c.exe);
    }
    // A second target that matches is enough.
    World w;
    // The keys within one target must hold together, but the targets are alternatives: the first
    // fails on the game, the second matches both game and disc.
    w.write("p", "format_version = 7\nid = \"p\"\nversion = \"1.0.0\"\nname = \"p\"\n[[target]]\ngame_id = "
                 "\"other\"\n[[target]]\ngame_id = \"game\"\ndisc_sha256 = " +
                     q(kDisc) + "\n" + feature("f", true));
    w.scan();
    EXPECT_TRUE(w.resolve().ok);
}

TEST_F(ModRefusal, DependenciesAndConflicts) {
    {
        World w;
        w.write("p", head("p") + dependency("q") + feature("f", true));
        // This feature is off by default, so q is installed but not active. Being installed does
        // not satisfy a dependency.
        w.write("q", head("q") + feature("f"));
        w.scan();
        expect_errors(w, {"p requires enabled package q"});
    }
    {
        World w;
        // Here q is active, but at 1.0.0, so only the version range fails, and the message repeats
        // the range as the manifest wrote it.
        w.write("p", head("p") + dependency("q", ">=2.0.0") + feature("f", true));
        w.write("q", head("q") + feature("f", true));
        w.scan();
        expect_errors(w, {"p requires q >=2.0.0"});
    }
    {
        World w;
        w.write("a", head("a", "1.0.0", false, "conflicts = [\"b\"]\n") + feature("f", true));
        w.write("b", head("b", "1.0.0", false, "conflicts = [\"a\", \"c\"]\n") + feature("f", true));
        w.write("c", head("c") + feature("f"));
        w.scan();
        // A conflict declared on both sides gives one error per declaring package. The entry for c
        // adds none, since c's only feature is off.
        expect_errors(w, {"a conflicts with b", "b conflicts with a"});
        std::string error;
        // Turning off a's only feature makes a inactive, which removes both errors at once: its
        // own declaration and b's objection to it.
        ASSERT_TRUE(w.manager().set_feature_enabled("a", "f", false, &error)) << error;
        EXPECT_TRUE(w.resolve().ok);  // c is inactive: no conflict with it
    }
}

TEST_F(ModRefusal, ConstraintsAndStoredValues) {
    {
        World w;
        w.write("p", head("p") + feature("f") + integer_option("f", "lo", 0, 9, 1) + integer_option("f", "hi", 0, 9, 2) +
                         "[[constraint]]\nfeature = \"f\"\nkind = \"ordered_integer\"\ndirection = "
                         "\"nondecreasing\"\noptions = [\"lo\", \"hi\"]\n");
        w.scan();
        // Both values lie within 0 to 9 and would pass alone; only the ordering fails, as 5 is
        // greater than 3. The defaults, 1 and 2, would satisfy it.
        w.manager().selections["p"].features["f"] = {true, true, {{"lo", "5"}, {"hi", "3"}}, {}};
        expect_errors(w, {"p/f: lo must be less than or equal to hi"});
    }
    {
        World w;
        w.write("p", head("p") + feature("f") + integer_option("f", "speed", 1, 9, 1));
        w.scan();
        w.manager().selections["p"].features["f"] = {true, true, {{"speed", "99"}}, {}};
        expect_errors(w, {"p/f: invalid value for speed"});
        // The same stored value while the feature is off takes no part.
        w.write("p", head("p") + feature("f") + feature("g", true) + integer_option("f", "speed", 1, 9, 1));
        // The new manifest replaced the old one at the same version path, so it needs another
        // scan. Feature g is on by default to keep p active while f is off; otherwise the package
        // would drop out and the test would show nothing about f's value.
        w.scan();
        w.manager().selections["p"].features["f"] = {false, true, {{"speed", "99"}}, {}};
        EXPECT_TRUE(w.resolve().ok);
    }
}

TEST_F(ModRefusal, ResolversAndCycles) {
    {
        World w;
        w.write("p", head("p", "1.0.0", false, "resolver = \"builtin:\"\n") + feature("f", true));
        // SetUp emptied the registry, so no lookup can succeed. The error ends with whatever
        // follows the "builtin:" prefix.
        w.scan();
        expect_errors(w, {"p: built-in resolver is unavailable: "});
    }
    {
        World w;
        w.write("a", head("a") + dependency("b") + feature("f", true));
        w.write("b", head("b") + dependency("a") + feature("f", true));
        w.scan();
        const ModResolution r = w.resolve();
        // One cycle gives one error, naming a, and not a second one for b.
        EXPECT_EQ(r.errors, Lines{"dependency cycle includes a"});
        EXPECT_TRUE(r.packages.empty());
    }
}

TEST_F(ModRefusal, OverlayPayloadsReadAgain) {
    const std::vector<uint8_t> payload = {1, 2, 3, 4};
    // The first edit keeps the length and changes only the last byte, 4 to 5, so comparing sizes
    // would not notice it. The second drops a byte, the third removes the file. The explicit
    // lengths fix how many bytes are written.
    const std::vector<std::function<void(const std::filesystem::path &)>> edits = {
        [](const std::filesystem::path &f) { mod_catalog_tree::write_text(f, std::string("\x01\x02\x03\x05", 4)); },
        [](const std::filesystem::path &f) { mod_catalog_tree::write_text(f, std::string("\x01\x02\x03", 3)); },
        [](const std::filesystem::path &f) { std::filesystem::remove(f); },
    };
    for (size_t i = 0; i < edits.size(); i++) {
        World w;
        w.write("p", head("p", "1.0.0", true) + feature("f", true) +
                         overlay("f", "disc_user", 0, "payload.bin", sha256_of(payload)));
        const std::filesystem::path file = w.version_dir("p") / "payload.bin";
        w.write_file(file, payload);
        w.scan();
        // A good first resolve shows that the payload matched its hash, so the later refusal can
        // only come from the edit. There is no rescan in between: resolve has to read the file
        // again by itself.
        ASSERT_TRUE(w.resolve().ok);
        edits[i](file);
        // Changed and shortened payloads share one message; a missing file is reported with its
        // path, which must be spelled exactly as the manager builds it.
        const std::string message =
            i < 2 ? "p/f: overlay payload changed after installation" : "p/f: cannot open " + file.string();
        expect_errors(w, {message});
    }
}

TEST_F(ModRefusal, PluginsAndResources) {
    World w;
    w.write("p", head("p") + feature("f", true) + plugin("f", "psx.missing") + resource("f", "rom", true) +
                     resource("f", "extra", false));
    w.scan();
    // Both problems are reported in one pass, the plugin first. The resource "extra" is not
    // required, so it causes no error.
    expect_errors(w, {"p/f: trusted plugin is unavailable: psx.missing", "p/f: required resource not selected: rom"});
    // Registering after the scan is enough, because availability is looked up at resolve time. A
    // vblank callback alone makes the plugin available.
    ASSERT_TRUE(mod_register_vblank_plugin("psx.missing", [] {}));
    const std::string rom = w.root() + "/rom.bin";
    mod_catalog_tree::write_text(rom, "r");
    std::string error;
    ASSERT_TRUE(w.manager().set_feature_resource_path("p", "f", "rom", rom, &error)) << error;
    const ModResolution r = w.resolve();
    ASSERT_TRUE(r.ok) << joined(r.errors);
    ASSERT_EQ(r.resources.size(), 1u);  // the optional one is simply absent
    EXPECT_EQ(r.resources[0].resource_id, "rom");
    EXPECT_EQ(r.resources[0].path, rom);
    ASSERT_EQ(r.plugins.size(), 1u);
}

TEST_F(ModRefusal, TwoDerivedDiscProviders) {
    World w;
    w.write("a", legacy_disc("a"));
    w.write("b", legacy_disc("b"));
    mod_catalog_tree::write_text(w.version_dir("a") / "d.vcdiff", "x");
    mod_catalog_tree::write_text(w.version_dir("b") / "d.vcdiff", "x");
    w.scan();
    std::string error;
    ASSERT_TRUE(w.manager().set_enabled("a", true, &error)) << error;
    // With b installed but not enabled, a is the sole provider and resolves. This is the baseline
    // for the refusal below.
    const ModResolution one = w.resolve();
    ASSERT_TRUE(one.ok);
    ASSERT_EQ(one.derived_discs.size(), 1u);
    EXPECT_EQ(one.derived_discs[0].patch, w.version_dir("a") / "d.vcdiff");
    ASSERT_TRUE(w.manager().set_enabled("b", true, &error)) << error;
    expect_errors(w, {"more than one derived-disc provider is active: a, b"});
}

// Covers what happens after a resolver is found: it claims success with a malformed write, fails
// silently, or fails with its own text.
TEST_F(ModRefusal, TestResolvers) {
    ASSERT_TRUE(mod_register_builtin_resolver(
        "bad", [](const ModPackage &p, const ModSelection &, const ModBuiltinResolverContext &,
                  std::vector<ModResolution::Write> &writes, std::vector<std::string> &) {
            ModResolution::Write w;
            w.address_or_offset = 0x80010000u;
            w.expected = {0, 0};
            // The guard has two bytes and the replacement one. The resolver still returns true, so
            // resolve must check the write itself.
            w.replace = {1};  // not as long as the guard
            w.package_id = p.id;
            w.feature_id = "f";
            writes.push_back(w);
            return true;
        }));
    // No text is given here, so resolve supplies a general message. When the resolver adds its
    // own, as the next one does, the general message is not appended.
    ASSERT_TRUE(mod_register_builtin_resolver("fails", [](auto &&...) { return false; }));
    ASSERT_TRUE(mod_register_builtin_resolver("fails-with-text", [](const ModPackage &, const ModSelection &,
                                                                    const ModBuiltinResolverContext &,
                                                                    std::vector<ModResolution::Write> &,
                                                                    std::vector<std::string> &errors) {
        errors.push_back("its own reason");
        return false;
    }));
    const struct {
        const char *resolver;
        Lines errors;
    } cases[] = {
        {"bad", {"p/f: resolver emitted invalid write"}},
        {"fails", {"p: built-in resolver failed"}},
        {"fails-with-text", {"its own reason"}},
    };
    for (const auto &c : cases) {
        World w;
        // The package's own patches are not used with a built-in resolver.
        w.write("p", head("p", "1.0.0", false, "resolver = \"builtin:" + std::string(c.resolver) + "\"\n") +
                         feature("f", true) + literal_patch("f", "main_exe", 0x80020000u, "00", "01"));
        w.scan();
        expect_errors(w, c.errors);
    }
}

TEST_F(ModRefusal, ResolverSeesTheActiveSetAndWritesGoThrough) {
    const ModPackage *seen = nullptr;
    size_t active = 0;
    ASSERT_TRUE(mod_register_builtin_resolver(
        "good", [&](const ModPackage &p, const ModSelection &s, const ModBuiltinResolverContext &context,
                    std::vector<ModResolution::Write> &writes, std::vector<std::string> &) {
            seen = &p;
            // Two packages are expected, p and q: the context holds the whole active set, not just
            // the package being resolved.
            active = context.packages->size();
            EXPECT_EQ(context.selections->count("p"), 1u);
            EXPECT_TRUE(s.features.at("f").enabled);
            ModResolution::Write w;
            w.address_or_offset = 0x80010000u;
            w.expected = {0, 0};
            w.replace = {1, 2};
            w.package_id = p.id;
            w.feature_id = "f";
            writes.push_back(w);
            return true;
        }));
    World w;
    w.write("p", head("p", "1.0.0", false, "resolver = \"builtin:good\"\n") + feature("f") +
                     literal_patch("f", "main_exe", 0x80020000u, "00", "01"));
    // This package has no resolver and no patches; it is here only to raise the active count to
    // two.
    w.write("q", head("q") + feature("f", true));
    w.scan();
    w.on("p", "f");
    const ModResolution r = w.resolve();
    ASSERT_TRUE(r.ok) << joined(r.errors);
    // Comparing addresses shows that the resolver is handed the manager's own package object and
    // not a copy.
    EXPECT_EQ(seen, &w.manager().packages.at("p").at("1.0.0"));
    EXPECT_EQ(active, 2u);
    // One write, the resolver's: the literal patch at 0x80020000 in the same manifest does not
    // appear in the plan.
    ASSERT_EQ(r.writes.size(), 1u);
    EXPECT_EQ(r.writes[0].replace, (std::vector<uint8_t>{1, 2}));
}

}  // namespace
