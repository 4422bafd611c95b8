// The VRAM dirty-row map (512 bits, one per VRAM row, plus an "everything"
// mark), the texture-correction switch and the GPU's diagnostics.
#include "gpu/gpu_vram_dirty.h"

#include <cstdlib>
#include <cstring>

#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "gpu/gpu_render.h"
#include "gpu/gpu_sw_renderer.h"

extern "C" {
// Precise-geometry tracking (devices/pgxp) and GTE geometry correction
// (devices/gte), the widescreen precise-NCLIP setting (gpu widescreen), the
// OpenGL renderer's texture banks and the debug server's current function.
void pgxp_set_enabled(int on);
int gte_geometry_correction_enabled(void);
extern int ws_precise_nclip_cfg;
int gl_renderer_texture_banks_supported(void);
extern uint32_t g_debug_current_func_addr;
}

// Marks are recorded only through callers that test this switch. While it is 0, the any and count
// queries answer as if every row had changed, because nothing is keeping track.
int g_psx_vram_dirty_tracking = 0;

namespace {

// Row y is bit y & 63 of word y >> 6, so row 130 is bit 2 of word 2.
uint64_t s_mask[8];
int s_all = 1;      // every row counts as dirty
int s_verify = -1;  // cached PSX_NET_VRAM_DIRTY_VERIFY, -1 = not read

// The flag and the bits are set together, so a reader of the raw mask sees the same state as the
// queries that test s_all first.
void set_all_bits() {
    s_all = 1;
    std::memset(s_mask, 0xFF, sizeof s_mask);
}

}  // namespace

extern "C" {

// Switching on starts with every row dirty, since writes made while tracking was off left no
// marks. Calling it again while already on also marks everything dirty again.
void gpu_vram_dirty_set_tracking(int on) {
    if (on) {
        g_psx_vram_dirty_tracking = 1;
        set_all_bits();
    } else {
        g_psx_vram_dirty_tracking = 0;
        s_all = 0;
        std::memset(s_mask, 0, sizeof s_mask);
    }
}

int gpu_vram_dirty_tracking(void) { return g_psx_vram_dirty_tracking ? 1 : 0; }

// Does not test the tracking switch itself, so callers must. Rows wrap modulo 512: y = 600 becomes
// row 88, bit 24 of word 1.
void gpu_vram_dirty_mark_row_impl(unsigned y) {
    y &= 511;
    s_mask[y >> 6] |= uint64_t{1} << (y & 63);
}

void gpu_vram_dirty_mark_rows(int first, int count) {
    if (!g_psx_vram_dirty_tracking || count <= 0) return;
    // 512 or more rows cover the whole map wherever they start, so the loop is skipped and s_all
    // gets set as well.
    if (count >= 512) {
        set_all_bits();
        return;
    }
    // The wrap in the row marker handles ranges that cross the bottom edge: first 510 with count 4
    // marks rows 510, 511, 0 and 1.
    for (int i = 0; i < count; ++i) gpu_vram_dirty_mark_row_impl(unsigned(first + i));
}

// Dirtiness is kept per whole row, so x plays no part and w only serves to reject an empty
// rectangle.
void gpu_vram_dirty_mark_rect(int x, int y, int w, int h) {
    (void)x;
    if (!g_psx_vram_dirty_tracking || w <= 0 || h <= 0) return;
    gpu_vram_dirty_mark_rows(y, h);
}

void gpu_vram_dirty_mark_all(void) {
    if (g_psx_vram_dirty_tracking) set_all_bits();
}

void gpu_vram_dirty_clear(void) {
    if (!g_psx_vram_dirty_tracking) return;
    s_all = 0;
    std::memset(s_mask, 0, sizeof s_mask);
}

int gpu_vram_dirty_any(void) {
    // Without tracking there is no record of writes, so the answer must be "dirty"; a 0 here would
    // let a caller skip rows that did change.
    if (!g_psx_vram_dirty_tracking || s_all) return 1;
    for (uint64_t word : s_mask)
        if (word) return 1;
    return 0;
}

unsigned gpu_vram_dirty_row_count(void) {
    if (!g_psx_vram_dirty_tracking || s_all) return 512;
    unsigned n = 0;
    for (uint64_t word : s_mask) n += unsigned(__builtin_popcountll(word));
    return n;
}

// A pointer to the live eight words, not a snapshot: later marks and clears show through it.
// Switching tracking off zeroes them, so check the switch before reading zeros as unchanged rows.
const uint64_t *gpu_vram_dirty_mask(void) { return s_mask; }

int gpu_vram_dirty_verify_enabled(void) {
    if (s_verify < 0) {
        const char *v = std::getenv("PSX_NET_VRAM_DIRTY_VERIFY");
        // Unset, empty or starting with '0' means off, so "01" is off too. The result is cached,
        // and later changes to the environment have no effect.
        s_verify = (v && v[0] && v[0] != '0') ? 1 : 0;
    }
    return s_verify;
}

}  // extern "C"

// ---------------------------------------------------------------------------
// Texture correction

namespace {

int s_texture_correction_enabled = 0;
uint64_t s_texcorr[5];  // considered, corrected, off, no source, no depth

}  // namespace

extern "C" {

// Several features share precise tracking, so it is on while at least one of them wants it. Run
// this again after changing one of these settings; switching tracking off directly could take it
// from the others.
void gpu_pgxp_rederive_enable(void) {
    pgxp_set_enabled(s_texture_correction_enabled || gte_geometry_correction_enabled() ||
                     ws_precise_nclip_cfg);
}

void gpu_texture_correction_set(int on) {
    // Must be stored before the rederive call, which reads it.
    s_texture_correction_enabled = on != 0;
    gpu_pgxp_rederive_enable();
}

int gpu_texture_correction_enabled(void) { return s_texture_correction_enabled; }

// Taken from the software renderer's count of triangles with valid perspective data, not from
// s_texcorr.
uint32_t gpu_texture_correction_hits(void) { return uint32_t(sw_perspective_triangle_count()); }

void gpu_texture_correction_count(int counter) {
    if (counter >= 0 && counter < 5) ++s_texcorr[counter];
}

void gpu_texture_correction_stats(uint64_t *considered, uint64_t *corrected, uint64_t *off,
                                  uint64_t *no_source, uint64_t *no_depth) {
    uint64_t *const out[5] = {considered, corrected, off, no_source, no_depth};
    for (int i = 0; i < 5; ++i)
        if (out[i]) *out[i] = s_texcorr[i];
}

// ---------------------------------------------------------------------------
// GP0 command statistics

uint64_t gp0_write_count = 0;
uint32_t gp0_opcode_count[256];
uint64_t gp0_nop_count = 0, gp0_fill_count = 0, gp0_draw_count = 0, gp0_env_count = 0,
         gp0_copy_count = 0;

uint32_t gpu_get_opcode_count(unsigned op) { return gp0_opcode_count[op & 0xFF]; }
uint64_t gpu_get_gp0_count(void) { return gp0_write_count; }

void gpu_get_gp0_stats(uint64_t *nop, uint64_t *fill, uint64_t *draw, uint64_t *env,
                       uint64_t *copy) {
    if (nop) *nop = gp0_nop_count;
    if (fill) *fill = gp0_fill_count;
    if (draw) *draw = gp0_draw_count;
    if (env) *env = gp0_env_count;
    if (copy) *copy = gp0_copy_count;
}

}  // extern "C"

// ---------------------------------------------------------------------------
// Transfer histories

namespace {

GpuA0HistoryEntry a0_history[GPU_A0_HISTORY_MAX];
int a0_history_count = 0;
int a0_capture_slot = -1;
GpuC0HistoryEntry c0_history_fwd[GPU_C0_HISTORY_MAX];
int c0_history_count_fwd = 0;
int c0_capture_slot_fwd = -1;

// A guest word for the history, 0 unless it lies in main RAM (the 8 MiB
// window that mirrors the installed RAM).
uint32_t guest_ram_word(uint32_t addr) {
    // Drops the segment bits and the two low bits, so 0x801FFFF2 becomes the aligned physical
    // address 0x001FFFF0.
    const uint32_t phys = addr & 0x1FFFFFFCu;
    if (!g_psx_ram || phys >= 0x800000u) return 0;
    uint32_t w;
    // The mask folds mirrors onto the installed memory: with a mask of 0x1FFFFF, 0x200010 reads
    // offset 0x10.
    std::memcpy(&w, g_psx_ram + (phys & g_psx_ram_mask), 4);
    return w;
}

// The count keeps rising after the four slots are full, so a ten-word transfer stores its first
// four words and reports 10.
void record_first_word(uint32_t *first, int32_t *count, uint32_t word) {
    if (*count >= 0 && *count < 4) first[*count] = word;
    ++*count;
}

}  // namespace

extern "C" {

// Keeps the earliest transfers and drops new ones once full. The slot is then set to -1 so that
// the dropped transfer's words do not land in an older entry.
void gpu_a0_history_open(int x, int y, int w, int h) {
    if (a0_history_count >= GPU_A0_HISTORY_MAX) {
        a0_capture_slot = -1;
        return;
    }
    GpuA0HistoryEntry &e = a0_history[a0_history_count];
    e = GpuA0HistoryEntry{};
    e.x = uint16_t(x), e.y = uint16_t(y), e.w = uint16_t(w), e.h = uint16_t(h);
    e.func = g_debug_current_func_addr;
    e.frame = uint32_t(s_frame_count);
    if (const CPUState *cpu = debug_cpu_ptr) {
        e.sp = cpu->gpr[29];
        e.ra = cpu->gpr[31];
        e.s1 = cpu->gpr[17];
        e.s2 = cpu->gpr[18];
        e.a0 = cpu->gpr[4];
        e.a1 = cpu->gpr[5];
        // Ten words upward from the stack pointer, the last at sp + 36; those outside main RAM are
        // stored as 0.
        for (int k = 0; k < 10; ++k) e.stack[k] = guest_ram_word(e.sp + 4u * unsigned(k));
    }
    a0_capture_slot = a0_history_count++;
}

void gpu_a0_history_note_word(uint32_t word) {
    if (a0_capture_slot < 0) return;
    GpuA0HistoryEntry &e = a0_history[a0_capture_slot];
    record_first_word(e.first_words, &e.words, word);
}

void gpu_a0_history_close(void) { a0_capture_slot = -1; }

// Works like the A0 history with its own slot, but records fewer registers and neither stack words
// nor the frame.
void gpu_c0_history_open(int x, int y, int w, int h) {
    if (c0_history_count_fwd >= GPU_C0_HISTORY_MAX) {
        c0_capture_slot_fwd = -1;
        return;
    }
    GpuC0HistoryEntry &e = c0_history_fwd[c0_history_count_fwd];
    e = GpuC0HistoryEntry{};
    e.x = uint16_t(x), e.y = uint16_t(y), e.w = uint16_t(w), e.h = uint16_t(h);
    e.func = g_debug_current_func_addr;
    if (const CPUState *cpu = debug_cpu_ptr) {
        e.sp = cpu->gpr[29];
        e.s1 = cpu->gpr[17];
    }
    c0_capture_slot_fwd = c0_history_count_fwd++;
}

void gpu_c0_history_note_word(uint32_t word) {
    if (c0_capture_slot_fwd < 0) return;
    GpuC0HistoryEntry &e = c0_history_fwd[c0_capture_slot_fwd];
    record_first_word(e.first_words, &e.words, word);
}

void gpu_c0_history_close(void) { c0_capture_slot_fwd = -1; }

int gpu_get_a0_count(void) { return a0_history_count; }

// An index out of range answers 0 and leaves the outputs untouched; null outputs are skipped. The
// words result is the full count, which can exceed the two words returned here.
int gpu_get_a0_history(int i, int *x, int *y, int *w, int *h, uint32_t *word0, uint32_t *word1,
                       int *words) {
    if (i < 0 || i >= a0_history_count) return 0;
    const GpuA0HistoryEntry &e = a0_history[i];
    if (x) *x = e.x;
    if (y) *y = e.y;
    if (w) *w = e.w;
    if (h) *h = e.h;
    if (word0) *word0 = e.first_words[0];
    if (word1) *word1 = e.first_words[1];
    if (words) *words = e.words;
    return 1;
}

int gpu_get_a0_extra(int i, uint32_t *func, uint32_t *sp, uint32_t *ra, uint32_t *s1,
                     uint32_t stack[10]) {
    if (i < 0 || i >= a0_history_count) return 0;
    const GpuA0HistoryEntry &e = a0_history[i];
    if (func) *func = e.func;
    if (sp) *sp = e.sp;
    if (ra) *ra = e.ra;
    if (s1) *s1 = e.s1;
    // The caller's array must have room for all ten words.
    if (stack) std::memcpy(stack, e.stack, sizeof e.stack);
    return 1;
}

int gpu_get_a0_src(int i, uint32_t *s2, uint32_t *a0, uint32_t *a1, uint32_t *frame) {
    if (i < 0 || i >= a0_history_count) return 0;
    const GpuA0HistoryEntry &e = a0_history[i];
    if (s2) *s2 = e.s2;
    if (a0) *a0 = e.a0;
    if (a1) *a1 = e.a1;
    if (frame) *frame = e.frame;
    return 1;
}

int gpu_get_c0_count(void) { return c0_history_count_fwd; }

int gpu_get_c0_history(int i, int *x, int *y, int *w, int *h, uint32_t *func, uint32_t *sp,
                       uint32_t *s1, uint32_t *word0, uint32_t *word1, int *words) {
    if (i < 0 || i >= c0_history_count_fwd) return 0;
    const GpuC0HistoryEntry &e = c0_history_fwd[i];
    if (x) *x = e.x;
    if (y) *y = e.y;
    if (w) *w = e.w;
    if (h) *h = e.h;
    if (func) *func = e.func;
    if (sp) *sp = e.sp;
    if (s1) *s1 = e.s1;
    if (word0) *word0 = e.first_words[0];
    if (word1) *word1 = e.first_words[1];
    if (words) *words = e.words;
    return 1;
}

}  // extern "C"

// ---------------------------------------------------------------------------
// Shaded-quad capture, the GP0 ring (not built in) and small getters

namespace {

int sq_cap_armed = 0;
int sq_cap_count = 0;
GpuShadedQuadCapture sq_cap_buf[GPU_SHADED_QUAD_CAPTURE_MAX];

}  // namespace

extern "C" {

// Arming again discards the previous capture by restarting the count.
void gpu_arm_shaded_quad_capture(void) {
    sq_cap_armed = 1;
    sq_cap_count = 0;
}

void gpu_shaded_quad_capture_note(const int32_t x[4], const int32_t y[4],
                                  const uint32_t colour[4]) {
    if (!sq_cap_armed || sq_cap_count >= GPU_SHADED_QUAD_CAPTURE_MAX) return;
    GpuShadedQuadCapture &q = sq_cap_buf[sq_cap_count++];
    for (int i = 0; i < 4; ++i) {
        q.x[i] = x[i];
        q.y[i] = y[i];
        q.colour[i] = colour[i] & 0xFFFFFF;
    }
}

// Reading disarms the capture, so the buffer handed out stays unchanged until the next arming,
// after which new quads overwrite it.
int gpu_get_shaded_quad_capture(const GpuShadedQuadCapture **out) {
    sq_cap_armed = 0;
    if (out) *out = sq_cap_buf;
    return sq_cap_count;
}

uint64_t gpu_gp0_ring_total(void) { return 0; }
uint32_t gpu_gp0_ring_capacity(void) { return 0; }
uint32_t gpu_gp0_ring_max_words(void) { return 12; }
int gpu_gp0_ring_dump_frame(uint32_t, uint32_t *, int) { return 0; }
// Both outputs are still written, so callers get an empty span rather than uninitialised values.
void gpu_gp0_ring_frame_span(uint32_t *first, uint32_t *last) {
    if (first) *first = 0;
    if (last) *last = 0;
}

static_assert(sizeof(GpuShadedQuadCapture) == 48, "48-byte capture records");

uint16_t gpu_vram_peek(unsigned x, unsigned y) {
    // Unsigned coordinates make a negative input huge, so this one test rejects both sides. The 0
    // returned cannot be told from a pixel that holds 0.
    if (x >= 1024 || y >= 512) return 0;
    return gr_vram_read(int(x), int(y));
}

int psx_mod_texture_banks_supported(void) {
    // The backend is tested first, so the OpenGL renderer is asked only when backend 1 is
    // selected.
    return gr_backend() == 1 && gl_renderer_texture_banks_supported();
}

}  // extern "C"
