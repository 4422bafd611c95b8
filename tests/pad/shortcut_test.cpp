// The host's gamepad shortcuts (rewind, save-state menu, fast-forward) by
// their codes, on the player's gamepad; and the path on which the
// determinism self-check's button word replaces the sample.
#include "tests/pad/recorders.h"

namespace pad_test {
namespace {

class Shortcuts : public RecordedWorld {
protected:
    void SetUp() override {
        RecordedWorld::SetUp();
        gamepad_player(PAD_MODE_ANALOG);
        // Without an open gamepad every "not held" check would pass for the wrong reason. A fatal
        // failure in SetUp keeps the test body from running.
        ASSERT_NE(g_players.gamepad, nullptr);
    }
    void hold_all_buttons() {
        for (int b = 0; b < SDL_GAMEPAD_BUTTON_COUNT; b++) pad_.button(b, true);
    }
    VirtualPad pad_{"Test Pad", 1};
};

TEST_F(Shortcuts, CodesOfNoBindingAreNeverHeld) {
    // With everything held, Back included, a code that decoded to any button or positive axis
    // direction would read as held.
    hold_all_buttons();
    for (int a = 0; a < 4; a++) pad_.axis(a, 32767);
    // 27, 99 and 112 sit just outside the ranges 1 to 26 and 100 to 111. 1000 is a chord with no
    // bits, which must not count as held merely because nothing is missing. The negatives include
    // the rewind default with its sign turned and the smallest int.
    for (int code : {0, -1, -1272, INT32_MIN, 27, 64, 99, 112, 113, 500, 999, 1000})
        EXPECT_FALSE(hotkey_pad_binding_down(code)) << code;
    // Axis codes are split by direction, so the first pass could not catch one that reads the
    // negative side.
    for (int a = 0; a < 4; a++) pad_.axis(a, -32768);
    for (int code : {27, 99, 112, 1000}) EXPECT_FALSE(hotkey_pad_binding_down(code)) << code;
}

TEST_F(Shortcuts, OneToTwentySixAreBackAndAButton) {
    for (int code = 1; code <= 26; code++) {
        // Code 1 is the south button, number 0, and code 26 is button 25. Code 5 is Back itself,
        // so it takes the other branch: there Back alone is the whole binding.
        const int button = code - 1;
        SCOPED_TRACE(code);
        if (button != BACK) {
            pad_.button(button, true);
            EXPECT_FALSE(hotkey_pad_binding_down(code)) << "without Back";
            pad_.button(BACK, true);
            EXPECT_TRUE(hotkey_pad_binding_down(code));
            pad_.button(button, false);
            EXPECT_FALSE(hotkey_pad_binding_down(code)) << "Back alone";
            pad_.button(BACK, false);
        } else {
            pad_.button(BACK, true);
            EXPECT_TRUE(hotkey_pad_binding_down(code));
            pad_.button(BACK, false);
        }
    }
}

TEST_F(Shortcuts, OneHundredToOneHundredElevenAreBackAndAnAxisDirection) {
    pad_.button(BACK, true);
    for (int axis = 0; axis < 4; axis++) {
        SCOPED_TRACE(axis);
        // Each axis has two codes, the even one for the negative direction and the odd one for the
        // positive. Axis 3 has 106 and 107.
        const int down = 100 + 2 * axis, up = down + 1;
        pad_.axis(axis, 16001);
        EXPECT_TRUE(hotkey_pad_binding_down(up));
        EXPECT_FALSE(hotkey_pad_binding_down(down));
        pad_.axis(axis, 16000);
        EXPECT_FALSE(hotkey_pad_binding_down(up)) << "beyond 16,000, not at it";
        pad_.axis(axis, -16001);
        EXPECT_TRUE(hotkey_pad_binding_down(down));
        EXPECT_FALSE(hotkey_pad_binding_down(up));
        pad_.axis(axis, -16000);
        EXPECT_FALSE(hotkey_pad_binding_down(down));
        // The far end of the range, so the failure that follows can only come from Back being
        // released. Afterwards Back is pressed again and the axis centred, ready for the next
        // round and for the triggers below.
        pad_.axis(axis, -32768);
        pad_.button(BACK, false);
        EXPECT_FALSE(hotkey_pad_binding_down(down)) << "without Back";
        pad_.button(BACK, true);
        pad_.axis(axis, 0);
    }
    // The triggers (axes 4 and 5) only pull one way.
    pad_.trigger(LTRIGGER, true);
    // The same formula goes on for the triggers: axis 4 has 108 and 109, axis 5 has 110 and 111. A
    // pull is the positive direction, so only the odd code answers.
    EXPECT_TRUE(hotkey_pad_binding_down(109));
    EXPECT_FALSE(hotkey_pad_binding_down(108));
    pad_.trigger(RTRIGGER, true);
    EXPECT_TRUE(hotkey_pad_binding_down(111));
}

TEST_F(Shortcuts, AboveOneThousandIsAChordOfItsBits) {
    // 1272 = 1000 + 0x110: Back and the right-stick click, the rewind default.
    pad_.button(RSTICK, true);
    // 0x110 has bits 4 and 8 set, the numbers of Back and the right-stick click. Every bit of the
    // chord must be held, so one of the two is not enough.
    EXPECT_FALSE(hotkey_pad_binding_down(1272));
    pad_.button(BACK, true);
    EXPECT_TRUE(hotkey_pad_binding_down(1272));
    pad_.button(SOUTH, true);
    EXPECT_TRUE(hotkey_pad_binding_down(1272)) << "other buttons may be held too";
    // 2040 = 1000 + 0x410: Back and the right shoulder; 1528 = 1000 + 0x210:
    // Back and the left shoulder.
    EXPECT_FALSE(hotkey_pad_binding_down(2040));
    pad_.button(RSHOULDER, true);
    EXPECT_TRUE(hotkey_pad_binding_down(2040));
    EXPECT_FALSE(hotkey_pad_binding_down(1528));
    pad_.button(LSHOULDER, true);
    EXPECT_TRUE(hotkey_pad_binding_down(1528));
    // No Back needed: 1000 + 1 is the south button alone.
    pad_.button(BACK, false);
    // South is still held from the step above. Code 1 names the same button but would need Back as
    // well.
    EXPECT_TRUE(hotkey_pad_binding_down(1001));
    // Bits past button 25 ask for nothing.
    EXPECT_TRUE(hotkey_pad_binding_down(1000 + 1 + (1 << 26)));
    // Bit 25 is the last one that counts. This check and the one before it fix the edge of the
    // mask: bit 26 is ignored, bit 25 is demanded.
    EXPECT_FALSE(hotkey_pad_binding_down(1000 + 1 + (1 << 25))) << "button 25 is not held";
}

TEST_F(Shortcuts, NoGamepadOpenMeansNotHeld) {
    pad_.button(BACK, true);
    pad_.button(SOUTH, true);
    pad_.button(RSTICK, true);
    // Proves the shortcut works while the gamepad is open, so the failures below come from the
    // close and not from the buttons, which stay held on the device.
    ASSERT_TRUE(hotkey_pad_binding_down(1));
    close_player(g_players);
    EXPECT_FALSE(hotkey_pad_binding_down(1));
    EXPECT_FALSE(hotkey_pad_binding_down(1272));
}

// ---- the self-check's word -------------------------------------------------------------

using Override = RecordedWorld;

// A button word, active low, and the left stick expected from it; the right stick is expected at
// 128 in every case.
struct OverrideCase {
    uint16_t word;
    int left_x, left_y;
};

TEST_F(Override, OnAnAnalogPadTheLeftStickFollowsTheDpad) {
    g_players.source = PLAYER_INPUT_GAMEPAD;
    g_players.mode = PAD_MODE_ANALOG;
    // Source and mode are set directly and no device is opened, since the word takes the place of
    // the sample. In 0x0F0F the bits 0x10 to 0x80 are all clear, so all four directions are held,
    // with Cross and other buttons down too; it ends at 255, 255 like the row before it.
    const OverrideCase cases[] = {
        {0xFFFF, 128, 128},
        {0xFFFF & ~RIGHT_BIT, 255, 128},
        {0xFFFF & ~LEFT_BIT, 0, 128},
        {0xFFFF & ~UP_BIT, 128, 0},
        {0xFFFF & ~DOWN_BIT, 128, 255},
        {0xFFFF & ~LEFT_BIT & ~UP_BIT, 0, 0},
        {0xFFFF & ~LEFT_BIT & ~RIGHT_BIT & ~UP_BIT & ~DOWN_BIT, 255, 255},  // right and down win
        {0x0F0F, 255, 255},
    };
    for (const OverrideCase &c : cases) {
        SCOPED_TRACE(c.word);
        apply_input_override_to_sio(c.word);
        const Poll p = poll_pad();
        EXPECT_EQ(p.id, 0x73);
        EXPECT_EQ(p.buttons, c.word);
        EXPECT_EQ(std::vector<int>(p.sticks, p.sticks + 4), (std::vector<int>{c.left_x, c.left_y, 128, 128}));
        // The self-check's note must carry the same word and sticks that the poll shows. The count
        // after the loop confirms one note for each call.
        const PadNote &n = g_rec.pad_notes.back();
        EXPECT_EQ(n.buttons, c.word);
        EXPECT_EQ(n.sticks, (std::vector<int>{c.left_x, c.left_y, 128, 128}));
        EXPECT_EQ(n.analog, 1);
    }
    EXPECT_EQ(g_rec.pad_notes.size(), std::size(cases));
}

TEST_F(Override, OnADigitalPadTheSticksStayCentred) {
    for (int source : {PLAYER_INPUT_GAMEPAD, PLAYER_INPUT_KEYBOARD}) {
        g_players.source = source;
        // A keyboard player is digital whatever its mode.
        g_players.mode = source == PLAYER_INPUT_KEYBOARD ? PAD_MODE_ANALOG : PAD_MODE_DIGITAL;
        // The port is made analog first, so the 0x41 below proves that the call itself switched
        // the type back. Right and Down are held, which would move the stick to 255, 255 on an
        // analog pad.
        sio_set_pad_analog(0, 1, 128, 128, 128, 128);
        apply_input_override_to_sio(0xFFFF & ~RIGHT_BIT & ~DOWN_BIT);
        const Poll p = poll_pad();
        EXPECT_EQ(p.id, 0x41) << source;
        EXPECT_EQ(p.buttons, 0xFFFF & ~RIGHT_BIT & ~DOWN_BIT);
        EXPECT_EQ(port_sticks(), (std::vector<int>{128, 128, 128, 128}));
        EXPECT_EQ(g_rec.pad_notes.back().analog, 0);
    }
}

TEST_F(Override, APolicyDecidesFromTheWord) {
    // Static because a lambda passed as a plain function pointer cannot capture a local. It keeps
    // its contents if the test is repeated in one process, hence the clear.
    static std::vector<ControllerPolicyContext> seen;
    seen.clear();
    g_mod_controller_policy = {[](const ControllerPolicyContext *c) {
                                   seen.push_back(*c);
                                   return c->dpad_active ? 1 : 2;
                               },
                               PAD_MODE_ANALOG, 1};
    // A keyboard player's own mode is digital, so an analog pad below can only be the policy's
    // doing.
    g_players.source = PLAYER_INPUT_KEYBOARD;
    apply_input_override_to_sio(0xFFFF & ~UP_BIT);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].mode, 2u);
    EXPECT_EQ(seen[0].base_mode, 2u);
    EXPECT_EQ(seen[0].dpad_active, 1u);
    // The held Up counts as d-pad and not as stick movement, although the analog answer then turns
    // it into left Y 0 on the port.
    EXPECT_EQ(seen[0].stick_moved, 0u);
    EXPECT_EQ(seen[0].buttons, 0xFFEFu);
    EXPECT_EQ(seen[0].left_x, 128u);
    EXPECT_EQ(seen[0].right_y, 128u);
    Poll p = poll_pad();
    EXPECT_EQ(p.id, 0x73) << "the policy's analog";
    EXPECT_EQ(p.sticks[1], 0);
    // Only Cross is held, so the policy answers 2 and the pad goes back to digital in the same
    // call.
    apply_input_override_to_sio(0xBFFF);
    EXPECT_EQ(seen.back().dpad_active, 0u);
    EXPECT_EQ(poll_pad().id, 0x41);

    // An invalid answer: the player's mode decides.
    g_mod_controller_policy.callback = [](const ControllerPolicyContext *) { return 0; };
    g_players.source = PLAYER_INPUT_GAMEPAD;
    g_players.mode = PAD_MODE_ANALOG;
    std::string err;
    // 0xFFDF is Right alone. The answer 0 is refused, the player's analog mode stands, and the
    // d-pad therefore pushes left X to 255.
    captured([] { apply_input_override_to_sio(0xFFDF); }, nullptr, &err);
    EXPECT_EQ(err, "tolvane: mod controller policy returned invalid mode 0 (player 1)\n");
    p = poll_pad();
    EXPECT_EQ(p.id, 0x73);
    EXPECT_EQ(p.sticks[0], 255);
}

}  // namespace
}  // namespace pad_test
