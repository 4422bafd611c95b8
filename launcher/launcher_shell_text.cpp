// The shell's text helpers: paths shortened from the left to a width,
// emoji display text turned back into its sequences, and the assist
// shortcuts' pad labels.
#include <imgui.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "launcher/launcher_shell_pages.h"
#include "launcher/launcher_shell_widgets.h"

namespace {

constexpr char kEllipsis[] = "\xE2\x80\xA6"; /* U+2026 */
constexpr size_t kElideScratch = 320;
constexpr uint32_t kSpriteBase = 0xF0000;   /* the sprites' private-use plane */
constexpr size_t kPadLabelScratch = 96;
constexpr int kLastSingleCode = 999;        /* 1000 and up: chords */

void copy_cut(char *out, size_t cap, const char *text) {
    if (!out || cap == 0) return;
    std::snprintf(out, cap, "%s", text ? text : "");
}

// Bytes of the UTF-8 sequence a lead byte starts (1 for a stray byte).
size_t sequence_length(unsigned char c) {
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) return 2;
    if ((c & 0xF0) == 0xE0) return 3;
    if ((c & 0xF8) == 0xF0) return 4;
    return 1;
}

}  // namespace

void elide_left(const char *text, float width, char *out, size_t cap) {
    if (!out || cap == 0) return;
    const char *t = text ? text : "";
    if (ImGui::CalcTextSize(t).x <= width) {
        copy_cut(out, cap, t);
        return;
    }
    const size_t len = std::strlen(t);
    // Candidates start where the rest fits the scratch whole (a cut tail
    // would show a path that is not this one) and never inside a
    // character.
    const size_t room = kElideScratch - sizeof kEllipsis;
    size_t first = len > room ? len - room : 1;
    if (first < 1) first = 1;
    char scratch[kElideScratch];
    for (size_t i = first; i < len; ++i) {
        if ((static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) continue;
        std::snprintf(scratch, sizeof scratch, "%s%s", kEllipsis, t + i);
        if (ImGui::CalcTextSize(scratch).x <= width) {
            copy_cut(out, cap, scratch);
            return;
        }
    }
    copy_cut(out, cap, kEllipsis);
}

void emoji_restore(const char *display, char *out) {
    if (!out) return;
    const unsigned char *s = reinterpret_cast<const unsigned char *>(display ? display : "");
    const size_t n = std::strlen(reinterpret_cast<const char *>(s));
    const size_t limit = kEmojiRestoreBytes - 1;
    size_t o = 0;
    for (size_t i = 0; i < n;) {
        const size_t len = sequence_length(s[i]);
        if (i + len > n) {
            // A sequence cut off at the end: its bytes as they are.
            if (o + 1 > limit) break;
            out[o++] = char(s[i++]);
            continue;
        }
        const char *chunk = reinterpret_cast<const char *>(s + i);
        size_t chunk_len = len;
        if (len == 4) {
            const uint32_t cp = (uint32_t(s[i] & 0x07) << 18) | (uint32_t(s[i + 1] & 0x3F) << 12) |
                                (uint32_t(s[i + 2] & 0x3F) << 6) | uint32_t(s[i + 3] & 0x3F);
            if (cp >= kSpriteBase && cp - kSpriteBase < g_emoji_sprites.size()) {
                const std::string &text = g_emoji_sprites[cp - kSpriteBase].text;
                chunk = text.data();
                chunk_len = text.size();
            }
        }
        if (o + chunk_len > limit) break;
        std::memcpy(out + o, chunk, chunk_len);
        o += chunk_len;
        i += len;
    }
    out[o] = 0;
}

void assist_pad_label(const LauncherModel *model, int code, char *out) {
    if (!out) return;
    char text[kPadLabelScratch];
    settings_pad_label(code, text, sizeof text);
    const bool psx = model && model->profile && model->profile->id && std::strcmp(model->profile->id, "psx") == 0;
    if (psx && code >= 1 && code <= kLastSingleCode)
        std::snprintf(out, kAssistPadLabelBytes, "select + %s", text);
    else
        copy_cut(out, kAssistPadLabelBytes, text);
}
