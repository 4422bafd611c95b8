// The page switch with a recording netplay_activated, the restore of the
// host's defaults, and the audio and system rows.
#include <vector>

#include "ops_support.h"

namespace {

using opstest::OpsTest;

using Op = void (*)(LauncherModel *);
using opstest::Label;
using opstest::LabelCase;

// Grows by one entry for each call, so a test can compare both the values passed and how often the
// host was told. It is global because the callback is a plain function whose one argument is an
// int, with no room for a pointer to the test.
std::vector<int> g_activated;  // what the host's netplay_activated was told
void record_activated(int active) { g_activated.push_back(active); }

class SystemRows : public OpsTest {
protected:
    // The list outlives a single test, so it is emptied here. Otherwise calls recorded by an
    // earlier test in the same process would count in the size checks of a later one.
    void SetUp() override {
        OpsTest::SetUp();
        g_activated.clear();
    }
};

// One model serves all the rows, so each row writes its own starting value and does not depend on
// what the row before it left behind.
TEST_F(SystemRows, CyclesStepTheirFields) {
    // The pointer to member lets rows about different settings share one table and one loop. Only
    // that field is compared after the operation.
    struct Case {
        const char *name;
        int VorlinLauncherCSettings::*field;
        Op op;
        int before, after;
    };
    // 22050 leads into the frequency cycle but is not part of it: 32000, 44100, 48000 and 32040 go
    // round and return to 32000. A value outside a set steps as if it were the default: interval
    // 20 counts as 15 and goes to 30, depth 75 counts as 50 and goes to 100, vsync 7 counts as On
    // and goes to 2. Fullscreen is clamped first, so 9 acts as 2 and wraps to 0, while -3 acts as
    // 0 and goes to 1.
    const Case cases[] = {
        {"frequency 22050", &VorlinLauncherCSettings::AudioFreq, launcher_model_cycle_freq, 22050, 32000},
        {"frequency 32000", &VorlinLauncherCSettings::AudioFreq, launcher_model_cycle_freq, 32000, 44100},
        {"frequency 44100", &VorlinLauncherCSettings::AudioFreq, launcher_model_cycle_freq, 44100, 48000},
        {"frequency 48000", &VorlinLauncherCSettings::AudioFreq, launcher_model_cycle_freq, 48000, 32040},
        {"frequency 32040", &VorlinLauncherCSettings::AudioFreq, launcher_model_cycle_freq, 32040, 32000},
        {"interval 30", &VorlinLauncherCSettings::rewind_interval, launcher_model_cycle_rewind_interval, 30, 1},
        {"interval 20", &VorlinLauncherCSettings::rewind_interval, launcher_model_cycle_rewind_interval, 20, 30},
        {"interval 12", &VorlinLauncherCSettings::rewind_interval, launcher_model_cycle_rewind_interval, 12, 15},
        {"depth 75", &VorlinLauncherCSettings::rewind_depth, launcher_model_cycle_rewind_depth, 75, 100},
        {"depth 200", &VorlinLauncherCSettings::rewind_depth, launcher_model_cycle_rewind_depth, 200, 50},
        {"depth 100", &VorlinLauncherCSettings::rewind_depth, launcher_model_cycle_rewind_depth, 100, 150},
        {"vsync on", &VorlinLauncherCSettings::VSync, launcher_model_cycle_vsync, 1, 2},
        {"vsync adaptive", &VorlinLauncherCSettings::VSync, launcher_model_cycle_vsync, 3, 1},
        {"vsync 7", &VorlinLauncherCSettings::VSync, launcher_model_cycle_vsync, 7, 2},
        {"vsync adaptive toggled", &VorlinLauncherCSettings::VSync, launcher_model_toggle_vsync, 3, 2},
        {"vsync off toggled", &VorlinLauncherCSettings::VSync, launcher_model_toggle_vsync, 2, 1},
        {"vsync on toggled", &VorlinLauncherCSettings::VSync, launcher_model_toggle_vsync, 1, 2},
        {"fullscreen exclusive", &VorlinLauncherCSettings::Fullscreen, launcher_model_cycle_fullscreen, 2, 0},
        {"fullscreen 9", &VorlinLauncherCSettings::Fullscreen, launcher_model_cycle_fullscreen, 9, 0},
        {"fullscreen -3", &VorlinLauncherCSettings::Fullscreen, launcher_model_cycle_fullscreen, -3, 1},
        {"fullscreen toggled from 2", &VorlinLauncherCSettings::Fullscreen, launcher_model_toggle_fullscreen, 2, 0},
        {"fullscreen toggled from 0", &VorlinLauncherCSettings::Fullscreen, launcher_model_toggle_fullscreen, 0, 1},
        {"rewind", &VorlinLauncherCSettings::rewind_enabled, launcher_model_toggle_rewind_enabled, 0, 1},
        {"high-quality SPU", &VorlinLauncherCSettings::spu_hq, launcher_model_toggle_spu_hq, 0, 1},
        {"skip FMV", &VorlinLauncherCSettings::skip_fmv, launcher_model_toggle_skip_fmv, 3, 0},
        {"turbo loads", &VorlinLauncherCSettings::turbo_loads, launcher_model_toggle_turbo_loads, 0, 1},
    };
    LauncherModel *m = start();
    for (const Case &c : cases) {
        // Written straight into the settings, past the model's own functions, so that values such
        // as 7 or -3 reach the operation unchanged.
        m->settings.*c.field = c.before;
        c.op(m);
        EXPECT_EQ(m->settings.*c.field, c.after) << c.name;
    }
    // The sum is clamped to 0..100: 95 + 10 = 105 becomes 100, 3 - 10 = -7 becomes 0, and 50 + 7 =
    // 57 stays.
    const std::pair<int, int> volume[] = {{95, 10}, {3, -10}, {50, 7}};
    const int want[] = {100, 0, 57};
    for (size_t i = 0; i < 3; ++i) {
        m->settings.Volume = volume[i].first;
        launcher_model_volume_delta(m, volume[i].second);
        EXPECT_EQ(m->settings.Volume, want[i]) << volume[i].first;
    }
    // Setting a mode clamps to 0..2 where cycling wraps: 5 is kept as 2, and -1 as 0.
    const std::pair<int, int> modes[] = {{5, 2}, {-1, 0}, {1, 1}};
    for (const auto &[asked, kept] : modes) {
        launcher_model_set_fullscreen(m, asked);
        EXPECT_EQ(m->settings.Fullscreen, kept) << asked;
    }
}

TEST_F(SystemRows, LabelsOfTheRows) {
    // A value outside its set is shown as the one the cycle would step from: interval 20 reads
    // "15" and depth 75 reads "50". Fullscreen labels clamp, so 7 reads as mode 2 and -2 as mode
    // 0.
    const LabelCase cases[] = {
        {&VorlinLauncherCSettings::AudioFreq, 44100, launcher_model_freq_label, "44100 Hz"},
        {&VorlinLauncherCSettings::rewind_interval, 30, launcher_model_rewind_interval_label, "30"},
        {&VorlinLauncherCSettings::rewind_interval, 20, launcher_model_rewind_interval_label, "15"},
        {&VorlinLauncherCSettings::rewind_interval, 0, launcher_model_rewind_interval_label, "15"},
        {&VorlinLauncherCSettings::rewind_interval, 4, launcher_model_rewind_interval_label, "4"},
        {&VorlinLauncherCSettings::rewind_depth, 75, launcher_model_rewind_depth_label, "50"},
        {&VorlinLauncherCSettings::rewind_depth, -100, launcher_model_rewind_depth_label, "50"},
        {&VorlinLauncherCSettings::rewind_depth, 150, launcher_model_rewind_depth_label, "150"},
        {&VorlinLauncherCSettings::VSync, 1, launcher_model_vsync_label, "On"},
        {&VorlinLauncherCSettings::VSync, 2, launcher_model_vsync_label, "Off"},
        {&VorlinLauncherCSettings::VSync, 3, launcher_model_vsync_label, "Adaptive"},
        {&VorlinLauncherCSettings::VSync, 0, launcher_model_vsync_label, "On"},
        {&VorlinLauncherCSettings::Fullscreen, 1, launcher_model_fullscreen_label, "Borderless"},
        {&VorlinLauncherCSettings::Fullscreen, 7, launcher_model_fullscreen_label, "Exclusive"},
        {&VorlinLauncherCSettings::Fullscreen, -2, launcher_model_fullscreen_label, "Off"},
    };
    LauncherModel *m = start();
    opstest::expect_labels(m, cases);
    EXPECT_STREQ(launcher_model_audio_device_label(m), "(system default)");
    launcher_model_set_audio_device(m, "USB Audio");
    EXPECT_STREQ(launcher_model_audio_device_label(m), "USB Audio");
    // Longer than the field can hold. The name is cut to 127 characters, which with the
    // terminating zero takes 128 bytes.
    const std::string long_name(300, 'd');
    launcher_model_set_audio_device(m, long_name.c_str());
    EXPECT_EQ(std::strlen(m->settings.audio_device), 127u);
    // A null name clears the choice, so the label falls back to the same text as before any device
    // was set.
    launcher_model_set_audio_device(m, nullptr);
    EXPECT_STREQ(launcher_model_audio_device_label(m), "(system default)");

    // Without a model the labels give the same defaults as for values outside their sets.
    EXPECT_STREQ(launcher_model_rewind_depth_label(nullptr), "50");
    EXPECT_STREQ(launcher_model_rewind_interval_label(nullptr), "15");
    EXPECT_STREQ(launcher_model_vsync_label(nullptr), "On");
    // The last number does not fit a signed 32-bit int, so a lookup that compared it as signed
    // could take it for a negative index. Page 9 has no name here, although the page switch
    // accepts it.
    const std::pair<unsigned, const char *> pages[] = {{0, "Dashboard"}, {1, "Settings"}, {2, "Controller"},
                                                       {3, "Netplay"},   {4, "Mods"},     {5, "Assist Tools"},
                                                       {6, "Credits"},   {7, "Lobby"},    {8, "?"},
                                                       {9, "?"},         {4000000000u, "?"}};
    for (const auto &[page, name] : pages) EXPECT_STREQ(launcher_view_name(page), name) << page;
}

TEST_F(SystemRows, LanguagesAndTheSkipConfirmation) {
    // The gap in the middle checks that a missing name is shown as empty text and not handed on as
    // a null pointer.
    const char *const languages[] = {"English", nullptr, "Deutsch"};
    config.languages = languages;
    config.language_count = 3;
    LauncherModel *m = start();
    // The step is (index + 1) % 3, and C++ rounds the division toward zero: 2 gives 3 % 3 = 0, and
    // -5 gives -4 % 3 = -1. A negative index can therefore stay negative after a step.
    const std::pair<int, int> cycle[] = {{0, 1}, {2, 0}, {-5, -1}};  // remainder of a signed division
    for (const auto &[from, to] : cycle) {
        m->settings.language = from;
        launcher_model_cycle_language(m);
        EXPECT_EQ(m->settings.language, to) << from;
    }
    // The label clamps the index without needing a cycle first: 9 shows the last entry and -1 the
    // first.
    const std::pair<int, const char *> shown[] = {{0, "English"}, {1, ""}, {9, "Deutsch"}, {-1, "English"}};
    for (const auto &[index, text] : shown) {
        m->settings.language = index;
        EXPECT_STREQ(launcher_model_language_label(m), text) << index;
    }
    // With no list there is nothing to step through, so the index stays as it was and the label is
    // empty.
    m->languages = nullptr;
    m->settings.language = 1;
    launcher_model_cycle_language(m);
    EXPECT_EQ(m->settings.language, 1);
    EXPECT_STREQ(launcher_model_language_label(m), "");

    // Turning the skip on takes two calls. The request only raises skip_confirm, and the setting
    // changes when the confirmation follows; a cancel lowers the flag and leaves the setting at 0.
    m->settings.SkipLauncher = 0;
    launcher_model_request_skip_toggle(m);
    EXPECT_EQ(m->skip_confirm, 1);
    EXPECT_EQ(m->settings.SkipLauncher, 0);
    launcher_model_skip_cancel(m);
    EXPECT_EQ(m->skip_confirm, 0);
    launcher_model_request_skip_toggle(m);
    launcher_model_skip_confirm(m);
    EXPECT_EQ(m->settings.SkipLauncher, 1);
    EXPECT_EQ(m->skip_confirm, 0);
    launcher_model_request_skip_toggle(m);  // on: off at once, no question
    EXPECT_EQ(m->settings.SkipLauncher, 0);
    EXPECT_EQ(m->skip_confirm, 0);
}

// The offers are cleared before start(), and each operation must then leave the settings alone.
// The vsync operations depend on their own flag, so both flags are cleared.
TEST_F(SystemRows, RewindRowsNotOfferedChangeNothing) {
    config.offers_rewind = 0;
    config.offers_vsync = 0;
    LauncherModel *m = start();
    const Op ops[] = {launcher_model_toggle_rewind_enabled, launcher_model_cycle_rewind_depth,
                      launcher_model_cycle_rewind_interval, launcher_model_cycle_vsync, launcher_model_toggle_vsync};
    const VorlinLauncherCSettings before = m->settings;
    for (Op op : ops) op(m);
    // Comparing the whole record also catches an operation that changes some field other than its
    // own.
    EXPECT_EQ(std::memcmp(&before, &m->settings, sizeof before), 0);
}

TEST_F(SystemRows, PageSwitchTellsTheHostAboutTheNetplayPages) {
    VorlinLauncherCNetplayCallbacks client;
    // All callbacks in the client are null. Its presence, together with netplay_enabled, is enough
    // for the pages to count as netplay. The configuration holds only its address, so it has to
    // live as long as the test.
    std::memset(&client, 0, sizeof client);
    config.netplay_enabled = 1;
    config.netplay = &client;
    config.netplay_activated = record_activated;
    LauncherModel *m = start();
    ASSERT_EQ(m->view, 0);

    launcher_model_set_view(m, 3);
    // The full history is compared, so a second call with the same value would fail as well.
    EXPECT_EQ(g_activated, std::vector<int>({1}));
    EXPECT_EQ(m->netplay_active, 1);
    // Raised by hand to see it dropped on leaving page 3, even when the next page still belongs to
    // netplay.
    m->np_listing = 1;
    launcher_model_set_view(m, 7);  // already in the netplay pages: not told again
    EXPECT_EQ(g_activated.size(), 1u);
    EXPECT_EQ(m->np_listing, 0);  // left the Netplay page
    launcher_model_set_view(m, 3);
    m->np_listing = 1;
    // Going to Settings ends the listing but not netplay: netplay_active stays 1 and the host
    // hears nothing. It is the return to page 0 below that switches netplay off.
    launcher_model_set_view(m, 1);
    EXPECT_EQ(m->view, 1);
    EXPECT_EQ(m->np_listing, 0);
    EXPECT_EQ(m->netplay_active, 1);
    EXPECT_EQ(g_activated.size(), 1u);
    // Page 10 is refused and the view stays where it was, while page 9 is accepted further down.
    launcher_model_set_view(m, 10);
    EXPECT_EQ(m->view, 1);
    launcher_model_set_view(m, 0);
    EXPECT_EQ(g_activated, std::vector<int>({1, 0}));
    EXPECT_EQ(m->netplay_active, 0);
    EXPECT_EQ(m->view, 0);
    // Page 0 again, with netplay already off: the host is told about changes, not about each
    // switch.
    launcher_model_set_view(m, 0);
    EXPECT_EQ(g_activated.size(), 2u);
    launcher_model_set_view(m, 9);
    EXPECT_EQ(g_activated, std::vector<int>({1, 0, 1}));
    EXPECT_EQ(m->view, 9);

    // The Controller page for a player.
    launcher_model_open_config(m, 12);
    // Opening the configuration also switches to page 2. The player is clamped to 0..7, so 12
    // becomes 7 and -3 becomes 0.
    EXPECT_EQ(m->view, 2);
    EXPECT_EQ(m->selected_player, 7);
    launcher_model_open_config(m, -3);
    EXPECT_EQ(m->selected_player, 0);
}

// The callback is set, so an empty list shows that the switch itself stayed silent, both on
// entering page 3 and on going back to 0.
TEST_F(SystemRows, NetplayPagesWithoutNetplayStayQuiet) {
    config.netplay_activated = record_activated;  // no client: netplay is not available
    LauncherModel *m = start();
    launcher_model_set_view(m, 3);
    launcher_model_set_view(m, 0);
    EXPECT_TRUE(g_activated.empty());
    EXPECT_EQ(m->netplay_active, 0);
}

TEST_F(SystemRows, RestoreDefaultsCopiesTheWholeRecordThenRepairsRewindAndRunAhead) {
    // Interval 30 and depth 150 belong to their sets, so the repair after the copy leaves them
    // alone and the byte comparison below can hold. The binds, the volume and the card path mark
    // distant parts of the record, to show that all of it is copied.
    VorlinLauncherCSettings defaults = opstest::psx_settings();
    defaults.rewind_interval = 30;
    defaults.rewind_depth = 150;
    defaults.key_binds[3][7] = 0x41;
    defaults.pad_binds[0][23] = 117;
    defaults.Volume = 64;
    std::snprintf(defaults.memcard_path_2, sizeof defaults.memcard_path_2, "%s", "/cards/b.mcd");
    config.defaults = &defaults;
    LauncherModel *m = start();
    ASSERT_EQ(launcher_model_can_restore_defaults(m), 1);

    // The live settings are moved away from the defaults first, so that the restore has something
    // to undo.
    m->settings.rewind_interval = 30;
    EXPECT_STREQ(launcher_model_rewind_interval_label(m), "30");
    m->settings.Volume = 10;
    m->settings.key_binds[3][7] = 5;
    // The request only raises the question; the settings change in the restore call, which also
    // lowers the flag.
    launcher_model_request_restore_defaults(m);
    EXPECT_EQ(m->restore_confirm, 1);
    launcher_model_restore_defaults(m);
    EXPECT_EQ(m->restore_confirm, 0);
    EXPECT_EQ(std::memcmp(&m->settings, &defaults, sizeof defaults), 0);
    EXPECT_EQ(m->settings.rewind_interval, 30);
    // The cycle carries on from the restored value: 30 is the last step and wraps to 1.
    launcher_model_cycle_rewind_interval(m);
    EXPECT_EQ(m->settings.rewind_interval, 1);

    // Values outside their sets are repaired after the copy.
    struct Repair {
        int depth, interval, run_ahead;
        int want_depth, want_interval, want_run_ahead;
    };
    // Depth and interval outside their sets fall back to 50 and 15, so 75 and 20 are replaced, as
    // are zeros. Run-ahead is clamped to 0..4: 9 becomes 4, -2 becomes 0 and 3 stays.
    const Repair repairs[] = {{75, 20, 9, 50, 15, 4}, {200, 1, -2, 200, 1, 0}, {0, 0, 3, 50, 15, 3}};
    for (const Repair &r : repairs) {
        // The restore reads the model's factory record, so the odd values are put there. It also
        // works with no request before it, as each round of this loop shows.
        m->factory.rewind_depth = r.depth;
        m->factory.rewind_interval = r.interval;
        m->factory.RunAhead = r.run_ahead;
        launcher_model_restore_defaults(m);
        EXPECT_EQ(m->settings.rewind_depth, r.want_depth);
        EXPECT_EQ(m->settings.rewind_interval, r.want_interval);
        EXPECT_EQ(m->settings.RunAhead, r.want_run_ahead);
    }
    launcher_model_request_restore_defaults(m);
    launcher_model_cancel_restore_defaults(m);
    EXPECT_EQ(m->restore_confirm, 0);
}

// With no defaults configured the request does not even raise the question, and a direct restore
// leaves every byte of the settings as it was.
TEST_F(SystemRows, WithoutDefaultsThereIsNothingToRestore) {
    LauncherModel *m = start();
    EXPECT_EQ(launcher_model_can_restore_defaults(m), 0);
    EXPECT_EQ(launcher_model_can_restore_defaults(nullptr), 0);
    launcher_model_request_restore_defaults(m);
    EXPECT_EQ(m->restore_confirm, 0);
    const VorlinLauncherCSettings before = m->settings;
    launcher_model_restore_defaults(m);
    EXPECT_EQ(std::memcmp(&before, &m->settings, sizeof before), 0);
}

}  // namespace
