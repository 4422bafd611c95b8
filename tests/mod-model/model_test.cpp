// The package model: defaults, the channel names, and value semantics down
// to nested lists and condition maps.
#include <gtest/gtest.h>

#include <string>

#include "modpkg/mod_package_manager.h"

using namespace TolvaneV4;

namespace {

// Pins what a default-constructed package model holds, how channel names map to values and back,
// and that copies of a package share no nested data. Each test builds its own objects and touches
// no disk or manager. The defaults matter because code that fills only part of a struct leaves the
// rest at the values checked here.
TEST(ModModel, Defaults) {
    ModPackage p;
    EXPECT_EQ(p.format_version, 0);
    EXPECT_EQ(p.resolver, "declarative");
    EXPECT_EQ(p.save_compatibility, "shared");
    EXPECT_EQ(p.channel, ModChannel::stable);
    EXPECT_EQ(p.origin, ModPackageOrigin::installed);
    EXPECT_TRUE(p.id.empty() && p.version.empty() && p.name.empty() && p.root.empty());
    EXPECT_TRUE(p.features.empty() && p.options.empty() && p.targets.empty() && p.patches.empty());

    ModFeature f;
    EXPECT_EQ(f.group, "General");
    EXPECT_EQ(f.channel, ModChannel::stable);
    // Joining the flags with || checks them in one go, at the price that a failure does not tell
    // which flag was set.
    EXPECT_FALSE(f.default_enabled || f.hidden || f.implicit_legacy);
    EXPECT_TRUE(f.id.empty() && f.name.empty());

    ModOption o;
    EXPECT_EQ(o.group, "General");
    EXPECT_EQ(o.type, ModOptionType::boolean);
    EXPECT_EQ(o.step, 1);
    EXPECT_EQ(o.min, 0);
    EXPECT_EQ(o.max, 0);

    EXPECT_EQ(ModRequirement{}.version, "*");
    EXPECT_EQ(ModFeatureRequirement{}.version, "*");
    EXPECT_EQ(ModResource{}.format, "file");
    ModOverlay overlay;
    EXPECT_FALSE(overlay.has_when_feature);
    EXPECT_TRUE(overlay.when_feature_enabled);

    // With is_explicit false the feature's own default decides its state, so a fresh entry
    // expresses no choice by the player.
    ModFeatureSelection fs;
    EXPECT_FALSE(fs.enabled || fs.is_explicit);
    ModSelection s;
    EXPECT_FALSE(s.enabled);
    EXPECT_TRUE(s.version.empty() && s.values.empty() && s.features.empty());

    // The enumerations' values.
    EXPECT_EQ(static_cast<int>(ModChannel::developer), 2);
    // These numbers depend on the order of the enumerators: putting a new one ahead of a checked
    // one shifts its value and fails here.
    EXPECT_EQ(static_cast<int>(ModPatchTarget::disc_user), 2);
    EXPECT_EQ(static_cast<int>(ModValueEncoding::mips_lui_ori_u32), 3);
    EXPECT_EQ(static_cast<int>(ModIntegerPredicateOp::ge), 5);
    EXPECT_EQ(static_cast<int>(ModOptionType::integer), 2);
    EXPECT_EQ(static_cast<int>(ModConstraintKind::requires_feature), 1);
    EXPECT_EQ(static_cast<int>(ModOrderDirection::nonincreasing), 1);
    EXPECT_EQ(static_cast<int>(ModPackageOrigin::bundled), 0);
}

TEST(ModModel, ChannelNames) {
    struct Case {
        const char *name;
        bool known;
        ModChannel channel;
    };
    // Names match byte for byte, so another case or a stray space makes a name unknown. In the
    // failing rows the channel column only picks the starting value; it is not an expected result.
    const Case cases[] = {
        {"stable", true, ModChannel::stable},
        {"experimental", true, ModChannel::experimental},
        {"developer", true, ModChannel::developer},
        {"Stable", false, ModChannel::stable},
        {" stable", false, ModChannel::stable},
        {"stable ", false, ModChannel::stable},
        {"DEVELOPER", false, ModChannel::stable},
        {"", false, ModChannel::stable},
    };
    for (const Case &c : cases) {
        // Start from a channel other than the expected one, so that both a
        // store and "untouched" show.
        ModChannel out = c.channel == ModChannel::developer ? ModChannel::experimental : ModChannel::developer;
        const ModChannel before = out;
        EXPECT_EQ(mod_channel_from_name(c.name, out), c.known) << "'" << c.name << "'";
        // For "Stable" the variable starts as developer, the call returns false, and developer
        // must still be there. For "developer" it starts as experimental and must change.
        EXPECT_EQ(out, c.known ? c.channel : before) << "'" << c.name << "'";
        if (c.known) {
            EXPECT_STREQ(mod_channel_name(c.channel), c.name);
        }
    }
    // Numbers outside the enumeration, above or below it, come back as "stable", so the caller
    // still gets a usable text.
    EXPECT_STREQ(mod_channel_name(static_cast<ModChannel>(7)), "stable");
    EXPECT_STREQ(mod_channel_name(static_cast<ModChannel>(-1)), "stable");
}

// Puts an element into each kind of nested container, changes them all through a copy, and then
// checks that the source kept its values. A container held by shared pointer or reference would
// let a change leak back.
TEST(ModModel, CopiesOwnEverything) {
    ModPackage source;
    source.id = "p";
    ModOption option;
    option.id = "mode";
    option.type = ModOptionType::choice;
    option.choices = {{"a", "A"}, {"b", "B"}};
    source.options.push_back(option);
    ModPatch patch;
    patch.expected = {1, 2, 3, 4};
    // The members are given by position, the second being the replace bytes read back below.
    // Reordering the struct's members would break this line or change its meaning.
    patch.fields.push_back({1, {9}, "", ModValueEncoding::u8, 0});
    patch.conditions = {{"mode", "a"}};
    source.patches.push_back(patch);
    ModOverlay overlay;
    overlay.conditions = {{"mode", "b"}};
    source.overlays.push_back(overlay);
    ModFeatureRequirement requirement;
    requirement.conditions = {{"x", "1"}};
    source.requirements.push_back(requirement);

    const ModPackage before = source;
    ModPackage copy = source;
    // The edits both overwrite existing elements and add or remove some, because a shared element
    // and a shared container would show up in different checks.
    copy.options[0].choices[0].value = "changed";
    copy.options[0].choices.push_back({"c", "C"});
    copy.patches[0].fields[0].replace[0] = 7;
    copy.patches[0].fields.push_back({2, {}, "speed", ModValueEncoding::u16le, 1});
    copy.patches[0].conditions["mode"] = "b";
    copy.overlays[0].conditions.clear();
    copy.requirements[0].conditions["y"] = "2";

    EXPECT_EQ(source.options[0].choices.size(), 2u);
    EXPECT_EQ(source.options[0].choices[0].value, "a");
    // This has to stop the test on failure, as the next line indexes the first field.
    ASSERT_EQ(source.patches[0].fields.size(), 1u);
    EXPECT_EQ(source.patches[0].fields[0].replace, ModBytes{9});
    EXPECT_EQ(source.patches[0].conditions, before.patches[0].conditions);
    EXPECT_EQ(source.overlays[0].conditions, before.overlays[0].conditions);
    EXPECT_EQ(source.requirements[0].conditions, before.requirements[0].conditions);

    // Assignment and move as well.
    ModPackage assigned;
    // Assigned from the edited copy and not from the source, hence three choices: the renamed
    // first one, "b" and the added "c".
    assigned = copy;
    EXPECT_EQ(assigned.options[0].choices.size(), 3u);
    // From here on only the moved-to package is read, since a moved-from object has no promised
    // content.
    ModPackage moved = std::move(assigned);
    EXPECT_EQ(moved.options[0].choices[0].value, "changed");
    EXPECT_EQ(moved.patches[0].fields.size(), 2u);
}

}  // namespace
