// The wrappers of recorders.h.
#include "tests/pad/recorders.h"

namespace pad_test {
Recorders g_rec;
}

using pad_test::g_rec;

extern "C" {

// With the linker's --wrap, calls to a wrapped name land in its __wrap_ function, and the __real_
// name reaches the port's own function. C linkage keeps these names unmangled so that they match.
void __real_sio_set_pad_state_slot(int port, uint16_t buttons);
void __real_sio_set_pad_sticks(int port, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry);
void __real_sio_request_pad_type(int port, int analog);

// Forwarded after counting, so a poll through the registers still sees what was stored.
void __wrap_sio_set_pad_state_slot(int port, uint16_t buttons) {
    ++g_rec.state_stores;
    __real_sio_set_pad_state_slot(port, buttons);
}
void __wrap_sio_set_pad_sticks(int port, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry) {
    ++g_rec.stick_stores;
    __real_sio_set_pad_sticks(port, lx, ly, rx, ry);
}
void __wrap_sio_request_pad_type(int port, int analog) {
    ++g_rec.type_requests;
    g_rec.requested_types.push_back(analog);
    __real_sio_request_pad_type(port, analog);
}

// Recorded and not passed on: there is no __real_ counterpart here.
void __wrap_psx_selfcheck_note_pad(int slot, uint16_t buttons, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry,
                                   int analog) {
    g_rec.pad_notes.push_back({slot, buttons, {lx, ly, rx, ry}, analog});
}

int __wrap_psx_start_consumer_enabled(void) { return g_rec.consumer_on; }
// The number moves on only while the consumer is switched on: 1, 2, 3 after a reset. Switched off,
// it returns 0 and uses up no number.
uint32_t __wrap_psx_start_consumer_offline_frame(void) { return g_rec.consumer_on ? g_rec.next_offline_frame++ : 0; }
void __wrap_psx_start_consumer_note(int slot, uint32_t frame, uint16_t buttons) {
    g_rec.consumer_notes.push_back({slot, frame, buttons});
}
int __wrap_psx_start_bisect_enabled(void) { return g_rec.bisect_on; }
void __wrap_psx_start_bisect_log(const char *path, uint32_t frame, int host_start, int captured_start,
                                 int debounced_start, int sio_start, int latch, int tip_hold, int resim) {
    // The path is copied into a string, so the line stays valid after the caller's buffer is gone.
    g_rec.bisect_lines.push_back(
        {path, frame, host_start, captured_start, debounced_start, sio_start, latch, tip_hold, resim});
}

int __wrap_psx_netplay_active(void) { return g_rec.netplay_on; }

}
