// The launcher window's two fits into the screen (see launcher_platform.h).
#include "launcher/launcher_platform.h"

extern "C" {

void launcher_window_first_fit(int width, int height, int area_w, int area_h, int *out_w, int *out_h) {
    int w = width, h = height;
    if (width > 0 && height > 0 && area_w > 0 && area_h > 0) {
        const int free_w = area_w - 64, free_h = area_h - 64;
        const bool fits = width <= free_w && height <= free_h;
        if (free_w > 0 && free_h > 0 && !fits) {
            // s = the smaller of free_w / width and free_h / height, kept as a
            // fraction so that the shrunk size is cut exactly.
            const bool by_width = (long long)free_w * height <= (long long)free_h * width;
            const long long num = by_width ? free_w : free_h, den = by_width ? width : height;
            if (num > 0 && num < den) {
                const int sw = int((long long)width * num / den), sh = int((long long)height * num / den);
                const int min_h = free_h < sh ? free_h : sh;
                // A shrunk height under 600 is raised to 600 where the area allows it.
                h = (free_h > 599 && sh <= 599) ? 600 : (min_h > 0 ? min_h : height);
                if (sw > 819 || free_w <= 819) {
                    const int min_w = free_w < sw ? free_w : sw;
                    w = min_w > 0 ? min_w : width;
                } else {
                    w = 820;
                }
            }
        }
    }
    if (out_w) *out_w = w;
    if (out_h) *out_h = h;
}

LauncherWindowFit launcher_window_second_fit(int width, int height, float scale, int has_bounds, int bx, int by,
                                             int bw, int bh, int top, int left, int bottom, int right) {
    LauncherWindowFit fit = {};
    if (width <= 0 || height <= 0) return fit;
    const float f = scale > 0.0f ? scale : 1.0f;
    int tw = int(float(width) * f), th = int(float(height) * f);
    if (!has_bounds) {
        if (f != 1.0f) {
            fit.apply = 1;
            fit.width = tw;
            fit.height = th;
            fit.centred = 1;
        }
        return fit;
    }
    const int margin = 2 * int(f * 16.0f);
    const int free_w = bw - left - right - margin, free_h = bh - top - bottom - margin;
    if (free_w > 0 && free_h > 0 && (tw > free_w || th > free_h)) {
        if (tw > free_w) tw = free_w;
        if (th > free_h) th = free_h;
        fit.maximise = 1;
    }
    fit.apply = 1;
    fit.width = tw;
    fit.height = th;
    // Centred in the bounds, never left of or above their corner plus the borders.
    int x = bx + (bw - tw) / 2, y = by + (bh - th) / 2;
    if (x < bx + left) x = bx + left;
    if (y < by + top) y = by + top;
    fit.x = x;
    fit.y = y;
    return fit;
}

}  // extern "C"
