// Fuzz target: the input written as the flag sheet and loaded. A sheet
// taken has sides of 26-4,160 pixels in multiples of 26 and holds a flag
// exactly in the cells with a non-zero alpha (decoded here again); the
// first present cells render at a few heights with the width their aspect
// gives and no colour under a zero alpha. A sheet refused keeps the one
// before (if any). Otherwise the target aborts.
#include <stb_image.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "launcher/vorlin_emoji_flags.h"
#include "tests/support/scratch_dir.h"

namespace {

void require(bool ok, const char *what) {
    if (ok) return;
    std::fprintf(stderr, "flag sheet fuzz: %s\n", what);
    std::abort();
}

void check_render(char a, char b, int cell_w, int cell_h, int px) {
    EmojiBitmap bitmap{};
    require(vorlin_emoji_flags_render(a, b, px, &bitmap) == 1, "a present cell did not render");
    const int w = int(float(cell_w) * float(px) / float(cell_h) + 0.5f);
    require(bitmap.height == px && bitmap.width == w && bitmap.pixels, "a render's size");
    for (size_t i = 0; i < size_t(w) * size_t(px); i++) {
        const unsigned char *p = bitmap.pixels + i * 4;
        require(p[3] || (!p[0] && !p[1] && !p[2]), "colour under a zero alpha");
    }
    vorlin_emoji_free(&bitmap);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static ScratchDir scratch("fuzz_flag_sheet");
    const std::string path = scratch.file("flags.png");
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(data),
                                                                  std::streamsize(size));
    const int had = vorlin_emoji_flags_available();
    if (!vorlin_emoji_flags_load(path.c_str())) {
        require(vorlin_emoji_flags_available() == had, "a refused sheet changed what was loaded");
        return 0;
    }
    int w = 0, h = 0, channels = 0;
    unsigned char *rgba = stbi_load_from_memory(data, int(size), &w, &h, &channels, 4);
    require(rgba != nullptr, "a sheet taken that does not decode");
    require(w >= 26 && h >= 26 && w % 26 == 0 && h % 26 == 0 && w <= 4160 && h <= 4160, "a sheet's sides");
    const int cw = w / 26, ch = h / 26;
    int rendered = 0;
    for (int r = 0; r < 26; r++)
        for (int c = 0; c < 26; c++) {
            bool alpha = false;
            for (int y = r * ch; y < (r + 1) * ch && !alpha; y++)
                for (int x = c * cw; x < (c + 1) * cw && !alpha; x++) alpha = rgba[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3] != 0;
            const char a = char('A' + r), b = char('a' + c);
            require(vorlin_emoji_flags_has(a, b) == (alpha ? 1 : 0), "a cell's presence");
            if (alpha && rendered < 4) {
                for (int px : {1, 5, ch + 3}) check_render(a, b, cw, ch, px);
                rendered++;
            }
        }
    stbi_image_free(rgba);
    return 0;
}
