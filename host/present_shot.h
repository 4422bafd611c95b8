// Screenshots: the debug server asks for the next presented frame to be
// written to a PNG file; the request travels from its thread to the present
// path on the emulation thread through a mutex-guarded mailbox, and the
// result comes back through an atomic sequence of finished attempts.
//
// Protocol: remember present_shot_seq(), call present_shot_request(path),
// wait until the sequence has grown; present_shot_ok() then tells whether
// the file was written. At most one request waits; a newer one replaces it.
// The Vulkan present takes no screenshots, so requests are refused while
// it is active.
#ifndef PSX_HOST_PRESENT_SHOT_H
#define PSX_HOST_PRESENT_SHOT_H

#include <cstdint>

typedef struct SDL_Renderer SDL_Renderer;

// Any thread: 0 for a null or empty path, a headless run or an active
// Vulkan renderer; else the path is kept (at most 511 characters), the
// request is pending and the answer is 1.
int present_shot_request(const char *path);
// Present path: 0 without a buffer or nothing pending; else the path
// (cut to size - 1 characters), the request taken, 1.
int present_shot_take(char *buf, int size);
// Present path: stores the result (0/1), then counts the attempt; returns
// the result.
int present_shot_done(int ok);
// Any thread.
uint32_t present_shot_seq();
int present_shot_ok();

// The SDL present's step, after the overlays and before the buffer swap:
// a pending request gets the renderer's whole output as a PNG, written
// under a temporary name beside the path and renamed into place only when
// whole, so a failed attempt leaves nothing behind.
void present_shot_take_sdl(SDL_Renderer *renderer);

// Writes width x height RGB pixels as a PNG file the same way; 1 when the
// whole file is in place.
int present_shot_write_png(const char *path, const uint8_t *rgb, int width, int height);

#endif
