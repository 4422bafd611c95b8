// The screenshot mailbox and the SDL present's read-back.
#include "host/present_shot.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include <SDL3/SDL.h>

#include "core/file_write.h"
#include "host/png_write.h"
#include "host/startup_globals.h"

namespace {

// Holds one screenshot request at a time and reports its outcome. A requester posts a path, the
// present path takes it, writes the picture and calls present_shot_done. The mutex guards the path
// and its pending flag, while the outcome travels through two atomics. A requester should note
// present_shot_seq before posting, wait for it to change, and only then read present_shot_ok.
std::mutex s_present_shot_mtx;
bool s_present_shot_pending = false;
char s_present_shot_path[512];
std::atomic<uint32_t> s_present_shot_seq{0};
std::atomic<int> s_present_shot_ok{0};

// Needs room of at least 1, as room - 1 would wrap at 0. With room 4, "abcdef" becomes "abc" and
// its terminator.
void copy_cut(char *dst, const char *src, size_t room) {
    const size_t n = strnlen(src, room - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

}  // namespace

int present_shot_request(const char *path) {
    if (!path || !path[0] || g_headless || g_vk_active) return 0;
    std::lock_guard<std::mutex> lock(s_present_shot_mtx);
    // A request that has not been taken yet is overwritten, so two quick requests yield one file,
    // at the later path.
    copy_cut(s_present_shot_path, path, sizeof s_present_shot_path);
    s_present_shot_pending = true;
    return 1;
}

int present_shot_take(char *buf, int size) {
    // Checked before the flag is touched, so a bad buffer leaves the request pending.
    if (!buf || size <= 0) return 0;
    std::lock_guard<std::mutex> lock(s_present_shot_mtx);
    if (!s_present_shot_pending) return 0;
    copy_cut(buf, s_present_shot_path, size_t(size));
    s_present_shot_pending = false;
    return 1;
}

int present_shot_done(int ok) {
    const int result = ok ? 1 : 0;
    s_present_shot_ok.store(result, std::memory_order_relaxed);
    // The release increment comes after the result is stored and pairs with the acquire load in
    // present_shot_seq: whoever sees the new number also sees this result or a later one.
    s_present_shot_seq.fetch_add(1, std::memory_order_release);
    return result;
}

uint32_t present_shot_seq() { return s_present_shot_seq.load(std::memory_order_acquire); }

int present_shot_ok() { return s_present_shot_ok.load(std::memory_order_relaxed); }

int present_shot_write_png(const char *path, const uint8_t *rgb, int width, int height) {
    // Encoded in memory first, then handed to the whole-file writer, which
    // renames its temporary file into place only when every byte is there.
    char *data = nullptr;
    size_t size = 0;
    FILE *memory = open_memstream(&data, &size);
    if (!memory) return 0;
    const int encoded = png_write_rgb(memory, rgb, width, height);
    // The memory stream settles data and size on close, so they may be used only after it; it is
    // closed even when encoding failed.
    const bool closed = std::fclose(memory) == 0;
    int ok = 0;
    if (encoded && closed) ok = file_write_all(path, data, size, 0, nullptr, 0);
    std::free(data);
    return ok;
}

// Must run before the buffer swap, since the back buffer's contents are undefined after it.
void present_shot_take_sdl(SDL_Renderer *renderer) {
    char path[sizeof s_present_shot_path];
    if (!present_shot_take(path, sizeof path)) return;
    int ok = 0;
    if (SDL_Surface *read = renderer ? SDL_RenderReadPixels(renderer, nullptr) : nullptr) {
        SDL_Surface *packed = SDL_ConvertSurface(read, SDL_PIXELFORMAT_RGB24);
        SDL_DestroySurface(read);
        if (packed) {
            const int w = packed->w, h = packed->h;
            std::unique_ptr<uint8_t[]> rgb;
            // The nothrow form turns a failed allocation into a failed screenshot instead of an
            // exception.
            if (w > 0 && h > 0) rgb.reset(new (std::nothrow) uint8_t[size_t(w) * size_t(h) * 3]);
            if (rgb) {
                // Without the surface's row padding.
                for (int y = 0; y < h; ++y)
                    std::memcpy(rgb.get() + size_t(y) * size_t(w) * 3,
                                static_cast<const uint8_t *>(packed->pixels) + size_t(y) * size_t(packed->pitch),
                                size_t(w) * 3);
            }
            SDL_DestroySurface(packed);
            if (rgb) ok = present_shot_write_png(path, rgb.get(), w, h);
        }
    }
    // Reached on every path once a request was taken, failures included, so that a waiting
    // requester sees the number move.
    present_shot_done(ok);
}
