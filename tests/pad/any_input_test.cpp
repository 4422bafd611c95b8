// PSX_DEV_INPUT on (here " Yes ", set before the switch is first read):
// every connected gamepad and the keyboard drive the pad, whatever the
// player's source, each gamepad through its own map.
#include <stdlib.h>

#include "tests/pad/pad_world.h"

namespace pad_test {
namespace {

// Runs during static initialisation, so the variable is in place before a test body can cause the
// first read, and the 1 replaces a value already set in the environment. setenv returns 0 on
// success, which TheSwitchIsReadOnce asserts.
const int kSwitchOn = setenv("PSX_DEV_INPUT", " Yes ", 1);

// The pads attach in the order the members are declared, so A comes before B in the gamepad list.
// The stick test depends on that order.
class AnyInput : public PadWorld {
protected:
    VirtualPad a_{"Pad A", 1};
    VirtualPad b_{"Pad B", 2};
};

TEST_F(AnyInput, TheSwitchIsReadOnce) {
    ASSERT_EQ(kSwitchOn, 0);
    EXPECT_TRUE(dev_any_input_enabled());
    // The first answer is kept: a value set after it changes nothing.
    setenv("PSX_DEV_INPUT", "0", 1);
    EXPECT_TRUE(dev_any_input_enabled());
    setenv("PSX_DEV_INPUT", " Yes ", 1);
}

TEST_F(AnyInput, EveryPadDrivesThePadWithoutASource) {
    // Unplugged first, so the 1 below can come only from the refresh.
    sio_set_pad_connected(0, 0);
    quietly(refresh_player_devices);
    EXPECT_EQ(sio_get_pad_connected(0), 1) << "plugged in without a source";
    EXPECT_EQ(g_players.gamepad, nullptr);

    // Three devices press one button each in the same frame, and the sample merges them into one
    // word. Bits are active low, so each press clears its own.
    b_.button(SOUTH, true);
    a_.button(DUP, true);
    g_keys[KEY_RETURN] = true;
    sample_pad_into_sio(0);
    const Poll p = poll_pad();
    EXPECT_EQ(p.id, 0x73) << "the player's mode, analog";
    EXPECT_EQ(p.buttons, 0xFFFF & ~CROSS_BIT & ~UP_BIT & ~START_BIT);
    EXPECT_NE(SDL_GetGamepadFromID(a_.id()), nullptr) << "opened for the sample and left open";
    EXPECT_NE(SDL_GetGamepadFromID(b_.id()), nullptr);
}

TEST_F(AnyInput, TheLastMovedStickInListOrderWins) {
    a_.axis(LEFTX, 32767);
    a_.axis(RIGHTY, -32768);
    sample_pad_into_sio(0);
    EXPECT_EQ(port_sticks(), (std::vector<int>{255, 128, 128, 0}));
    b_.axis(LEFTX, -32768);
    // The winner is chosen per stick, not per pad: B is later in the list and takes the left stick
    // from A's 255, but its right stick is idle, so A's 0 stays in the last byte.
    sample_pad_into_sio(0);
    EXPECT_EQ(port_sticks(), (std::vector<int>{0, 128, 128, 0})) << "B's left stick, A's right";
    b_.axis(LEFTX, 0);
    a_.axis(LEFTX, 0);
    b_.axis(LEFTY, 2000);  // inside the dead zone: no move
    sample_pad_into_sio(0);
    EXPECT_EQ(port_sticks(), (std::vector<int>{128, 128, 128, 0}));
}

TEST_F(AnyInput, AGamepadPlayersOtherPadsCountToo) {
    gamepad_player(PAD_MODE_DIGITAL);
    ASSERT_EQ(g_players.joystick_id, int32_t(a_.id()));
    // The player owns A, yet B's stick still becomes a d-pad press, while the id follows the
    // player's digital mode.
    b_.axis(LEFTX, 32767);  // B's stick on a digital pad: Right
    a_.button(EAST, true);
    sample_pad_into_sio(0);
    const Poll p = poll_pad();
    EXPECT_EQ(p.id, 0x41);
    EXPECT_EQ(p.buttons, 0xFFFF & ~RIGHT_BIT & ~0x2000);
}

TEST_F(AnyInput, EachPadHasItsOwnMap) {
    // Pad B's Cross and Circle change places.
    ControllerMap mine = controller_map;
    mine[4].sources = {ControllerSource{CONTROLLER_SOURCE_BUTTON, EAST}};
    mine[5].sources = {ControllerSource{CONTROLLER_SOURCE_BUTTON, SOUTH}};
    // Filed under B's GUID alone, so A has no entry of its own and falls back to controller_map.
    controller_maps_by_guid[b_.guid()] = mine;
    b_.button(EAST, true);
    sample_pad_into_sio(0);
    EXPECT_EQ(port_word(), 0xFFFF & ~CROSS_BIT);
    // Released before A is pressed, or B's Cross would still be in the merged word.
    b_.button(EAST, false);
    a_.button(EAST, true);
    sample_pad_into_sio(0);
    EXPECT_EQ(port_word(), 0xFFFF & ~0x2000) << "A keeps the default map: east is Circle";
}

TEST_F(AnyInput, APolicySeesEveryPad) {
    // Static, so that the lambda can write to it without capturing.
    static ControllerPolicyContext seen;
    g_mod_controller_policy = {[](const ControllerPolicyContext *c) {
                                   seen = *c;
                                   return 1;
                               },
                               PAD_MODE_ANALOG, 1};
    b_.axis(LEFTY, -20000);
    sample_pad_into_sio(0);
    EXPECT_EQ(seen.stick_moved, 1u);
    EXPECT_EQ(seen.dpad_active, 0u);
    b_.axis(LEFTY, 0);
    b_.button(DRIGHT, true);
    sample_pad_into_sio(0);
    EXPECT_EQ(seen.stick_moved, 0u);
    EXPECT_EQ(seen.dpad_active, 1u);
    EXPECT_EQ(seen.buttons, 0xFFFFu) << "no player source: an idle preview";
}

TEST_F(AnyInput, TheSelfChecksWordMakesAnAnalogPadWithoutASource) {
    // The opposite of the expected type, so the 0x73 below must come from the override and not
    // from the mode.
    g_players.mode = PAD_MODE_DIGITAL;
    apply_input_override_to_sio(0xFFFF & ~LEFT_BIT);
    const Poll p = poll_pad();
    EXPECT_EQ(p.id, 0x73);
    // Left in the word also pushes the left stick fully left, which is byte 0.
    EXPECT_EQ(p.sticks[0], 0);
}

}  // namespace
}  // namespace pad_test
