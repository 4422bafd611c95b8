// The controller-mode policy: the record a mod's callback is handed, what
// it sees of the player's sticks and d-pad, and what its answer does to
// the pad's type.
#include <cstddef>

#include "tests/pad/recorders.h"

namespace pad_test {
namespace {

// The layout offered to mods: twelve 32-bit fields in this order.
static_assert(sizeof(ControllerPolicyContext) == 48);
// The size check alone would still pass if two 32-bit fields changed places. The offsets pin each
// name to its slot, so a reordering fails the build instead of handing a callback wrong values.
static_assert(offsetof(ControllerPolicyContext, size) == 0);
static_assert(offsetof(ControllerPolicyContext, version) == 4);
static_assert(offsetof(ControllerPolicyContext, player) == 8);
static_assert(offsetof(ControllerPolicyContext, mode) == 12);
static_assert(offsetof(ControllerPolicyContext, base_mode) == 16);
static_assert(offsetof(ControllerPolicyContext, stick_moved) == 20);
static_assert(offsetof(ControllerPolicyContext, dpad_active) == 24);
static_assert(offsetof(ControllerPolicyContext, buttons) == 28);
static_assert(offsetof(ControllerPolicyContext, left_x) == 32);
static_assert(offsetof(ControllerPolicyContext, left_y) == 36);
static_assert(offsetof(ControllerPolicyContext, right_x) == 40);
static_assert(offsetof(ControllerPolicyContext, right_y) == 44);

// A policy that records what it is handed and answers as told.
std::vector<ControllerPolicyContext> g_seen;
// Returned for each call until a test changes it: 1 is analog, 2 is digital, and other values are
// used to provoke the invalid-mode path.
int g_answer = 1;
int recording_policy(const ControllerPolicyContext *c) {
    // Copied by value, so the tests can look at the record after the callback has returned.
    g_seen.push_back(*c);
    return g_answer;
}

class Policy : public RecordedWorld {
protected:
    void SetUp() override {
        // The base goes first because it resets the policy to no callback; a policy installed
        // before it would be lost.
        RecordedWorld::SetUp();
        g_seen.clear();
        g_answer = 1;
        g_mod_controller_policy = {recording_policy, PAD_MODE_ANALOG, 1};
    }
    // One frame; what the policy saw of it.
    ControllerPolicyContext frame() {
        // One sample must consult the policy exactly once. The list is emptied after each frame so
        // that the next count starts from zero. EXPECT does not stop the test, so an empty list
        // yields a zeroed record rather than a call to back() on nothing.
        sample_pad_into_sio(0);
        EXPECT_EQ(g_seen.size(), 1u);
        const ControllerPolicyContext c = g_seen.empty() ? ControllerPolicyContext{} : g_seen.back();
        g_seen.clear();
        return c;
    }
    // A member, so the device exists before SetUp runs and outlives TearDown, which closes the
    // player that may have it open.
    VirtualPad pad_{"Test Pad", 1};
};

// Cross held clears 0x4000, so the word is 0xBFFF. If Return counted as Start, 0x0008 would be
// clear too and the word would be 0xBFF7. Full right on the axis reads 255, and untouched axes
// read 128.
TEST_F(Policy, IsHandedTheRecordOfTheFrame) {
    gamepad_player(PAD_MODE_ANALOG);
    pad_.axis(LEFTX, 32767);
    pad_.button(SOUTH, true);
    g_keys[KEY_RETURN] = true;  // the keyboard is not in the preview word
    const ControllerPolicyContext c = frame();
    EXPECT_EQ(c.size, 48u);
    EXPECT_EQ(c.version, 1u);
    EXPECT_EQ(c.player, 0u);
    EXPECT_EQ(c.mode, 1u);
    EXPECT_EQ(c.base_mode, 1u);
    EXPECT_EQ(c.buttons, 0xBFFFu);
    EXPECT_EQ(c.left_x, 255u);
    EXPECT_EQ(c.left_y, 128u);
    EXPECT_EQ(c.right_x, 128u);
    EXPECT_EQ(c.right_y, 128u);
}

TEST_F(Policy, SeesAMovedStickAndAHeldDpad) {
    gamepad_player(PAD_MODE_ANALOG);
    ControllerPolicyContext c = frame();
    EXPECT_EQ(c.stick_moved, 0u);
    EXPECT_EQ(c.dpad_active, 0u);

    pad_.axis(LEFTY, -20000);
    c = frame();
    EXPECT_EQ(c.stick_moved, 1u);
    EXPECT_EQ(c.dpad_active, 0u) << "on an analog preview the stick presses no d-pad";

    // Radial: each axis inside the dead zone, the stick outside it.
    pad_.axis(LEFTY, 2400);
    // With the dead zone at 3277, 2400 on both axes is a deflection of about 3394, outside it. The
    // later 2000 on both is about 2828, inside it. A per-axis check would call both of them still.
    pad_.axis(LEFTX, 2400);
    EXPECT_EQ(frame().stick_moved, 1u);
    pad_.axis(LEFTY, 2000);
    pad_.axis(LEFTX, 2000);
    EXPECT_EQ(frame().stick_moved, 0u);

    // The left stick is centred first, so that only the right stick, and then only the d-pad
    // button, can raise a flag.
    pad_.axis(LEFTX, 0);
    pad_.axis(LEFTY, 0);
    pad_.axis(RIGHTX, 32767);
    EXPECT_EQ(frame().stick_moved, 0u) << "the right stick does not count";
    pad_.button(DLEFT, true);
    c = frame();
    EXPECT_EQ(c.stick_moved, 0u);
    EXPECT_EQ(c.dpad_active, 1u);
}

TEST_F(Policy, ThePlayersDeadZoneJudgesTheStick) {
    gamepad_player(PAD_MODE_ANALOG);
    // The player's own value wins when it is not zero: 19000 lies inside 20000. Zero means the
    // global value applies, and the same 19000 is then far outside it.
    g_players.deadzone = 20000;
    pad_.axis(LEFTX, 19000);
    EXPECT_EQ(frame().stick_moved, 0u);
    g_players.deadzone = 0;
    EXPECT_EQ(frame().stick_moved, 1u) << "the global dead zone, 3277";
}

// The player is on a gamepad, whose preview word leaves the keyboard out, so this flag cannot be
// worked out from the buttons field alone.
TEST_F(Policy, SeesTheKeyboardsDpad) {
    gamepad_player(PAD_MODE_ANALOG);
    g_keys[KEY_UP] = true;
    EXPECT_EQ(frame().dpad_active, 1u);
}

TEST_F(Policy, AKeyboardPlayerIsDigitalToIt) {
    // Analog is asked for on purpose: the record must still say 2 in both mode fields, because a
    // keyboard player counts as digital.
    keyboard_player(PAD_MODE_ANALOG);
    ControllerPolicyContext c = frame();
    EXPECT_EQ(c.mode, 2u);
    EXPECT_EQ(c.base_mode, 2u);
    EXPECT_EQ(c.dpad_active, 0u);
    g_keys[KEY_UP] = true;
    c = frame();
    EXPECT_EQ(c.dpad_active, 1u);
    EXPECT_EQ(c.stick_moved, 0u) << "keys move no stick of a gamepad";
    // Up held clears 0x0010, giving 0xFFEF. The same key also drives left_y to 0 through its stick
    // binding, yet stick_moved stays 0.
    EXPECT_EQ(c.buttons, 0xFFEFu);
    EXPECT_EQ(c.left_y, 0u) << "the up key's stick binding";
}

TEST_F(Policy, ItsAnswerChoosesThePadsType) {
    gamepad_player(PAD_MODE_ANALOG);
    pad_.axis(LEFTX, 32767);
    // The player's mode stays analog throughout, so the change to digital and back comes from the
    // answer alone. Each change needs a frame() before the poll, since the sample is what writes
    // to the port.
    g_answer = 2;
    frame();
    Poll p = poll_pad();
    EXPECT_EQ(p.id, 0x41);
    EXPECT_EQ(p.buttons, 0xFFFF & ~RIGHT_BIT) << "digital: the stick is the d-pad";
    EXPECT_EQ(port_sticks(), (std::vector<int>{128, 128, 128, 128}));
    g_answer = 1;
    frame();
    p = poll_pad();
    EXPECT_EQ(p.id, 0x73);
    EXPECT_EQ(p.buttons, 0xFFFF);
    EXPECT_EQ(p.sticks[0], 255);
}

TEST_F(Policy, AnInvalidAnswerIsLoggedAndTheModeStands) {
    // Both modes are tried, so a fallback fixed to one type would fail. The message counts players
    // from 1, while the record's player field counts from 0.
    for (int mode : {PAD_MODE_ANALOG, PAD_MODE_DIGITAL}) {
        SCOPED_TRACE(mode);
        gamepad_player(mode);
        g_answer = 3;
        std::string err;
        captured([&] { frame(); }, nullptr, &err);
        EXPECT_EQ(err, "tolvane: mod controller policy returned invalid mode 3 (player 1)\n");
        EXPECT_EQ(poll_pad().id, mode == PAD_MODE_ANALOG ? 0x73 : 0x41);
    }
    // The answer is printed as an unsigned 32-bit number, so -1 appears as 4294967295.
    g_answer = -1;
    std::string err;
    captured([&] { frame(); }, nullptr, &err);
    EXPECT_EQ(err, "tolvane: mod controller policy returned invalid mode 4294967295 (player 1)\n");
}

TEST(PolicyAbsent, GivesTheModeBackUnchanged) {
    // The other policy fields and the inputs are set to values that would show if they leaked into
    // the result: digital as initial mode, every button held, sticks at their ends. Even 0 and 7,
    // which are not valid answers from a callback, must come back as given.
    g_mod_controller_policy = {nullptr, PAD_MODE_DIGITAL, 1};
    const PlayerInput keyboard{PLAYER_INPUT_KEYBOARD};
    const uint8_t sticks[4] = {0, 0, 255, 255};
    for (int mode : {1, 2, 0, 7})
        EXPECT_EQ(controller_policy_resolve_mode(mode, PadSources{true, true, true}, keyboard, 0x0000, sticks), mode);
    // There is no fixture here to clean up, so the start-up values are put back by hand;
    // PolicyGlobals checks for them.
    g_mod_controller_policy = {nullptr, PAD_MODE_ANALOG, 0};
}

// Only the keyboard source overrides the mode; a player with no source keeps the mode as set.
TEST(EffectiveMode, IsDigitalForAKeyboardPlayerElseThePlayersMode) {
    PlayerInput p;
    for (int source : {PLAYER_INPUT_NONE, PLAYER_INPUT_KEYBOARD, PLAYER_INPUT_GAMEPAD})
        for (int mode : {PAD_MODE_ANALOG, PAD_MODE_DIGITAL}) {
            p.source = source;
            p.mode = mode;
            EXPECT_EQ(effective_player_mode_for_sio(p, 0), source == PLAYER_INPUT_KEYBOARD ? PAD_MODE_DIGITAL : mode)
                << source << " " << mode;
        }
}

TEST(PolicyGlobals, StartWithoutACallbackInAnalogAndNotConfigurable) {
    // As the program starts: this binary's tests restore it after each use.
    EXPECT_EQ(g_mod_controller_policy.callback, nullptr);
    EXPECT_EQ(g_mod_controller_policy.initial_mode, 1);
    EXPECT_EQ(g_mod_controller_policy.config_capable, 0);
}

}  // namespace
}  // namespace pad_test
