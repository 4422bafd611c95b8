// PNG pictures of VRAM and of the displayed area.
#include "tools/headless/headless_png.h"

#include <cstdint>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "core/file_write.h"
#include "gpu/gpu.h"
#include "gpu/gpu_render.h"
#include "gpu/gpu_sw_renderer.h"
#include "gpu/gpu_ws.h"

namespace {

// 5 bits to 8: the top bits repeated into the bottom ones.
uint8_t widen5(uint32_t c) { return uint8_t((c << 3) | (c >> 2)); }

void append_bytes(void *context, void *data, int size) {
    auto *out = static_cast<std::vector<uint8_t> *>(context);
    const auto *bytes = static_cast<const uint8_t *>(data);
    out->insert(out->end(), bytes, bytes + size);
}

// Encoded in memory, then written whole: a failed write leaves no part of a
// picture behind.
bool write_rgb(const std::string &path, int w, int h, const std::vector<uint8_t> &rgb, std::string &error) {
    std::vector<uint8_t> png;
    if (!stbi_write_png_to_func(append_bytes, &png, w, h, 3, rgb.data(), w * 3)) {
        error = path + ": cannot encode the PNG picture";
        return false;
    }
    char why[256];
    if (!file_write_all(path.c_str(), png.data(), png.size(), 0, why, sizeof why)) {
        error = path + ": cannot write the PNG picture (" + why + ")";
        return false;
    }
    return true;
}

}  // namespace

bool headless_write_vram_png(const std::string &path, std::string &error) {
    const uint16_t *vram = gpu_get_vram();
    std::vector<uint8_t> rgb(size_t(GPU_VRAM_WIDTH) * GPU_VRAM_HEIGHT * 3);
    for (size_t i = 0; i < size_t(GPU_VRAM_WIDTH) * GPU_VRAM_HEIGHT; ++i) {
        const uint32_t p = vram[i];  // bits 0-4 red, 5-9 green, 10-14 blue
        rgb[3 * i + 0] = widen5(p & 31u);
        rgb[3 * i + 1] = widen5((p >> 5) & 31u);
        rgb[3 * i + 2] = widen5((p >> 10) & 31u);
    }
    return write_rgb(path, GPU_VRAM_WIDTH, GPU_VRAM_HEIGHT, rgb, error);
}

bool headless_write_display_png(const std::string &path, std::string &error) {
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    if (info.width == 0 || info.height == 0) {
        error = path + ": the display shows no area (" + std::to_string(info.width) + "x" +
                std::to_string(info.height) + ")";
        return false;
    }
    std::vector<uint8_t> rgb(size_t(info.width) * info.height * 3);
    gpu_display_read_rgb888(&info, rgb.data(), int(info.width) * 3);
    return write_rgb(path, int(info.width), int(info.height), rgb, error);
}

bool headless_write_wide_png(const std::string &path, std::string &error) {
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    // The software renderer's surfaces are sw_wide_width() columns wide; a
    // hardware renderer's are the configured native-wide width (the
    // software width is 0 under it). Both at the internal scale.
    const int cols = gr_backend() == 0 ? sw_wide_width() : ws_nw_present_width();
    const int s = gr_scale(), w = cols * s, h = int(info.height) * s;
    std::vector<uint32_t> argb(w > 0 && h > 0 ? size_t(w) * size_t(h) : 0);
    const int n = argb.empty() ? 0
                               : gr_render_wide_display(argb.data(), w * 4, int(info.display_x),
                                                        int(info.display_y), int(info.height));
    if (n <= 0 || n != w * h) {
        error = path + ": no wide surface holds the displayed frame buffer (x " +
                std::to_string(info.display_x) + ")";
        return false;
    }
    std::vector<uint8_t> rgb(size_t(n) * 3);
    for (size_t i = 0; i < size_t(n); ++i) {
        rgb[3 * i + 0] = uint8_t(argb[i] >> 16);
        rgb[3 * i + 1] = uint8_t(argb[i] >> 8);
        rgb[3 * i + 2] = uint8_t(argb[i]);
    }
    return write_rgb(path, w, h, rgb, error);
}
