// The pad's button word and sticks as the sampler stores them in the real
// serial port, read back through the port's registers as the guest polls:
// a virtual gamepad through the built-in map, the keyboard's bindings on
// top, the pad's type by the player's source and mode.
#include <ostream>

#include "tests/pad/recorders.h"

namespace pad_test {
namespace {

class ButtonWords : public RecordedWorld {
protected:
    VirtualPad pad_{"Test Pad", 1};
};

// No button pressed: the port's word is active low, and a press clears its bit.
constexpr uint16_t kIdle = 0xFFFF;

TEST_F(ButtonWords, ADigitalPadTakesTheLeftStickAsTheDpad) {
    gamepad_player(PAD_MODE_DIGITAL);
    pad_.axis(LEFTY, -3277);  // on the dead zone: not beyond it
    sample_pad_into_sio(0);
    EXPECT_EQ(poll_pad().buttons, kIdle);
    // One step further than -3277, so the comparison with the dead zone is strict.
    pad_.axis(LEFTY, -3278);
    sample_pad_into_sio(0);
    const Poll p = poll_pad();
    EXPECT_EQ(p.id, 0x41);
    EXPECT_EQ(p.buttons, kIdle & ~UP_BIT);
    // Centred again, or Up would still be pressed beside Right in the next word.
    pad_.axis(LEFTY, 0);
    pad_.axis(LEFTX, 20000);
    sample_pad_into_sio(0);
    EXPECT_EQ(poll_pad().buttons, kIdle & ~RIGHT_BIT);
    EXPECT_EQ(port_sticks(), (std::vector<int>{128, 128, 128, 128})) << "a digital pad has centred sticks";
}

TEST_F(ButtonWords, AnAnalogPadTakesTheLeftStickAsItsStickBytes) {
    gamepad_player(PAD_MODE_ANALOG);
    pad_.axis(LEFTY, -32768);
    pad_.axis(RIGHTX, 32767);
    sample_pad_into_sio(0);
    const Poll p = poll_pad();
    EXPECT_EQ(p.id, 0x73);
    EXPECT_EQ(p.buttons, kIdle);
    // The bytes run left X, left Y, right X, right Y. Full up gives 0, full right gives 255, and
    // an axis at rest gives 128; the pushed left stick leaves the d-pad bits alone here.
    EXPECT_EQ(std::vector<int>(p.sticks, p.sticks + 4), (std::vector<int>{128, 0, 255, 128}));
}

// One trigger in one mode, with the bit that its pull must clear in the button word.
struct TriggerCase {
    int mode;
    int axis;
    uint16_t bit;
};

void PrintTo(const TriggerCase &c, std::ostream *out) {
    *out << (c.axis == LTRIGGER ? "L2" : "R2") << (c.mode == PAD_MODE_ANALOG ? ", analog" : ", digital");
}

class Triggers : public ButtonWords, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(Triggers, PressL2AndR2InEitherMode) {
    const TriggerCase &c = GetParam();
    gamepad_player(c.mode);
    // The raw axis runs from -32768 to 32767 but a gamepad trigger from 0 to 32767, so a raw 0 is
    // a trigger pulled half way.
    pad_.axis(c.axis, 0);  // the gamepad reads 16383: beyond the dead zone
    sample_pad_into_sio(0);
    EXPECT_EQ(poll_pad().buttons, kIdle & ~c.bit);
    // Letting go needs the helper, because a raw 0 on this axis still counts as pulled.
    pad_.trigger(c.axis, false);
    sample_pad_into_sio(0);
    EXPECT_EQ(poll_pad().buttons, kIdle);
}

INSTANTIATE_TEST_SUITE_P(Modes, Triggers,
                         ::testing::Values(TriggerCase{PAD_MODE_ANALOG, LTRIGGER, L2_BIT},
                                           TriggerCase{PAD_MODE_ANALOG, RTRIGGER, R2_BIT},
                                           TriggerCase{PAD_MODE_DIGITAL, LTRIGGER, L2_BIT},
                                           TriggerCase{PAD_MODE_DIGITAL, RTRIGGER, R2_BIT}));

TEST_F(ButtonWords, TheKeyboardActsBesideAnIdleGamepad) {
    gamepad_player(PAD_MODE_ANALOG);
    g_keys[KEY_X] = true;
    sample_pad_into_sio(0);
    EXPECT_EQ(poll_pad().buttons, kIdle & ~CROSS_BIT);
    pad_.button(START, true);
    sample_pad_into_sio(0);
    EXPECT_EQ(poll_pad().buttons, kIdle & ~CROSS_BIT & ~START_BIT);
}

TEST_F(ButtonWords, AGamepadPlayerWithoutAGamepadHasTheKeyboardAlone) {
    // Detached before the player gets its source, so the refresh finds no gamepad to open.
    pad_.detach();
    gamepad_player(PAD_MODE_ANALOG);
    ASSERT_EQ(g_players.gamepad, nullptr);
    g_keys[KEY_RETURN] = true;
    sample_pad_into_sio(0);
    EXPECT_EQ(port_word(), kIdle & ~START_BIT);
    EXPECT_EQ(port_sticks(), (std::vector<int>{128, 128, 128, 128}));
}

TEST_F(ButtonWords, AKeyboardPlayerIsDigitalWhateverItsMode) {
    keyboard_player(PAD_MODE_ANALOG);
    EXPECT_EQ(sio_get_pad_analog(0), 0);
    // The key has two bindings, but a digital pad shows just the d-pad one: its stick bytes stay
    // centred.
    g_keys[KEY_UP] = true;  // bound to the d-pad's and the left stick's up
    sample_pad_into_sio(0);
    const Poll p = poll_pad();
    EXPECT_EQ(p.id, 0x41);
    EXPECT_EQ(p.buttons, kIdle & ~UP_BIT);
    EXPECT_EQ(port_sticks(), (std::vector<int>{128, 128, 128, 128}));
    // One sample makes one type request, and 0 asks for digital.
    EXPECT_EQ(g_rec.requested_types, std::vector<int>{0});
}

TEST_F(ButtonWords, AKeyboardPlayerIsAnalogWhenAPolicySaysSo) {
    // The policy's answer of 1 means analog and outranks both the keyboard source and the digital
    // mode set on the next line.
    g_mod_controller_policy = {[](const ControllerPolicyContext *) { return 1; }, PAD_MODE_ANALOG, 1};
    keyboard_player(PAD_MODE_DIGITAL);
    g_keys[KEY_UP] = true;
    sample_pad_into_sio(0);
    const Poll p = poll_pad();
    EXPECT_EQ(p.id, 0x73);
    // On an analog pad both bindings of the key show at once: the d-pad bit is cleared and the
    // left stick's Y byte goes to 0.
    EXPECT_EQ(p.buttons, kIdle & ~UP_BIT);
    EXPECT_EQ(std::vector<int>(p.sticks, p.sticks + 4), (std::vector<int>{128, 0, 128, 128}))
        << "the up key pushes the left stick up";
}

TEST_F(ButtonWords, ANonDefaultStickMapPushesTheStickToItsEnds) {
    // Two sources for the left stick's up: the stick no longer converts;
    // each active direction pushes its byte to the end.
    apply_sources_to_map("ls_up", "lefty-, guide");
    gamepad_player(PAD_MODE_ANALOG);
    pad_.axis(LEFTY, -5000);  // converted, this would be (5000 - 3277) of travel: byte 120
    pad_.axis(RIGHTY, -5000);
    sample_pad_into_sio(0);
    std::vector<int> sticks = port_sticks();
    EXPECT_EQ(sticks[0], 128);
    EXPECT_EQ(sticks[1], 0) << "directional";
    // Beyond the dead zone, 5000 leaves 1723 of 29491 steps of travel. That is about 7.5 of the
    // 128 byte steps between centre and the end, hence 120 and not 0.
    EXPECT_EQ(sticks[3], 120) << "the right stick keeps the default map: converted";
    pad_.axis(LEFTY, 0);
    // Only the up direction was remapped, but that takes the whole stick out of conversion: 5000
    // to the right gives 255, where a converted axis would stay close to 128.
    pad_.axis(LEFTX, 5000);  // right: the default source, judged as a direction
    // The second source for up. It holds the Y byte at 0 now that the axis is centred.
    pad_.button(GUIDE, true);
    sample_pad_into_sio(0);
    sticks = port_sticks();
    EXPECT_EQ(sticks[0], 255);
    EXPECT_EQ(sticks[1], 0);
    EXPECT_EQ(port_word(), kIdle) << "stick directions press no button of an analog pad";
}

TEST_F(ButtonWords, AStickMappedToButtonsAloneFollowsThem) {
    apply_sources_to_map("rs_left", "x");
    apply_sources_to_map("rs_right", "b");
    gamepad_player(PAD_MODE_ANALOG);
    pad_.button(EAST, true);
    sample_pad_into_sio(0);
    EXPECT_EQ(port_sticks()[2], 255);
    // East is still held, so both directions of the right stick are active in this sample.
    pad_.button(WEST, true);
    sample_pad_into_sio(0);
    EXPECT_EQ(port_sticks()[2], 255) << "right wins over left";
}

TEST_F(ButtonWords, NothingReachesThePortWithoutASource) {
    g_players.source = PLAYER_INPUT_NONE;
    quietly(refresh_player_devices);
    // Written after the refresh, which itself tells the port about the pad and would overwrite
    // these values. None of them is a neutral one, so a stray store by the sample would show.
    sio_set_pad_connected(0, 1);
    sio_set_pad_state_slot(0, 0x1234);
    sio_set_pad_sticks(0, 1, 2, 3, 4);
    // Cleared once the set-up is done, so that the counts below belong to the sample alone.
    g_rec = Recorders{};
    g_keys[KEY_X] = true;
    pad_.button(SOUTH, true);
    pad_.axis(LEFTX, 32767);
    sample_pad_into_sio(0);
    EXPECT_EQ(port_stores(), 0);
    EXPECT_TRUE(g_rec.pad_notes.empty());
    EXPECT_EQ(port_word(), 0x1234);
    EXPECT_EQ(port_sticks(), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(ButtonWords, ThePlayersOwnDeadZoneDecides) {
    gamepad_player(PAD_MODE_DIGITAL);
    g_players.deadzone = 10000;
    pad_.axis(LEFTX, 9000);
    sample_pad_into_sio(0);
    EXPECT_EQ(port_word(), kIdle) << "inside the player's dead zone";
    // The axis is left at 9000, so the changed dead zone alone turns the same position into Right.
    g_players.deadzone = 0;  // the global one applies
    sample_pad_into_sio(0);
    EXPECT_EQ(port_word(), kIdle & ~RIGHT_BIT);
}

}  // namespace
}  // namespace pad_test
