// The high-resolution window's replay queue: batches drawn into the 1x
// VRAM surface are recorded with their state and vertices when they touch
// a tile (or belong to the current native-wide target), and replayed into
// every tile they overlap, clipped to it, before anything reads the tiles.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "renderers/gl_hires.h"
#include "renderers/gl_wide.h"
#include "renderers/gl_renderer.h"

namespace glr {

// Collects draw batches as commands in one growing array, with their vertices in a shared float
// pool, and draws them later in recording order. The two recorders add through hiw_enqueue and
// then fill in the rest of the command; hiw_flush_queue draws the tile commands once for each tile
// they overlap, then the native-wide ones, and empties the queue. A nonzero wide_fbo keeps a
// command out of the tiles. Textures are kept by name, so a replay samples what they hold at flush
// time.
GlHiresCommand *s_hq = nullptr;
float *s_hq_v = nullptr;
uint64_t s_hq_cmds = 0, s_hq_flushes = 0;
uint64_t s_hiw_stencil_rebuilds = 0;
int s_hiw_fail_next_alloc = 0;

namespace {

constexpr int kFirstCommands = 256;
constexpr size_t kFirstPool = 65536, kFirstLargePool = 131072;  // floats

// Room for one more command and `floats` more vertex floats; false with
// the queue as it was when memory runs out.
bool reserve(size_t floats) {
    // Pointer and capacity change only once realloc has succeeded, so a failure leaves them
    // matching. Either array may move here, which is why a command holds an offset into the pool
    // and not a pointer.
    if (s_hq_n >= s_hq_cap) {
        const int cap = s_hq_cap == 0 ? kFirstCommands : s_hq_cap * 2;
        void *p = std::realloc(s_hq, size_t(cap) * sizeof(GlHiresCommand));
        if (!p) return false;
        s_hq = static_cast<GlHiresCommand *>(p);
        s_hq_cap = cap;
    }
    const size_t need = s_hq_vn + floats;
    if (need > s_hq_vcap) {
        // Capacity is in floats and doubles until the need fits: a first batch of 200000 floats
        // passes over 65536 and 131072 and gets 262144.
        size_t cap = s_hq_vcap;
        if (cap == 0) {
            cap = kFirstPool;
            if (need > cap)
                for (cap = kFirstLargePool; cap < need; cap *= 2) {
                }
        } else {
            while (cap < need) cap *= 2;
        }
        void *p = std::realloc(s_hq_v, cap * sizeof(float));
        if (!p) return false;
        s_hq_v = static_cast<float *>(p);
        s_hq_vcap = cap;
    }
    return true;
}

// The queue emptied without drawing.
void drop_queue() {
    s_hq_n = 0;
    s_hq_vn = 0;
}

// A failed recording: what is queued is replayed (or dropped).
void recording_failed() {
    if (s_hiw_n > 0)
        hiw_flush_queue();
    else
        drop_queue();
}

// glUniform acts on the program in use, so each program is made current before its values are set.
// s_tex_prog stays in use afterwards, and whoever draws next must bind its own.
void set_mapping(float shift, float xoff, float xhalf) {
    p_glUseProgram(s_geo_prog);
    p_glUniform1f(s_geo_uShift, shift);
    p_glUniform1f(s_geo_uXoff, xoff);
    p_glUniform1f(s_geo_uXhalf, xhalf);
    p_glUseProgram(s_tex_prog);
    p_glUniform1f(s_tex_uShift, shift);
    p_glUniform1f(s_tex_uXoff, xoff);
    p_glUniform1f(s_tex_uXhalf, xhalf);
    p_glUniform1i(s_uVram, 0);
    p_glUniform1i(s_uPalette, 1);
}

void set_stretch(float scale, float centre) {
    p_glUseProgram(s_geo_prog);
    p_glUniform1f(s_geo_uXscale, scale);
    p_glUniform1f(s_geo_uXcenter, centre);
    p_glUseProgram(s_tex_prog);
    p_glUniform1f(s_tex_uXscale, scale);
    p_glUniform1f(s_tex_uXcenter, centre);
}

// One command drawn into the bound target; last_kind is the kind drawn
// before (0 none), so programs and vertex arrays are bound on a change.
void draw_command(const GlHiresCommand &c, int last_kind) {
    const float *v = s_hq_v + c.first;
    if (c.kind == kHiresKindTex) {
        if (last_kind != kHiresKindTex) {
            p_glUseProgram(s_tex_prog);
            p_glBindVertexArray(s_tex_vao);
            p_glBindBuffer(GL_ARRAY_BUFFER, s_tex_vbo);
        }
        // The palette goes first so that unit 0 is left active; the units match the 1 and 0 given
        // to the samplers in set_mapping.
        p_glActiveTexture(GL_TEXTURE1);
        p_glBindTexture(GL_TEXTURE_2D, c.palette);
        p_glActiveTexture(GL_TEXTURE0);
        p_glBindTexture(GL_TEXTURE_2D, c.tex);
        p_glUniform4i(s_uTwin, c.twin[0], c.twin[1], c.twin[2], c.twin[3]);
        p_glUniform1i(s_uMaskSet, c.mask_set);
        p_glUniform1i(s_uFilter, c.bilinear);
        p_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(c.count) * kTexVertexFloats * sizeof(float)), v,
                       GL_STREAM_DRAW);
        tex_draw_passes_ex(c.count, c.blend == kHiresOpaque ? -1 : int(c.blend), c.mask_set, c.mask_check, 0);
        return;
    }
    if (last_kind != kHiresKindFlat) {
        p_glUseProgram(s_geo_prog);
        p_glBindVertexArray(s_geo_vao);
        p_glBindBuffer(GL_ARRAY_BUFFER, s_geo_vbo);
    }
    // The equation is reset too, because disabling blending alone would leave the last batch's
    // equation in place.
    if (c.blend & kHiresOpaque) {
        p_glDisable(GL_BLEND);
        p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    } else {
        apply_psx_blend(c.blend);
    }
    stencil_for(c.mask_set, c.mask_check);
    p_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(c.count) * kGeoVertexFloats * sizeof(float)), v,
                   GL_STREAM_DRAW);
    p_glDrawArrays(GLenum(c.prim), 0, c.count);
}

}  // namespace

// Copies the vertices, the draw area and the mask test as they stand now, since the globals may
// have changed by the time of the replay. The caller fills in blend, mask_set and the textures.
// The pointer returned holds only until the next call, which may move the array. Null means an
// empty batch or no memory, with nothing recorded.
GlHiresCommand *hiw_enqueue(int kind, const float *vertices, int count, int floats_per_vertex) {
    if (count <= 0) return nullptr;
    const size_t floats = size_t(count) * size_t(floats_per_vertex);
    if (!reserve(floats)) return nullptr;
    GlHiresCommand &c = s_hq[s_hq_n++];
    c = GlHiresCommand{};
    c.kind = uint8_t(kind);
    c.first = s_hq_vn;
    c.count = count;
    c.prim = GL_TRIANGLES;
    std::memcpy(s_hq_v + s_hq_vn, vertices, floats * sizeof(float));
    s_hq_vn += floats;
    c.mask_check = uint8_t(s_mask_check);
    c.area[0] = s_area_x1;
    c.area[1] = s_area_y1;
    c.area[2] = s_area_x2;
    c.area[3] = s_area_y2;
    c.stretch_scale = 1.0f;
    ++s_hq_cmds;
    return &c;
}

// x2 is inclusive while a tile ends before its x1: a tile over [64,384) meets an area of columns
// 383..500 but not 384..500.
int hiw_area_meets_tile(int x1, int x2) {
    for (int i = 0; i < s_hiw_n; ++i)
        if (x1 < s_hiw_t[i].x1 && s_hiw_t[i].x0 <= x2) return 1;
    return 0;
}

// Records the batch for the native-wide target or for the tiles, never for both. With a wide
// target current the tiles are not looked at, and success returns with_wide; the tile route
// returns 0 whether or not the batch was recorded.
int hiw_enqueue_geo(const float *vertices, int count, int blend, int mask_set, int with_wide, int gate) {
    GlHiresCommand *c = nullptr;
    int result = 0;
    if (with_wide && g_wide_cur && s_ws_ablate == 0) {
        c = hiw_enqueue(kHiresKindFlat, vertices, count, kGeoVertexFloats);
        if (c) {
            c->wide_fbo = g_wide_cur;
            c->wide_xoff = view_shift + g_wide_off - g_wide_cur_base;
            wide_bd_scale(gate, &c->stretch_scale, &c->stretch_center);
            result = with_wide;
        }
    } else {
        if (s_area_y2 < s_area_y1 || s_hiw_n == 0 || !hiw_area_meets_tile(s_area_x1, s_area_x2)) return 0;
        c = hiw_enqueue(kHiresKindFlat, vertices, count, kGeoVertexFloats);
    }
    if (!c) {
        recording_failed();
        return 0;
    }
    c->blend = uint8_t(blend);
    c->mask_set = uint8_t(mask_set);
    c->prim = s_fb_mode;
    return result;
}

void hiw_enqueue_tex(const GlTexVertex *vertices, int count, int key, int mask_set, int filter, uint32_t tex,
                     uint32_t palette, const int twin[4]) {
    if (s_area_y2 < s_area_y1 || s_hiw_n == 0 || !hiw_area_meets_tile(s_area_x1, s_area_x2)) return;
    GlHiresCommand *c =
        hiw_enqueue(kHiresKindTex, reinterpret_cast<const float *>(vertices), count, kTexVertexFloats);
    if (!c) {
        recording_failed();
        return;
    }
    // A negative key means opaque and is stored as 0x80, which draw_command turns back into -1.
    c->blend = key < 0 ? uint8_t(kHiresOpaque) : uint8_t(key);
    c->mask_set = uint8_t(mask_set);
    c->bilinear = uint8_t(filter);
    c->tex = tex;
    c->palette = palette;
    std::copy(twin, twin + 4, c->twin);
}

void hiw_flush_queue(void) {
    // The queue is emptied even when nothing can be drawn, so old batches are not replayed into
    // tiles made later.
    if (s_hiw_n == 0 || !s_raster_ok) {
        drop_queue();
        return;
    }
    ++s_hq_flushes;
    const int n = s_out_scale;
    // 1. Every tile, its overlapping commands in recording order.
    for (int i = 0; i < s_hiw_n; ++i) {
        const GlHiresTile &t = s_hiw_t[i];
        int last = 0;
        for (int k = 0; k < s_hq_n; ++k) {
            const GlHiresCommand &c = s_hq[k];
            if (c.wide_fbo) continue;
            // Area ends are inclusive, so one is added to make half-open ranges. A tile over
            // [64,384) and an area of columns 0..319 give c0 = 64 and c1 = 320; at scale 4 the
            // scissor starts at 0 and is 1024 wide.
            const int c0 = std::max(t.x0, c.area[0]), c1 = std::min(t.x1, c.area[2] + 1);
            const int r0 = std::max(c.area[1], 0), r1 = std::min(c.area[3] + 1, kVramH);
            if (c0 >= c1 || r0 >= r1) continue;
            // Set up at the first overlapping command, so a tile that no command meets costs no
            // binds. last restarts at 0 for each tile because set_mapping changes the program in
            // use.
            if (last == 0) {
                p_glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
                p_glViewport(0, 0, (t.x1 - t.x0) * n, kVramH * n);
                p_glEnable(GL_SCISSOR_TEST);
                set_mapping(s_shift_hi, float(-t.x0), float(t.x1 - t.x0) / 2.0f);
            }
            p_glScissor((c0 - t.x0) * n, r0 * n, (c1 - c0) * n, (r1 - r0) * n);
            draw_command(c, last);
            last = c.kind;
        }
    }
    // 2. The native-wide targets' commands.
    uint32_t bound = 0;
    bool wide_drawn = false;
    for (int k = 0; k < s_hq_n; ++k) {
        const GlHiresCommand &c = s_hq[k];
        if (!c.wide_fbo) continue;
        if (c.wide_fbo != bound) {
            p_glBindFramebuffer(GL_FRAMEBUFFER, c.wide_fbo);
            p_glViewport(0, 0, g_wide_w * n, kVramH * n);
            p_glEnable(GL_SCISSOR_TEST);
            set_mapping(s_shift_hi, 0.0f, float(g_wide_w) / 2.0f);
            bound = c.wide_fbo;
        }
        // Rows are clamped and the height kept at zero or more, as glScissor raises an error for a
        // negative size: area rows 200..100 give r0 = 200, r1 = 101 and an empty box. Across, the
        // box spans the whole target, not the area's columns.
        const int r0 = std::clamp(c.area[1], 0, kVramH), r1 = std::clamp(c.area[3] + 1, 0, kVramH);
        p_glScissor(0, r0 * n, g_wide_w * n, std::max(0, r1 - r0) * n);
        for (GLuint prog : {s_geo_prog, s_tex_prog}) {
            p_glUseProgram(prog);
            p_glUniform1f(prog == s_geo_prog ? s_geo_uXoff : s_tex_uXoff, float(c.wide_xoff));
        }
        set_stretch(c.stretch_scale, c.stretch_center);
        // Passing 0 forces a full bind. set_stretch has just left s_tex_prog in use, so a flat
        // batch after another flat one would otherwise draw with the wrong program.
        draw_command(c, 0);
        wide_drawn = true;
    }
    // The tile pass never sets the stretch, so without this reset the next flush would draw the
    // tiles with the last wide command's values.
    if (wide_drawn) set_stretch(1.0f, 0.0f);
    // 3. The VRAM surface's mapping back; state as every flush leaves it.
    set_mapping(s_shift_hr, 0.0f, 512.0f);
    p_glDisable(GL_BLEND);
    p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    p_glDisable(GL_STENCIL_TEST);
    p_glDisable(GL_SCISSOR_TEST);
    p_glActiveTexture(GL_TEXTURE1);
    p_glBindTexture(GL_TEXTURE_2D, 0);
    p_glActiveTexture(GL_TEXTURE0);
    p_glBindTexture(GL_TEXTURE_2D, 0);
    p_glBindVertexArray(0);
    p_glUseProgram(0);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    drop_queue();
}

void hiw_queue_free(void) {
    std::free(s_hq);
    std::free(s_hq_v);
    s_hq = nullptr;
    s_hq_v = nullptr;
    // With the capacities at zero too, a later batch starts afresh: reserve then calls realloc on
    // null, which allocates.
    s_hq_n = s_hq_cap = 0;
    s_hq_vn = s_hq_vcap = 0;
}

}  // namespace glr
