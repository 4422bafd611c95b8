// The interface records: every size the interface fixes, the field order
// of each table, the netplay and mod tables' named positions; and a
// settings record the hand-off's exchange fills, through the model's
// start-up and commit, coming back byte for byte except where the
// start-up repairs it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "host/launcher_config.h"
#include "host/launcher_exchange.h"
#include "host/startup_globals.h"
#include "model_support.h"
#include "tests/host-settings/settings_world.h"

namespace {

using namespace lmtest;

// Pins the binary layout of the launcher's interface records and checks that a settings record
// survives the model. The compile-time part fixes positions, sizes and offsets, so moving a pinned
// field stops the build. At run time one test compares field order by offset. The Exchange fixture
// then drives a record from the start-up globals through launcher_settings_send,
// launcher_model_init and launcher_model_commit and compares the result with what was sent, byte
// by byte. Differences may fall only inside the spans listed in kRepaired. The globals are shared
// between cases, so each case resets them before editing them.
#define SLOT(type, field, pos) static_assert(offsetof(type, field) == (pos) * 8, #field " sits at position " #pos)

// The netplay client table's named positions.
SLOT(VorlinLauncherCNetplayCallbacks, user_data, 0);
// A position counts 8-byte slots, not bytes: position 1 is byte offset 8 and position 13 is byte
// offset 104. The multiplication by 8 holds where pointers take 8 bytes.
SLOT(VorlinLauncherCNetplayCallbacks, lobby_server_url, 1);
SLOT(VorlinLauncherCNetplayCallbacks, suggested_player_name, 7);
SLOT(VorlinLauncherCNetplayCallbacks, create_lobby, 13);
SLOT(VorlinLauncherCNetplayCallbacks, join_lobby, 14);
SLOT(VorlinLauncherCNetplayCallbacks, host_move_member, 20);
// The unused slots are pinned like the live ones, because dropping one would pull each later
// member down by 8 bytes.
SLOT(VorlinLauncherCNetplayCallbacks, unused_21, 21);
SLOT(VorlinLauncherCNetplayCallbacks, set_mods_ready, 23);
SLOT(VorlinLauncherCNetplayCallbacks, take_launch, 27);
SLOT(VorlinLauncherCNetplayCallbacks, last_error, 30);
SLOT(VorlinLauncherCNetplayCallbacks, lobby_option_a, 34);
SLOT(VorlinLauncherCNetplayCallbacks, unused_35, 35);
SLOT(VorlinLauncherCNetplayCallbacks, room_max_players, 36);
SLOT(VorlinLauncherCNetplayCallbacks, rollback_enabled, 39);
SLOT(VorlinLauncherCNetplayCallbacks, is_connecting, 45);
SLOT(VorlinLauncherCNetplayCallbacks, unused_46, 46);
SLOT(VorlinLauncherCNetplayCallbacks, cancel_mod_downloads, 50);
SLOT(VorlinLauncherCNetplayCallbacks, request_seat, 64);
SLOT(VorlinLauncherCNetplayCallbacks, spectator_capacity, 73);
SLOT(VorlinLauncherCNetplayCallbacks, spectator_seat_base, 76);
SLOT(VorlinLauncherCNetplayCallbacks, lobby_chat_count, 80);
SLOT(VorlinLauncherCNetplayCallbacks, server_chat_line, 88);
SLOT(VorlinLauncherCNetplayCallbacks, sign_in_state, 92);
SLOT(VorlinLauncherCNetplayCallbacks, report_message, 98);
SLOT(VorlinLauncherCNetplayCallbacks, set_lobby_scope, 100);
SLOT(VorlinLauncherCNetplayCallbacks, automatch_state, 106);
SLOT(VorlinLauncherCNetplayCallbacks, connection_type_at, 113);
SLOT(VorlinLauncherCNetplayCallbacks, room_type_max_players, 116);
SLOT(VorlinLauncherCNetplayCallbacks, set_player_count, 117);
// 118 slots make 944 bytes, and set_player_count at position 117 fills the last one. A member
// added after it breaks this check; one inserted earlier also breaks the pins behind it.
static_assert(sizeof(VorlinLauncherCNetplayCallbacks) == 118 * 8);

// The mod provider's slots.
SLOT(VorlinLauncherCModProvider, user_data, 0);
// Unlike the netplay table, this one has a pin for each position from 0 to 30, so swapping any two
// members stops the build.
SLOT(VorlinLauncherCModProvider, package_count, 1);
SLOT(VorlinLauncherCModProvider, package_get, 2);
SLOT(VorlinLauncherCModProvider, option_get, 3);
SLOT(VorlinLauncherCModProvider, choice_get, 4);
SLOT(VorlinLauncherCModProvider, version_count, 5);
SLOT(VorlinLauncherCModProvider, version_get, 6);
SLOT(VorlinLauncherCModProvider, install, 7);
SLOT(VorlinLauncherCModProvider, remove, 8);
SLOT(VorlinLauncherCModProvider, enable, 9);
SLOT(VorlinLauncherCModProvider, select, 10);
SLOT(VorlinLauncherCModProvider, set_option, 11);
SLOT(VorlinLauncherCModProvider, commit, 12);
SLOT(VorlinLauncherCModProvider, error, 13);
SLOT(VorlinLauncherCModProvider, feature_count, 14);
SLOT(VorlinLauncherCModProvider, feature_get, 15);
SLOT(VorlinLauncherCModProvider, feature_option_get, 16);
SLOT(VorlinLauncherCModProvider, feature_choice_get, 17);
SLOT(VorlinLauncherCModProvider, feature_enable, 18);
SLOT(VorlinLauncherCModProvider, feature_set_option, 19);
SLOT(VorlinLauncherCModProvider, diagnostic_count, 20);
SLOT(VorlinLauncherCModProvider, diagnostic_get, 21);
// These two hold positions 22 and 23 so that commit_netplay stays at 24.
SLOT(VorlinLauncherCModProvider, unused_22, 22);
SLOT(VorlinLauncherCModProvider, unused_23, 23);
SLOT(VorlinLauncherCModProvider, commit_netplay, 24);
SLOT(VorlinLauncherCModProvider, feature_resource_count, 25);
SLOT(VorlinLauncherCModProvider, feature_resource_get, 26);
SLOT(VorlinLauncherCModProvider, feature_resource_set_path, 27);
SLOT(VorlinLauncherCModProvider, unused_28, 28);
SLOT(VorlinLauncherCModProvider, unused_29, 29);
SLOT(VorlinLauncherCModProvider, hide_hidden_features, 30);
// 31 slots of 8 bytes, positions 0 to 30.
static_assert(sizeof(VorlinLauncherCModProvider) == 248);

static_assert(sizeof(VorlinLauncherCModAuthorLink) == 320);
// The sizes tie in with the offsets below: extra_int at 4144 leaves 4 bytes to the end of the
// package, and channel at 4408 leaves 4 bytes to the end of the 4412-byte feature.
static_assert(sizeof(VorlinLauncherCModPackage) == 4148);
static_assert(sizeof(VorlinLauncherCModVersion) == 40);
static_assert(sizeof(VorlinLauncherCModFeature) == 4412);
static_assert(sizeof(VorlinLauncherCModOption) == 1128);
static_assert(sizeof(VorlinLauncherCModChoice) == 256);
static_assert(sizeof(VorlinLauncherCModResource) == 2344);
static_assert(sizeof(VorlinLauncherCModDiagnostic) == 900);
// From min to disabled are 28 bytes, which hold max, step and choice_count as well. The last 4
// bytes, 1124 to 1128, belong to disabled.
static_assert(offsetof(VorlinLauncherCModOption, min) == 1096 && offsetof(VorlinLauncherCModOption, disabled) == 1124);
static_assert(offsetof(VorlinLauncherCModPackage, extra_int) == 4144);
static_assert(offsetof(VorlinLauncherCModFeature, channel) == 4408);
static_assert(offsetof(VorlinLauncherCModResource, format) == 2280);
static_assert(offsetof(VorlinLauncherCModDiagnostic, related_feature) == 804);

static_assert(sizeof(VorlinLauncherCSettings) == 11152);
// The netplay request block is 240 bytes long up to pad_guid. The start-up test that expects the
// block cleared walks exactly this many bytes, so the two numbers must change together.
static_assert(offsetof(VorlinLauncherCSettings, pad_guid) - offsetof(VorlinLauncherCSettings, netplay) == 240);
// The offsets leave 64 bytes for name (4 to 68) and 40 for guid (68 to 108), followed by two
// 4-byte places that end the record at 116.
static_assert(offsetof(LauncherPadInfo, name) == 4 && offsetof(LauncherPadInfo, guid) == 68 &&
              offsetof(LauncherPadInfo, gyro_valid) == 108 && offsetof(LauncherPadInfo, gyro_rate) == 112 &&
              sizeof(LauncherPadInfo) == 116);
// sizeof on a member named through its class is not evaluated, so no record has to exist to
// measure its arrays.
static_assert(sizeof(VorlinLauncherCMemcard::in_use) == 15 && sizeof(VorlinLauncherCDiscVerify::fingerprint) == 65 &&
              sizeof(VorlinLauncherCBiosVerify::message) == 160);

// Expands to the braces of one Field, taking the name and the offset from the same token so a
// failure message can't name the wrong field.
#define AT(type, field) {#field, offsetof(type, field)}

struct Field {
    const char *name;
    size_t offset;
};

// Each table's fields in its order lie at rising offsets.
void expect_rising(const char *table, const std::vector<Field> &fields) {
    // Starts at 1 because each field is compared with the one before it, so an empty or one-field
    // list passes without a check. The comparison is strict, so a field listed twice fails, and
    // EXPECT lets the loop go on to report further misplaced pairs.
    for (size_t i = 1; i < fields.size(); ++i)
        EXPECT_GT(fields[i].offset, fields[i - 1].offset) << table << ": " << fields[i].name << " after "
                                                          << fields[i - 1].name;
}

// The lists check order, not completeness: a field left out of a list goes unnoticed here, and
// only the sizes and offsets pinned above limit what can lie in the gap.
TEST(Records, FieldsRiseInTheTablesOrder) {
    expect_rising("mod package", {AT(VorlinLauncherCModPackage, id), AT(VorlinLauncherCModPackage, version),
                                  AT(VorlinLauncherCModPackage, name), AT(VorlinLauncherCModPackage, author),
                                  AT(VorlinLauncherCModPackage, author_links),
                                  AT(VorlinLauncherCModPackage, author_link_count),
                                  AT(VorlinLauncherCModPackage, description), AT(VorlinLauncherCModPackage, license),
                                  AT(VorlinLauncherCModPackage, source_name),
                                  AT(VorlinLauncherCModPackage, source_url),
                                  AT(VorlinLauncherCModPackage, extra_text), AT(VorlinLauncherCModPackage, enabled),
                                  AT(VorlinLauncherCModPackage, option_count),
                                  AT(VorlinLauncherCModPackage, removable), AT(VorlinLauncherCModPackage, extra_int)});
    expect_rising("mod feature",
                  {AT(VorlinLauncherCModFeature, id), AT(VorlinLauncherCModFeature, package_id),
                   AT(VorlinLauncherCModFeature, package_version), AT(VorlinLauncherCModFeature, package_name),
                   AT(VorlinLauncherCModFeature, name), AT(VorlinLauncherCModFeature, author),
                   AT(VorlinLauncherCModFeature, author_links), AT(VorlinLauncherCModFeature, author_link_count),
                   AT(VorlinLauncherCModFeature, description), AT(VorlinLauncherCModFeature, source_name),
                   AT(VorlinLauncherCModFeature, source_url), AT(VorlinLauncherCModFeature, group),
                   AT(VorlinLauncherCModFeature, diagnostic), AT(VorlinLauncherCModFeature, enabled),
                   AT(VorlinLauncherCModFeature, option_count), AT(VorlinLauncherCModFeature, has_diagnostic),
                   AT(VorlinLauncherCModFeature, extra_int), AT(VorlinLauncherCModFeature, hidden),
                   AT(VorlinLauncherCModFeature, channel)});
    expect_rising("mod option",
                  {AT(VorlinLauncherCModOption, id), AT(VorlinLauncherCModOption, label),
                   AT(VorlinLauncherCModOption, description), AT(VorlinLauncherCModOption, group),
                   AT(VorlinLauncherCModOption, value), AT(VorlinLauncherCModOption, default_value),
                   AT(VorlinLauncherCModOption, type), AT(VorlinLauncherCModOption, min),
                   AT(VorlinLauncherCModOption, max), AT(VorlinLauncherCModOption, step),
                   AT(VorlinLauncherCModOption, choice_count), AT(VorlinLauncherCModOption, disabled)});
    expect_rising("mod resource",
                  {AT(VorlinLauncherCModResource, id), AT(VorlinLauncherCModResource, label),
                   AT(VorlinLauncherCModResource, description), AT(VorlinLauncherCModResource, path),
                   AT(VorlinLauncherCModResource, status), AT(VorlinLauncherCModResource, file_patterns),
                   AT(VorlinLauncherCModResource, file_description), AT(VorlinLauncherCModResource, required),
                   AT(VorlinLauncherCModResource, path_ok), AT(VorlinLauncherCModResource, format)});
    expect_rising("disc verify",
                  {AT(VorlinLauncherCDiscVerify, serial), AT(VorlinLauncherCDiscVerify, region),
                   AT(VorlinLauncherCDiscVerify, identified), AT(VorlinLauncherCDiscVerify, verdict),
                   AT(VorlinLauncherCDiscVerify, tracks), AT(VorlinLauncherCDiscVerify, netplay_ok),
                   AT(VorlinLauncherCDiscVerify, fingerprint), AT(VorlinLauncherCDiscVerify, message),
                   AT(VorlinLauncherCDiscVerify, reserved)});
    expect_rising("BIOS verify", {AT(VorlinLauncherCBiosVerify, usable), AT(VorlinLauncherCBiosVerify, mismatch),
                                  AT(VorlinLauncherCBiosVerify, message), AT(VorlinLauncherCBiosVerify, needs_prepare),
                                  AT(VorlinLauncherCBiosVerify, not_applicable)});
    // This is a selection from the record. For instance netplay_reserved is not listed, and the
    // stretch from netplay to pad_guid is held by the 240-byte check instead.
    expect_rising("settings",
                  {AT(VorlinLauncherCSettings, OutputMethod), AT(VorlinLauncherCSettings, widescreen_host),
                   AT(VorlinLauncherCSettings, player_source), AT(VorlinLauncherCSettings, Deadzone),
                   AT(VorlinLauncherCSettings, DeadzoneP2), AT(VorlinLauncherCSettings, DeadzoneP3),
                   AT(VorlinLauncherCSettings, SkipLauncher), AT(VorlinLauncherCSettings, Msu1Dir),
                   AT(VorlinLauncherCSettings, pad_type), AT(VorlinLauncherCSettings, window_width),
                   AT(VorlinLauncherCSettings, internal_resolution), AT(VorlinLauncherCSettings, language),
                   AT(VorlinLauncherCSettings, bios_path), AT(VorlinLauncherCSettings, memcard_flags),
                   AT(VorlinLauncherCSettings, tpak_state), AT(VorlinLauncherCSettings, mouse_binds),
                   AT(VorlinLauncherCSettings, seat_count), AT(VorlinLauncherCSettings, lobby_player_name),
                   AT(VorlinLauncherCSettings, netplay), AT(VorlinLauncherCSettings, pad_guid),
                   AT(VorlinLauncherCSettings, motion_scale), AT(VorlinLauncherCSettings, display_layout),
                   AT(VorlinLauncherCSettings, netplay_players), AT(VorlinLauncherCSettings, key_binds),
                   AT(VorlinLauncherCSettings, pad_binds), AT(VorlinLauncherCSettings, shortcut_pads),
                   AT(VorlinLauncherCSettings, rewind_depth), AT(VorlinLauncherCSettings, rewind_interval),
                   AT(VorlinLauncherCSettings, identity_name), AT(VorlinLauncherCSettings, Shader),
                   AT(VorlinLauncherCSettings, fmv_filter), AT(VorlinLauncherCSettings, VSync),
                   AT(VorlinLauncherCSettings, rom_patch_crc), AT(VorlinLauncherCSettings, selected_disc),
                   AT(VorlinLauncherCSettings, Renderer), AT(VorlinLauncherCSettings, pad_instance),
                   AT(VorlinLauncherCSettings, netplay_seat), AT(VorlinLauncherCSettings, internal_resolution_value)});
    expect_rising("configuration",
                  {AT(VorlinLauncherCConfig, title), AT(VorlinLauncherCConfig, expected_sha1_count),
                   AT(VorlinLauncherCConfig, platform_name), AT(VorlinLauncherCConfig, disc_verify),
                   AT(VorlinLauncherCConfig, netplay), AT(VorlinLauncherCConfig, bios_verify),
                   AT(VorlinLauncherCConfig, mod_provider), AT(VorlinLauncherCConfig, defaults),
                   AT(VorlinLauncherCConfig, discs), AT(VorlinLauncherCConfig, bios_verify_ex),
                   AT(VorlinLauncherCConfig, resolution_values), AT(VorlinLauncherCConfig, bios_prepare_done_text)});
}

// The fields the start-up may change in a record the exchange filled.
struct Span {
    const char *name;
    // The span is half open: offset is the first byte that belongs to the field, and offset + size
    // is the first that does not.
    size_t offset, size;
};
// Offset and size come from the field itself, so a span follows its field when the record is laid
// out anew.
#define SPAN(field) Span{#field, offsetof(VorlinLauncherCSettings, field), sizeof(VorlinLauncherCSettings::field)}

// The allowance for the round trip. When the start-up gains a repair of another field, that field
// has to be added here, or the test reports its changed bytes. A listed field may change but need
// not, so the exact results are checked separately.
const Span kRepaired[] = {
    SPAN(netplay),       SPAN(netplay_reserved),   SPAN(rom_patch_source), SPAN(rom_patch_sha1),
    SPAN(rom_patch_crc), SPAN(memcard_flags),      SPAN(pad_type),         SPAN(Deadzone),
    SPAN(DeadzoneP2),    SPAN(internal_resolution), SPAN(window_width),    SPAN(fmv_filter),
    SPAN(VSync),         SPAN(rewind_depth),       SPAN(rewind_interval),  SPAN(netplay_players),
    SPAN(internal_resolution_value),
};

// Maps a byte offset back to the listed field that contains it by a linear search, and gives null
// for a byte outside the list. Null therefore means that the byte must come back unchanged.
const char *repaired_field(size_t offset) {
    for (const Span &s : kRepaired)
        if (offset >= s.offset && offset < s.offset + s.size) return s.name;
    return nullptr;
}

// Gives each test a program path and start-up values inside the scratch folder. The base set-up
// runs first and the base tear-down last, so this fixture's own state is dropped while the scratch
// state still stands.
class Exchange : public InScratch {
protected:
    void SetUp() override {
        InScratch::SetUp();
        fs::create_directories(at("bin"));
        argv0 = at("bin/prog");
        // argv[0] points into the string's own buffer, so argv0 must have its final value before
        // this line and must not be reassigned afterwards.
        argv[0] = argv0.data();
        values = StartupValues{};
        values.argc = 1;
        values.argv = argv;
        values.memcard_dir = at("bin");
        reset_startup_globals();
        g_lnch_settings_path = at("bin/settings.toml");
        // The global borrows the buffer of argv0 and does not own it.
        g_lnch_argv0 = argv0.c_str();
    }
    void TearDown() override {
        // Cleared because argv0 dies with the fixture, and the global would otherwise point at
        // freed memory in the next test.
        g_lnch_argv0 = nullptr;
        InScratch::TearDown();
    }

    std::string argv0;
    // Two entries for an argc of 1: the second stays null and ends the list, as in the arguments
    // main receives.
    char *argv[2] = {};
    StartupValues values;
};

TEST_F(Exchange, SentRecordComesBackExceptWhereRepaired) {
    struct Case {
        const char *name;
        // A plain function pointer is enough because the lambdas capture nothing. They leave the
        // parameter unnamed and edit the globals directly.
        void (*edit)(StartupValues &);
        bool repairs;
    };
    const Case cases[] = {
        {"a run's defaults", [](StartupValues &) {}, false},
        {"values the start-up repairs",
         [](StartupValues &) {
             // The five values are ones the start-up is expected to replace: the interval 16
             // becomes 15, the depth 120 becomes 50 and the width 1024 becomes 960. The filter and
             // VSync results are not compared by value in this test; their bytes are merely
             // allowed to differ.
             g_rewind_interval = 16;
             g_rewind_depth = 120;
             g_video_win_w = 1024;
             g_video_fmv_filter = 9;
             g_video_vsync = 5;
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The edits of the previous case would otherwise carry over. The order is reset, edit,
        // then exchange, since the sent record takes its values from the globals.
        reset_startup_globals();
        c.edit(values);
        LauncherExchange exchange = launcher_exchange_begin(values, "");
        // make_unique zeroes the record, so a byte the exchange doesn't set has a known value when
        // the whole record is compared. It also keeps 11152 bytes off the stack.
        auto sent = std::make_unique<VorlinLauncherCSettings>();
        launcher_settings_send(exchange, values, *sent);
        // The reserved bytes and the request flag are made nonzero on purpose; with zeros in
        // place, the check that the start-up clears them would prove nothing.
        std::memset(sent->netplay_reserved, 0x5A, sizeof sent->netplay_reserved);
        sent->netplay.requested = 1;

        VorlinLauncherCConfig config;
        LauncherConfigTexts texts;
        launcher_config_fill(config, texts, values, true, argv0.c_str());
        auto model = new_model();
        launcher_model_init(model.get(), sent.get(), &config, nullptr);
        auto back = std::make_unique<VorlinLauncherCSettings>();
        // The filler shows up bytes the commit fails to write: they would stay 0xEE and differ
        // from the sent record.
        std::memset(back.get(), 0xEE, sizeof *back);
        launcher_model_commit(model.get(), back.get());

        const auto *a = reinterpret_cast<const unsigned char *>(sent.get());
        const auto *b = reinterpret_cast<const unsigned char *>(back.get());
        // Walks the whole record, padding included, because the other side of the interface sees
        // bytes and not fields.
        for (size_t i = 0; i < sizeof *sent; ++i) {
            // ADD_FAILURE doesn't stop the loop, so each stray byte is reported with its index,
            // which can be matched against the field offsets.
            if (a[i] != b[i] && !repaired_field(i)) ADD_FAILURE() << "byte " << i << " changed outside the repairs";
        }
        EXPECT_EQ(back->netplay.requested, 0);
        // ASSERT ends the test at the first byte that is not zero, rather than reporting the same
        // failure for the whole block.
        for (unsigned char byte : back->netplay_reserved) ASSERT_EQ(byte, 0);
        if (c.repairs) {
            // The sent record still holds 16, which shows that the model makes the repair and the
            // exchange passes the value on as it is.
            EXPECT_EQ(sent->rewind_interval, 16);
            EXPECT_EQ(back->rewind_interval, 15);
            EXPECT_EQ(back->rewind_depth, 50);
            EXPECT_EQ(sent->window_width, 1024);
            EXPECT_EQ(back->window_width, 960);
        }

        // A second pass over what came back changes nothing more.
        auto again = new_model();
        // The repaired record is now the input. The repairs have to be stable: a result such as 15
        // or 960 must not be repaired again into something else, or settings would drift with each
        // launch.
        launcher_model_init(again.get(), back.get(), &config, nullptr);
        auto twice = std::make_unique<VorlinLauncherCSettings>();
        launcher_model_commit(again.get(), twice.get());
        // No field is exempt this time, because the netplay block and the other listed fields
        // already hold their repaired values.
        EXPECT_EQ(std::memcmp(twice.get(), back.get(), sizeof *twice), 0);
    }
}

}  // namespace
