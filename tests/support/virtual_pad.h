// SDL's virtual gamepads for the tests of host input: a pad plugged in and
// out, its buttons and axes moved, the rumble it is asked for recorded.
#pragma once

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A virtual gamepad of SDL's: 26 buttons and 6 axes numbered as SDL's
// gamepad numbers them; its vendor, product and name fix its GUID. The
// rumble it is asked for is recorded (low and high frequency strengths);
// with refuse_rumble set it refuses every rumble, as a pad without motors
// does.
class VirtualPad {
public:
    explicit VirtualPad(const char *name, uint16_t product, uint16_t vendor = 0x1209) {
        SDL_VirtualJoystickDesc desc;
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
        desc.vendor_id = vendor;
        desc.product_id = product;
        desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
        desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
        desc.axis_mask = (1u << SDL_GAMEPAD_AXIS_COUNT) - 1;
        desc.button_mask = (1u << SDL_GAMEPAD_BUTTON_COUNT) - 1;
        desc.name = name;
        desc.userdata = this;
        desc.Rumble = [](void *self, Uint16 low, Uint16 high) {
            VirtualPad *pad = static_cast<VirtualPad *>(self);
            pad->rumbles.emplace_back(low, high);
            return pad->refuse_rumble ? SDL_SetError("no motors in this pad") : true;
        };
        id_ = SDL_AttachVirtualJoystick(&desc);
        joystick_ = SDL_OpenJoystick(id_);
        EXPECT_NE(joystick_, nullptr) << SDL_GetError();
    }
    ~VirtualPad() { detach(); }
    VirtualPad(const VirtualPad &) = delete;
    VirtualPad &operator=(const VirtualPad &) = delete;

    // Unplugged: gone from SDL's list at once.
    void detach() {
        if (!joystick_) return;
        SDL_CloseJoystick(joystick_);
        SDL_DetachVirtualJoystick(id_);
        joystick_ = nullptr;
    }

    SDL_JoystickID id() const { return id_; }
    std::string guid() const {
        char text[33];
        SDL_GUIDToString(SDL_GetJoystickGUIDForID(id_), text, sizeof text);
        return text;
    }

    // Each change is seen once SDL updates its joysticks, as the host
    // frame's event poll makes it.
    void button(int b, bool down) {
        SDL_SetJoystickVirtualButton(joystick_, b, down);
        SDL_UpdateJoysticks();
    }
    void axis(int a, int16_t value) {
        SDL_SetJoystickVirtualAxis(joystick_, a, value);
        SDL_UpdateJoysticks();
    }
    // A trigger's joystick axis spans the whole range; the gamepad reads
    // -32768 as released and 32767 as fully pulled.
    void trigger(int a, bool pulled) { axis(a, pulled ? 32767 : -32768); }

    std::vector<std::pair<uint16_t, uint16_t>> rumbles;
    bool refuse_rumble = false;

private:
    SDL_JoystickID id_ = 0;
    SDL_Joystick *joystick_ = nullptr;
};
