// Players, pads, dead zones, the mouse and the binding captures on the
// PlayStation profile with controllers and analog offered (other
// profiles where a rule depends on them).
#include <cmath>
#include <cstddef>

#include "ops_support.h"

namespace {

using opstest::OpsTest;

// Map All's order of the PlayStation pad's actions.
constexpr int kOrder[24] = {0, 1, 2, 3, 16, 17, 18, 19, 6, 5, 7, 4, 20, 21, 22, 23, 8, 9, 10, 11, 14, 15, 12, 13};

// Calls the launcher model's operations directly, without drawing anything, and reads the results
// from the model's fields. config has to be filled before start(), which makes the model from it;
// later changes, such as another profile or a withdrawn offer, are written into the model itself.
// Steps within a test share that model, so many begin with what the step before left behind. The
// capture tests follow one path: a begin call arms a capture, a set_captured call delivers a key
// or pad input to the armed place, and a cancel or a Map All advance ends it or moves it on.
class Controls : public OpsTest {};

// 4 is the size of one int, so no field or padding may come between DeadzoneP2 and the array. The
// dead zone test below relies on the same six entries.
static_assert(offsetof(VorlinLauncherCSettings, DeadzoneP3) == offsetof(VorlinLauncherCSettings, DeadzoneP2) + 4,
              "players 3 to 8 follow player 2");
// 32 bytes are eight ints of 4, the number of shortcut entries the reset test compares.
static_assert(offsetof(VorlinLauncherCSettings, ws_cells) == offsetof(VorlinLauncherCSettings, shortcut_pads) + 32,
              "the cell count follows the shortcut pads");

TEST_F(Controls, SourceCycleAndThePadTypeThatFollows) {
    config.player_count = 4;
    LauncherModel *m = start();
    m->settings.player_source[2] = 2;
    m->settings.pad_type[2] = 1;
    // From 2 the source wraps to 0, then runs through 1 and 2 and wraps again, so four calls cover
    // every step of the cycle.
    const int sources[] = {0, 1, 2, 0};
    const int types[] = {1, 2, 1, 1};  // none leaves the type; keyboard 2; gamepad 1
    for (int i = 0; i < 4; ++i) {
        launcher_model_cycle_player_src(m, 2);
        EXPECT_EQ(m->settings.player_source[2], sources[i]) << i;
        EXPECT_EQ(m->settings.pad_type[2], types[i]) << i;
    }
    m->settings.player_source[7] = 1;
    launcher_model_cycle_player_src(m, 40);  // limited to player 8
    EXPECT_EQ(m->settings.player_source[7], 2);

    // Without the analog choice, or on a profile with its own modes, the
    // pad type stays.
    m->offers_analog = 0;
    m->settings.pad_type[2] = 1;
    // The source goes from 0 to keyboard here, which would have set type 2 in the loop above; with
    // no analog choice the type stays 1.
    launcher_model_cycle_player_src(m, 2);
    EXPECT_EQ(m->settings.pad_type[2], 1);
    m->offers_analog = 1;
    m->profile = &kSystemProfileGenesis;
    // 6 is one of this profile's own modes. The source still moves on from 1 to 2, so it is the
    // type alone that is held.
    m->settings.pad_type[2] = 6;
    launcher_model_cycle_player_src(m, 2);
    EXPECT_EQ(m->settings.player_source[2], 2);
    EXPECT_EQ(m->settings.pad_type[2], 6);
}

TEST_F(Controls, SetSourceBindsAndUnbindsTheGamepad) {
    config.offers_mouse = 1;
    LauncherModel *m = start();
    const char *guid = "030000004c050000cc09000011810000";
    launcher_model_set_source(m, 1, 2, 7, "DualShock 4", guid);
    EXPECT_EQ(m->settings.player_source[1], 2);
    EXPECT_EQ(m->player_pad_instance[1], 7);
    // The settings store the instance one higher than the model does, 8 for 7, which leaves 0 to
    // mean that no pad is bound.
    EXPECT_EQ(m->settings.pad_instance[1], 8);
    EXPECT_STREQ(m->player_pad_name[1], "DualShock 4");
    EXPECT_STREQ(m->settings.pad_guid[1], guid);
    EXPECT_EQ(m->settings.pad_type[1], 1);
    EXPECT_STREQ(launcher_model_player_src_label(m, 1), "DualShock 4");
    launcher_model_set_source(m, 1, 2, 3, nullptr, guid);
    EXPECT_STREQ(m->player_pad_name[1], "Gamepad");
    EXPECT_STREQ(launcher_model_player_src_label(m, 1), guid);
    launcher_model_set_source(m, 1, 2, 3, nullptr, nullptr);
    EXPECT_STREQ(launcher_model_player_src_label(m, 1), "Gamepad");

    // Both texts are longer than their fields and are cut to 63 and 39 characters, with room left
    // for the terminator.
    const std::string long_name(100, 'n'), long_guid(60, 'f');
    launcher_model_set_source(m, 1, 2, 0, long_name.c_str(), long_guid.c_str());
    EXPECT_EQ(std::strlen(m->player_pad_name[1]), 63u);
    EXPECT_EQ(std::strlen(m->settings.pad_guid[1]), 39u);

    // A source other than gamepad drops the pad data passed with it and clears what was bound
    // before, so nothing of the old pad stays in the settings.
    launcher_model_set_source(m, 1, 1, 9, "ignored", guid);
    EXPECT_EQ(m->settings.player_source[1], 1);
    EXPECT_EQ(m->player_pad_instance[1], 0);
    EXPECT_EQ(m->settings.pad_instance[1], 0);
    EXPECT_STREQ(m->player_pad_name[1], "");
    EXPECT_STREQ(m->settings.pad_guid[1], "");
    EXPECT_EQ(m->settings.pad_type[1], 2);
    EXPECT_STREQ(launcher_model_player_src_label(m, 1), "Keyboard");
    // A source below 0 is raised to 0, none.
    launcher_model_set_source(m, 1, -4, 0, nullptr, nullptr);
    EXPECT_EQ(m->settings.player_source[1], 0);
    EXPECT_STREQ(launcher_model_player_src_label(m, 1), "None");

    // Keyboard and mouse is player 1's.
    launcher_model_set_source(m, 0, 1, 0, nullptr, nullptr);
    // The mouse label needs the keyboard as source, the mouse enabled and the mouse offered;
    // withdrawing the offer below brings back plain "Keyboard" though mouse_enabled is still 1. A
    // player of -2 is read as player 1.
    m->settings.mouse_enabled = 1;
    EXPECT_STREQ(launcher_model_player_src_label(m, 0), "Keyboard + Mouse");
    EXPECT_STREQ(launcher_model_player_src_label(m, -2), "Keyboard + Mouse");
    m->offers_mouse = 0;
    EXPECT_STREQ(launcher_model_player_src_label(m, 0), "Keyboard");
}

TEST_F(Controls, PadModesAndButtonCounts) {
    LauncherModel *m = start();
    struct Case {
        const char *name;
        int player, source, before, mode, after;
    };
    // A keyboard player ends with type 2 whatever is asked. A gamepad player gets the mode limited
    // to 1 and 2, so 5 becomes 2 and -1 becomes 1.
    const Case cases[] = {
        {"keyboard player asks for analog", 0, 1, 2, 1, 2},
        {"keyboard player asks for digital", 0, 1, 1, 2, 2},
        {"gamepad player asks for 5", 0, 2, 1, 5, 2},
        {"gamepad player asks for -1", 0, 2, 2, -1, 1},
        {"player 6 counts as player 2", 5, 2, 2, 1, 1},
    };
    for (const Case &c : cases) {
        // The same limit the operation applies: player index 5 changes the entry of index 1, so
        // that is where the case is set up and checked.
        const int p = c.player > 1 ? 1 : c.player;
        m->settings.player_source[p] = c.source;
        m->settings.pad_type[p] = c.before;
        launcher_model_set_pad_mode(m, c.player, c.mode);
        EXPECT_EQ(m->settings.pad_type[p], c.after) << c.name;
    }
    // Without the analog choice a request for mode 2 leaves the gamepad player's type at 1.
    m->offers_analog = 0;
    launcher_model_set_pad_mode(m, 0, 2);
    EXPECT_EQ(m->settings.pad_type[0], 1);
    m->offers_analog = 1;

    EXPECT_EQ(launcher_model_active_button_count(m, 0), 24);
    m->profile = &kSystemProfileGenesis;  // modes 3 (8 buttons) and 6 (12 buttons)
    // 4 is not one of this profile's modes, so the 1 left by the last case above stays.
    launcher_model_set_pad_mode(m, 1, 4);
    EXPECT_EQ(m->settings.pad_type[1], 1);
    launcher_model_set_pad_mode(m, 1, 3);
    EXPECT_EQ(m->settings.pad_type[1], 3);
    EXPECT_EQ(launcher_model_active_button_count(m, 1), 8);
    EXPECT_EQ(launcher_model_active_button_count(m, 7), 8);  // players past 2 read player 2's mode
    launcher_model_set_pad_mode(m, 1, 6);
    EXPECT_EQ(launcher_model_active_button_count(m, 1), 12);
    // Without a profile the count falls back to 12, and without a model it is 0.
    m->profile = nullptr;
    EXPECT_EQ(launcher_model_active_button_count(m, 0), 12);
    EXPECT_EQ(launcher_model_active_button_count(nullptr, 0), 0);
}

TEST_F(Controls, MultitapShowsPlayersAndLowersTheSelection) {
    config.player_count = 4;
    LauncherModel *m = start();
    ASSERT_EQ(launcher_model_multitap_available(m), 1);
    m->settings.multitap = 1;
    EXPECT_EQ(launcher_model_visible_player_count(m), 4);
    EXPECT_EQ(launcher_model_multitap_enabled(m), 1);
    // Index 2 is player 3, who disappears when the multitap goes off, so the selection drops to
    // index 1. Turning the multitap on again shows four players but does not bring the old
    // selection back.
    m->selected_player = 2;
    launcher_model_toggle_multitap(m);
    EXPECT_EQ(m->settings.multitap, 0);
    EXPECT_EQ(launcher_model_visible_player_count(m), 2);
    EXPECT_EQ(m->selected_player, 1);
    launcher_model_toggle_multitap(m);
    EXPECT_EQ(launcher_model_visible_player_count(m), 4);
    EXPECT_EQ(m->selected_player, 1);

    struct Visible {
        const char *name;
        int players, multitap;
        const LauncherSystemProfile *profile;
        int shown;
    };
    // The player count is limited to 1 to 8, and to 2 unless the multitap is on and the profile is
    // the PlayStation's. Nine players with a multitap thus show 8, four on another console show 2
    // and none still shows 1.
    const Visible cases[] = {
        {"one player", 1, 0, &kSystemProfilePsx, 1},       {"two players", 2, 1, &kSystemProfilePsx, 2},
        {"four, no multitap", 4, 0, &kSystemProfilePsx, 2}, {"eight with multitap", 8, 1, &kSystemProfilePsx, 8},
        {"nine with multitap", 9, 1, &kSystemProfilePsx, 8}, {"four on another console", 4, 1, &kSystemProfileN64, 2},
        {"no players", 0, 0, &kSystemProfilePsx, 1},
    };
    for (const Visible &c : cases) {
        m->player_count = c.players;
        m->settings.multitap = c.multitap;
        m->profile = c.profile;
        EXPECT_EQ(launcher_model_visible_player_count(m), c.shown) << c.name;
    }
    EXPECT_EQ(launcher_model_visible_player_count(nullptr), 1);

    m->profile = &kSystemProfilePsx;
    m->player_count = 2;
    m->settings.multitap = 0;
    launcher_model_toggle_multitap(m);  // two players: no multitap
    EXPECT_EQ(m->settings.multitap, 0);
    EXPECT_EQ(launcher_model_multitap_available(m), 0);

    struct Analog {
        int offers_analog, default_pad_type, available;
    };
    // Analog pads on the multitap are available if analog is offered or if the default pad type is
    // 1. Only the middle row has neither.
    const Analog analog[] = {{1, 2, 1}, {0, 2, 0}, {0, 1, 1}};
    m->player_count = 4;
    for (const Analog &a : analog) {
        m->offers_analog = a.offers_analog;
        m->default_pad_type = a.default_pad_type;
        EXPECT_EQ(launcher_model_multitap_analog_available(m), a.available) << a.offers_analog << a.default_pad_type;
    }
    m->settings.multitap_analog = 0;
    launcher_model_toggle_multitap_analog(m);
    EXPECT_EQ(m->settings.multitap_analog, 1);
    EXPECT_EQ(launcher_model_multitap_analog_enabled(m), 1);
    m->offers_analog = 0;
    m->default_pad_type = 2;
    // While analog is unavailable the toggle does nothing, so the setting keeps its 1. The enabled
    // query still answers 0, because it needs the setting and the availability together.
    launcher_model_toggle_multitap_analog(m);
    EXPECT_EQ(m->settings.multitap_analog, 1);
    EXPECT_EQ(launcher_model_multitap_analog_enabled(m), 0);
}

// The callback is a plain function pointer and cannot capture anything, so the test passes the
// answer through this variable, set before each call.
int s_room_answer = 0;
int room_max(void *, int) { return s_room_answer; }

TEST_F(Controls, NetplayRoomSize) {
    config.player_count = 4;
    LauncherModel *m = start();
    EXPECT_EQ(launcher_model_netplay_room_max_players(m, 0), 4);
    // One player would make a room of one; the size is raised to 2, the smallest a room can have.
    m->player_count = 1;
    EXPECT_EQ(launcher_model_netplay_room_max_players(m, 0), 2);
    VorlinLauncherCNetplayCallbacks client;
    // Zeroed so that the callbacks not set here are null and not random pointers.
    std::memset(&client, 0, sizeof client);
    client.room_type_max_players = room_max;
    m->netplay = &client;
    // The client's answer replaces the player count, which is still 1 here, and is limited to 2 to
    // 8: 12 gives 8, 3 stays 3, and 1 and -5 give 2.
    const std::pair<int, int> answers[] = {{12, 8}, {3, 3}, {1, 2}, {-5, 2}};
    for (const auto &[answer, size] : answers) {
        s_room_answer = answer;
        EXPECT_EQ(launcher_model_netplay_room_max_players(m, 1), size) << answer;
    }
}

TEST_F(Controls, DeadZonesPerPlayerAndTheSharedCycle) {
    LauncherModel *m = start();
    // The value is first limited to 0 to 50, then moved to the next multiple of 5, with 50 going
    // back to 0. So 47 gives 50, 12 gives 15, 73 counts as 50 and gives 0, and -4 counts as 0 and
    // gives 5.
    const std::pair<int, int> cycle[] = {{47, 50}, {50, 0}, {0, 5}, {73, 0}, {-4, 5}, {12, 15}};
    for (const auto &[from, to] : cycle) {
        m->settings.Deadzone = from;
        // 33 is no result of the cycle, so player 2's field can match only if the new value was
        // written to it too.
        m->settings.DeadzoneP2 = 33;
        launcher_model_cycle_deadzone_pct(m);
        EXPECT_EQ(m->settings.Deadzone, to) << from;
        EXPECT_EQ(m->settings.DeadzoneP2, to) << from;
    }
    const std::pair<int, const char *> labels[] = {{30, "30%"}, {80, "50%"}, {-3, "0%"}};
    for (const auto &[value, text] : labels) {
        m->settings.Deadzone = value;
        EXPECT_STREQ(launcher_model_deadzone_pct_label(m), text);
    }
    // Each player's own field: players 3 to 8 in the six ints after player 2.
    int *const fields[8] = {&m->settings.Deadzone,      &m->settings.DeadzoneP2,    &m->settings.DeadzoneP3[0],
                            &m->settings.DeadzoneP3[1], &m->settings.DeadzoneP3[2], &m->settings.DeadzoneP3[3],
                            &m->settings.DeadzoneP3[4], &m->settings.DeadzoneP3[5]};
    for (int p = 0; p < 8; ++p) {
        // Refilled for each player, so a change that lands in another player's field shows as 27
        // in the wrong place.
        for (int q = 0; q < 8; ++q) *fields[q] = 20;
        launcher_model_deadzone_delta(m, p, 7);
        for (int q = 0; q < 8; ++q) EXPECT_EQ(*fields[q], q == p ? 27 : 20) << p << " " << q;
    }
    // A single player's dead zone goes up to 100, beyond the 50 at which the shared cycle and its
    // label stop.
    launcher_model_deadzone_delta(m, 4, 500);
    EXPECT_EQ(m->settings.DeadzoneP3[2], 100);
    launcher_model_deadzone_delta(m, 4, -500);
    EXPECT_EQ(m->settings.DeadzoneP3[2], 0);
    launcher_model_set_deadzone(m, 11, 130);  // player 8
    EXPECT_EQ(m->settings.DeadzoneP3[5], 100);
    launcher_model_set_deadzone(m, -1, -5);
    EXPECT_EQ(m->settings.Deadzone, 0);
}

TEST_F(Controls, MouseAndGyro) {
    config.offers_mouse = 1;
    config.offers_motion = 1;
    LauncherModel *m = start();
    // Binds a pad to player 1 first, so that the switch to the mouse has an instance, a name and a
    // GUID to clear.
    launcher_model_set_source(m, 0, 2, 4, "Pad", "abcd");
    launcher_model_set_mouse_source(m, 1);
    EXPECT_EQ(m->settings.player_source[0], 1);
    EXPECT_EQ(m->player_pad_instance[0], 0);
    EXPECT_EQ(m->settings.pad_instance[0], 0);
    EXPECT_STREQ(m->player_pad_name[0], "");
    EXPECT_STREQ(m->settings.pad_guid[0], "");
    EXPECT_EQ(m->settings.pad_type[0], 2);
    EXPECT_EQ(m->settings.mouse_enabled, 1);
    launcher_model_set_mouse_source(m, 0);
    EXPECT_EQ(m->settings.mouse_enabled, 0);

    // The range is 0.01 to 0.5. NaN compares false with everything, so a limit written with plain
    // comparisons can let it through; here it has to end at the minimum.
    const std::pair<float, float> sensitivity[] = {{0.001f, 0.01f}, {0.9f, 0.5f}, {0.2f, 0.2f}, {NAN, 0.01f}};
    for (const auto &[asked, kept] : sensitivity) {
        launcher_model_set_mouse_sensitivity(m, asked);
        EXPECT_FLOAT_EQ(m->settings.mouse_sensitivity, kept) << asked;
    }
    const std::pair<float, float> gyro[] = {{0.1f, 0.25f}, {9.0f, 4.0f}, {1.5f, 1.5f}};
    for (const auto &[asked, kept] : gyro) {
        launcher_model_set_gyro_sensitivity(m, asked);
        EXPECT_FLOAT_EQ(m->settings.motion_scale, kept) << asked;
    }
    m->settings.mouse_invert_x = 0;
    m->settings.mouse_invert_y = 1;
    launcher_model_toggle_mouse_invert_x(m);
    launcher_model_toggle_mouse_invert_y(m);
    EXPECT_EQ(m->settings.mouse_invert_x, 1);
    EXPECT_EQ(m->settings.mouse_invert_y, 0);
    launcher_model_set_mouse_bind(m, 1, 6);
    // A negative binding is stored as -1, whatever its value.
    launcher_model_set_mouse_bind(m, 2, -7);
    launcher_model_set_mouse_bind(m, 3, 4);
    launcher_model_set_mouse_bind(m, -1, 4);
    EXPECT_EQ(m->settings.mouse_binds[1], 6);
    EXPECT_EQ(m->settings.mouse_binds[2], -1);

    // With the offers withdrawn the setters must change nothing: the source stays gamepad, the
    // mouse stays off and the scale keeps the 1.5 of the last case above.
    m->offers_mouse = 0;
    m->offers_motion = 0;
    m->settings.player_source[0] = 2;
    launcher_model_set_mouse_source(m, 1);
    launcher_model_set_gyro_sensitivity(m, 2.0f);
    EXPECT_EQ(m->settings.player_source[0], 2);
    EXPECT_EQ(m->settings.mouse_enabled, 0);
    EXPECT_FLOAT_EQ(m->settings.motion_scale, 1.5f);
}

// Buttons have names for 0 to 11 and hotkeys for 0 to 17. An index just outside either range gives
// "?", so a caller always has a text to show.
TEST(ControlNames, ButtonsAndHotkeys) {
    const std::pair<int, const char *> buttons[] = {{0, "Up"}, {4, "A"}, {11, "Select"}, {12, "?"}, {-1, "?"}};
    for (const auto &[i, name] : buttons) EXPECT_STREQ(launcher_button_name(i), name) << i;
    const std::pair<int, const char *> hotkeys[] = {{0, "Fullscreen"},         {3, "Pause (dimmed)"},
                                                    {10, "Toggle renderer"},   {13, "Resume live solar"},
                                                    {17, "Fast-forward toggle"}, {18, "?"},
                                                    {-1, "?"}};
    for (const auto &[i, name] : hotkeys) EXPECT_STREQ(launcher_hotkey_name(i), name) << i;
}

// ---- captures -------------------------------------------------------------------------------------

TEST_F(Controls, CaptureStartsSetTheirFlags) {
    LauncherModel *m = start();
    launcher_model_begin_capture(m, 24);  // the PlayStation pad has actions 0..23
    EXPECT_EQ(m->capture_active, 0);
    launcher_model_begin_capture(m, -1);
    EXPECT_EQ(m->capture_active, 0);

    struct Start {
        const char *name;
        void (*begin)(LauncherModel *);
        int active, target, slot, pad, mouse_ok, camera, shortcut, hotkey;
    };
    // The expected camera column is 1 throughout: these starts end a hotkey or shortcut capture
    // but leave the camera flag as it was. A key capture also refuses the mouse, or accepts it,
    // through its own flag, which ends as 1 here.
    const Start starts[] = {
        {"key", [](LauncherModel *x) { launcher_model_begin_capture(x, 23); }, 1, 23, 0, 0, 1, 0, 0, 0},
        {"alternate key", [](LauncherModel *x) { launcher_model_begin_capture_slot(x, 5, 1); }, 1, 5, 1, 0, 1, 0, 0,
         0},
        {"slot 3 is the primary", [](LauncherModel *x) { launcher_model_begin_capture_slot(x, 5, 3); }, 1, 5, 0, 0, 1,
         0, 0, 0},
        {"gamepad", [](LauncherModel *x) { launcher_model_begin_pad_capture(x, 9); }, 1, 9, 0, 1, 1, 0, 0, 0},
    };
    for (const Start &s : starts) {
        // Armed over a running hotkey and camera capture and a shortcut capture.
        m->capture_active = 0;
        m->hotkey_capture = m->camera_capture = m->capture_shortcut = 1;
        m->capture_mouse_ok = 0;
        // Slot 7 is a value no start asks for, so an expected 0 or 1 must have been written by the
        // start.
        m->capture_slot = 7;
        s.begin(m);
        EXPECT_EQ(m->capture_active, s.active) << s.name;
        EXPECT_EQ(m->capture_target, s.target) << s.name;
        EXPECT_EQ(m->capture_slot, s.slot) << s.name;
        EXPECT_EQ(m->capture_pad, s.pad) << s.name;
        EXPECT_EQ(m->capture_mouse_ok, s.mouse_ok) << s.name;
        EXPECT_EQ(m->camera_capture, s.camera) << s.name;
        EXPECT_EQ(m->capture_shortcut, s.shortcut) << s.name;
        EXPECT_EQ(m->hotkey_capture, s.hotkey) << s.name;
    }
    // An out-of-range gamepad capture switches the running one to the pad.
    launcher_model_begin_capture(m, 3);
    launcher_model_begin_pad_capture(m, 30);
    EXPECT_EQ(m->capture_active, 1);
    EXPECT_EQ(m->capture_target, 3);
    EXPECT_EQ(m->capture_pad, 1);
    launcher_model_cancel_capture(m);
    // With nothing armed the same call leaves the pad flag at 0, so a later key capture does not
    // begin with a stale flag.
    launcher_model_begin_pad_capture(m, 30);
    EXPECT_EQ(m->capture_active, 0);
    EXPECT_EQ(m->capture_pad, 0);
}

TEST_F(Controls, HotkeyAndCameraCapturesClearAPadCapture) {
    LauncherModel *m = start();
    launcher_model_begin_pad_capture(m, 4);
    launcher_model_begin_hk_capture(m, 17);
    EXPECT_EQ(m->capture_active, 0);
    EXPECT_EQ(m->hotkey_capture, 1);
    EXPECT_EQ(m->hotkey_target, 17);
    // Hotkeys end at 17, so 18 is refused and the running capture keeps its target.
    launcher_model_begin_hk_capture(m, 18);
    EXPECT_EQ(m->hotkey_target, 17);
    launcher_model_cancel_capture(m);  // leaves the hotkey capture
    EXPECT_EQ(m->hotkey_capture, 1);
    launcher_model_cancel_hk_capture(m);
    EXPECT_EQ(m->hotkey_capture, 0);

    launcher_model_begin_pad_capture(m, 4);
    launcher_model_begin_hk_capture(m, 2);
    // A camera start clears the gamepad and hotkey captures, although the key and gamepad starts
    // leave a camera capture alone. 11 is the last camera target; the 12 below is refused.
    launcher_model_begin_camera_capture(m, 11);
    EXPECT_EQ(m->capture_active, 0);
    EXPECT_EQ(m->capture_pad, 0);
    EXPECT_EQ(m->hotkey_capture, 0);
    EXPECT_EQ(m->camera_capture, 1);
    EXPECT_EQ(m->camera_target, 11);
    launcher_model_begin_camera_capture(m, 12);
    EXPECT_EQ(m->camera_target, 11);
    launcher_model_cancel_camera_capture(m);
    EXPECT_EQ(m->camera_capture, 0);
    launcher_model_begin_camera_capture(nullptr, 0);
    launcher_model_cancel_camera_capture(nullptr);
}

TEST_F(Controls, DeliveryReachesTheSelectedPlayerOrTheShortcut) {
    config.offers_assist_binds = 1;
    LauncherModel *m = start();
    m->selected_player = 3;
    launcher_model_begin_capture(m, 14);
    launcher_model_set_captured_pad(m, 55);  // a key capture takes no pad input
    EXPECT_EQ(m->settings.pad_binds[3][14], 0);
    launcher_model_set_captured_key(m, 0x20);
    EXPECT_EQ(m->settings.key_binds[3][14], 0x20);
    EXPECT_EQ(m->capture_active, 1);  // the shell ends it
    // Arming again over the running key capture switches what is accepted: the key delivered next
    // is ignored and the pad input is stored.
    launcher_model_begin_pad_capture(m, 14);
    launcher_model_set_captured_key(m, 0x21);
    EXPECT_EQ(m->settings.key_binds[3][14], 0x20);
    launcher_model_set_captured_pad(m, 1005);
    EXPECT_EQ(m->settings.pad_binds[3][14], 1005);
    launcher_model_cancel_capture(m);
    // After the cancel nothing is armed, so this key must not replace the 0x20 stored before.
    launcher_model_set_captured_key(m, 0x22);
    EXPECT_EQ(m->settings.key_binds[3][14], 0x20);

    // The shortcut flag sends the delivery to the shortcut arrays, not to the selected player's
    // bindings. The last argument picks the pad, 1, or a key, 0.
    launcher_model_begin_assist_capture(m, 2, 1);
    EXPECT_EQ(m->capture_shortcut, 1);
    EXPECT_EQ(m->capture_pad, 1);
    launcher_model_set_captured_pad(m, 77);
    EXPECT_EQ(m->settings.shortcut_pads[2], 77);
    launcher_model_begin_assist_capture(m, 1, 0);
    launcher_model_set_captured_key(m, 0x46);
    EXPECT_EQ(m->settings.shortcut_keys[1], 0x46);
    launcher_model_cancel_capture(m);
    EXPECT_EQ(m->capture_shortcut, 0);
    launcher_model_begin_assist_capture(m, 4, 0);  // four shortcut rows
    EXPECT_EQ(m->capture_active, 0);
    m->offers_assist_binds = 2;  // the rows exist only with the flag equal to 1
    launcher_model_begin_assist_capture(m, 0, 0);
    EXPECT_EQ(m->capture_active, 0);
}

// One Map All run: every capture armed in order, each delivered binding
// stored at its action.
void run_map_all(LauncherModel *m, bool pad) {
    // Bindings go to the selected player, so the index is kept for the check at the end.
    const int p = m->selected_player;
    launcher_model_begin_map_all(m);
    ASSERT_EQ(m->map_all, 1);
    for (int step = 0; step < 24; ++step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(m->capture_active, 1);
        EXPECT_EQ(m->capture_pad, pad ? 1 : 0);
        EXPECT_EQ(m->capture_target, kOrder[step]);
        EXPECT_EQ(m->map_all_step, step);
        // Each step delivers its own number, so a binding stored at the wrong action is noticed.
        // Step 4, for example, delivers key 1004, which belongs at action 16.
        if (pad) launcher_model_set_captured_pad(m, 200 + step);
        else launcher_model_set_captured_key(m, 1000 + step);
        // The delivery only stores the binding; this call arms the next action, or ends the run
        // after the last one.
        launcher_model_map_all_advance(m);
        // The advance after step 23 ends the run and clears the flag, so it can be checked only up
        // to step 22.
        if (step < 23) {
            EXPECT_EQ(m->map_all_pad, pad ? 1 : 0);
        }
    }
    EXPECT_EQ(m->capture_active, 0);
    EXPECT_EQ(m->capture_pad, 0);
    EXPECT_EQ(m->map_all, 0);
    EXPECT_EQ(m->map_all_pad, 0);
    EXPECT_EQ(m->map_all_step, 0);
    EXPECT_EQ(m->capture_shortcut, 0);
    EXPECT_EQ(m->hotkey_capture, 0);
    // Checked once more when the run is over, to show that no later step overwrote an earlier one.
    for (int step = 0; step < 24; ++step) {
        const int stored = pad ? m->settings.pad_binds[p][kOrder[step]] : m->settings.key_binds[p][kOrder[step]];
        EXPECT_EQ(stored, (pad ? 200 : 1000) + step) << step;
    }
}

TEST_F(Controls, MapAllWalksThePadInItsOrder) {
    config.player_count = 4;
    LauncherModel *m = start();
    struct Case {
        const char *name;
        int player, source;
        const char *guid;
        bool pad;
    };
    // Map All captures pad input only for a gamepad player whose GUID is known. A gamepad player
    // without one gets key captures, just like a keyboard player.
    const Case cases[] = {
        {"keyboard player", 1, 1, "", false},
        {"gamepad player without a GUID", 2, 2, "", false},
        {"gamepad player with its GUID", 3, 2, "03000000de280000ff11000001000000", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m->selected_player = c.player;
        m->settings.player_source[c.player] = c.source;
        std::snprintf(m->settings.pad_guid[c.player], sizeof m->settings.pad_guid[c.player], "%s", c.guid);
        // Clears the bindings of all eight players, so that those left by the case before cannot
        // pass for new ones.
        std::memset(m->settings.key_binds, 0, sizeof m->settings.key_binds);
        std::memset(m->settings.pad_binds, 0, sizeof m->settings.pad_binds);
        run_map_all(m, c.pad);
        for (int q = 0; q < 8; ++q) {
            if (q != c.player) {
                // Action 0 is the first one a run binds, so it is enough to show a run that wrote
                // to the wrong player.
                EXPECT_EQ(m->settings.key_binds[q][0] + m->settings.pad_binds[q][0], 0) << q;
            }
        }
    }
    launcher_model_map_all_advance(m);  // nothing while no Map All runs
    EXPECT_EQ(m->capture_active, 0);

    // Cancelled half way.
    launcher_model_begin_map_all(m);
    // Moves on without a delivery, so the run stands at step 1 when it is cancelled. Cancelling
    // the capture must end Map All too, not just the armed action.
    launcher_model_map_all_advance(m);
    launcher_model_cancel_capture(m);
    EXPECT_EQ(m->map_all, 0);
    EXPECT_EQ(m->map_all_step, 0);
    EXPECT_EQ(m->capture_active, 0);

    // Only the PlayStation profile has Map All.
    m->profile = &kSystemProfileSnes;
    launcher_model_begin_map_all(m);
    EXPECT_EQ(m->map_all, 0);
    EXPECT_EQ(m->capture_active, 0);
}

TEST_F(Controls, ResetsCopyTheHostsDefaults) {
    VorlinLauncherCSettings defaults = opstest::psx_settings();
    // Distinct numbers for each action of player 8, so a copy from another player or a shifted one
    // would not match.
    for (int i = 0; i < 24; ++i) {
        defaults.key_binds[7][i] = 300 + i;
        defaults.pad_binds[7][i] = 400 + i;
    }
    const int key_defaults[8] = {11, 12, 13, 14, 0, 0, 0, 0};
    const int pad_defaults[8] = {21, 22, 23, 24, 0, 0, 0, 0};
    // The config takes addresses of locals, which live until the test ends and so outlast the
    // model's use of them.
    config.defaults = &defaults;
    config.shortcut_key_defaults = &key_defaults;
    config.shortcut_pad_defaults = &pad_defaults;
    config.offers_assist_binds = 1;
    LauncherModel *m = start();
    std::memset(m->settings.key_binds[7], 0, sizeof m->settings.key_binds[7]);
    std::memset(m->settings.pad_binds[6], 0, sizeof m->settings.pad_binds[6]);
    // 99 and 98 occur in neither list of defaults, so all eight entries must be copied, the zeros
    // at the end included.
    for (int &k : m->settings.shortcut_keys) k = 99;
    for (int &k : m->settings.shortcut_pads) k = 98;
    launcher_model_reset_player_bindings(m, 20);  // player 8
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(m->settings.key_binds[7][i], 300 + i);
        EXPECT_EQ(m->settings.pad_binds[7][i], 400 + i);
    }
    launcher_model_reset_assist_bindings(m);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(m->settings.shortcut_keys[i], key_defaults[i]) << i;
        EXPECT_EQ(m->settings.shortcut_pads[i], pad_defaults[i]) << i;
    }

    // Without the shortcut rows the reset of a player's bindings is held back as well, not just
    // that of the shortcuts: the cleared key stays 0 and the shortcut stays 99.
    m->offers_assist_binds = 0;
    std::memset(m->settings.key_binds[7], 0, sizeof m->settings.key_binds[7]);
    for (int &k : m->settings.shortcut_keys) k = 99;
    launcher_model_reset_player_bindings(m, 7);
    launcher_model_reset_assist_bindings(m);
    EXPECT_EQ(m->settings.key_binds[7][0], 0);
    EXPECT_EQ(m->settings.shortcut_keys[0], 99);
    m->offers_assist_binds = 1;
    // The offer is back at 1 here, so it is the missing defaults alone that stop the reset.
    m->has_factory = 0;
    launcher_model_reset_player_bindings(m, 7);
    EXPECT_EQ(m->settings.key_binds[7][0], 0);
}

}  // namespace
