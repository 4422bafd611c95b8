// The player's gamepad: which one opens, what the host frame's added and
// removed events make of it, the rumble stopped when it closes, what the
// serial port is told of the pad, and the stores of every sampled frame.
#include <memory>

#include "tests/pad/recorders.h"

namespace pad_test {
namespace {

using Devices = RecordedWorld;

// The complete text expected for one opening. Tests compare the whole captured output with it, so
// a second opening or an extra line fails them too.
std::string opened_line(const char *name) {
    return std::string("tolvane runtime: opened controller for slot: ") + name + "\n";
}

// The host frame on a gamepad-removed event.
std::string removed_event() {
    std::string out;
    PadWorld::captured(
        [] {
            // Closing has to come first, because a refresh leaves an open pad alone and would
            // choose nothing. Closing keeps the player's GUID, and the refresh uses that to find
            // the same pad again.
            close_player(g_players);
            refresh_player_devices();
        },
        &out);
    return out;
}

TEST_F(Devices, TheRememberedPadIsPreferredOverAnEarlierOne) {
    VirtualPad first("First Pad", 1), remembered("Remembered Pad", 2);
    // With equal GUIDs the choice could not be told from plain list order.
    ASSERT_NE(first.guid(), remembered.guid());
    g_players.source = PLAYER_INPUT_GAMEPAD;
    std::snprintf(g_players.guid, sizeof g_players.guid, "%s", remembered.guid().c_str());
    std::string out;
    captured(refresh_player_devices, &out);
    EXPECT_EQ(out, opened_line("Remembered Pad"));
    EXPECT_EQ(g_players.joystick_id, int32_t(remembered.id()));
    EXPECT_EQ(std::string(g_players.guid), remembered.guid());
}

TEST_F(Devices, WithoutARememberedPadTheFirstOpensAndIsRemembered) {
    // Two pads, so that opening the first is a choice by list order and not the lack of an
    // alternative.
    VirtualPad first("First Pad", 1), second("Second Pad", 2);
    g_players.source = PLAYER_INPUT_GAMEPAD;
    std::snprintf(g_players.guid, sizeof g_players.guid, "%s", "00000000000000000000000000000000");
    std::string out;
    captured(refresh_player_devices, &out);
    EXPECT_EQ(out, opened_line("First Pad"));
    EXPECT_EQ(g_players.joystick_id, int32_t(first.id()));
    EXPECT_EQ(std::string(g_players.guid), first.guid()) << "the opened pad's GUID replaces the one asked for";
}

TEST_F(Devices, APadWithoutANameIsUnnamed) {
    VirtualPad pad("", 3);
    std::string out;
    captured([] { g_players.source = PLAYER_INPUT_GAMEPAD; refresh_player_devices(); }, &out);
    EXPECT_EQ(out, opened_line("(unnamed)"));
}

TEST_F(Devices, AnOpenPadStaysOpenAndIsNotChosenAgain) {
    VirtualPad first("First Pad", 1);
    gamepad_player(PAD_MODE_ANALOG);
    SDL_Gamepad *open = g_players.gamepad;
    ASSERT_NE(open, nullptr);
    VirtualPad second("Second Pad", 2);
    std::string out;
    captured(refresh_player_devices, &out);  // the gamepad-added event
    // No output means no opening took place, and the unchanged pointer below shows that the handle
    // was not swapped.
    EXPECT_EQ(out, "");
    EXPECT_EQ(g_players.gamepad, open);
}

TEST_F(Devices, NoGamepadConnectedOpensNothing) {
    std::string out;
    captured([] { g_players.source = PLAYER_INPUT_GAMEPAD; refresh_player_devices(); }, &out);
    EXPECT_EQ(out, "");
    EXPECT_EQ(g_players.gamepad, nullptr);
    // -1 stands for no open gamepad. The pad stays plugged in because the keyboard can still drive
    // a gamepad player's pad.
    EXPECT_EQ(g_players.joystick_id, -1);
    EXPECT_EQ(sio_get_pad_connected(0), 1) << "a gamepad player's pad is plugged in all the same";
}

TEST_F(Devices, RemovingAPadReopensTheRememberedOneWhileItIsAttached) {
    VirtualPad other("Other Pad", 1), mine("My Pad", 2);
    gamepad_player(PAD_MODE_ANALOG, mine.guid());
    ASSERT_EQ(g_players.joystick_id, int32_t(mine.id()));

    // Another pad's removal also closes the player's own. The kept GUID brings back My Pad, which
    // is now the only one attached.
    other.detach();
    EXPECT_EQ(removed_event(), opened_line("My Pad"));
    EXPECT_EQ(g_players.joystick_id, int32_t(mine.id()));

    // Attached before My Pad goes, so the refresh has something to fall back on.
    VirtualPad spare("Spare Pad", 3);
    const std::string my_guid = mine.guid();
    mine.detach();
    EXPECT_EQ(removed_event(), opened_line("Spare Pad"));
    EXPECT_EQ(g_players.joystick_id, int32_t(spare.id()));
    // Opening the fallback replaces the remembered GUID, so the preference moves to Spare Pad.
    EXPECT_NE(std::string(g_players.guid), my_guid);
}

TEST_F(Devices, RemovingTheLastPadLeavesThePlayerWithoutOne) {
    // Held by pointer so that the pad can be destroyed, and thereby unplugged, in the middle of
    // the test.
    auto pad = std::make_unique<VirtualPad>("Only Pad", 1);
    gamepad_player(PAD_MODE_ANALOG);
    const std::string guid = pad->guid();
    pad.reset();
    EXPECT_EQ(removed_event(), "");
    EXPECT_EQ(g_players.gamepad, nullptr);
    EXPECT_EQ(g_players.joystick_id, -1);
    EXPECT_EQ(std::string(g_players.guid), guid) << "kept for when it returns";

    // Attached ahead of the returning pad, so list order alone would open this one. The GUID kept
    // through the removal decides for the other.
    VirtualPad other("Other Pad", 2);
    VirtualPad back("Only Pad", 1);  // the same name, vendor and product: the same GUID
    ASSERT_EQ(back.guid(), guid);
    std::string out;
    captured(refresh_player_devices, &out);  // the gamepad-added event
    EXPECT_EQ(g_players.joystick_id, int32_t(back.id()));
}

TEST_F(Devices, ClosingWhileRumblingSendsOneStop) {
    VirtualPad pad("Rumble Pad", 1);
    gamepad_player(PAD_MODE_ANALOG);
    // Starts a real rumble of five seconds, so SDL has something running when the pad is closed.
    ASSERT_TRUE(SDL_RumbleGamepad(g_players.gamepad, 0x4000, 0x8000, 5000));
    // The player's rumble fields are set by hand to non-zero values, so that the zeros checked
    // after closing prove a reset.
    g_players.rumble_small = 0x40;
    g_players.rumble_large = 0x80;
    g_players.rumble_sent = 1;
    g_players.rumble_failed = 1;
    // Drops the start recorded above. What remains after closing is the stop alone, one pair of
    // zeros.
    pad.rumbles.clear();
    const std::string guid = g_players.guid;
    close_player(g_players);
    EXPECT_EQ(pad.rumbles, (std::vector<std::pair<uint16_t, uint16_t>>{{0, 0}}));
    EXPECT_EQ(g_players.gamepad, nullptr);
    EXPECT_EQ(g_players.joystick_id, -1);
    EXPECT_EQ(g_players.rumble_small, 0);
    EXPECT_EQ(g_players.rumble_large, 0);
    EXPECT_EQ(g_players.rumble_sent, 0);
    EXPECT_EQ(g_players.rumble_failed, 0);
    EXPECT_EQ(std::string(g_players.guid), guid);
}

TEST_F(Devices, ClosingAQuietPadSendsNoRumble) {
    VirtualPad pad("Quiet Pad", 1);
    gamepad_player(PAD_MODE_ANALOG);
    close_player(g_players);
    // With no rumble marked as sent, closing skips the stop command.
    EXPECT_TRUE(pad.rumbles.empty());
    EXPECT_EQ(g_players.gamepad, nullptr);
}

TEST_F(Devices, AKeyboardPlayerLetsTheGamepadGo) {
    VirtualPad pad("Test Pad", 1);
    gamepad_player(PAD_MODE_ANALOG);
    ASSERT_NE(g_players.gamepad, nullptr);
    // Marked as rumbling, to show that changing the source goes through the same reset as a close.
    g_players.rumble_sent = 1;
    keyboard_player(PAD_MODE_ANALOG);
    EXPECT_EQ(g_players.gamepad, nullptr);
    EXPECT_EQ(g_players.rumble_sent, 0);
    EXPECT_EQ(SDL_GetGamepadFromID(pad.id()), nullptr) << "closed in SDL too";
}

TEST_F(Devices, OpeningClearsRumbleSent) {
    VirtualPad pad("Test Pad", 1);
    // A mark left over from an earlier pad must not carry over to the one that opens now.
    g_players.rumble_sent = 1;
    gamepad_player(PAD_MODE_ANALOG);
    EXPECT_EQ(g_players.rumble_sent, 0);
}

TEST_F(Devices, JoystickIdsByPosition) {
    VirtualPad a("A", 1), b("B", 2);
    EXPECT_EQ(psx_sdl_joystick_id_for_index(0), int(a.id()));
    EXPECT_EQ(psx_sdl_joystick_id_for_index(1), int(b.id()));
    // A position past the end or below zero gives 0, which SDL uses for no joystick and not as the
    // id of a real one.
    EXPECT_EQ(psx_sdl_joystick_id_for_index(2), 0);
    EXPECT_EQ(psx_sdl_joystick_id_for_index(-1), 0);
}

// ---- what the serial port is told of the pad ---------------------------------------------

// Whether the pad takes configuration mode: entered, seen in a poll's id,
// left again.
bool takes_configuration() {
    // Command 0x43 switches configuration mode: a fourth byte of 1 enters it and 0 leaves it. A
    // pad in that mode answers polls with id 0xF3, whatever its type was before.
    sio_test::exchange_bytes({0x01, 0x43, 0x00, 0x01, 0x00});
    const bool in = poll_pad().id == 0xF3;
    // Nine bytes, because a pad in configuration mode exchanges full-length frames. The answer is
    // stored first so that the mode is left before the function returns, and later polls see the
    // normal id.
    sio_test::exchange_bytes({0x01, 0x43, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    return in;
}

// The fields up to config_capable are the set-up, and the last three are what the port must
// report. initial_mode and config_capable are read only when policy is true.
struct PublishCase {
    const char *what;
    int source, mode;
    bool policy;
    int initial_mode, config_capable;
    int connected, analog;
    bool configurable;
};

void PrintTo(const PublishCase &c, std::ostream *out) { *out << c.what; }

class Publish : public Devices, public ::testing::WithParamInterface<PublishCase> {};

TEST_P(Publish, TellsThePortWhatThePadIs) {
    const PublishCase &c = GetParam();
    VirtualPad pad("Test Pad", 1);
    // In place before the refresh, since that is when the port is told the pad's type and whether
    // it can be configured.
    if (c.policy)
        g_mod_controller_policy = {[](const ControllerPolicyContext *) { return 1; }, c.initial_mode,
                                   c.config_capable};
    // The port starts with the opposite of each expected value and with sticks off centre, so a
    // match afterwards proves that the refresh wrote it.
    sio_set_pad_connected(0, !c.connected);
    sio_set_pad_analog(0, !c.analog, 1, 2, 3, 4);
    g_players.source = c.source;
    g_players.mode = c.mode;
    quietly(refresh_player_devices);
    EXPECT_EQ(sio_get_pad_connected(0), c.connected);
    EXPECT_EQ(sio_get_pad_analog(0), c.analog);
    EXPECT_EQ(port_sticks(), (std::vector<int>{128, 128, 128, 128}));
    if (c.connected) {
        EXPECT_EQ(takes_configuration(), c.configurable);
    }
}

// Without a policy, a connected pad can be configured exactly when it is analog, and a keyboard
// player's pad is digital even in analog mode. With a policy, its initial mode and its capability
// replace both answers, so a digital pad can be configurable and an analog one not. Without a
// source the pad is unplugged, yet its type still follows the mode.
INSTANTIATE_TEST_SUITE_P(
    Cases, Publish,
    ::testing::Values(PublishCase{"gamepad, analog", PLAYER_INPUT_GAMEPAD, PAD_MODE_ANALOG, false, 0, 0, 1, 1, true},
                      PublishCase{"gamepad, digital", PLAYER_INPUT_GAMEPAD, PAD_MODE_DIGITAL, false, 0, 0, 1, 0, false},
                      PublishCase{"keyboard, analog mode", PLAYER_INPUT_KEYBOARD, PAD_MODE_ANALOG, false, 0, 0, 1, 0,
                                  false},
                      PublishCase{"no source", PLAYER_INPUT_NONE, PAD_MODE_ANALOG, false, 0, 0, 0, 1, false},
                      PublishCase{"policy: digital first, configurable", PLAYER_INPUT_GAMEPAD, PAD_MODE_ANALOG,
                                  true, PAD_MODE_DIGITAL, 1, 1, 0, true},
                      PublishCase{"policy: analog first, not configurable", PLAYER_INPUT_KEYBOARD,
                                  PAD_MODE_DIGITAL, true, PAD_MODE_ANALOG, 0, 1, 1, false}));

TEST_F(Devices, NetplayOwnsThePad) {
    VirtualPad pad("Test Pad", 1);
    g_rec.netplay_on = true;
    // Unplugged beforehand: a gamepad player's refresh would normally plug the pad in, so a 0
    // afterwards shows that the port was not touched.
    sio_set_pad_connected(0, 0);
    g_players.source = PLAYER_INPUT_GAMEPAD;
    quietly(refresh_player_devices);
    EXPECT_NE(g_players.gamepad, nullptr) << "the gamepad opens";
    EXPECT_EQ(sio_get_pad_connected(0), 0) << "the port is left to netplay";
    EXPECT_EQ(sio_get_pad_analog(0), 0);
}

// ---- every sampled frame -----------------------------------------------------------------

TEST_F(Devices, EachSampledFrameStoresTheWordTheSticksAndTheTypeOnce) {
    VirtualPad pad("Test Pad", 1);
    // A policy that follows the d-pad: digital while it is held.
    g_mod_controller_policy = {[](const ControllerPolicyContext *c) { return c->dpad_active ? 2 : 1; },
                               PAD_MODE_ANALOG, 1};
    gamepad_player(PAD_MODE_ANALOG);
    // Giving the player its source also stores to the port. Clearing here lets the counters be
    // compared directly with the frame number.
    g_rec = Recorders{};

    // One sampled frame: the input held, then what the port must hold and the poll must return.
    // The second frame holds the d-pad and turns digital; the third has the stick alone and is
    // analog again, so full left becomes byte 0 and presses no button.
    struct Frame {
        int button;           // held this frame, or -1
        int16_t left_x;
        uint8_t id;           // seen by the poll after the sample
        uint16_t buttons;
        std::vector<int> sticks;  // as the port holds them
    } frames[] = {
        {SOUTH, 32767, 0x73, 0xBFFF, {255, 128, 128, 128}},
        {DUP, 0, 0x41, 0xFFEF, {128, 128, 128, 128}},
        {-1, -32768, 0x73, 0xFFFF, {0, 128, 128, 128}},
    };
    int n = 0;
    for (const Frame &f : frames) {
        // Sets both buttons on each frame, which also releases the one held in the frame before.
        for (int b : {SOUTH, DUP}) pad.button(b, b == f.button);
        pad.axis(LEFTX, f.left_x);
        sample_pad_into_sio(0);
        ++n;
        SCOPED_TRACE("frame " + std::to_string(n));
        // The counters run on across frames, so being equal to n means exactly one store of each
        // kind per sample, even when the type changes.
        EXPECT_EQ(g_rec.state_stores, n);
        EXPECT_EQ(g_rec.stick_stores, n);
        EXPECT_EQ(g_rec.type_requests, n);
        EXPECT_EQ(port_word(), f.buttons);
        EXPECT_EQ(port_sticks(), f.sticks);
        const Poll p = poll_pad();
        EXPECT_EQ(p.id, f.id);
        EXPECT_EQ(p.buttons, f.buttons);
        ASSERT_EQ(g_rec.pad_notes.size(), size_t(n));
        const PadNote &note = g_rec.pad_notes.back();
        EXPECT_EQ(note.slot, 0);
        EXPECT_EQ(note.buttons, f.buttons);
        EXPECT_EQ(note.sticks, f.sticks);
        // The note carries the type chosen for this very frame, the same one that the poll's id
        // shows.
        EXPECT_EQ(note.analog, f.id == 0x73);
    }
    // One request per frame, 1 for analog and 0 for digital, matching the ids 0x73, 0x41 and 0x73.
    EXPECT_EQ(g_rec.requested_types, (std::vector<int>{1, 0, 1}));
}

// ---- the start diagnostics ---------------------------------------------------------------

TEST_F(Devices, TheStartDiagnosticsSeeEachFrame) {
    VirtualPad pad("Test Pad", 1);
    gamepad_player(PAD_MODE_DIGITAL);
    g_rec.consumer_on = true;
    g_rec.bisect_on = true;
    sample_pad_into_sio(0);
    pad.button(START, true);
    sample_pad_into_sio(0);
    ASSERT_EQ(g_rec.consumer_notes.size(), 2u);
    // Frames are counted from 1, and the bisect lines carry the same number while the consumer
    // diagnostics are on.
    EXPECT_EQ(g_rec.consumer_notes[0].frame, 1u);
    EXPECT_EQ(g_rec.consumer_notes[0].buttons, 0xFFFF);
    EXPECT_EQ(g_rec.consumer_notes[1].slot, 0);
    EXPECT_EQ(g_rec.consumer_notes[1].frame, 2u);
    // Start is bit 3, so pressing it turns 0xFFFF into 0xFFF7.
    EXPECT_EQ(g_rec.consumer_notes[1].buttons, 0xFFF7);
    ASSERT_EQ(g_rec.bisect_lines.size(), 2u);
    const BisectLine &b = g_rec.bisect_lines[1];
    EXPECT_EQ(b.path, "offline");
    EXPECT_EQ(b.frame, 2u);
    // Start is followed from the host device through capture to the serial port. With nothing
    // withholding it, the stages agree within the one sample.
    EXPECT_EQ(b.host_start, 1);
    EXPECT_EQ(b.captured_start, 1);
    EXPECT_EQ(b.debounced_start, 1);
    EXPECT_EQ(b.sio_start, 1);
    EXPECT_EQ(b.latch, 1);
    EXPECT_EQ(b.tip_hold, 0);
    EXPECT_EQ(b.resim, 0);
    EXPECT_EQ(g_rec.bisect_lines[0].host_start, 0);

    // Withheld by the guard: the host sees Start, the pad does not.
    g_savestate_input_guard_min_until = uint32_t(g_now_ms + 90);
    // The clock has not moved, so the next sample falls before both ticks and gets the neutral
    // state although Start is still held.
    g_savestate_input_guard_max_until = uint32_t(g_now_ms + 700);
    sample_pad_into_sio(0);
    // Fetched anew after the sample: the added line may have moved the vector's storage, which
    // would leave the earlier reference b dangling.
    const BisectLine &g = g_rec.bisect_lines.back();
    // The host's Start is read ahead of the guard, so a press that was withheld can be told from
    // one that was not made.
    EXPECT_EQ(g.host_start, 1);
    EXPECT_EQ(g.captured_start, 0);
    EXPECT_EQ(g.sio_start, 0);
}

TEST_F(Devices, AKeyboardPlayersHostStartIsItsKey) {
    keyboard_player(PAD_MODE_DIGITAL);
    g_rec.bisect_on = true;
    // The key bound to Start. A keyboard player has no open gamepad, so the host's Start must come
    // from the key.
    g_keys[KEY_RETURN] = true;
    sample_pad_into_sio(0);
    ASSERT_EQ(g_rec.bisect_lines.size(), 1u);
    EXPECT_EQ(g_rec.bisect_lines[0].host_start, 1);
    // The frame number comes from the consumer diagnostics' count, so it stays 0 here although a
    // frame was sampled.
    EXPECT_EQ(g_rec.bisect_lines[0].frame, 0u) << "the consumer diagnostics are off";
    EXPECT_TRUE(g_rec.consumer_notes.empty());
}

}  // namespace
}  // namespace pad_test
