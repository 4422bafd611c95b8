// The present paths: once per host frame the emulated display is shown in
// the window, straight from a hardware renderer's VRAM copy, from a
// native-wide surface, or as a CPU frame (host/cpu_frame.h) handed to the
// OpenGL renderer or drawn with SDL's 2D renderer and a streaming texture.
//
// While the guest's display is off one black frame is shown for the whole
// off period (and one more when a state load forces a present); modal
// views show the last image again. Every present is recorded in the
// present ring (host/present_ring.h). The SDL path draws the picture
// letterboxed into a logical area of g_logical_w x 480 x scale: a 4:3
// picture pillarboxed 640 x scale wide in its middle, pictures shorter than
// 240 lines at two lines per guest line, centred. Emulation thread only.
#ifndef PSX_HOST_PRESENT_H
#define PSX_HOST_PRESENT_H

#include <cstdint>

// One host frame's present (a picture, a black frame, or nothing when the
// pixel buffer or the SDL texture cannot be had).
void present_host_frame();

// 0 when the SDL renderer, its texture and the pixel buffer exist (making
// what is missing), -1 otherwise (no window, or a failure, with its line
// on stderr).
int ensure_sw_sdl_present();
// The SDL renderer's logical area for a display aspect num:den (when the
// renderer exists): g_logical_w = scale x num x 480 / den (640 when that
// is not positive) by 480 x scale, letterboxed in the window.
void present_set_logical_aspect(int num, int den);
// 0 when the texture is at least w x h (made larger when not), -1 on
// failure.
int ensure_sdl_present_texture(int w, int h);
// 1 when the pixel buffer holds at least that many pixels (grown to
// exactly that many when not), 0 on failure.
int ensure_sdl_pixel_buf_capacity(uint64_t pixels);
// Shows the last image again (the save-state menu and the rewind strip).
void rewind_pause_present();
// The SDL renderer (which must exist) shows the last SDL present's
// picture again, when one is remembered, black otherwise, with the
// overlays.
void sdl_present_hold_last();

#endif
