// The table's layout and contents: the 31 slots at their offsets, every
// record's size and field order, the null slots, and the hide flag in
// slot 30 as the launcher's mod list filters read it.
#include <cstddef>

#include "launcher/launcher_mod_visibility.h"
#include "provider_world.h"

using namespace provider_world;

namespace {

// Slot offsets are slot number times 8, so the checks hold only on a build with eight-byte
// pointers. A field added, dropped or moved in the table stops the compile here, before a launcher
// could call through the wrong slot.
#define SLOT_AT(field, slot) \
    static_assert(offsetof(VorlinLauncherCModProvider, field) == (slot) * 8, #field " is slot " #slot)
SLOT_AT(user_data, 0);
SLOT_AT(package_count, 1);
SLOT_AT(package_get, 2);
SLOT_AT(option_get, 3);
SLOT_AT(choice_get, 4);
SLOT_AT(version_count, 5);
SLOT_AT(version_get, 6);
SLOT_AT(install, 7);
SLOT_AT(remove, 8);
SLOT_AT(enable, 9);
SLOT_AT(select, 10);
SLOT_AT(set_option, 11);
SLOT_AT(commit, 12);
SLOT_AT(error, 13);
SLOT_AT(feature_count, 14);
SLOT_AT(feature_get, 15);
SLOT_AT(feature_option_get, 16);
SLOT_AT(feature_choice_get, 17);
SLOT_AT(feature_enable, 18);
SLOT_AT(feature_set_option, 19);
SLOT_AT(diagnostic_count, 20);
SLOT_AT(diagnostic_get, 21);
// The placeholder keeps every later slot in place: with 22 and 23 gone, commit_netplay would move
// from 24 * 8 = 192 to 176.
SLOT_AT(unused_22, 22);
SLOT_AT(unused_23, 23);
SLOT_AT(commit_netplay, 24);
SLOT_AT(feature_resource_count, 25);
SLOT_AT(feature_resource_get, 26);
SLOT_AT(feature_resource_set_path, 27);
SLOT_AT(unused_28, 28);
SLOT_AT(unused_29, 29);
SLOT_AT(hide_hidden_features, 30);
// Slot 30 starts at 240 and 240 + 8 = 248, so nothing follows the hide flag's slot.
static_assert(sizeof(VorlinLauncherCModProvider) == 248);

// Field offsets worked out from the sizes in order (texts are char
// arrays, so only the ints and the option's range are aligned).
#define AT(type, field, offset) static_assert(offsetof(type, field) == (offset), #type "." #field)
static_assert(sizeof(VorlinLauncherCModAuthorLink) == 320);
AT(VorlinLauncherCModAuthorLink, url, 64);

static_assert(sizeof(VorlinLauncherCModPackage) == 4148);
AT(VorlinLauncherCModPackage, version, 96);
AT(VorlinLauncherCModPackage, name, 128);
AT(VorlinLauncherCModPackage, author, 256);
AT(VorlinLauncherCModPackage, author_links, 352);
// 2560 is room for eight author links of 320 bytes each. The count therefore sits at 2912 and the
// description follows its four bytes at 2916.
AT(VorlinLauncherCModPackage, author_link_count, 352 + 2560);
AT(VorlinLauncherCModPackage, description, 2916);
AT(VorlinLauncherCModPackage, license, 3428);
AT(VorlinLauncherCModPackage, source_name, 3492);
AT(VorlinLauncherCModPackage, source_url, 3620);
AT(VorlinLauncherCModPackage, extra_text, 3876);
AT(VorlinLauncherCModPackage, enabled, 4132);
AT(VorlinLauncherCModPackage, option_count, 4136);
AT(VorlinLauncherCModPackage, removable, 4140);
AT(VorlinLauncherCModPackage, extra_int, 4144);

static_assert(sizeof(VorlinLauncherCModVersion) == 40);
AT(VorlinLauncherCModVersion, selected, 32);
AT(VorlinLauncherCModVersion, removable, 36);

static_assert(sizeof(VorlinLauncherCModFeature) == 4412);
AT(VorlinLauncherCModFeature, package_id, 96);
AT(VorlinLauncherCModFeature, package_version, 192);
AT(VorlinLauncherCModFeature, package_name, 224);
AT(VorlinLauncherCModFeature, name, 352);
AT(VorlinLauncherCModFeature, author, 480);
AT(VorlinLauncherCModFeature, author_links, 576);
AT(VorlinLauncherCModFeature, author_link_count, 3136);
AT(VorlinLauncherCModFeature, description, 3140);
AT(VorlinLauncherCModFeature, source_name, 3652);
AT(VorlinLauncherCModFeature, source_url, 3780);
AT(VorlinLauncherCModFeature, group, 4036);
AT(VorlinLauncherCModFeature, diagnostic, 4132);
AT(VorlinLauncherCModFeature, enabled, 4388);
AT(VorlinLauncherCModFeature, option_count, 4392);
AT(VorlinLauncherCModFeature, has_diagnostic, 4396);
AT(VorlinLauncherCModFeature, extra_int, 4400);
AT(VorlinLauncherCModFeature, hidden, 4404);
AT(VorlinLauncherCModFeature, channel, 4408);

// The size is a multiple of 8, as the range fields require: type ends at 1092, four bytes of
// padding follow, and min starts at 1096.
static_assert(sizeof(VorlinLauncherCModOption) == 1128);
AT(VorlinLauncherCModOption, label, 96);
AT(VorlinLauncherCModOption, description, 224);
AT(VorlinLauncherCModOption, group, 736);
AT(VorlinLauncherCModOption, value, 832);
AT(VorlinLauncherCModOption, default_value, 960);
AT(VorlinLauncherCModOption, type, 1088);
AT(VorlinLauncherCModOption, min, 1096);
AT(VorlinLauncherCModOption, max, 1104);
AT(VorlinLauncherCModOption, step, 1112);
AT(VorlinLauncherCModOption, choice_count, 1120);
AT(VorlinLauncherCModOption, disabled, 1124);

static_assert(sizeof(VorlinLauncherCModChoice) == 256);
AT(VorlinLauncherCModChoice, label, 128);

static_assert(sizeof(VorlinLauncherCModResource) == 2344);
AT(VorlinLauncherCModResource, label, 96);
AT(VorlinLauncherCModResource, description, 224);
// The path has 1760 - 736 = 1024 bytes, which is 1023 characters and the terminator. A longer path
// reads back cut to that length.
AT(VorlinLauncherCModResource, path, 736);
AT(VorlinLauncherCModResource, status, 1760);
AT(VorlinLauncherCModResource, file_patterns, 2016);
AT(VorlinLauncherCModResource, file_description, 2144);
AT(VorlinLauncherCModResource, required, 2272);
AT(VorlinLauncherCModResource, path_ok, 2276);
AT(VorlinLauncherCModResource, format, 2280);

static_assert(sizeof(VorlinLauncherCModDiagnostic) == 900);
AT(VorlinLauncherCModDiagnostic, resource, 4);
AT(VorlinLauncherCModDiagnostic, message, 196);
AT(VorlinLauncherCModDiagnostic, related_package, 708);
AT(VorlinLauncherCModDiagnostic, related_feature, 804);

}  // namespace

// The start-up's table is the runtime's one object; the user-data slot
// and slots 22, 23, 28 and 29 are null, every other operation is there.
TEST(ModProviderTable, SlotsAreFixedAtBuildTime) {
    VorlinLauncherCModProvider *p = mod_runtime_launcher_provider();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p, &TolvaneV4::mod_runtime_provider_table());
    // Viewing the table as an array of pointers lets one loop test each slot by position, whatever
    // its field is called. The loop ends before slot 30, which holds an int and not a pointer.
    const void *const *slots = reinterpret_cast<const void *const *>(p);
    for (int slot = 0; slot < 30; ++slot) {
        const bool null_slot = slot == 0 || slot == 22 || slot == 23 || slot == 28 || slot == 29;
        EXPECT_EQ(slots[slot] == nullptr, null_slot) << "slot " << slot;
    }
}

// mod_runtime_set_hide_hidden_features stores 1 and 0 in the int at the
// start of slot 30; the launcher's filters then list a hidden, enabled
// feature only while it is 0.
TEST(ModProviderTable, HideFlagReachesTheLaunchersFilters) {
    World w;
    // The secret feature is on by default, so it counts as enabled with no feature_enable call.
    // That matters because the filters are tested on a feature that is both hidden and enabled.
    w.add("installed", "pkg", "1.0.0",
          manifest("pkg", "1.0.0", feature("shown") + feature("secret", "default_enabled = true\nhidden = true\n")));
    w.open();
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&table());
    // The sequence sets and clears the flag twice, so a setter that only ever raised it would
    // fail. It ends on 0, which leaves the shared table not hiding anything.
    for (int hide : {1, 0, 1, 0}) {
        TolvaneV4::mod_runtime_set_hide_hidden_features(hide != 0);
        // The flag is copied out of the raw bytes at 30 * 8 = 240 and not read by field name,
        // since the position is what the launcher depends on.
        int stored;
        std::memcpy(&stored, bytes + 240, sizeof stored);
        EXPECT_EQ(stored, hide);
        // The table reports both features whatever the flag says. The hiding happens in the
        // launcher's filter, so the listed count drops from 2 to 1 while this count stays.
        EXPECT_EQ(table().feature_count(nullptr), 2);
        EXPECT_EQ(launcher_mod_listed_feature_count(&table()), hide ? 1 : 2);
        const VorlinLauncherCModFeature secret = feature_named("pkg", "secret");
        EXPECT_EQ(secret.hidden, 1);
        EXPECT_EQ(launcher_mod_feature_concealed(&table(), &secret), hide);
    }
}
