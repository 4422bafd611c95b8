// The launcher's gamepads over SDL's virtual joysticks: records and open
// lines within the capacity, slots closed for pads past it and for
// unplugged ones, rest and button queries, and the gyro.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_platform.h"
#include "platform_support.h"
#include "tests/support/virtual_pad.h"

namespace {

using lptest::StderrCapture;

// Each test starts SDL afresh and owns the pads it plugs in, so no device or open slot carries
// over to the next one.
class LauncherPads : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SDL_Init(SDL_INIT_GAMEPAD | SDL_INIT_SENSOR)) << SDL_GetError(); }
    void TearDown() override {
        // The launcher lets go of its gamepads first, then the virtual devices are removed, and
        // SDL quits last because both earlier steps still need it running.
        launcher_input_shutdown();
        pads.clear();
        SDL_Quit();
    }
    // The returned reference stays valid when more pads are plugged in: a growing vector moves the
    // owning pointers, not the pads.
    VirtualPad &plug(const char *name, uint16_t product) {
        pads.push_back(std::make_unique<VirtualPad>(name, product));
        return *pads.back();
    }
    std::vector<std::unique_ptr<VirtualPad>> pads;
};

TEST_F(LauncherPads, CapacityLimitsRecordsAndOpenPads) {
    const char *names[] = {"Pad One", "Pad Two", "Pad Three", "Pad Four", "Pad Five"};
    for (int i = 0; i < 5; ++i) plug(names[i], uint16_t(0x100 + i));

    LauncherPadInfo records[8];
    StderrCapture first;
    // The second argument is the room in records and the result is the number filled. The third, 0
    // here, asks for no gyro.
    ASSERT_EQ(launcher_input_poll(records, 3, 0), 3);
    const std::string out = first.finish();
    EXPECT_EQ(lptest::count_of(out, "[launcher] gamepad opened: id="), 3) << out;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].instance, uint32_t(pads[i]->id()));
        EXPECT_STREQ(records[i].name, names[i]);
        EXPECT_EQ(records[i].guid, pads[i]->guid());
        EXPECT_EQ(std::string(records[i].guid).size(), 32u);
        // The expected text stops at the opening quote of the mapping, whose content is left
        // unchecked.
        const std::string line = "[launcher] gamepad opened: id=" + std::to_string(pads[i]->id()) + " name=\"" +
                                 names[i] + "\" guid=" + pads[i]->guid() + " mapping=\"";
        EXPECT_NE(out.find(line), std::string::npos) << out;
        // SDL finds a gamepad by its id only while it is open, so this lookup shows which slots
        // the launcher holds.
        EXPECT_NE(SDL_GetGamepadFromID(pads[i]->id()), nullptr);
    }
    for (int i = 3; i < 5; ++i) EXPECT_EQ(SDL_GetGamepadFromID(pads[i]->id()), nullptr);

    // All five open, then a poll of three closes the two past it.
    StderrCapture quiet;
    // Five pads are reported but only two new lines appear: the three already open are kept, not
    // opened again.
    EXPECT_EQ(launcher_input_poll(records, 8, 0), 5);
    EXPECT_EQ(lptest::count_of(quiet.finish(), "[launcher] gamepad opened: id="), 2);
    for (auto &p : pads) EXPECT_NE(SDL_GetGamepadFromID(p->id()), nullptr);
    // The button stays down from here on, so the mask of 0 after the smaller poll comes from the
    // closed slot and not from a release.
    pads[4]->button(SDL_GAMEPAD_BUTTON_SOUTH, true);
    EXPECT_NE(launcher_input_gamepad_button_mask(pads[4]->id()), 0u);
    EXPECT_EQ(launcher_input_poll(records, 3, 0), 3);
    EXPECT_EQ(SDL_GetGamepadFromID(pads[3]->id()), nullptr);
    EXPECT_EQ(SDL_GetGamepadFromID(pads[4]->id()), nullptr);
    EXPECT_EQ(launcher_input_gamepad_button_mask(pads[4]->id()), 0u);
    // A pad that is not open counts as resting, with no buttons, although its button is still
    // held.
    EXPECT_EQ(launcher_input_gamepad_at_rest(pads[4]->id()), 1);
    // Without a place for records, or with no room in it, the poll reports 0.
    EXPECT_EQ(launcher_input_poll(nullptr, 3, 0), 0);
    EXPECT_EQ(launcher_input_poll(records, 0, 0), 0);
}

TEST_F(LauncherPads, UnpluggedPadsSlotIsClosed) {
    VirtualPad &a = plug("Pad A", 0x201);
    VirtualPad &b = plug("Pad B", 0x202);
    LauncherPadInfo records[8];
    StderrCapture quiet;
    ASSERT_EQ(launcher_input_poll(records, 8, 0), 2);
    // Taken before the detach, since the closed slot has to be looked up by the id the pad had
    // while plugged in.
    const SDL_JoystickID gone = b.id();
    b.detach();
    // Used only for the null check; the poll below closes this gamepad, and the pointer must not
    // be used after that.
    SDL_Gamepad *held = SDL_GetGamepadFromID(gone);
    EXPECT_NE(held, nullptr);  // still open until the launcher lets it go
    ASSERT_EQ(launcher_input_poll(records, 8, 0), 1);
    EXPECT_EQ(records[0].instance, uint32_t(a.id()));
    EXPECT_EQ(SDL_GetGamepadFromID(gone), nullptr);
    EXPECT_NE(SDL_GetGamepadFromID(a.id()), nullptr);
}

TEST_F(LauncherPads, RestAndButtonMask) {
    VirtualPad &pad = plug("Pad Rest", 0x301);
    LauncherPadInfo records[8];
    StderrCapture quiet;
    ASSERT_EQ(launcher_input_poll(records, 8, 0), 1);
    const uint32_t id = pad.id();
    // Both triggers go to their released end first, so that the later checks depend on a single
    // control at a time.
    pad.trigger(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, false);
    pad.trigger(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, false);
    EXPECT_EQ(launcher_input_gamepad_at_rest(id), 1);
    EXPECT_EQ(launcher_input_gamepad_button_mask(id), 0u);

    // The joystick values that read as 8000 and 7999 on the trigger.
    SDL_Gamepad *gp = SDL_GetGamepadFromID(id);
    ASSERT_NE(gp, nullptr);
    // SDL turns the joystick range of -32768 to 32767 into 0 to 32767 for a trigger, roughly
    // halving it. For 8000 the centre is 2 x 8000 - 32768 = -16768, and the loop tries -16772 to
    // -16764 until SDL reads back exactly 8000. False means that rounding skipped the value.
    auto trigger_at = [&](int want) {
        for (int v = 2 * want - 32768 - 4; v <= 2 * want - 32768 + 4; ++v) {
            pad.axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, int16_t(v));
            if (SDL_GetGamepadAxis(gp, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER) == want) return true;
        }
        return false;
    };
    // The limit is exact: 8000 is already movement, 7999 is still rest.
    ASSERT_TRUE(trigger_at(8000));
    EXPECT_EQ(launcher_input_gamepad_at_rest(id), 0);
    ASSERT_TRUE(trigger_at(7999));
    EXPECT_EQ(launcher_input_gamepad_at_rest(id), 1);
    // A stick is judged by its distance from the centre, so -8000 counts as movement too. The
    // trigger stays at 7999 meanwhile and does not disturb the result.
    pad.axis(SDL_GAMEPAD_AXIS_LEFTX, -8000);
    EXPECT_EQ(launcher_input_gamepad_at_rest(id), 0);
    pad.axis(SDL_GAMEPAD_AXIS_LEFTX, -7999);
    EXPECT_EQ(launcher_input_gamepad_at_rest(id), 1);

    const int pressed[] = {SDL_GAMEPAD_BUTTON_SOUTH, SDL_GAMEPAD_BUTTON_START, SDL_GAMEPAD_BUTTON_DPAD_RIGHT,
                           SDL_GAMEPAD_BUTTON_MISC1};
    uint32_t want = 0;
    for (int b : pressed) {
        pad.button(b, true);
        // Each button's bit is its SDL number: 0, 6, 14 and 15 here, which together give 0xC041.
        want |= 1u << b;
    }
    EXPECT_EQ(launcher_input_gamepad_button_mask(id), want);
    // The axes are all within the limit here, so the held buttons alone end the rest.
    EXPECT_EQ(launcher_input_gamepad_at_rest(id), 0);
    for (int b : pressed) pad.button(b, false);
    EXPECT_EQ(launcher_input_gamepad_button_mask(id), 0u);

    // An instance that is not open.
    EXPECT_EQ(launcher_input_gamepad_at_rest(id + 1000), 1);
    EXPECT_EQ(launcher_input_gamepad_button_mask(id + 1000), 0u);
}

// A virtual gamepad with a gyro whose sensor switches are recorded.
struct GyroPad {
    GyroPad() {
        SDL_VirtualJoystickDesc desc;
        // Clears the description and records its size as the version, which SDL checks when the
        // joystick is attached.
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
        desc.vendor_id = 0x1209;
        desc.product_id = 0x401;
        desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
        desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
        // One bit per axis, all set: six axes give 0x3f. The button mask is built the same way.
        desc.axis_mask = (1u << SDL_GAMEPAD_AXIS_COUNT) - 1;
        desc.button_mask = (1u << SDL_GAMEPAD_BUTTON_COUNT) - 1;
        desc.name = "Pad Gyro";
        sensor.type = SDL_SENSOR_GYRO;
        sensor.rate = 100.0f;
        desc.nsensors = 1;
        desc.sensors = &sensor;
        // SDL hands this address back to the callback, so the object must stay where it is while
        // the joystick is attached.
        desc.userdata = this;
        // Notes each switch in order and returns true, which tells SDL that the request succeeded.
        desc.SetSensorsEnabled = [](void *self, bool enabled) {
            static_cast<GyroPad *>(self)->switches.push_back(enabled);
            return true;
        };
        id = SDL_AttachVirtualJoystick(&desc);
        // The test needs its own open handle to send sensor data. If the attach or the open fails,
        // it stays null and the test stops on that.
        joystick = SDL_OpenJoystick(id);
    }
    // The handle is closed before the device behind it is removed.
    ~GyroPad() {
        SDL_CloseJoystick(joystick);
        SDL_DetachVirtualJoystick(id);
    }
    // The sent data takes effect only when the joysticks are updated, so the update belongs to
    // every send.
    void send(float x, float y, float z) {
        const float data[3] = {x, y, z};
        SDL_SendJoystickVirtualSensorData(joystick, SDL_SENSOR_GYRO, SDL_GetTicksNS(), data, 3);
        SDL_UpdateJoysticks();
    }
    SDL_VirtualJoystickSensorDesc sensor{};
    SDL_JoystickID id = 0;
    SDL_Joystick *joystick = nullptr;
    std::vector<bool> switches;
};

TEST_F(LauncherPads, GyroSampledAndSwitchedOff) {
    GyroPad gyro;
    ASSERT_NE(gyro.joystick, nullptr) << SDL_GetError();
    VirtualPad &plain = plug("Pad Plain", 0x402);
    LauncherPadInfo records[8];
    StderrCapture quiet;
    ASSERT_EQ(launcher_input_poll(records, 8, 1), 2);
    // Opening the pad with the gyro wanted switches its sensor on exactly once.
    EXPECT_EQ(gyro.switches, std::vector<bool>{true});
    gyro.send(0.25f, -0.5f, 1.75f);
    ASSERT_EQ(launcher_input_poll(records, 8, 1), 2);
    // Neither order of the two records is assumed; the gyro's index is found by instance, and the
    // other pad is then 1 - g.
    const int g = records[0].instance == uint32_t(gyro.id) ? 0 : 1;
    EXPECT_EQ(records[g].gyro_valid, 1);
    // Of the three values sent, the third is the one reported. 1.75 has an exact float form, so
    // plain equality works.
    EXPECT_EQ(records[g].gyro_rate, 1.75f);
    EXPECT_EQ(records[1 - g].instance, uint32_t(plain.id()));
    EXPECT_EQ(records[1 - g].gyro_valid, 0);

    ASSERT_EQ(launcher_input_poll(records, 8, 0), 2);
    // The second poll with the gyro wanted added no further switch; only the change to 0 adds the
    // false. The record also drops the old 1.75 instead of repeating it.
    EXPECT_EQ(gyro.switches, (std::vector<bool>{true, false}));
    EXPECT_EQ(records[g].gyro_valid, 0);
    EXPECT_EQ(records[g].gyro_rate, 0.0f);
}

}  // namespace
