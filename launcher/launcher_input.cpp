// The gamepads the launcher keeps open: polled once a frame into the
// shell's records, their gyro sampled when motion is wanted, rest and
// button queries, and the shutdown.
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstring>

#include "launcher/launcher_files.h"
#include "launcher/launcher_platform.h"

namespace {

// Keeps up to eight gamepads open between frames in a fixed table and reports the connected ones
// to the caller. A poll lists the pads, opens those without a slot, reads the gyro if asked, and
// finally closes slots whose pad is not among the records it filled. The rest and button queries
// look only in this table, so they know a pad only once a poll has opened it.
constexpr int kSlots = 8;

// A slot is in use exactly when pad is not null; instance means nothing in a free slot.
struct OpenPad {
    uint32_t instance;
    SDL_Gamepad *pad;
    int gyro_on;
};

OpenPad s_open[kSlots];

OpenPad *slot_of(uint32_t instance) {
    for (OpenPad &s : s_open)
        if (s.pad && s.instance == instance) return &s;
    return nullptr;
}

// The sensor is switched off while the handle is still open. A free slot passes through unharmed,
// so shutdown can run over the whole table.
void close_slot(OpenPad &s) {
    if (s.pad) {
        if (s.gyro_on) SDL_SetGamepadSensorEnabled(s.pad, SDL_SENSOR_GYRO, false);
        SDL_CloseGamepad(s.pad);
    }
    s = OpenPad{};
}

// Takes the first free slot and does not look for duplicates, so the caller must ask slot_of
// first. If SDL cannot open the pad, the slot stays free and the next poll tries again.
OpenPad *open_slot(uint32_t instance, const char *name, const char *guid) {
    for (OpenPad &s : s_open) {
        if (s.pad) continue;
        SDL_Gamepad *pad = SDL_OpenGamepad(instance);
        if (!pad) return nullptr;
        s.instance = instance;
        s.pad = pad;
        s.gyro_on = 0;
        char *mapping = SDL_GetGamepadMapping(pad);
        std::fprintf(stderr, "[launcher] gamepad opened: id=%u name=\"%s\" guid=%s mapping=\"%s\"\n",
                     unsigned(instance), name && *name ? name : "Gamepad", guid && *guid ? guid : "unknown",
                     mapping ? mapping : "");
        // SDL hands this string to the caller to free.
        SDL_free(mapping);
        return &s;
    }
    return nullptr;  // all eight taken: listed, not opened
}

}  // namespace

extern "C" {

int launcher_input_poll(LauncherPadInfo *records, int capacity, int sample_gyro) {
    if (!records || capacity < 1) return 0;
    if (capacity > kSlots) capacity = kSlots;
    std::memset(records, 0, sizeof(LauncherPadInfo) * size_t(capacity));

    int count = 0;
    SDL_JoystickID *ids = SDL_GetGamepads(&count);
    int filled = 0;
    for (int i = 0; ids && i < count && filled < capacity; ++i) {
        const SDL_JoystickID id = ids[i];
        LauncherPadInfo &r = records[filled++];
        r.instance = id;
        const char *name = SDL_GetGamepadNameForID(id);
        launcher_files_copy_text(r.name, sizeof r.name, name && *name ? name : "Gamepad");
        SDL_GUIDToString(SDL_GetGamepadGUIDForID(id), r.guid, int(sizeof r.guid));

        // The record is already filled here, so a pad that cannot be opened is still listed, just
        // without gyro data.
        OpenPad *s = slot_of(id);
        if (!s) s = open_slot(id, r.name, r.guid);
        if (!s) continue;
        if (sample_gyro) {
            if (!s->gyro_on && SDL_GamepadHasSensor(s->pad, SDL_SENSOR_GYRO) &&
                SDL_SetGamepadSensorEnabled(s->pad, SDL_SENSOR_GYRO, true))
                s->gyro_on = 1;
            float sample[3] = {0.0f, 0.0f, 0.0f};
            if (s->gyro_on && SDL_GetGamepadSensorData(s->pad, SDL_SENSOR_GYRO, sample, 3)) {
                r.gyro_valid = 1;
                r.gyro_rate = sample[2];
            }
        } else if (s->gyro_on) {
            SDL_SetGamepadSensorEnabled(s->pad, SDL_SENSOR_GYRO, false);
            s->gyro_on = 0;
        }
    }
    SDL_free(ids);

    // Unplugged pads (or ones past the capacity) give their slot back.
    for (OpenPad &s : s_open) {
        // Slots are freed after the new pads were handled. If all eight are taken and one pad is
        // swapped for another between polls, the new one gets its slot on the next poll.
        if (!s.pad) continue;
        bool listed = false;
        for (int i = 0; i < filled; ++i) listed = listed || records[i].instance == s.instance;
        if (!listed) close_slot(s);
    }
    return filled;
}

int launcher_input_gamepad_at_rest(uint32_t instance) {
    OpenPad *s = slot_of(instance);
    // A pad that is not open counts as at rest.
    if (!s) return 1;
    for (int b = 0; b < SDL_GAMEPAD_BUTTON_COUNT; ++b)
        if (SDL_GetGamepadButton(s->pad, SDL_GamepadButton(b))) return 0;
    for (int a = 0; a < SDL_GAMEPAD_AXIS_COUNT; ++a) {
        const int v = SDL_GetGamepadAxis(s->pad, SDL_GamepadAxis(a));
        // SDL axes reach from -32768 to 32767, so a stick resting at 3000 passes and one at 8000
        // does not.
        if (v < -7999 || v > 7999) return 0;
    }
    return 1;
}

uint32_t launcher_input_gamepad_button_mask(uint32_t instance) {
    OpenPad *s = slot_of(instance);
    if (!s) return 0;
    uint32_t mask = 0;
    // Bit b stands for SDL button b: buttons 0 and 1 held give 3. The bound of 32 keeps the shift
    // within the mask.
    for (int b = 0; b < SDL_GAMEPAD_BUTTON_COUNT && b < 32; ++b)
        if (SDL_GetGamepadButton(s->pad, SDL_GamepadButton(b))) mask |= 1u << b;
    return mask;
}

void launcher_input_shutdown(void) {
    for (OpenPad &s : s_open) close_slot(s);
}

}  // extern "C"
