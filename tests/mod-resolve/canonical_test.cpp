// The canonical text of a plan resolved from real manifests, typed out line
// by line, its fingerprint against sha256sum, the text's notation for the
// cases a plan from manifests cannot reach, and what changes the
// fingerprint and what does not.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "modpkg/mod_plugin_registry.h"
#include "modpkg/mod_resolve_internal.h"
#include "tests/mod-resolve/resolve_world.h"
#include "tests/support/tool_run.h"

using namespace TolvaneV4;
using namespace mod_resolve_world;

namespace {

// Gives the plugin id something to be registered with. The test looks only at the id in the plan,
// so the function needs no effect.
void s_nothing() {}

// What sha256sum prints for the text, the digest alone.
std::string sha256sum_of(const std::string &dir, const std::string &text) {
    // The digest comes from an outside tool, so a mistake in the program's own hashing cannot
    // confirm itself. The tool prints 64 hex digits and then the file name, hence the cut at 64.
    // If the tool fails, the status check reports its output and the comparison that follows fails
    // too.
    const std::string file = dir + "/canonical.txt";
    mod_catalog_tree::write_text(file, text);
    const ToolRun run = run_tool("sha256sum", shell_word(file));
    EXPECT_EQ(run.status, 0) << run.output;
    return run.output.substr(0, 64);
}

// The disc hash is passed separately because the text needs it and the other parts come from the
// resolution. It must be the hash the plan was resolved with, or the text will not match the
// plan's fingerprint.
std::string canonical_of(const ModResolution &r, const std::string &disc = kDisc) {
    return canonical_resolution(r.packages, r.selections, r.writes, r.overlays, r.derived_discs, r.plugins,
                                r.resources, disc);
}

// The example plan: demo 1.0.0, feature fast on with speed 4, one write.
std::string demo_manifest(const std::string &expected = "0000", const std::string &owner = "fast") {
    // Both features are on by default and speed starts at 1, so a plan resolves with no selection
    // made. Callers vary the guard bytes or the owning feature and leave the rest alone, which
    // ties a changed fingerprint to that one difference.
    return head("demo") + feature("fast", true) + feature("slow", true) + integer_option("fast", "speed", 1, 9, 1) +
           literal_patch(owner, "main_exe", 0x8006CD54u, expected, "0100");
}

TEST(ModCanonical, ExampleTextAndFingerprint) {
    World w;
    // The byte strings are written with a space and an underscore on purpose: the expected text
    // has them as 0000 and 0100, so separators in a manifest do not reach the fingerprint.
    w.write("demo", head("demo") + feature("fast") + integer_option("fast", "speed", 1, 9, 1) +
                        literal_patch("fast", "main_exe", 0x8006CD54u, "00 00", "01_00"));
    w.scan();
    w.on("demo", "fast");
    w.set("demo", "fast", "speed", "4");
    const ModResolution r = w.resolve();
    ASSERT_TRUE(r.ok) << joined(r.errors);
    const std::string text = "source_disc=" + kDisc +
                             "\n"
                             "demo@1.0.0\n"
                             "feature:fast=enabled\n"
                             "feature:fast:speed=4\n"
                             "main_exe@8006cd54:0000>0100:demo:fast\n";
    // Three checks close the loop: the text is the typed one, the plan's fingerprint is the tool's
    // digest of it, and hashing the text directly gives the same value.
    EXPECT_EQ(canonical_of(r), text);
    EXPECT_EQ(r.fingerprint, sha256sum_of(w.root(), text));
    EXPECT_EQ(r.fingerprint, fingerprint_text(text));
}

TEST(ModCanonical, EveryKindOfLine) {
    // The plugin registry is not part of a World, so it is emptied here and again at the end.
    // Otherwise an id registered by one test would still be there for the next.
    mod_clear_plugins_for_tests();
    ASSERT_TRUE(mod_register_activation_plugin("psx.test", s_nothing));
    World w;
    const std::vector<uint8_t> payload_user = {1, 2, 3}, payload_raw = {4, 5};
    const std::string user_sha = sha256_of(payload_user), raw_sha = sha256_of(payload_raw);
    const std::string stock_sha(64, 'c');
    // The sparse patch guards six bytes but owns only offsets 0-1 and 4-5. Bytes 2 and 3 are
    // checked and not written, which is why the text lists the guard and the owned fields apart.
    w.write("demo", head("demo", "1.0.0", true) + feature("fast") + integer_option("fast", "speed", 1, 9, 1) +
                        resource("fast", "rom", true) +
                        sparse_patch("fast", "main_exe", 0, "000000000000",
                                     "{ offset = 0, replace = \"1234\" }, { offset = 4, replace = \"abcd\" }") +
                        literal_patch("fast", "main_exe", 0x10, "0a0b", "0c0d") +
                        literal_patch("fast", "disc_user", 0, "00", "0a") +
                        overlay("fast", "disc_user", 0x800, "user.bin", user_sha) +
                        overlay("fast", "disc_raw", 0x930, "raw.bin", raw_sha, stock_sha) + plugin("fast", "psx.test"));
    w.write_file(w.version_dir("demo") / "user.bin", payload_user);
    w.write_file(w.version_dir("demo") / "raw.bin", payload_raw);
    // A legacy package with a derived disc, and one without a selection.
    const std::string patch_sha(64, 'd'), out_sha(64, 'e');
    // This manifest has no feature table, and its option names no feature. The plan shows both
    // under a feature called legacy, with the option at its default of 2.
    w.write("old", head("old") +
                       "[[option]]\nid = \"level\"\nlabel = \"Level\"\ntype = \"integer\"\nmin = 0\nmax = 3\n"
                       "default = 2\n" +
                       "[[derived_disc]]\npatch = \"disc.vcdiff\"\npatch_sha256 = " + q(patch_sha) +
                       "\noutput_size = 1234\noutput_sha256 = " + q(out_sha) + "\n");
    mod_catalog_tree::write_text(w.version_dir("old") / "disc.vcdiff", "x");
    // Feature b is off by default, yet its line and its option values are still expected in the
    // text, so a disabled feature's settings count towards the fingerprint too.
    w.write("plain", head("plain") + feature("a", true) + feature("b") + integer_option("a", "x", 0, 9, 3) +
                         mod_catalog_tree::boolean_option("b", "y") +
                         mod_catalog_tree::choice_option("b", "mode", {"fast", "slow"}, "slow"));
    w.scan();
    w.on("demo", "fast");
    w.set("demo", "fast", "speed", "4");
    const std::string rom = w.root() + "/rom.bin";
    mod_catalog_tree::write_text(rom, "rom");
    std::string error;
    ASSERT_TRUE(w.manager().set_feature_resource_path("demo", "fast", "rom", rom, &error)) << error;
    ASSERT_TRUE(w.manager().set_enabled("old", true, &error)) << error;

    const ModResolution r = w.resolve();
    ASSERT_TRUE(r.ok) << joined(r.errors);
    // Packages come first, each with its features and options, then writes, overlays, derived
    // discs, plugins and resources. Addresses are hex without a prefix (0x930 becomes 930), while
    // the output size stays decimal. An overlay without a stock hash leaves that field empty,
    // hence the two colons. Every owned field ends in a comma, the last one included.
    const std::string text = "source_disc=" + kDisc + "\n" +
                             "demo@1.0.0\n"
                             "feature:fast=enabled\n"
                             "feature:fast:speed=4\n"
                             "old@1.0.0\n"
                             "feature:legacy=enabled\n"
                             "feature:legacy:level=2\n"
                             "plain@1.0.0\n"
                             "feature:a=enabled\n"
                             "feature:a:x=3\n"
                             "feature:b=disabled\n"
                             "feature:b:y=false\n"
                             "feature:b:mode=slow\n"
                             "sparse_main_exe@0:guard=000000000000:owned=0=1234,4=abcd,:demo:fast\n"
                             "main_exe@10:0a0b>0c0d:demo:fast\n"
                             "disc_user@0:00>0a:demo:fast\n"
                             "disc_user_overlay@800:" +
                             user_sha + "::demo:fast\n" + "disc_raw_overlay@930:" + raw_sha + ":" + stock_sha +
                             ":demo:fast\n" + "derived_disc:vcdiff:" + patch_sha + ":1234:" + out_sha + ":old\n" +
                             "plugin:psx.test:demo:fast\n" + "resource:demo:fast:rom=" + rom + "\n";
    EXPECT_EQ(canonical_of(r), text);
    EXPECT_EQ(r.fingerprint, sha256sum_of(w.root(), text));
    mod_clear_plugins_for_tests();
}

TEST(ModCanonical, NotationBeyondManifests) {
    EXPECT_EQ(hex_bytes({}), "");
    EXPECT_EQ(hex_bytes({0x0A, 0x00, 0xFF, 0x10}), "0a00ff10");
    // The contended place is one byte long with an exclusive end: address 0x80010002 gives an end
    // of 0x80010003, and 0xff gives 0x100.
    EXPECT_EQ(overlap_resource(ModPatchTarget::main_exe, 0x80010002u), "main_exe:0x80010002-0x80010003");
    EXPECT_EQ(overlap_resource(ModPatchTarget::disc_raw, 0), "disc_raw:0x0-0x1");
    EXPECT_EQ(overlap_resource(static_cast<ModPatchTarget>(7), 0xff), "disc_user:0xff-0x100");
    // A target outside the three is written as disc_user; the selections are
    // read as stored, without validation.
    ModPackage p;
    p.id = "p";
    p.version = "2.0.0-rc.1";
    ModFeature f;
    f.id = "f";
    p.features.push_back(f);
    ModOption o;
    o.feature = "f";
    o.id = "n";
    o.type = ModOptionType::integer;
    o.default_value = "1";
    p.options.push_back(o);
    std::map<std::string, ModSelection> selections;
    // The stored state says true but is not explicit, so the feature's own default decides and the
    // line reads disabled. The stored option value does replace the default of 1, even though it
    // is no integer.
    selections["p"].features["f"] = {true, false, {{"n", "not a number"}}, {}};  // not explicit: the default state
    ModResolution::Write w;
    w.target = static_cast<ModPatchTarget>(7);
    // The offset is wider than 32 bits, so the expected abcdef0123 shows that no high digits are
    // lost.
    w.address_or_offset = 0xABCDEF0123ull;
    w.expected = {0x00};
    w.replace = {0x0F};
    w.package_id = "p";
    w.feature_id = "f";
    ModResolution::Overlay ov{static_cast<ModPatchTarget>(9), 0, {1}, "s", "e", "p", "f"};
    const std::string text = canonical_resolution({&p}, selections, {w}, {ov}, {}, {}, {}, "");
    EXPECT_EQ(text,
              "source_disc=\n"
              "p@2.0.0-rc.1\n"
              "feature:f=disabled\n"
              "feature:f:n=not a number\n"
              "disc_user@abcdef0123:00>0f:p:f\n"
              "disc_user_overlay@0:s:e:p:f\n");
}

TEST(ModCanonical, WhatTheFingerprintCovers) {
    World w;
    w.write("demo", demo_manifest());
    w.scan();
    const ModResolution base = w.resolve();
    ASSERT_TRUE(base.ok) << joined(base.errors);

    // The executable hash and the game id are not part of the text.
    EXPECT_EQ(w.resolve("another-game", std::string(64, 'f')).fingerprint, base.fingerprint);
    // The disc hash is.
    EXPECT_NE(w.resolve("game", "", std::string(64, 'b')).fingerprint, base.fingerprint);

    // Speed goes from its default of 1 to 2. The write stays the same, so the option line alone
    // must move the fingerprint.
    w.set("demo", "fast", "speed", "2");
    const ModResolution option = w.resolve();
    ASSERT_TRUE(option.ok);
    EXPECT_NE(option.fingerprint, base.fingerprint);

    World guard;
    // Only the expected bytes differ, 0001 in place of 0000. The replaced bytes are equal, so this
    // shows that the guard is covered as well.
    guard.write("demo", demo_manifest("0001"));
    guard.scan();
    const ModResolution g = guard.resolve();
    ASSERT_TRUE(g.ok);
    EXPECT_NE(g.fingerprint, base.fingerprint);

    // The same write owned by the other (also enabled) feature.
    World owner;
    owner.write("demo", demo_manifest("0000", "slow"));
    owner.scan();
    const ModResolution o = owner.resolve();
    ASSERT_TRUE(o.ok);
    EXPECT_NE(o.fingerprint, base.fingerprint);
    // The write must still be there under its new owner. Without this check, a plan that had lost
    // the write would also give a different fingerprint and pass.
    ASSERT_EQ(o.writes.size(), 1u);
    EXPECT_EQ(o.writes[0].feature_id, "slow");

    // Resolving twice gives the same fingerprint.
    World again;
    // A World of its own, written and scanned anew, so the equal fingerprint cannot rest on
    // anything kept from the first resolve.
    again.write("demo", demo_manifest());
    again.scan();
    EXPECT_EQ(again.resolve().fingerprint, base.fingerprint);
}

}  // namespace
