// CPU frames: the emulated display built as an ARGB8888 frame in host
// memory (alpha 0xFF, rows top-down, tightly packed) for the OpenGL
// renderer or SDL's 2D renderer, when the picture cannot come straight from
// a hardware renderer's VRAM.
//
// The frame is scanned out of VRAM at 1x or at the internal scale, rendered
// native-wide, or staged from a 24-bit (MDEC video) display with a short
// black cut-over at the start of a video and its right edge blanked; the
// local player's half of a netplay split screen can be cut out; and frame
// pacing can be smoothed: the 60 FPS smoothing blends a new frame with the
// previous one when the game shows every frame twice, the two-frame blend
// (PSX_FRAME_BLEND) averages every frame with the one before. Emulation
// thread only.
#ifndef PSX_HOST_CPU_FRAME_H
#define PSX_HOST_CPU_FRAME_H

#include <cstddef>
#include <cstdint>

#include "gpu/gpu.h"

// ---- 24-bit displays ------------------------------------------------------------------

// The cut-over detector, before every picture present: a 24-bit display
// whose MDEC starts decoding after at least 30 quiet frames shows its first
// two frames black; a 15-bit display resets it.
void depth24_cutover_note(const GpuDisplayInfo *info);
// Forgets the detector's state (state loads).
void depth24_cutover_reset();
// Fills pixels (width x frame height) with the 24-bit frame: black outside
// the picture's rows, the converted scan-out rows, the cut-over blanking
// and the right edge blanked from the uploaded limit (or the trailing
// margin) on. Rows narrower than 8 pixels are never blanked.
void depth24_stage_scanout(const GpuDisplayInfo *info, uint32_t *pixels, uint32_t width);

// ---- smoothing ---------------------------------------------------------------------------

// The frame's fingerprint: FNV-style over every pixel up to 8,191 pixels,
// else over every (n >> 12)-th pixel from the first, then the count.
uint64_t smooth_60_fingerprint(const uint32_t *pixels, size_t n);
// Updates the smoothing state and, when the game repeated its previous
// frame and this one is no scene cut, replaces the frame in place by its
// average with the previous one. Not eligible, not configured or no
// pixels: the state is only reset.
void smooth_60_present(uint32_t *pixels, uint32_t width, uint32_t height, int eligible);
// Empties the previous frame and clears fingerprint, size and flags.
void smooth_60_reset();
// The two-frame blend of a 1x 15-bit frame of n pixels (PSX_FRAME_BLEND,
// read at the first use): every frame of the same size as the one before
// becomes their average; frames above 327,680 pixels are left alone.
void frame_blend_apply(uint32_t *pixels, size_t n);
// Forgets the stored frame and the PSX_FRAME_BLEND reading.
void frame_blend_reset();

// ---- the frame build (the CPU path of the present) ---------------------------------------

struct CpuFrameRequest {
    GpuDisplayInfo info;
    int out_w = 0;               // output width (native-wide: plus the extra)
    int out_h = 0;               // frame height of a 24-bit frame, else the display height
    bool fit43 = false;          // the picture is 4:3 and shown pillarboxed
    bool wide = false;           // render native-wide
    bool nw_configured = false;  // widescreen engaged with native-wide preferred
    bool lv_wide = false;        // the netplay local viewport is rendered wide
    int local_slot = -1;         // the netplay split screen's local half, -1 none
    uint64_t ring_seq = 0;       // the present ring entry to mark on a wide fallback
};

struct CpuFrame {
    uint32_t *pixels = nullptr;  // sdl_pixel_buf
    int width = 0, height = 0;   // in pixels (the internal scale included)
    bool pillarbox = false;      // shown 4:3 in the middle of the logical width
    bool rendered_wide = false;
};

// Builds the frame into sdl_pixel_buf, whose capacity the present path
// ensured; the smoothing and the blend are applied. False when there is no
// buffer.
bool cpu_frame_build(const CpuFrameRequest &request, CpuFrame *out);

#endif
