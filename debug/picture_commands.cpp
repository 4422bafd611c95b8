// The picture commands: screenshots of the scanned-out display and of the
// renderers' internal-resolution and native-wide surfaces, the VRAM band
// dump, the present path's capture, and the display ring's reading side.
// Every file is written whole under a temporary name beside the target and
// renamed into place, so a failed command leaves an existing file as it was.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/file_write.h"
#include "debug/debug_json.h"
#include "debug/debug_server_io.h"
#include "debug/frame_history.h"
#include "debug/picture_commands.h"
#include "gpu/gpu.h"
#include "gpu/gpu_render.h"
#include "gpu/gpu_ws.h"
#include "host/netplay_frame_neighbours.h"
#include "host/png_write.h"
#include "host/present_shot.h"
#include "renderers/gl_renderer.h"
#include "renderers/gl_renderer_debug.h"

namespace {

constexpr size_t kPathChars = 512;          // 511 characters and the terminator
constexpr uint32_t kWideFullPixels = 4194304;  // 16 MiB of 32-bit pixels
constexpr uint64_t kWideHiresFloor = 67108864;   // 256 MiB of pixels
// The largest capacity still fits the int that gr_wide_dump_full takes, and at four bytes a pixel
// stays just below 1 GiB.
constexpr uint64_t kWideHiresCeil = 268435455;
constexpr int kBufferW = 512, kBufferH = 240;
constexpr int kBackendOpenGl = 1;

// A one-shot switch: the next call of take() clears it and returns null, whichever command makes
// that call.
bool s_fail_next_alloc = false;

// The memory comes from calloc, so it must go back through free; the default deleter of an array
// unique_ptr would use delete[].
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using Buffer = std::unique_ptr<T[], FreeDeleter>;

// count elements of T, zeroed; null when the size overflows or memory (or
// the test seam) refuses.
template <typename T> Buffer<T> take(uint64_t count) {
    if (s_fail_next_alloc) {
        s_fail_next_alloc = false;
        return nullptr;
    }
    // Dividing SIZE_MAX avoids the overflow that multiplying count by the element size could
    // cause. A count of 0 is refused too, so callers report an empty picture as a failed
    // allocation.
    if (count == 0 || count > SIZE_MAX / sizeof(T)) return nullptr;
    return Buffer<T>(static_cast<T *>(std::calloc(size_t(count), sizeof(T))));
}

// The text goes into the JSON unescaped, so it must hold no quotes or backslashes; the callers
// here pass string literals. Returning void lets a command end with "return reply_error(...)".
void reply_error(int id, const char *error) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, error);
}

// "key" into out, or the default when absent.
void path_key(const char *request, const char *fallback, char *out) {
    if (!json_get_str(request, "path", out, kPathChars)) std::snprintf(out, kPathChars, "%s", fallback);
}

struct EscapedPath {
    char text[kPathChars * 6 + 1];
    explicit EscapedPath(const char *path) { json_escape_string(text, sizeof text, path); }
};

// The folder that would hold path exists and takes new files.
bool target_creatable(const char *path) {
    if (!path[0]) return false;
    std::string dir(path);
    const size_t slash = dir.find_last_of('/');
    // "a.png" gives ".", "/a.png" gives "/", and "/tmp/a.png" gives "/tmp".
    dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // An existing directory cannot be replaced by the file. A missing target or an existing plain
    // file passes.
    if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return false;
    // Creating the temporary file and renaming it both change the folder, so the folder's write
    // and search rights count, not those of an existing target.
    return access(dir.c_str(), W_OK | X_OK) == 0;
}

// Writes the bytes whole; null on success, else the error text.
const char *write_file(const char *path, const void *data, size_t size, const char *late_error) {
    FileWriteStep step = FILE_WRITE_STEP_NONE;
    if (file_write_all_report(path, data, size, 0, nullptr, 0, &step)) return nullptr;
    // The step tells an open failure from a later one. It starts as NONE, so a failure that
    // reports no step also reads as "cannot open file"; later steps use the caller's text.
    return step == FILE_WRITE_STEP_CREATE || step == FILE_WRITE_STEP_NONE ? "cannot open file" : late_error;
}

// The PNG of the RGB pixels, encoded in memory and written whole.
const char *write_png(const char *path, const uint8_t *rgb, int width, int height) {
    char *data = nullptr;
    size_t size = 0;
    FILE *memory = open_memstream(&data, &size);
    if (!memory) return "png encode failed";
    const int encoded = png_write_rgb(memory, rgb, width, height);
    // The stream sets data and size for good only when it is flushed or closed, so the close must
    // come before write_file reads them. A failed close counts as a failed encoding, and the
    // target is then left alone.
    const bool closed = std::fclose(memory) == 0;
    const char *error = encoded && closed ? write_file(path, data, size, "png encode failed") : "png encode failed";
    // The stream's buffer belongs to the caller and outlives the close, so it is freed on success
    // and failure alike.
    std::free(data);
    return error;
}

// 0x00RRGGBB pixels to RGB bytes, then the PNG; "alloc failed" first.
const char *write_argb_png(const char *path, const uint32_t *argb, int width, int height) {
    Buffer<uint8_t> rgb = take<uint8_t>(uint64_t(width) * uint64_t(height) * 3);
    if (!rgb) return "alloc failed";
    const size_t n = size_t(width) * size_t(height);
    for (size_t i = 0; i < n; ++i) {
        // The top byte is dropped: 0x00FF8000 becomes the bytes FF, 80, 00.
        rgb[i * 3] = uint8_t(argb[i] >> 16);
        rgb[i * 3 + 1] = uint8_t(argb[i] >> 8);
        rgb[i * 3 + 2] = uint8_t(argb[i]);
    }
    return write_png(path, rgb.get(), width, height);
}

bool display_shown(const GpuDisplayInfo &d) { return !d.disabled && d.width != 0 && d.height != 0; }

void sync_hardware_copies() {
    gl_renderer_sync_cpu();
    vk_renderer_sync_cpu();
}

void reply_picture(int id, const char *path, int width, int height) {
    const EscapedPath escaped(path);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"width\":%d,\"height\":%d}", id, escaped.text,
                          width, height);
}

void reply_scaled(int id, const char *path, int width, int height, int scale) {
    const EscapedPath escaped(path);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"width\":%d,\"height\":%d,\"scale\":%d}", id,
                          escaped.text, width, height, scale);
}

// A reported scale below 1 counts as 1, so sizes multiplied by it cannot drop to zero or below.
int scale_in_force() {
    const int scale = gr_scale();
    return scale < 1 ? 1 : scale;
}

// A number key that must be present and at least 0.
bool frame_key(const char *request, int *out) {
    // Two reads with different defaults tell an absent key from any real number: only an absent
    // key returns INT_MIN and then INT_MAX. A present key gives the same value twice.
    const int a = json_get_int(request, "frame", INT_MIN);
    const int b = json_get_int(request, "frame", INT_MAX);
    if (a == INT_MIN && b == INT_MAX) return false;
    *out = a;
    // A negative frame is refused here, so the caller reports it as missing as well.
    return a >= 0;
}

// The slot checks shared by display_ring_get and display_ring_aux: null
// and the slot, or the error sent.
const DebugDispSlot *ring_slot(int id, const char *request, char *path, int *frame) {
    if (!frame_key(request, frame)) {
        reply_error(id, "missing frame");
        return nullptr;
    }
    // Unlike the screenshot commands, the ring commands have no default file name.
    if (!json_get_str(request, "path", path, kPathChars) || !path[0]) {
        reply_error(id, "missing path");
        return nullptr;
    }
    if (!s_disp_ring_px) {
        reply_error(id, "display ring not started");
        return nullptr;
    }
    // Frames that differ by a multiple of DEBUG_DISP_SLOTS share a slot, so the stored frame
    // number must match as well; otherwise another frame's picture would be returned. The mask
    // needs a power-of-two slot count.
    const DebugDispSlot &slot = s_disp_ring[uint32_t(*frame) & (DEBUG_DISP_SLOTS - 1)];
    if (!slot.valid || slot.frame != uint32_t(*frame)) {
        reply_error(id, "frame not in display ring");
        return nullptr;
    }
    return &slot;
}

}  // namespace

extern "C" {

void picture_commands_fail_next_alloc(void) { s_fail_next_alloc = true; }

// With native-wide engaged this takes the wide picture, whose default name is psx_wide.png;
// otherwise it takes the plain one. The wide command repeats both tests because it does not rely
// on being reached from here.
void cmd_screenshot(int id, const char *request) {
    if (gr_wide_supported() && ws_nw_extra() > 0)
        cmd_wide_shot(id, request);
    else
        cmd_screenshot_file(id, request);
}

void cmd_screenshot_file(int id, const char *request) {
    char path[kPathChars];
    path_key(request, "psx_screenshot.png", path);
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    if (!display_shown(d)) return reply_error(id, "display disabled");
    // 24-bit pictures are movie frames the CPU wrote: VRAM is read as it is.
    if (!d.depth24) sync_hardware_copies();
    // The picture is cropped from its top left corner to at most 640 by 512, not scaled down.
    const int h = d.height < 512 ? int(d.height) : 512;
    const int w = d.width < 640 ? int(d.width) : 640;
    // Checked before the buffer is taken and the pixels are read, so an unusable path costs
    // little.
    if (!target_creatable(path)) return reply_error(id, "cannot open file");
    Buffer<uint8_t> rgb = take<uint8_t>(uint64_t(w) * uint64_t(h) * 3);
    if (!rgb) return reply_error(id, "alloc failed");
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *p = rgb.get() + (size_t(y) * size_t(w) + size_t(x)) * 3;
            gpu_display_pixel_rgb(&d, x, y, &p[0], &p[1], &p[2]);
        }
    if (const char *error = write_png(path, rgb.get(), w, h)) return reply_error(id, error);
    reply_picture(id, path, w, h);
}

// Tries up to three sources into one buffer and replies with the scale that was really delivered,
// which can be lower than the one in force.
void cmd_screenshot_hires(int id, const char *request) {
    char path[kPathChars];
    path_key(request, "psx_screenshot_hires.png", path);
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    if (!display_shown(d)) return reply_error(id, "display disabled");
    if (d.depth24) return reply_error(id, "24bpp scanout (unsupported)");
    int scale = scale_in_force();
    const int w = d.width < 640 ? int(d.width) : 640;
    const int h = d.height < 512 ? int(d.height) : 512;
    // A 320 by 240 display at scale 4 needs 1280 by 960 pixels. Scale is at least 1, so the same
    // buffer also has room for the scale 1 fallback.
    int W = scale * w, H = scale * h;
    Buffer<uint32_t> px = take<uint32_t>(uint64_t(W) * uint64_t(H));
    if (!px) return reply_error(id, "alloc failed");
    // OpenGL at scale 2 and up reads its internal-resolution surface (or
    // the high-resolution window's tile); otherwise, or when that read
    // comes short, the backend's hires slot, then scale 1.
    const int dx = int(d.display_x), dy = int(d.display_y);
    int got_w = 0, got_h = 0;
    // The read counts only if the pixel total and both dimensions match. A partial picture falls
    // through to the next source, which writes into the same buffer.
    const bool gl_read = gr_backend() == kBackendOpenGl && scale >= 2 &&
                         gl_renderer_read_display_hires(dx, dy, w, h, px.get(), W * H, &got_w, &got_h) == W * H &&
                         got_w == W && got_h == H;
    // The second argument is the row stride in bytes, four for each pixel.
    if (!gl_read && gr_render_display_hires(px.get(), W * 4, dx, dy, w, h) < W * H) {
        // W, H and scale must change together: the PNG writer takes its row length from W, and the
        // reply reports all three. Pixels left behind by a larger attempt lie beyond the first w *
        // h and are not written out.
        scale = 1;
        W = w;
        H = h;
        if (gr_render_display(px.get(), w * 4, dx, dy, w, h) < w * h) return reply_error(id, "no display surface");
    }
    if (!target_creatable(path)) return reply_error(id, "cannot open file");
    if (const char *error = write_argb_png(path, px.get(), W, H)) return reply_error(id, error);
    reply_scaled(id, path, W, H, scale);
}

// Dumps the wide surface from its top and then cuts out the rows on display, so the buffer must
// have room for the rows above the display too.
void cmd_screenshot_wide_hires(int id, const char *request) {
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    char path[kPathChars];
    path_key(request, "psx_screenshot_wide_hires.png", path);
    // The caller may choose another base; without one, the display's own x is used.
    const int base_x = json_get_int(request, "base_x", int(d.display_x));
    // The display width is not tested, because the picture takes its width from the surface.
    if (d.disabled || d.height == 0) return reply_error(id, "display disabled");
    const int scale = scale_in_force();
    const int present_w = ws_nw_present_width();
    // The scale counts twice, once for each direction. Scale 32, 480 rows down to the display's
    // bottom and a present width of 400 give 1024 * 480 * 400 = 196608000 pixels.
    const uint64_t expected = uint64_t(scale) * uint64_t(scale) * (uint64_t(d.display_y) + d.height) *
                              uint64_t(present_w > 0 ? present_w : 0);
    // That example lies between the two limits and is used as it is. A smaller need is raised to
    // the floor, and one above the ceiling also gets the floor, not the ceiling.
    const uint64_t capacity = expected > kWideHiresFloor && expected <= kWideHiresCeil ? expected : kWideHiresFloor;
    Buffer<uint32_t> px = take<uint32_t>(capacity);
    if (!px) return reply_error(id, "alloc failed");
    int W = 0, H = 0;
    if (gr_wide_dump_full(px.get(), int(capacity), &W, &H, base_x) <= 0 || W <= 0 || H <= 0)
        return reply_error(id, "no wide surface (native-wide not engaged?)");
    const int64_t top = int64_t(scale) * d.display_y;
    int64_t rows = int64_t(scale) * d.height;
    // The band is cut at the surface's bottom. At scale 2 with display_y 240, height 240 and H
    // 900, the band starts at row 480 and keeps 420 of its 480 rows. A band that starts at or
    // below the bottom leaves no rows and is an error.
    if (top + rows > H) rows = H - top;
    if (rows <= 0) return reply_error(id, "display band outside the surface");
    if (!target_creatable(path)) return reply_error(id, "cannot open file");
    // Rows are W pixels long without padding, so skipping top * W pixels lands on the band's first
    // row.
    if (const char *error = write_argb_png(path, px.get() + size_t(top) * size_t(W), W, int(rows)))
        return reply_error(id, error);
    reply_scaled(id, path, W, int(rows), scale);
}

// Composes the displayed buffer with its extra columns at the internal scale. Each precondition
// has its own error text, so the reply tells why no wide picture was possible.
void cmd_wide_shot(int id, const char *request) {
    char path[kPathChars];
    path_key(request, "psx_wide.png", path);
    gl_renderer_sync_cpu();
    if (!gr_wide_supported()) return reply_error(id, "active backend has no wide compositor");
    const int extra = ws_nw_extra();
    if (extra <= 0) return reply_error(id, "native-wide not engaged (extra=0; need a wide game frame)");
    GpuDisplayInfo d;
    gpu_get_display_info(&d);
    if (!display_shown(d)) return reply_error(id, "display disabled");
    const int scale = scale_in_force();
    // The extra columns are added before scaling: 320 plus 106 at scale 2 gives a width of 852.
    // The 64-bit products let the next line test the limits before anything is narrowed to int.
    const int64_t W = int64_t(scale) * (int64_t(d.width) + extra), H = int64_t(scale) * d.height;
    // The width is limited to a quarter of INT_MAX because the stride passed below is W * 4 in an
    // int.
    if (W > INT_MAX / 4 || H > INT_MAX) return reply_error(id, "alloc failed");
    Buffer<uint32_t> px = take<uint32_t>(uint64_t(W) * uint64_t(H));
    if (!px) return reply_error(id, "alloc failed");
    if (gr_render_wide_display(px.get(), int(W) * 4, int(d.display_x), int(d.display_y), int(d.height)) < 1)
        return reply_error(id, "no wide surface for displayed buffer");
    if (!target_creatable(path)) return reply_error(id, "cannot open file");
    if (const char *error = write_argb_png(path, px.get(), int(W), int(H))) return reply_error(id, error);
    reply_picture(id, path, int(W), int(H));
}

// Writes the whole wide surface, not just the displayed band, so it does not ask whether the
// display is on. The base defaults to 0 here, not to the display's x.
void cmd_wide_full(int id, const char *request) {
    char path[kPathChars];
    path_key(request, "psx_wide_full.png", path);
    const int base_x = json_get_int(request, "base_x", 0);
    gl_renderer_sync_cpu();
    Buffer<uint32_t> px = take<uint32_t>(kWideFullPixels);
    if (!px) return reply_error(id, "alloc failed");
    int W = 0, H = 0;
    // The reported size is also held against the buffer, since the PNG writer reads W * H pixels
    // from it and would run past the end if the surface were larger.
    if (gr_wide_dump_full(px.get(), int(kWideFullPixels), &W, &H, base_x) <= 0 || W <= 0 || H <= 0 ||
        uint64_t(W) * uint64_t(H) > kWideFullPixels)
        return reply_error(id, "no wide surface (SW backend? native-wide engaged?)");
    if (!target_creatable(path)) return reply_error(id, "cannot open file");
    if (const char *error = write_argb_png(path, px.get(), W, H)) return reply_error(id, error);
    reply_picture(id, path, W, H);
}

// Shows a fixed 512 by 240 window of VRAM from column 0, whatever the display registers say, so a
// buffer that is not on display can be seen too.
void cmd_dump_buffer(int id, const char *request) {
    char path[kPathChars];
    path_key(request, "psx_buffer.png", path);
    const int y = json_get_int(request, "y", 0);
    // VRAM is read on the CPU side below, so the renderers' copies are brought back first.
    sync_hardware_copies();
    if (!target_creatable(path)) return reply_error(id, "cannot open file");
    Buffer<uint8_t> rgb = take<uint8_t>(uint64_t(kBufferW) * kBufferH * 3);
    if (!rgb) return reply_error(id, "alloc failed");
    // The empty braces zero the fields not set below, among them disabled and depth24, so the
    // pixels are not read as 24-bit.
    GpuDisplayInfo d{};
    d.display_x = 0;
    // A y of 600 starts at row 88, and -1 starts at row 511.
    d.display_y = uint32_t(y) & 511u;  // VRAM rows wrap at 512
    d.width = kBufferW;
    d.height = kBufferH;
    d.frame_height = kBufferH;
    for (int row = 0; row < kBufferH; ++row)
        for (int x = 0; x < kBufferW; ++x) {
            uint8_t *p = rgb.get() + (size_t(row) * kBufferW + size_t(x)) * 3;
            gpu_display_pixel_rgb(&d, x, row, &p[0], &p[1], &p[2]);
        }
    if (const char *error = write_png(path, rgb.get(), kBufferW, kBufferH)) return reply_error(id, error);
    const EscapedPath escaped(path);
    // The reply repeats y as requested, before the wrap.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"y\":%d}", id, escaped.text, y);
}

// Only stages the shot: the reply goes out with "staged" set, and it does not say that the file
// has been written.
void cmd_present_shot(int id, const char *request) {
    char path[kPathChars];
    path_key(request, "psx_present_shot.png", path);
    // Read before the request, so the reply carries the number from before this shot was staged. A
    // client can compare it with what cmd_present_shot_seq returns later.
    const uint32_t seq = present_shot_seq();
    if (!present_shot_request(path))
        return reply_error(id,
                           "present_shot unavailable (headless, or the Vulkan backend which has no present readback)");
    const EscapedPath escaped(path);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"staged\":true,\"seq\":%u}", id, escaped.text,
                          seq);
}

void cmd_present_shot_seq(int id, const char *) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"seq\":%u,\"wrote\":%d}", id, present_shot_seq(),
                          present_shot_ok());
}

// Scans all slots, since the valid ones need not be in frame order. A ring that has not started,
// or is empty, reports zero for valid, oldest and newest.
void cmd_display_ring_stats(int id, const char *) {
    uint32_t valid = 0, oldest = 0, newest = 0;
    if (s_disp_ring_px) {
        for (uint32_t i = 0; i < DEBUG_DISP_SLOTS; ++i) {
            const DebugDispSlot &s = s_disp_ring[i];
            if (!s.valid) continue;
            // The first valid slot sets both ends; without the valid == 0 test, the starting 0
            // would always remain the oldest.
            if (valid == 0 || s.frame < oldest) oldest = s.frame;
            if (valid == 0 || s.frame > newest) newest = s.frame;
            ++valid;
        }
    }
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"capacity\":%u,\"valid\":%u,\"oldest_frame\":%u,\"newest_frame\":%u}", id,
        DEBUG_DISP_SLOTS, valid, oldest, newest);
}

void cmd_display_ring_get(int id, const char *request) {
    char path[kPathChars];
    int frame = 0;
    const DebugDispSlot *slot = ring_slot(id, request, path, &frame);
    if (!slot) return;
    if (slot->depth24) return reply_error(id, "frame is 24bpp scanout (unsupported)");
    const int w = slot->width, h = slot->height;
    // A slot without a size holds no picture and is reported like a frame that is not there.
    if (w == 0 || h == 0) return reply_error(id, "frame not in display ring");
    Buffer<uint8_t> rgb = take<uint8_t>(uint64_t(w) * uint64_t(h) * 3);
    if (!rgb) return reply_error(id, "alloc failed");
    // The index is masked exactly as in ring_slot, so the pixels belong to the slot that was
    // checked there.
    const uint16_t *px = debug_disp_slot_pixels(uint32_t(frame) & (DEBUG_DISP_SLOTS - 1));
    // The lowest bits hold red, then green, then blue: 0x001F becomes 248, 0, 0. White, 0x7FFF,
    // becomes 248 in each channel, not 255.
    for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i) {
        // 5-bit channels shifted up, the low three bits zero; bit 15 ignored.
        rgb[i * 3] = uint8_t((px[i] & 31) << 3);
        rgb[i * 3 + 1] = uint8_t(((px[i] >> 5) & 31) << 3);
        rgb[i * 3 + 2] = uint8_t(((px[i] >> 10) & 31) << 3);
    }
    if (!target_creatable(path)) return reply_error(id, "cannot open file");
    if (const char *error = write_png(path, rgb.get(), w, h)) return reply_error(id, error);
    const EscapedPath escaped(path);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%d,\"path\":\"%s\",\"width\":%d,\"height\":%d}", id,
                          frame, escaped.text, w, h);
}

// Writes the slot's VRAM copy as raw words, not as a PNG. The display depth does not matter to it,
// so 24-bit frames, which cmd_display_ring_get refuses, are accepted here.
void cmd_display_ring_aux(int id, const char *request) {
    char path[kPathChars];
    int frame = 0;
    if (!ring_slot(id, request, path, &frame)) return;
    // The host is little-endian: the words go out as they are held.
    const uint16_t *vram = debug_disp_slot_vram(uint32_t(frame) & (DEBUG_DISP_SLOTS - 1));
    // The size of the whole VRAM: 524288 words, so the file is 1048576 bytes long.
    constexpr size_t kWords = 1024u * 512u;
    // Open failures and later write failures get the same error text here.
    if (write_file(path, vram, kWords * 2, "cannot open file")) return reply_error(id, "cannot open file");
    const EscapedPath escaped(path);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%d,\"path\":\"%s\",\"vram_words\":%zu}", id, frame,
                          escaped.text, kWords);
}

}  // extern "C"
