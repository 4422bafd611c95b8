// Fuzz target: the input as a remote player's text (a name or a chat
// line). Every sequence the scanner finds lies inside the text after the
// previous one, begins with an element, is found again alone in a copy of
// exactly its bytes, and renders (through a small flag sheet whose every
// cell holds a flag) exactly when it is two regional indicators, at the
// asked height; every decoded character takes 1-4 bytes inside the text.
// The display text of the input (up to its first NUL), in buffers of a few
// sizes, is terminated inside its buffer; without a sprite size it is the
// input cut to the buffer, and with one, each sprite glyph put back as its
// sequence gives the input again when the buffer holds it all. Otherwise
// the target aborts.
#include <stb_image_write.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_shell.h"
#include "launcher/launcher_shell_pages.h"
#include "launcher/vorlin_emoji.h"
#include "launcher/vorlin_emoji_flags.h"
#include "tests/support/scratch_dir.h"

namespace {

void require(bool ok, const char *what) {
    if (ok) return;
    std::fprintf(stderr, "emoji scan fuzz: %s\n", what);
    std::abort();
}

// A 52 x 26 sheet (cells of 2 x 1), every pixel opaque.
void load_sheet() {
    static bool loaded = false;
    if (loaded) return;
    static ScratchDir scratch("fuzz_emoji_scan");
    std::vector<unsigned char> rgba(52 * 26 * 4);
    for (size_t i = 0; i < rgba.size(); i++) rgba[i] = (i % 4 == 3) ? 255 : (unsigned char)(i * 7);
    const std::string path = scratch.file("flags.png");
    require(stbi_write_png(path.c_str(), 52, 26, 4, rgba.data(), 52 * 4) != 0, "cannot write the sheet");
    require(vorlin_emoji_flags_load(path.c_str()) == 1, "the sheet was refused");
    loaded = true;
}

// The display text with each sprite glyph (U+F0000 + n of a listed
// sprite) back as its sequence.
std::string restored(const std::string &display) {
    std::string out;
    for (size_t i = 0; i < display.size();) {
        const auto *s = reinterpret_cast<const unsigned char *>(display.data() + i);
        if (display.size() - i >= 4 && s[0] == 0xF3 && (s[1] & 0xF0) == 0xB0) {
            const uint32_t cp = (uint32_t(s[0] & 0x07) << 18) | (uint32_t(s[1] & 0x3F) << 12) |
                                (uint32_t(s[2] & 0x3F) << 6) | uint32_t(s[3] & 0x3F);
            if (cp >= 0xF0000 && cp - 0xF0000 < g_emoji_sprites.size()) {
                out += g_emoji_sprites[cp - 0xF0000].text;
                i += 4;
                continue;
            }
        }
        out += display[i++];
    }
    return out;
}

void check_display(const std::string &text) {
    const bool own_glyphs = text.find("\xF3\xB0") != std::string::npos;
    for (size_t capacity : {size_t(1), size_t(5), size_t(17), size_t(2048)}) {
        for (int px : {0, 18}) {
            g_emoji_px = px;
            std::vector<char> out(capacity + 1, '\x55');
            emoji_display(text.c_str(), out.data(), capacity);
            require(out[capacity] == '\x55', "the display text wrote past its buffer");
            const size_t length = std::strlen(out.data());
            require(length < capacity, "the display text is not terminated in its buffer");
            const std::string shown(out.data(), length);
            if (px == 0) require(shown == text.substr(0, capacity - 1), "the display text without sprites");
            else if (capacity > text.size() && !own_glyphs)
                require(restored(shown) == text, "the display text does not restore to the input");
        }
    }
    g_emoji_px = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    load_sheet();
    const auto *text = reinterpret_cast<const char *>(data);
    for (size_t at = 0; at < size;) {
        uint32_t cp = 0;
        const int n = vorlin_emoji_utf8_decode(data + at, size - at, &cp);
        require(n >= 1 && n <= 4 && size_t(n) <= size - at, "a character outside the text");
        at += size_t(n);
    }
    size_t start = 0, length = 0, previous_end = 0;
    for (size_t at = 0; size && vorlin_emoji_scan(text, size, at, &start, &length); at = start + length) {
        require(start >= previous_end && length > 0 && start + length <= size, "a sequence outside the text");
        require(vorlin_emoji_scan_element(data + start, size - start) > 0, "a sequence without an element");
        const std::vector<char> alone(text + start, text + start + length);
        size_t s2 = 1, l2 = 0;
        require(vorlin_emoji_scan(alone.data(), alone.size(), 0, &s2, &l2) == 1 && s2 == 0 && l2 == length,
                "a sequence is not the same alone");
        char a = 0, b = 0;
        const bool flag = vorlin_emoji_flags_code(alone.data(), alone.size(), &a, &b) == 1;
        require(!flag || (a >= 'A' && a <= 'Z' && b >= 'A' && b <= 'Z'), "a flag's letters");
        EmojiBitmap bitmap{};
        const int drawn = vorlin_emoji_render(alone.data(), alone.size(), 18, &bitmap);
        require(drawn == (flag ? 1 : 0), "a render that does not match the flag code");
        require(!drawn || (bitmap.height == 18 && bitmap.width == 36 && bitmap.pixels), "a flag's size");
        vorlin_emoji_free(&bitmap);
        previous_end = start + length;
    }
    check_display(std::string(text, size).c_str());
    return 0;
}
