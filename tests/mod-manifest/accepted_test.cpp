// Manifests the reader accepts, compared field by field with the package
// typed in here: a version-7 feature-style manifest using every table, a
// legacy one, and the details of conditions, hex texts, defaults and
// overlay payloads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/mod-manifest/manifest_read.h"
#include "tests/mod-manifest/package_compare.h"

using namespace TolvaneV4;
using mod_manifest_cases::kAbc;
using mod_manifest_cases::kHash;

namespace {

using mod_manifest_cases::kDisc;
using mod_manifest_cases::kExe;
using mod_manifest_cases::kStock;

// Builds by hand the ModPackage that a read of mod_manifest_full_text() must give, while the tests
// below write manifests into scratch package folders, read them through mod_manifest_read_case and
// look at the result. EveryTableOnce sets the two packages side by side with expect_same_package;
// the other tests check single fields of smaller manifests. The root comes from the read itself,
// so a test reads first and then passes r.dir. Nothing here is derived from the manifest text: a
// change to kFull needs the same change in this function.
ModPackage full_package(const std::filesystem::path &root) {
    ModPackage p;
    p.format_version = 7;
    p.id = "full.pkg";
    p.version = "2.1.0-beta";
    p.name = "Full Package";
    p.author = "Ann";
    p.author_links = {{"Site", "https://ann.example"}, {"Code", "http://code.example"}};
    p.description = "Everything once";
    p.license = "MIT";
    // The manifest text has a source_url but no source_name, so this is the name the reader must
    // fill in.
    p.source_name = "Project page";
    p.source_url = "https://example.org/full";
    p.resolver = "builtin:full";
    p.save_compatibility = "isolated";
    p.channel = ModChannel::experimental;
    p.root = root;
    p.targets = {{"SLUS-00001", kExe, kDisc}};
    // The second [[dependency]] gives no version; "*" is what the reader must put in its place.
    p.dependencies = {{"base", ">=1.0.0"}, {"extra", "*"}};
    p.conflicts = {"old-pkg"};

    ModFeature main;
    main.id = "main";
    main.name = "Main";
    main.author = "Bob";
    main.description = "The main feature";
    main.group = "Gameplay";
    main.default_enabled = true;
    main.channel = ModChannel::developer;
    ModFeature other;
    other.id = "other";
    other.name = "Other";
    // The manifest also gives this feature default_enabled = "yes". That is text and not a
    // boolean, so it must not count, and default_enabled stays here as ModFeature sets it.
    other.hidden = true;
    other.channel = ModChannel::experimental;  // the package's
    p.features = {main, other};

    ModOption speed;
    speed.feature = "main";
    speed.id = "speed";
    speed.label = "Speed";
    speed.description = "How fast";
    speed.group = "Tuning";
    speed.type = ModOptionType::integer;
    speed.min = 0;
    speed.max = 20;
    speed.step = 2;
    // Defaults are kept as text whatever the option's type: the manifest's integer 6 becomes "6",
    // which lies on the grid 0, 2, 4 up to 20.
    speed.default_value = "6";
    ModOption flag;
    flag.feature = "main";
    flag.id = "flag";
    flag.label = "Flag";
    flag.type = ModOptionType::boolean;
    flag.default_value = "true";
    ModOption mode;
    mode.feature = "main";
    mode.id = "mode";
    mode.label = "Mode";
    mode.type = ModOptionType::choice;
    mode.default_value = "b";
    mode.disabled_by = "flag";
    mode.choices = {{"a", "A"}, {"b", "B"}};
    ModOption limit;
    limit.feature = "main";
    limit.id = "limit";
    limit.label = "Limit";
    limit.type = ModOptionType::integer;
    limit.min = 0;
    // The manifest gives limit no step, so the step is left at ModOption's own value for the
    // comparison.
    limit.max = 100;
    limit.default_value = "50";
    p.options = {speed, flag, mode, limit};

    ModResource music;
    music.feature = "main";
    music.id = "music";
    music.label = "Music folder";
    music.description = "Where the music is";
    music.file_patterns = "*.ogg";
    music.file_description = "Ogg files";
    music.format = "directory";
    music.required = true;
    p.resources = {music};

    ModConstraint ordered;
    ordered.feature = "main";
    ordered.kind = ModConstraintKind::ordered_integer;
    ordered.direction = ModOrderDirection::nondecreasing;
    // The order of this list carries the rule: speed may not exceed limit, which the defaults 6
    // and 50 satisfy.
    ordered.options = {"speed", "limit"};
    ModConstraint needs_main;
    needs_main.feature = "other";
    needs_main.kind = ModConstraintKind::requires_feature;
    needs_main.requires_feature = "main";
    needs_main.requires_option = "flag";
    needs_main.requires_value = "true";
    p.constraints = {ordered, needs_main};

    ModFeatureRequirement needs;
    needs.feature = "main";
    needs.package = "base";
    needs.version = ">=1.0.0";
    needs.requires_feature = "core";
    needs.conditions = {{"flag", "true"}, {"mode", "a"}};
    p.requirements = {needs};

    ModPatch literal;
    literal.feature = "main";
    literal.target = ModPatchTarget::main_exe;
    literal.address_or_offset = 0x80010000;
    literal.expected = {0xDE, 0xAD, 0xBE, 0xEF};
    literal.replace = {0, 0, 0, 0};
    // One condition is expected in two places, as the when_option and when_value pair and as the
    // single entry of conditions.
    literal.when_option = "flag";
    literal.when_value = "true";
    literal.conditions = {{"flag", "true"}};
    // A patch without an order key takes its position among the [[patch]] tables, 0 here and 1 for
    // typed. The third patch has order = 0 of its own in the manifest, so two patches share that
    // number.
    literal.order = 0;
    ModPatch typed;
    typed.feature = "main";
    typed.target = ModPatchTarget::main_exe;
    typed.address_or_offset = 0x80020000;
    // Two little-endian MIPS words, 0x3C080000 (LUI into register 8) and 0x35080000 (ORI of
    // register 8 into itself). The typed encoding needs such a linked pair as its guard.
    typed.expected = {0x00, 0x00, 0x08, 0x3C, 0x00, 0x00, 0x08, 0x35};
    typed.replace_from_option = "speed";
    typed.replace_from_encoding = ModValueEncoding::mips_lui_ori_u32;
    typed.omit_when_default = true;
    typed.has_when_integer = true;
    typed.when_integer_option = "limit";
    typed.when_integer_op = ModIntegerPredicateOp::ge;
    typed.when_integer_value = 10;
    typed.order = 1;
    ModPatch sparse;
    sparse.feature = "main";
    // The manifest writes the target as "disc", which the reader must take as disc_raw.
    sparse.target = ModPatchTarget::disc_raw;
    sparse.address_or_offset = 4096;
    sparse.expected = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    ModPatchField literal_field;
    literal_field.replace = {0xAA};
    ModPatchField dynamic_field;
    dynamic_field.offset = 2;
    dynamic_field.option = "limit";
    dynamic_field.encoding = ModValueEncoding::u16le;
    dynamic_field.addend = 1;
    // The guard covers 8 bytes but the fields write only three of them: the literal byte 0 and the
    // two-byte value at 2 and 3. With addend 1 the option's range 0 to 100 is written as 1 to 101.
    sparse.fields = {literal_field, dynamic_field};
    sparse.order = 0;
    p.patches = {literal, typed, sparse};

    ModOverlay with_feature;
    with_feature.feature = "main";
    with_feature.target = ModPatchTarget::disc_user;
    with_feature.offset = 2048;
    with_feature.file = root / "data/payload.bin";
    with_feature.sha256 = kAbc;
    with_feature.expected_sha256 = kStock;
    // The manifest has no size key; 3 is the length of "abc", the content of the payload file.
    with_feature.payload_size = 3;
    with_feature.conditions = {{"mode", "b"}};
    with_feature.has_when_feature = true;
    with_feature.when_feature_package = "base";
    with_feature.when_feature_feature = "core";
    // A false here is a real condition, that the other feature is off, and it counts only together
    // with has_when_feature.
    with_feature.when_feature_enabled = false;
    with_feature.order = 0;
    ModOverlay plain;
    plain.feature = "other";
    plain.target = ModPatchTarget::disc_raw;
    plain.offset = 0;
    plain.file = root / "payload.bin";
    plain.sha256 = kAbc;
    plain.payload_size = 3;
    plain.order = 5;
    p.overlays = {with_feature, plain};

    ModPlugin wide;
    wide.feature = "main";
    wide.id = "widescreen";
    wide.conditions = {{"mode", "a"}};
    wide.order = 0;
    p.plugins = {wide};
    return p;
}

TEST(ModManifestAccepted, EveryTableOnce) {
    ScratchDir scratch("mod_manifest");
    ASSERT_TRUE(scratch.ok());
    const ManifestRead r = mod_manifest_read_case(scratch, {"full", mod_manifest_full_text(), ""});
    // ASSERT ends the test here, so a refused manifest reports the reader's error instead of a
    // long list of differing fields.
    ASSERT_TRUE(r.ok) << r.error;
    expect_same_package(r.package, full_package(r.dir));
    EXPECT_EQ(r.package.root, std::filesystem::path(r.dir));
    // An overlay without when_feature is told by this flag alone, because when_feature_enabled is
    // true by default and would otherwise look like a condition.
    EXPECT_FALSE(r.package.overlays[1].has_when_feature);
    EXPECT_TRUE(r.package.overlays[1].when_feature_enabled);
}

TEST(ModManifestAccepted, LegacyPackage) {
    ScratchDir scratch("mod_manifest");
    ASSERT_TRUE(scratch.ok());
    // The text has no [[feature]] table, which makes the package a legacy one. Its option and
    // patch name a feature "elsewhere" that is declared nowhere, and the derived disc names the
    // patch.vcdiff of the package folder.
    const std::string text = R"(format_version = 3
id = "old"
version = "0.9.0"
name = "Old Mod"
author = "Cy"
description = "From before features"
channel = "developer"
[[target]]
game_id = "*"
[[option]]
feature = "elsewhere"
id = "flag"
label = "Flag"
type = "boolean"
[[patch]]
feature = "elsewhere"
target = "disc_user"
offset = 10
expected = "00"
replace = "01"
[[derived_disc]]
patch = "patch.vcdiff"
patch_sha256 = "HASH"
output_size = 4096
output_sha256 = "HASH"
when = { flag = "true" }
)";
    std::string filled_text = text;
    // Each pass fills in one mark and searches again from the start. The loop ends after the two
    // marks, since kHash is 64 times 'a' and never contains "HASH" itself.
    for (size_t at; (at = filled_text.find("HASH")) != std::string::npos;) filled_text.replace(at, 4, kHash);
    const ManifestRead r = mod_manifest_read_case(scratch, {"legacy", filled_text, ""});
    ASSERT_TRUE(r.ok) << r.error;
    const ModPackage &p = r.package;
    // The reader must make up one feature with the id "legacy" that takes its name, author,
    // description and channel from the package keys and is marked implicit_legacy.
    ASSERT_EQ(p.features.size(), 1u);
    EXPECT_EQ(p.features[0].id, "legacy");
    EXPECT_EQ(p.features[0].name, "Old Mod");
    EXPECT_EQ(p.features[0].author, "Cy");
    EXPECT_EQ(p.features[0].description, "From before features");
    EXPECT_EQ(p.features[0].group, "General");
    EXPECT_EQ(int(p.features[0].channel), int(ModChannel::developer));
    EXPECT_TRUE(p.features[0].implicit_legacy);
    EXPECT_FALSE(p.features[0].default_enabled);
    ASSERT_EQ(p.options.size(), 1u);
    // The feature key "elsewhere" is not refused but replaced by the implicit feature's id, and so
    // for the patch below.
    EXPECT_EQ(p.options[0].feature, "legacy");
    EXPECT_EQ(p.options[0].default_value, "false");
    ASSERT_EQ(p.patches.size(), 1u);
    EXPECT_EQ(p.patches[0].feature, "legacy");
    ASSERT_EQ(p.derived_discs.size(), 1u);
    const ModDerivedDisc &d = p.derived_discs[0];
    EXPECT_EQ(d.kind, "vcdiff");
    EXPECT_EQ(d.patch, std::filesystem::path(r.dir) / "patch.vcdiff");
    EXPECT_EQ(d.output_size, 4096);
    EXPECT_EQ(d.when_option, "flag");
    EXPECT_EQ(d.when_value, "true");
    EXPECT_EQ(d.conditions, (ModConditions{{"flag", "true"}}));
    EXPECT_TRUE(p.overlays.empty() && p.plugins.empty() && p.requirements.empty());
}

// when, when_option and when_value merge into one map; the smallest key is
// the patch's when_option.
TEST(ModManifestAccepted, ConditionsMergeWithTheSmallestKeyFirst) {
    using namespace mod_manifest_cases;
    ScratchDir scratch("mod_manifest");
    ASSERT_TRUE(scratch.ok());
    // The value "2" used below is on the grid of b (0 to 4, step 1), and "x" is the one choice of
    // a, so both conditions are selectable.
    const std::string options =
        "[[feature]]\nid = \"f\"\nname = \"F\"\n" +
        option("f", "a", "type = \"choice\"\ndefault = \"x\"\nchoice = [{ value = \"x\", label = \"X\" }]\n") +
        option("f", "b", integer_body(0, 4, 1, 1));
    // The key b is written before a, so a reader that took the first key in the text would give
    // when_option "b". The pair a and "x" stands both in when and in when_option, which is no
    // conflict because the values agree.
    const std::string patch_text = "[[patch]]\nfeature = \"f\"\ntarget = \"main_exe\"\naddress = 0\nexpected = \"00\"\n"
                                   "replace = \"01\"\nwhen = { b = \"2\", a = \"x\" }\nwhen_option = \"a\"\nwhen_value = \"x\"\n";
    const ManifestRead r = mod_manifest_read_case(scratch, {"when", manifest(7, options + patch_text), ""});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.package.patches.size(), 1u);
    const ModPatch &x = r.package.patches[0];
    EXPECT_EQ(x.conditions, (ModConditions{{"a", "x"}, {"b", "2"}}));
    EXPECT_EQ(x.when_option, "a");
    EXPECT_EQ(x.when_value, "x");
}

TEST(ModManifestAccepted, HexTextsOfOneGuard) {
    using namespace mod_manifest_cases;
    ScratchDir scratch("mod_manifest");
    ASSERT_TRUE(scratch.ok());
    int n = 0;
    // The same four bytes in four spellings: spaces and underscores between digits, either case, a
    // gap inside a byte and a raw tab, which TOML allows in a quoted text.
    for (const char *hex : {"DE AD_be ef", "deadbeef", "d e a d b e e f", "DEAD\tBEEF"}) {
        const ManifestRead r = mod_manifest_read_case(
            scratch, {"hex" + std::to_string(n++), fs(7, patch("replace = \"00 00 00 00\"\n", hex)), ""});
        ASSERT_TRUE(r.ok) << hex << ": " << r.error;
        EXPECT_EQ(r.package.patches[0].expected, (ModBytes{0xDE, 0xAD, 0xBE, 0xEF})) << hex;
    }
}

TEST(ModManifestAccepted, DefaultsOfLenientAndOptionalKeys) {
    using namespace mod_manifest_cases;
    ScratchDir scratch("mod_manifest");
    ASSERT_TRUE(scratch.ok());
    // Keys of the wrong type are mixed with absent ones: step, format, required and order must
    // fall back to their defaults instead of refusing the manifest.
    const std::string tables =
        option("main", "soft", "type = \"integer\"\nmin = 0\nmax = 10\nstep = \"3\"\ndefault = 5\n") +
        option("main", "plain", "type = \"boolean\"\n") + option("main", "typed", "type = \"boolean\"\ndefault = true\n") +
        resource("feature = \"main\"\nid = \"r\"\nlabel = \"R\"\nformat = 7\nrequired = \"yes\"\n") +
        literal("order = \"first\"\n") + literal() + plugin() + plugin("order = 9\n");
    const ManifestRead r =
        mod_manifest_read_case(scratch, {"defaults", fs(7, tables, "source_name = \"Home\"\n"), ""});
    ASSERT_TRUE(r.ok) << r.error;
    const ModPackage &p = r.package;
    EXPECT_EQ(p.source_name, "Home");
    EXPECT_EQ(p.source_url, "");
    EXPECT_EQ(p.resolver, "declarative");
    EXPECT_EQ(p.save_compatibility, "shared");
    const ModOption *soft = nullptr, *plain = nullptr, *typed = nullptr;
    // Options are looked up by id and not by index, since fs puts the options of kFeatures before
    // these three.
    for (const ModOption &o : p.options) {
        if (o.id == "soft") soft = &o;
        if (o.id == "plain") plain = &o;
        if (o.id == "typed") typed = &o;
    }
    // Without this stop a missing option would be dereferenced as a null pointer below.
    ASSERT_TRUE(soft && plain && typed);
    // The text "3" does not count as a step, so the step is 1. With a step of 3 the default 5
    // would lie off the grid and the manifest would be refused.
    EXPECT_EQ(soft->step, 1);
    EXPECT_EQ(soft->default_value, "5");
    EXPECT_EQ(plain->default_value, "false");
    // A boolean option's default is read as text: default = true without quotes counts as absent,
    // and the value falls back to "false".
    EXPECT_EQ(typed->default_value, "false");
    EXPECT_EQ(plain->group, "General");
    ASSERT_EQ(p.resources.size(), 1u);
    EXPECT_EQ(p.resources[0].format, "file");
    EXPECT_FALSE(p.resources[0].required);
    ASSERT_EQ(p.patches.size(), 2u);
    // order = "first" is not an integer, so the patch gets its position 0, just as the patch
    // without the key gets 1.
    EXPECT_EQ(p.patches[0].order, 0);
    EXPECT_EQ(p.patches[1].order, 1);
    ASSERT_EQ(p.plugins.size(), 2u);
    EXPECT_EQ(p.plugins[0].order, 0);
    // A given order replaces the position: the second plugin would otherwise have 1.
    EXPECT_EQ(p.plugins[1].order, 9);
    EXPECT_EQ(p.dependencies.size(), 0u);
    EXPECT_EQ(p.features[0].group, "General");
    EXPECT_EQ(int(p.features[0].channel), int(ModChannel::stable));
}

TEST(ModManifestAccepted, OverlayPayloadSizeOnly) {
    using namespace mod_manifest_cases;
    ScratchDir scratch("mod_manifest");
    ASSERT_TRUE(scratch.ok());
    const ManifestRead r = mod_manifest_read_case(scratch, {"overlay", fs(7, overlay()), ""});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.package.overlays.size(), 1u);
    // The overlay has neither expected_sha256 nor when_feature. Its size must come from the
    // payload file, and its path must be joined to the package folder.
    const ModOverlay &o = r.package.overlays[0];
    EXPECT_EQ(o.payload_size, 3);
    EXPECT_EQ(o.file, std::filesystem::path(r.dir) / "payload.bin");
    EXPECT_EQ(o.sha256, kAbc);
    EXPECT_EQ(int(o.target), int(ModPatchTarget::disc_user));
    EXPECT_FALSE(o.has_when_feature);
    EXPECT_TRUE(o.when_feature_enabled);
}

}  // namespace
