// Render-pass generations between real frames: a captured guest frame
// that matches the next generation promotes it at the next source
// interval, the current generation is presented at a deadline as a blend
// of the two images around it, presents that came due during a pass are
// made early, and promoted generations can be dumped as PNG files.
//
// Dumps go only into the directory the debug client named, each file
// created new: an existing name (a file or a symbolic link) is skipped,
// never written over or followed.
#include <SDL3/SDL_timer.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "host/png_write.h"
#include "host/render_pass_neighbours.h"
#include "renderers/gl_blend.h"
#include "renderers/gl_pass.h"
#include "renderers/gl_renderer.h"
#include "renderers/gl_renderer_debug.h"
#include "renderers/renderer_neighbours.h"

namespace glr {

namespace {

constexpr size_t kDumpDirMax = 399;

char s_pdump_dir[kDumpDirMax + 1] = {};
int s_pdump_left = 0;
unsigned long long s_pdump_gen = 0;

void clear_record(GlPassGeneration &g) { g = GlPassGeneration{}; }

// One image as a new file in the directory; 0 when it could not be made.
int write_image(int dir, const char *name, uint32_t texture, int w, int h) {
    const int fd = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return 0;
    FILE *f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        return 0;
    }
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, pass_image_fbo(texture));
    p_glPixelStorei(GL_PACK_ALIGNMENT, 1);
    p_glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    p_glPixelStorei(GL_PACK_ALIGNMENT, 4);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    const int ok = png_write_rgb(f, rgb.data(), w, h);
    return std::fclose(f) == 0 && ok;
}

}  // namespace

void pass_dump_generation(const GlPassGeneration &g, const uint32_t *textures) {
    if (s_pdump_left <= 0 || !s_pdump_dir[0]) return;
    const int dir = open(s_pdump_dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        for (uint32_t i = 0; i < g.count; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "g%03llu_%02u_a%05u.png", s_pdump_gen, i, g.keys[i]);
            write_image(dir, name, textures[i], g.img_w, g.img_h);
        }
        close(dir);
    }
    ++s_pdump_gen;
    --s_pdump_left;
}

void pass_gen_reset(void) {
    for (GlPassGeneration &g : s_pgen) g.armed = g.live = 0;
    s_pgen_promote = 0;
}

void pass_gen_match(int origin_x, int origin_y, int path, int cw, int ch) {
    const GlPassGeneration &n = pass_next_gen();
    if (n.armed && !n.live && n.x == origin_x && n.y == origin_y && n.path == path && n.img_w == cw &&
        n.img_h == ch) {
        s_pgen_promote = 1;
        return;
    }
    GlPassGeneration &cur = s_pgen[s_pgen_cur];
    if (cur.armed) ++s_pgen_unmatched;
    clear_record(cur);
}

void pass_gen_promote(double start, double length) {
    if (!s_pgen_promote) return;
    s_pgen_promote = 0;
    ++s_pgen_promotions;
    clear_record(s_pgen[s_pgen_cur]);
    s_pgen_cur = 1 - s_pgen_cur;
    GlPassGeneration &g = s_pgen[s_pgen_cur];
    g.live = 1;
    g.start = start;
    g.length = double(g.span) * length;
    pass_dump_generation(g, s_pgen_tex[s_pgen_cur]);
}

int pass_gen_present(uint64_t deadline) {
    GlPassGeneration &g = s_pgen[s_pgen_cur];
    if (!g.armed || !g.live || !(g.length > 0.0) || g.path != s_interp_source_path || g.img_w != s_interp_w ||
        g.img_h != s_interp_h)
        return 0;
    const double position = (double(deadline) - g.start) / g.length;
    uint32_t lower = 0, upper = 0;
    float t = 0.0f;
    if (!render_pass_gen_select(g.keys, g.count, &lower, &upper, &t, position)) {
        ++s_pgen_expired;
        g.armed = 0;
        return 0;
    }
    interp_present_pair(s_pgen_tex[s_pgen_cur][lower], s_pgen_tex[s_pgen_cur][upper], 0, t);
    ++s_pgen_presents;
    if (lower != upper) ++s_pgen_blends;
    if (position > 65.0 / 64.0) ++s_pgen_late;
    return 1;
}

}  // namespace glr

using namespace glr;

extern "C" {

void gl_renderer_pass_service_presents(void) {
    if (gl_renderer_pass_unavailable() != 0 || s_pass_active) return;
    const double freq = double(SDL_GetPerformanceFrequency());
    const double limit = s_interp_schedule.interval_end + freq / s_interp_source_hz;
    uint64_t at = 0;
    while (frame_interpolation_schedule_due(&s_interp_schedule, SDL_GetPerformanceCounter(), &at, limit)) {
        latency_ring_mark(2);
        const int shown = pass_gen_present(at);
        latency_ring_mark(3);
        if (!shown) break;
        frame_interpolation_schedule_consume(&s_interp_schedule);
        ++s_pgen_early;
    }
}

void gl_renderer_pass_dump_arm(const char *dir, int count) {
    const size_t n = dir ? std::strlen(dir) : 0;
    if (n == 0 || n > kDumpDirMax || count <= 0) {
        s_pdump_dir[0] = 0;
        s_pdump_left = 0;
        return;
    }
    std::memcpy(s_pdump_dir, dir, n + 1);
    s_pdump_left = count;
}

}  // extern "C"
