// The pages' display text: every emoji sequence of a remote player's text
// (a name, a lobby name, a chat line) becomes the one private-use glyph
// of its sprite, rendered once at the shell's emoji size and added to the
// atlas list; a sequence nothing can render, or one past the atlas
// limits, stays as its bytes.
#include <cstring>

#include "launcher/launcher_shell.h"
#include "launcher/launcher_shell_pages.h"
#include "launcher/vorlin_emoji.h"

namespace {

constexpr uint32_t kSpriteBase = 0xF0000; /* U+F0000 + index: the sprites' glyphs */
constexpr size_t kSpriteMax = 1024;       /* U+F0000..U+F03FF */

// The sprite index of a sequence, a new sprite when the limits allow
// (rendered at once; entered in the lookup even when the render fails);
// -1 when it is not in the list.
int sprite_of(const char *sequence, size_t length) {
    std::string key(sequence, length);
    const auto found = g_emoji_lookup.find(key);
    if (found != g_emoji_lookup.end()) return found->second;
    if (g_emoji_sprites.size() >= kSpriteMax || g_emoji_sprite_bytes > kEmojiSpriteBudget) return -1;
    const int index = int(g_emoji_sprites.size());
    EmojiSprite sprite;
    sprite.text = key;
    sprite.code_point = kSpriteBase + uint32_t(index);
    sprite.glyph_rect = -1;
    EmojiBitmap image{};
    if (vorlin_emoji_render(sequence, length, g_emoji_px, &image) && image.pixels) {
        const size_t bytes = size_t(image.width) * size_t(image.height) * 4;
        sprite.pixels.assign(image.pixels, image.pixels + bytes);
        sprite.width = image.width;
        sprite.height = image.height;
        sprite.ready = true;
        g_emoji_sprite_bytes += bytes;
        g_emoji_atlas_dirty = true;
    }
    vorlin_emoji_free(&image);
    g_emoji_sprites.push_back(std::move(sprite));
    g_emoji_lookup.emplace(std::move(key), index);
    return index;
}

}  // namespace

void emoji_display(const char *text, char *out, size_t capacity) {
    if (!out || capacity == 0) return;
    const char *t = text ? text : "";
    const size_t n = std::strlen(t);
    const size_t room = capacity - 1;
    size_t o = 0;
    auto copy = [&](const char *bytes, size_t length) {
        const size_t k = length < room - o ? length : room - o;
        std::memcpy(out + o, bytes, k);
        o += k;
    };
    size_t at = 0;
    while (at < n && o < room) {
        size_t start = 0, length = 0;
        if (!vorlin_emoji_scan(t, n, at, &start, &length)) {
            copy(t + at, n - at);
            break;
        }
        copy(t + at, start - at);
        at = start + length;
        int index = -1;
        if (g_emoji_px > 0) index = sprite_of(t + start, length);
        if (index >= 0 && g_emoji_sprites[size_t(index)].ready) {
            // The glyph goes whole or not at all: the text ends here.
            if (o + 4 > room) break;
            const uint32_t cp = g_emoji_sprites[size_t(index)].code_point;
            out[o++] = char(0xF0 | cp >> 18);
            out[o++] = char(0x80 | (cp >> 12 & 0x3F));
            out[o++] = char(0x80 | (cp >> 6 & 0x3F));
            out[o++] = char(0x80 | (cp & 0x3F));
            continue;
        }
        copy(t + start, length);
    }
    out[o] = 0;
}
