// On-screen messages and the volume (see state/osd.h): the toast and status
// line, the volume bar, their images, and every overlay drawn through SDL's
// 2D renderer.
#include "state/osd.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstring>

#include "host/audio_neighbours.h"
#include "host/diagnostics_neighbours.h"
#include "host/host_frame_neighbours.h"
#include "host/present_neighbours.h"
#include "state/overlay_font.h"
#include "state/rewind.h"
#include "state/savestate_menu_overlay.h"

namespace {

// Keeps a toast, a status line and a volume bar as flags, texts and expiry ticks, and turns them
// into ARGB images when a presenter asks. Setters change the state and mark an image dirty; the
// image functions drop what has expired, redraw if dirty and hand out the module's own buffer.
// Toast and status line share one buffer, the toast in front. s_needs_clear asks for one more
// present after an overlay goes, and falls once a present finds none left. host_osd_draw_sdl does
// the whole round itself; a presenter that takes the images reports through host_osd_present_done.
constexpr int kTextChars = 64;
constexpr int kTextW = 16 * kTextChars + 8, kTextH = 24;
constexpr uint32_t kDark = 0xFF202020u, kWhite = 0xFFFFFFFFu, kBarFrame = 0xFFE0E0E0u;
constexpr int kBarRows = HOST_OSD_BAR_H - 8;  // the interior: 24 x 232

uint64_t (*s_clock)(void) = nullptr;

char s_msg[HOST_OSD_TEXT_MAX + 1];
int s_active = 0;
uint32_t s_expire_ms = 0;
char s_status_msg[HOST_OSD_TEXT_MAX + 1];
int s_status_active = 0;
// Apart from s_img_dirty because a toast may hold s_img when the status text changes: drawing the
// toast clears s_img_dirty, and the status still has to be drawn afterwards.
int s_status_dirty = 1;
uint32_t s_img[kTextW * kTextH];
int s_img_w = 0, s_img_h = 0;
// Also raised when a toast goes, since s_img then still holds the toast's pixels.
int s_img_dirty = 1;

int s_volume = 100;
// The level the bar shows, apart from s_volume: host_osd_show_volume changes this one alone.
int s_vol_pct = 100;
int s_vol_active = 0;
uint32_t s_vol_expire_ms = 0;
int s_vol_dirty = 1;
uint32_t s_vol_img[HOST_OSD_BAR_W * HOST_OSD_BAR_H];
int s_vol_w = HOST_OSD_BAR_W, s_vol_h = HOST_OSD_BAR_H;

int s_needs_clear = 0;

// One cached streaming texture per overlay, made for s_sdl_ren.
struct Cached {
    SDL_Texture *texture = nullptr;
    int w = 0, h = 0;
};
SDL_Renderer *s_sdl_ren = nullptr;
Cached s_sdl_tex, s_sdl_vol_tex, s_sdl_rw_tex, s_sdl_ssm_tex;
int s_textures_made = 0;

// Cut to 32 bits, the tick wraps after about 49.7 days, which expired() allows for.
uint32_t now_ms() { return uint32_t(s_clock ? s_clock() : SDL_GetTicks()); }

// The signed difference stays right across the wrap: with an end of 0x10 and a tick of 0xFFFFFFF0
// it is -32, so the overlay is still shown, where a plain comparison would call it over.
bool expired(uint32_t end) { return int32_t(now_ms() - end) >= 0; }

uint32_t end_after(int ms) { return now_ms() + uint32_t(ms > 0 ? ms : HOST_OSD_DEFAULT_MS); }

void copy_text(char (&to)[HOST_OSD_TEXT_MAX + 1], const char *text) {
    // strncpy writes no terminator when the text has 63 characters or more, so the last byte is
    // set by hand.
    std::strncpy(to, text, HOST_OSD_TEXT_MAX);
    to[HOST_OSD_TEXT_MAX] = '\0';
}

// The text at twice the font's size on the dark background: 16 n + 8 by 24.
void rasterize_text(const char *text) {
    const int n = std::min(int(std::strlen(text)), kTextChars);
    s_img_w = 16 * n + 8;
    s_img_h = kTextH;
    // Rows are packed at this text's width, not at kTextW: "HI" gives 40 x 24, and its second row
    // starts at s_img[40].
    std::fill(s_img, s_img + s_img_w * s_img_h, kDark);
    for (int i = 0; i < n; ++i) {
        // The cast keeps bytes above 127 from becoming negative where char is signed.
        const uint8_t *rows = overlay_font_glyph(static_cast<unsigned char>(text[i]));
        for (int by = 0; by < OVERLAY_GLYPH_SIZE; ++by)
            for (int bx = 0; bx < OVERLAY_GLYPH_SIZE; ++bx) {
                // Bit bx lies bx font pixels from the left: bit 3 of row 2 in the first character
                // fills the 2 x 2 block at (10, 8).
                if (!((rows[by] >> bx) & 1u)) continue;
                const int x = 4 + 16 * i + 2 * bx, y = 4 + 2 * by;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) s_img[(y + dy) * s_img_w + x + dx] = kWhite;
            }
    }
    s_img_dirty = 0;
}

// The bar: a 4-pixel frame, f = (level x 232 + 50) / 100 rows lit from the
// bottom of the interior.
void rasterize_bar() {
    const int w = HOST_OSD_BAR_W, h = HOST_OSD_BAR_H;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s_vol_img[y * w + x] = x < 4 || x >= w - 4 || y < 4 || y >= h - 4 ? kBarFrame : kDark;
    // The 50 rounds to the nearest row: a level of 50 gives 11650 / 100 = 116 rows, y 120 to 235,
    // and a level of 100 gives 232, the full interior.
    const int lit = (std::clamp(s_vol_pct, 0, 100) * kBarRows + 50) / 100;
    for (int y = h - 4 - lit; y < h - 4; ++y)
        for (int x = 4; x < w - 4; ++x) s_vol_img[y * w + x] = kWhite;
    s_vol_dirty = 0;
}

void remove_toast() {
    s_msg[0] = '\0';
    s_active = 0;
    s_needs_clear = 1;
    s_img_dirty = 1;
}

void remove_bar() {
    s_vol_active = 0;
    s_needs_clear = 1;
    s_vol_dirty = 1;
}

bool text_active() { return s_active || s_status_active || s_vol_active; }

int show(const uint32_t *image, int w, int h, const uint32_t **pixels, int *width, int *height) {
    if (pixels) *pixels = image;
    if (width) *width = w;
    if (height) *height = h;
    return 1;
}

// ---- SDL drawing ---------------------------------------------------------------------------

// The target: the logical presentation when it has both sides, else the
// output, 640 x 480 for sides that are not above 0.
void target_size(SDL_Renderer *r, int &w, int &h) {
    w = h = 0;
    SDL_RendererLogicalPresentation mode;
    if (!SDL_GetRenderLogicalPresentation(r, &w, &h, &mode) || w <= 0 || h <= 0) {
        // The query may have left one side set, so both go back to 0 before the output is asked;
        // if that fails too, the defaults below apply.
        w = h = 0;
        SDL_GetRenderOutputSize(r, &w, &h);
    }
    if (w <= 0) w = 640;
    if (h <= 0) h = 480;
}

// The image drawn into dst (sides of 0 or less: the image's) through the
// overlay's cached texture, made anew when the image's size changes.
void sdl_blit_argb(SDL_Renderer *r, Cached &cache, const uint32_t *pixels, int w, int h, SDL_FRect dst) {
    if (!cache.texture || cache.w != w || cache.h != h) {
        if (cache.texture) SDL_DestroyTexture(cache.texture);
        // Emptied before the new texture is made, so that a failure leaves no pointer to the
        // destroyed one and the next draw tries again.
        cache = Cached{};
        SDL_Texture *t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (!t) return;
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_SCALEMODE_NEAREST);  // the font's pixels stay square and sharp
        cache = {t, w, h};
        ++s_textures_made;
    }
    void *locked = nullptr;
    int pitch = 0;
    if (!SDL_LockTexture(cache.texture, nullptr, &locked, &pitch)) return;
    // Row by row, because the texture's pitch can be larger than the image's w x 4 bytes. The
    // whole image is written, as a locked streaming texture does not promise its old contents.
    for (int y = 0; y < h; ++y)
        std::memcpy(static_cast<uint8_t *>(locked) + size_t(y) * size_t(pitch), pixels + size_t(y) * size_t(w),
                    size_t(w) * sizeof *pixels);
    SDL_UnlockTexture(cache.texture);
    if (dst.w <= 0) dst.w = float(w);
    if (dst.h <= 0) dst.h = float(h);
    SDL_RenderTexture(r, cache.texture, nullptr, &dst);
}

}  // namespace

extern "C" {

// ---- messages and volume -------------------------------------------------------------------

void host_osd_push(const char *text, int ms) {
    if (!text || !*text) return;
    copy_text(s_msg, text);
    s_active = 1;
    s_expire_ms = end_after(ms);
    s_img_dirty = 1;
    // The toast now asks for presents by itself, and its removal raises the flag again.
    s_needs_clear = 0;
}

int host_osd_set_status(const char *text) {
    if (!text || !*text) {
        // Removing a status that is not shown returns 0 and asks for no further present.
        const int shown = s_status_active;
        if (shown) {
            s_status_msg[0] = '\0';
            s_status_active = 0;
            s_status_dirty = 1;
            s_img_dirty = 1;
            s_needs_clear = 1;
        }
        return shown;
    }
    copy_text(s_status_msg, text);
    s_status_active = 1;
    s_status_dirty = 1;
    s_needs_clear = 0;
    return int(std::strlen(text));
}

void host_osd_show_volume(int pct, int ms) {
    s_vol_pct = std::clamp(pct, 0, 100);
    s_vol_active = 1;
    s_vol_expire_ms = end_after(ms);
    s_vol_dirty = 1;
}

int host_volume_get(void) { return s_volume; }

void host_volume_set(int volume) { s_volume = std::clamp(volume, 0, 100); }

int host_volume_adjust(int delta) {
    // In 64 bits: a delta near the int range's ends still clamps.
    s_volume = int(std::clamp<int64_t>(int64_t(s_volume) + delta, 0, 100));
    // Shown even when the clamp left the volume as it was, so a step past either end still gives a
    // visible answer.
    host_osd_show_volume(s_volume, HOST_OSD_DEFAULT_MS);
    return s_volume;
}

// ---- the images ----------------------------------------------------------------------------

int host_osd_needs_present(void) {
    // Returning here skips the expiry checks below; the two image functions repeat them, so an
    // overlay that has run out is still not drawn.
    if (psx_rewind_needs_present() || psx_savestate_menu_needs_present()) return 1;
    if (s_active) {
        if (!expired(s_expire_ms)) return 1;
        // No return here: the status line or the bar may still be shown, and if neither is, the
        // flag just raised gives 1 at the end.
        remove_toast();
    }
    if (s_status_active) return 1;
    if (s_vol_active) {
        if (!expired(s_vol_expire_ms)) return 1;
        remove_bar();
        return 1;
    }
    return s_needs_clear;
}

int host_osd_image(const uint32_t **pixels, int *width, int *height) {
    if (s_active && expired(s_expire_ms)) remove_toast();
    if (s_active) {
        if (s_img_dirty) rasterize_text(s_msg);
        return show(s_img, s_img_w, s_img_h, pixels, width, height);
    }
    if (s_status_active) {
        if (s_status_dirty || s_img_dirty) {
            rasterize_text(s_status_msg);
            s_status_dirty = 0;
        }
        return show(s_img, s_img_w, s_img_h, pixels, width, height);
    }
    return overlay_image_none(pixels, width, height);
}

int host_osd_volume_image(const uint32_t **pixels, int *width, int *height) {
    if (s_vol_active && expired(s_vol_expire_ms)) remove_bar();
    if (!s_vol_active) return overlay_image_none(pixels, width, height);
    if (s_vol_dirty) rasterize_bar();
    return show(s_vol_img, s_vol_w, s_vol_h, pixels, width, height);
}

int host_osd_present_done(void) {
    // Goes by the flags without looking at the clock, so an overlay past its end counts as shown
    // until one of the functions above removes it.
    const int active = text_active() ? 1 : 0;
    if (!active) s_needs_clear = 0;
    return active;
}

void host_osd_draw_sdl(SDL_Renderer *renderer) {
    if (!renderer) return;
    if (renderer != s_sdl_ren) {
        // Textures of another renderer are that renderer's to free (it may
        // be gone already): forgotten, not destroyed.
        s_sdl_tex = s_sdl_vol_tex = s_sdl_rw_tex = s_sdl_ssm_tex = Cached{};
        s_sdl_ren = renderer;
    }
    int W = 0, H = 0;
    target_size(renderer, W, H);
    int s = 1, m = 8;
    // 1080 lines give s = 2 and m = 16, 2160 give 4 and 32. From 4320 on the scale stays at 8,
    // where the division would give 9; below 480 it is 1.
    if (H >= 4320) {
        s = 8;
        m = 64;
    } else if (H >= 480) {
        s = H / 480;
        m = 8 * s;
    }
    const uint32_t *pixels = nullptr;
    int w = 0, h = 0;
    if (host_osd_image(&pixels, &w, &h))
        sdl_blit_argb(renderer, s_sdl_tex, pixels, w, h, {float(m), float(m), float(s * w), float(s * h)});
    if (host_osd_volume_image(&pixels, &w, &h)) {
        // Right edge, vertical centre: at 1920 x 1080 the 64 x 480 bar goes to (1840, 300). A
        // target too small for it gets the margin as its position, which so never turns negative.
        const int x = m + s * w < W ? W - s * w - m : m;
        const int y = s * h < H ? (H - s * h) / 2 : m;
        sdl_blit_argb(renderer, s_sdl_vol_tex, pixels, w, h, {float(x), float(y), float(s * w), float(s * h)});
    }
    // Comes after the two image calls, since these can remove an expired overlay and raise the
    // flag; this draw already leaves that overlay out.
    if (!text_active()) s_needs_clear = 0;
    if (psx_rewind_overlay_image(&pixels, &w, &h)) {
        target_size(renderer, W, H);
        const int o = 176 * H < 3840 ? 176 : 176 * H / 480;
        // At 1080 lines o is 396; a slide of 0.5 gives 198, so the strip's top is at H - 198 and
        // its lower half lies beyond the bottom of the target.
        const int risen = int(float(o) * psx_rewind_slide() + 0.5f);
        sdl_blit_argb(renderer, s_sdl_rw_tex, pixels, w, h, {0.0f, float(H - risen), float(W), float(o)});
    }
    if (psx_savestate_menu_overlay_image(&pixels, &w, &h)) {
        target_size(renderer, W, H);
        sdl_blit_argb(renderer, s_sdl_ssm_tex, pixels, w, h, {0.0f, 0.0f, float(W), float(H)});
    }
}

// ---- tests ---------------------------------------------------------------------------------

void host_osd_set_clock_for_tests(uint64_t (*now)(void)) { s_clock = now; }

void host_osd_reset_for_tests(void) {
    s_msg[0] = s_status_msg[0] = '\0';
    s_active = s_status_active = s_vol_active = s_needs_clear = 0;
    s_status_dirty = s_img_dirty = s_vol_dirty = 1;
    s_volume = s_vol_pct = 100;
    s_sdl_ren = nullptr;
    s_sdl_tex = s_sdl_vol_tex = s_sdl_rw_tex = s_sdl_ssm_tex = Cached{};
    s_textures_made = 0;
}

int host_osd_textures_made_for_tests(void) { return s_textures_made; }

}  // extern "C"
