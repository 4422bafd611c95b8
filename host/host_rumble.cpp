// The pad's rumble on the player's gamepad. The emulated pad's motors (the
// small one on or off, the large one 0..255) become a 100 ms rumble sent
// every frame while either runs, so it stops by itself when the host frame
// stops coming; a drop to both off sends one stop. PSX_RUMBLE_TRACE
// prints every change.
#include <cstdio>
#include <cstdlib>

#include <SDL3/SDL.h>

#include "devices/sio.h"
#include "host/host_frame_parts.h"
#include "input/host_pad.h"

namespace {

constexpr uint32_t kRumbleMs = 100;
// Slot numbers in messages count from 1.
constexpr int kSlotShown = 1;

int s_rumble_trace = -1;  // -1 until PSX_RUMBLE_TRACE is read

bool tracing() {
    if (s_rumble_trace < 0) {
        const char *v = std::getenv("PSX_RUMBLE_TRACE");
        s_rumble_trace = v && v[0] && v[0] != '0' ? 1 : 0;
    }
    return s_rumble_trace != 0;
}

void send_rumble(PlayerInput &player, uint8_t small, uint8_t large) {
    // Low frequency from the large motor's strength, high frequency full
    // or off.
    if (SDL_RumbleGamepad(player.gamepad, uint16_t(large * 257), small ? 0xFFFF : 0, kRumbleMs)) return;
    if (player.rumble_failed) return;
    player.rumble_failed = 1;
    std::fprintf(stderr, "tolvane runtime: controller for slot %d rejected rumble: %s\n", kSlotShown,
                 SDL_GetError());
}

}  // namespace

void host_rumble_frame() {
    const bool trace = tracing();
    uint8_t small = 0, large = 0;
    sio_get_pad_rumble(0, &small, &large);
    PlayerInput &player = g_players;
    if (player.gamepad) {
        const bool off = small == 0 && large == 0;
        if (player.rumble_sent && small == player.rumble_small && large == player.rumble_large) {
            if (!off) send_rumble(player, small, large);  // keeps it running
        } else {
            if (off) {
                if (player.rumble_sent) SDL_RumbleGamepad(player.gamepad, 0, 0, 0);
            } else {
                send_rumble(player, small, large);
            }
            if (trace) std::printf("tolvane rumble: slot=%d small=%u large=%u\n", kSlotShown, small, large);
        }
    }
    player.rumble_small = small;
    player.rumble_large = large;
    player.rumble_sent = 1;
}
