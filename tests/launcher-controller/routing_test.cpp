// The frame loop's routing of SDL events into the binding captures, over
// the real binding stores in a scratch folder: key and mouse captures
// into the two key slots, Escape and Backspace, the hotkey capture with
// its modifiers, the psx pad capture's d-pad, face and stick rules, other
// pads ignored, the assist capture's single codes, and a close request
// during a capture.
#include <SDL3/SDL_events.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "launcher/launcher_controller_pages.h"
#include "launcher/launcher_shell.h"
#include "tests/binds-model/model_world.h"

namespace {

using bmtest::kGuidA;

// Builds SDL events by hand and passes them one at a time to launcher_shell_route_event, so no
// real keyboard, mouse or pad takes part. A test first puts the model into a capture with one of
// the launcher_model_begin calls, since the event's meaning depends on that state, then routes an
// event and reads the capture flag and the label or setting it should have changed. Some tests
// also read the stored files back, through a second model or as plain text.
SDL_Event key_down(SDL_Scancode scancode, SDL_Keymod mod = SDL_KMOD_NONE, bool repeat = false) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_EVENT_KEY_DOWN;
    e.key.scancode = scancode;
    // The key code is derived from the scancode without modifiers, so both fields name the same
    // key whichever of them the routing reads.
    e.key.key = SDL_GetKeyFromScancode(scancode, SDL_KMOD_NONE, false);
    e.key.mod = mod;
    e.key.down = true;
    e.key.repeat = repeat;
    return e;
}

SDL_Event mouse_down(int button) {
    SDL_Event e;
    // SDL_Event is a union, so the whole of it is zeroed before the few fields that matter are
    // set; the others would hold stack garbage otherwise.
    std::memset(&e, 0, sizeof e);
    e.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
    e.button.button = Uint8(button);
    e.button.down = true;
    return e;
}

// The pad id goes in which; that is what tells the captured player's pad from another one.
SDL_Event pad_button(SDL_JoystickID pad, int button) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_EVENT_GAMEPAD_BUTTON_DOWN;
    e.gbutton.which = pad;
    e.gbutton.button = Uint8(button);
    e.gbutton.down = true;
    return e;
}

SDL_Event pad_axis(SDL_JoystickID pad, int axis, int value) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_EVENT_GAMEPAD_AXIS_MOTION;
    e.gaxis.which = pad;
    e.gaxis.axis = Uint8(axis);
    // SDL axis values are signed 16-bit, from -32768 to 32767, so the 30000 used below is a nearly
    // full deflection and the sign gives the direction.
    e.gaxis.value = Sint16(value);
    return e;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first three are input indices of the psx controller, the last two joystick ids. No test
// assigns kOtherPad to a player, which makes its events foreign ones.
constexpr int kCross = 6, kUp = 0, kLStickUp = 16, kPad = 7, kOtherPad = 9;

class Routing : public bmtest::ModelFolder {
protected:
    // A test starts with a freshly made and loaded model. The close flag and the pad count are
    // reset too, so that nothing set by an earlier test reaches the next one.
    void SetUp() override {
        bmtest::ModelFolder::SetUp();
        make_model();
        load();
        g_close_requested = false;
        g_pad_count = 0;
    }
    void route(const SDL_Event &e) { launcher_shell_route_event(nullptr, model.get(), &e); }
};

TEST_F(Routing, AKeyCaptureStoresTheScancodeInItsSlotAndTheFileKeepsIt) {
    keyboard(1);
    // The last argument picks the key slot: 1 is the one alt() reads, 0 the one key() reads.
    // Filling them one after the other also shows that the second capture leaves the first slot
    // alone.
    launcher_model_begin_capture_slot(model.get(), kCross, 1);
    route(key_down(SDL_SCANCODE_K));
    EXPECT_FALSE(model->capture_active);
    EXPECT_STREQ(alt(1, kCross), "K");

    launcher_model_begin_capture_slot(model.get(), kCross, 0);
    route(mouse_down(3));
    EXPECT_STREQ(key(1, kCross), "Mouse3");

    // A fresh model over the same files reads both.
    std::unique_ptr<LauncherModel> saved = std::move(model);
    // The old model was moved to saved, so this assignment does not destroy it; it lives until the
    // test returns. What the new model shows can then only come from the files.
    model = lmtest::new_model();
    make_model();
    load();
    EXPECT_STREQ(key(1, kCross), "Mouse3");
    EXPECT_STREQ(alt(1, kCross), "K");
}

// Goes through the player key, hotkey and camera captures in turn, as each is started by its own
// call and the last two have their own flags.
TEST_F(Routing, EscapeEndsEveryCaptureUnchanged) {
    keyboard(1);
    const std::string before = key(1, kCross);
    launcher_model_begin_capture(model.get(), kCross);
    route(key_down(SDL_SCANCODE_ESCAPE));
    EXPECT_FALSE(model->capture_active);
    EXPECT_EQ(std::string(key(1, kCross)), before);

    // A copy, because hotkey_labels belongs to the model and a wrongly stored key would change the
    // text being compared against.
    const std::string hotkey_before = model->hotkey_labels[4];
    launcher_model_begin_hk_capture(model.get(), 4);
    route(key_down(SDL_SCANCODE_ESCAPE));
    EXPECT_FALSE(model->hotkey_capture);
    EXPECT_EQ(std::string(model->hotkey_labels[4]), hotkey_before);

    launcher_model_begin_camera_capture(model.get(), 2);
    route(key_down(SDL_SCANCODE_ESCAPE));
    EXPECT_FALSE(model->camera_capture);
}

TEST_F(Routing, BackspaceClearsTheTargetAndARepeatedOneBindsLikeAnyKey) {
    keyboard(1);
    launcher_model_begin_capture(model.get(), kCross);
    route(key_down(SDL_SCANCODE_BACKSPACE));
    EXPECT_FALSE(model->capture_active);
    EXPECT_STREQ(key(1, kCross), "(unbound)");

    launcher_model_begin_capture(model.get(), kCross);
    // The last argument marks the event as an auto-repeat. That alone turns Backspace from the
    // clearing key into an ordinary one, so the slot left unbound above now holds Backspace.
    route(key_down(SDL_SCANCODE_BACKSPACE, SDL_KMOD_NONE, true));
    EXPECT_STREQ(key(1, kCross), "Backspace");

    launcher_model_begin_hk_capture(model.get(), 4);
    route(key_down(SDL_SCANCODE_BACKSPACE));
    EXPECT_FALSE(model->hotkey_capture);
    EXPECT_STREQ(model->hotkey_labels[4], "(unbound)");
    // The cleared hotkey has two spellings: the label shows (unbound), the file holds None.
    EXPECT_NE(read_file(config_ini).find("None"), std::string::npos);
}

TEST_F(Routing, AHotkeyCaptureIgnoresALoneShiftAndStoresTheChord) {
    launcher_model_begin_hk_capture(model.get(), 4);
    // A modifier on its own may be the start of a chord, so the capture has to stay open for the
    // key that follows.
    route(key_down(SDL_SCANCODE_LSHIFT, SDL_KMOD_LSHIFT));
    EXPECT_TRUE(model->hotkey_capture);
    // The chord is made from this one event, F5 as the key and the left Shift bit from its
    // modifiers; the label says Shift without the side.
    route(key_down(SDL_SCANCODE_F5, SDL_KMOD_LSHIFT));
    EXPECT_FALSE(model->hotkey_capture);
    EXPECT_STREQ(model->hotkey_labels[4], "Shift+F5");
    const std::string file = read_file(config_ini);
    EXPECT_NE(file.find("[KeyMap]"), std::string::npos);
    EXPECT_NE(file.find("Shift+F5"), std::string::npos);
}

TEST_F(Routing, ACloseRequestDuringACaptureEndsTheLoopAndBindsNothing) {
    keyboard(1);
    const std::string before = key(1, kCross);
    launcher_model_begin_capture(model.get(), kCross);
    SDL_Event close;
    std::memset(&close, 0, sizeof close);
    close.type = SDL_EVENT_WINDOW_CLOSE_REQUESTED;
    route(close);
    EXPECT_TRUE(g_close_requested);
    // The close request is not taken as input, so the capture is still waiting when the loop is
    // told to end.
    EXPECT_TRUE(model->capture_active);
    EXPECT_EQ(std::string(key(1, kCross)), before);
    g_close_requested = false;
}

TEST_F(Routing, PsxPadCapturesFollowTheDpadFaceAndStickRules) {
    gamepad(1, kPad, "Pad A", kGuidA);
    const std::string cross_default = pad_label(1, kCross);
    struct Case {
        int input;
        SDL_Event refused, taken;
    };
    // Each row sends an event the capture must ignore and then one it must take. Up refuses a face
    // button and takes the d-pad; Cross refuses the d-pad and the left stick but takes a trigger
    // or a face button; the stick direction gets the same motion twice, first from the other pad.
    const Case cases[] = {
        {kUp, pad_button(kPad, SDL_GAMEPAD_BUTTON_SOUTH), pad_button(kPad, SDL_GAMEPAD_BUTTON_DPAD_UP)},
        {kCross, pad_button(kPad, SDL_GAMEPAD_BUTTON_DPAD_DOWN), pad_axis(kPad, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 30000)},
        {kCross, pad_axis(kPad, SDL_GAMEPAD_AXIS_LEFTX, 30000), pad_button(kPad, SDL_GAMEPAD_BUTTON_EAST)},
        {kLStickUp, pad_axis(kOtherPad, SDL_GAMEPAD_AXIS_LEFTY, -30000), pad_axis(kPad, SDL_GAMEPAD_AXIS_LEFTY, -30000)},
    };
    for (const Case &c : cases) {
        launcher_model_begin_pad_capture(model.get(), c.input);
        const std::string before = pad_label(1, c.input);
        route(c.refused);
        // The refused event must leave the capture open as well as the label unchanged, or the
        // taken event after it would have nothing to bind.
        EXPECT_TRUE(model->capture_active) << c.input;
        EXPECT_EQ(std::string(pad_label(1, c.input)), before) << c.input;
        route(c.taken);
        EXPECT_FALSE(model->capture_active) << c.input;
    }
    // Cross was captured twice, first to the right trigger and then to East, so the binding
    // compared here is East.
    EXPECT_NE(std::string(pad_label(1, kCross)), cross_default);
    // A pad capture's Backspace clears the input's source, which the pad
    // store reads as the input's default again.
    launcher_model_begin_pad_capture(model.get(), kCross);
    route(key_down(SDL_SCANCODE_BACKSPACE));
    EXPECT_FALSE(model->capture_active);
    EXPECT_EQ(std::string(pad_label(1, kCross)), cross_default);
}

TEST_F(Routing, AssistPadCapturesStoreSingleCodesAndIgnoreSelectAlone) {
    // Static because the model keeps a pointer to this array and still exists after the test body
    // has returned.
    static const char *const names[] = {"Rewind", "Menu", "Fast"};
    model->offers_assist_binds = 1;
    model->host_shortcut_labels = names;
    model->host_shortcut_count = 3;
    gamepad(1, kPad, "Pad A", kGuidA);
    launcher_model_begin_assist_capture(model.get(), 0, 1);
    // The capture stays open on Select alone, so the axis event below completes this same capture.
    route(pad_button(kPad, SDL_GAMEPAD_BUTTON_BACK));
    EXPECT_TRUE(model->capture_active);
    route(pad_axis(kPad, 2, 25000));
    EXPECT_FALSE(model->capture_active);
    // Axis 2 moved in the positive direction gives 100 + 4 + 1 = 105, the same code form that
    // settings_pad_label reads.
    EXPECT_EQ(model->settings.shortcut_pads[0], 100 + 2 * 2 + 1);

    launcher_model_begin_assist_capture(model.get(), 1, 1);
    route(pad_button(kPad, SDL_GAMEPAD_BUTTON_SOUTH));
    // Buttons are stored one higher than SDL numbers them: South is 0 in SDL and becomes 1, which
    // keeps 0 free for unbound.
    EXPECT_EQ(model->settings.shortcut_pads[1], SDL_GAMEPAD_BUTTON_SOUTH + 1);

    // With 0 as the last argument the capture is for the keyboard, and the scancode is stored as
    // it is, without an offset.
    launcher_model_begin_assist_capture(model.get(), 2, 0);
    route(key_down(SDL_SCANCODE_F9));
    EXPECT_EQ(model->settings.shortcut_keys[2], int(SDL_SCANCODE_F9));
}

}  // namespace
