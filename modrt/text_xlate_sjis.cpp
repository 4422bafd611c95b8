// Table text (UTF-8) to full-width Shift-JIS: one character mapping shared
// by the redirection transcoder, the glyph-label encoder and the message
// encoder. Every character becomes a two-byte code; what has no full-width
// counterpart here becomes the full-width space 0x8140.
#include <cstdlib>

#include "modrt/text_xlate_internal.h"

namespace text_xlate {

int s_le_env = -1;

namespace {

constexpr uint16_t kSpace = 0x8140;  // full-width space

// '!' (0x21) through '_' (0x5F); digits and capitals are mapped apart, and
// '#', '\' and '^' stay spaces.
constexpr uint16_t kPunctuation[63] = {
    0x8149, 0x8168, kSpace, 0x8190, 0x8193, 0x8195, 0x8166, 0x8169,  // ! " # $ % & ' (
    0x816A, 0x8196, 0x817B, 0x8143, 0x817C, 0x8144, 0x815E,          // ) * + , - . /
    kSpace, kSpace, kSpace, kSpace, kSpace, kSpace, kSpace, kSpace, kSpace, kSpace,  // 0-9
    0x8146, 0x8147, 0x8183, 0x8181, 0x8184, 0x8148, 0x8197,          // : ; < = > ? @
    kSpace, kSpace, kSpace, kSpace, kSpace, kSpace, kSpace, kSpace, kSpace, kSpace, kSpace, kSpace, kSpace,
    kSpace, kSpace, kSpace, kSpace, kSpace, kSpace, kSpace, kSpace, kSpace, kSpace, kSpace, kSpace, kSpace,  // A-Z
    0x816D, kSpace, 0x816E, kSpace, 0x8151,                          // [ \ ] ^ _
};

// One character of text from i on (i advances): its code point, or -1 for
// what does not decode (a four-byte lead, a stray continuation, a cut-off
// sequence). Continuation bytes are not checked.
int32_t decode_utf8(std::string_view text, size_t &i) {
    const uint8_t b = uint8_t(text[i]);
    const size_t left = text.size() - i;
    if (b < 0x80) {
        i += 1;
        return b;
    }
    if ((b & 0xE0) == 0xC0 && left >= 2) {
        const int32_t c = (b & 0x1F) << 6 | (uint8_t(text[i + 1]) & 0x3F);
        i += 2;
        return c;
    }
    if ((b & 0xF0) == 0xE0 && left >= 3) {
        const int32_t c = (b & 0x0F) << 12 | (uint8_t(text[i + 1]) & 0x3F) << 6 | (uint8_t(text[i + 2]) & 0x3F);
        i += 3;
        return c;
    }
    i += 1;
    return -1;
}

uint16_t code_of(int32_t c) { return c < 0 ? kSpace : sj_map_code_point(uint32_t(c)); }

void put_trail_first(std::vector<uint8_t> &out, uint16_t code) {
    out.push_back(uint8_t(code & 0xFF));
    out.push_back(uint8_t(code >> 8));
}

bool le_order() {
    if (s_le_env < 0) {
        const char *v = std::getenv("PSX_XLATE_LE");
        s_le_env = (v && v[0] == '1') ? 1 : 0;
    }
    return s_le_env == 1;
}

}  // namespace

uint16_t sj_punctuation_code(int index) { return index >= 0 && index < 63 ? kPunctuation[index] : kSpace; }

uint16_t sj_map_code_point(uint32_t c) {
    if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;  // full-width forms as ASCII
    if (c >= 'A' && c <= 'Z') return uint16_t(0x8200 | (c + 0x1F));
    if (c >= 'a' && c <= 'z') return uint16_t(0x8200 | (c + 0x20));
    if (c >= '0' && c <= '9') return uint16_t(0x8200 | (c + 0x1F));
    if (c >= 0x21 && c <= 0x5F) return kPunctuation[c - 0x21];
    return kSpace;
}

void sj_transcode(std::string_view text, std::vector<uint8_t> &out) {
    const bool le = le_order();
    for (size_t i = 0; i < text.size();) {
        const int32_t c = decode_utf8(text, i);
        if (c == 0x0A || c == 0x0C || c == 0x0D) {
            out.push_back(uint8_t(c));
            continue;
        }
        const uint16_t code = code_of(c);
        if (le) {
            put_trail_first(out, code);
        } else {
            out.push_back(uint8_t(code >> 8));
            out.push_back(uint8_t(code & 0xFF));
        }
    }
}

std::vector<uint8_t> sj_encode_glyph_label(std::string_view text, uint32_t budget) {
    std::vector<uint8_t> out;
    const uint64_t room = budget;  // characters are added while two more bytes fit
    for (size_t i = 0; i < text.size() && out.size() + 2 <= room;) put_trail_first(out, code_of(decode_utf8(text, i)));
    while (out.size() + 2 <= room) put_trail_first(out, kSpace);
    return out;
}

std::vector<uint8_t> sj_encode_message(std::string_view text) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < text.size();) {
        const int32_t c = decode_utf8(text, i);
        if (c == 0x0A) {
            out.push_back(0xFE);
            out.push_back(0xFF);
        } else if (c == 0x0C) {
            out.push_back(0x30);
            out.push_back(0xFC);
        } else if (c == 0x0D) {
            out.push_back(0x10);
            out.push_back(0xFC);
        } else {
            put_trail_first(out, code_of(c));
        }
    }
    return out;
}

}  // namespace text_xlate
