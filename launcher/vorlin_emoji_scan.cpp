// UTF-8 decoding, the emoji element and the sequence scan (see
// vorlin_emoji.h).
#include <cstdint>

#include "launcher/vorlin_emoji.h"

namespace {

// Finds emoji sequences in UTF-8 text and reports their byte ranges. The scan tries to match one
// element at each position and, on failure, moves on by one decoded code point; after a match it
// extends the range across zero-width joiners. Element matching reads code points through a
// bounds-checked peek over the decoder and classifies them with constant range tables and small
// predicates. Positions and lengths are bytes throughout, and nothing is kept between calls.
struct Range {
    // Both ends are inclusive, so a single code point has first equal to last.
    uint32_t first, last;
};

// Emoji by default (besides the regional indicators).
constexpr Range kDefault[] = {
    {0x231A, 0x231B},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},
    {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},   {0x26D4, 0x26D4},
    {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},   {0x26FA, 0x26FA},   {0x26FD, 0x26FD},
    {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},
    {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F201, 0x1F201}, {0x1F21A, 0x1F21A}, {0x1F22F, 0x1F22F},
    {0x1F232, 0x1F236}, {0x1F238, 0x1F23A}, {0x1F250, 0x1F251}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF},
    {0x1F7E0, 0x1F7EB}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF},
};

// Emoji only when U+FE0F follows.
constexpr Range kWithSelector[] = {
    {0x00A9, 0x00A9},   {0x00AE, 0x00AE},   {0x203C, 0x203C},   {0x2049, 0x2049}, {0x2122, 0x2122},
    {0x2139, 0x2139},   {0x2194, 0x2199},   {0x21A9, 0x21AA},   {0x2328, 0x2328}, {0x23CF, 0x23CF},
    {0x23ED, 0x23EF},   {0x23F1, 0x23F2},   {0x23F8, 0x23FA},   {0x24C2, 0x24C2}, {0x25AA, 0x25AB},
    {0x25B6, 0x25B6},   {0x25C0, 0x25C0},   {0x25FB, 0x25FC},   {0x2600, 0x2604}, {0x260E, 0x260E},
    {0x2611, 0x2611},   {0x2618, 0x2618},   {0x261D, 0x261D},   {0x2620, 0x2620}, {0x2622, 0x2623},
    {0x2626, 0x2626},   {0x262A, 0x262A},   {0x262E, 0x262F},   {0x2638, 0x263A}, {0x2640, 0x2640},
    {0x2642, 0x2642},   {0x265F, 0x2660},   {0x2663, 0x2663},   {0x2665, 0x2666}, {0x2668, 0x2668},
    {0x267B, 0x267B},   {0x267E, 0x267E},   {0x2692, 0x2692},   {0x2694, 0x2697}, {0x2699, 0x2699},
    {0x269B, 0x269C},   {0x26A0, 0x26A0},   {0x26A2, 0x26A7},   {0x26B0, 0x26B1}, {0x26C8, 0x26CD},
    {0x26CF, 0x26CF},   {0x26D1, 0x26D1},   {0x26D3, 0x26D3},   {0x26E9, 0x26E9}, {0x26EB, 0x26F1},
    {0x26F4, 0x26F4},   {0x26F7, 0x26F9},   {0x2702, 0x2704},   {0x2708, 0x2709}, {0x270C, 0x270D},
    {0x270F, 0x270F},   {0x2712, 0x2712},   {0x2714, 0x2714},   {0x2716, 0x2716}, {0x271D, 0x271D},
    {0x2721, 0x2721},   {0x2733, 0x2734},   {0x2744, 0x2744},   {0x2747, 0x2747}, {0x2763, 0x2764},
    {0x27A1, 0x27A1},   {0x2934, 0x2935},   {0x2B05, 0x2B07},   {0x3030, 0x3030}, {0x303D, 0x303D},
    {0x3297, 0x3297},   {0x3299, 0x3299},   {0x1F170, 0x1F171}, {0x1F17E, 0x1F17F}, {0x1F202, 0x1F202},
    {0x1F237, 0x1F237},
};

constexpr uint32_t kSelector = 0xFE0F;  // variation selector 16: emoji presentation
constexpr uint32_t kJoiner = 0x200D;    // zero-width joiner
constexpr uint32_t kKeycap = 0x20E3;    // combining enclosing keycap
// Lies one past the upper bound of tag(), so a tag run stops at it and can test for it separately.
constexpr uint32_t kCancelTag = 0xE007F;
// Stands for malformed input. It is in neither table and matches no predicate, so a bad byte never
// starts or extends an element.
constexpr uint32_t kReplacement = 0xFFFD;

template <size_t N>
bool in(const Range (&table)[N], uint32_t cp) {
    for (const Range &r : table)
        if (cp >= r.first && cp <= r.last) return true;
    return false;
}

bool regional(uint32_t cp) { return cp >= 0x1F1E6 && cp <= 0x1F1FF; }
bool modifier(uint32_t cp) { return cp >= 0x1F3FB && cp <= 0x1F3FF; }
bool tag(uint32_t cp) { return cp >= 0xE0020 && cp <= 0xE007E; }
bool keycap_base(uint32_t cp) { return cp == '#' || cp == '*' || (cp >= '0' && cp <= '9'); }

// The code point at pos (0 at the end) and its byte count in *n.
uint32_t peek(const unsigned char *s, size_t avail, size_t pos, size_t *n) {
    // A zero count marks the end; the returned 0 alone would not, since a NUL byte in the text
    // also decodes to 0, with a count of 1.
    if (pos >= avail) {
        *n = 0;
        return 0;
    }
    uint32_t cp = 0;
    *n = size_t(vorlin_emoji_utf8_decode(s + pos, avail - pos, &cp));
    return cp;
}

// Past an optional code point at pos.
size_t optional(const unsigned char *s, size_t avail, size_t pos, bool (*match)(uint32_t)) {
    size_t n = 0;
    const uint32_t cp = peek(s, avail, pos, &n);
    return n && match(cp) ? pos + n : pos;
}

bool is_selector(uint32_t cp) { return cp == kSelector; }

// Past a tag run at pos that the cancel tag ends, else pos.
size_t tag_run(const unsigned char *s, size_t avail, size_t pos) {
    size_t at = pos, n = 0, tags = 0;
    for (uint32_t cp = peek(s, avail, at, &n); n && tag(cp); cp = peek(s, avail, at, &n)) {
        at += n;
        tags++;
    }
    // With no tags, a lone cancel tag is not consumed.
    if (tags == 0) return pos;
    const uint32_t cp = peek(s, avail, at, &n);
    // An unterminated run is given up whole: the element ends before its first tag.
    return n && cp == kCancelTag ? at + n : pos;
}

}  // namespace

// Needs avail of at least 1, as s[0] is read unchecked. Each path returns 1 or more, which keeps
// callers that step by the result moving forward.
extern "C" int vorlin_emoji_utf8_decode(const unsigned char *s, size_t avail, uint32_t *code_point) {
    const unsigned char b = s[0];
    size_t more;
    uint32_t cp;
    if (b < 0x80) {
        *code_point = b;
        return 1;
    }
    if ((b & 0xE0) == 0xC0) {
        more = 1;
        cp = b & 0x1Fu;
    } else if ((b & 0xF0) == 0xE0) {
        more = 2;
        cp = b & 0x0Fu;
    } else if ((b & 0xF8) == 0xF0) {
        more = 3;
        cp = b & 0x07u;
    } else {
        *code_point = kReplacement;
        return 1;
    }
    // Checked before the loop so that a sequence cut off by the end of the text is not read past
    // avail.
    if (avail < more + 1) {
        *code_point = kReplacement;
        return 1;
    }
    for (size_t i = 1; i <= more; i++) {
        // Only the lead byte is consumed on a bad continuation, so the byte that broke the
        // sequence is decoded afresh next time.
        if ((s[i] & 0xC0) != 0x80) {
            *code_point = kReplacement;
            return 1;
        }
        // Each continuation byte adds six bits: F0 9F 98 80 goes 0, 0x1F, 0x7D8, 0x1F600.
        cp = cp << 6 | (s[i] & 0x3Fu);
    }
    *code_point = cp;
    return int(more + 1);
}

// Answers the element's byte length at s, or 0 when none starts there. Joiners are left to
// vorlin_emoji_scan.
extern "C" size_t vorlin_emoji_scan_element(const unsigned char *s, size_t avail) {
    size_t n = 0;
    const uint32_t base = peek(s, avail, 0, &n);
    if (!n) return 0;
    if (regional(base)) {
        size_t m = 0;
        const uint32_t next = peek(s, avail, n, &m);
        // Indicators pair from the left: of three in a row, the first two make one 8-byte element
        // and the third is left for the next scan. A lone one still counts, with 4 bytes.
        return m && regional(next) ? n + m : n;
    }
    if (keycap_base(base)) {
        size_t pos = optional(s, avail, n, is_selector), m = 0;
        const uint32_t next = peek(s, avail, pos, &m);
        // The keycap mark is required, or every plain digit would be an emoji. "1", U+FE0F, U+20E3
        // gives 1 + 3 + 3 = 7 bytes.
        return m && next == kKeycap ? pos + m : 0;
    }
    if (in(kDefault, base)) {
        size_t pos = optional(s, avail, n, is_selector);
        // The modifiers lie inside kDefault's 0x1F300-0x1F64F, so one can be a base itself; it
        // then takes no second modifier.
        if (!modifier(base)) pos = optional(s, avail, pos, modifier);
        return tag_run(s, avail, pos);
    }
    if (in(kWithSelector, base)) {
        size_t m = 0;
        const uint32_t next = peek(s, avail, n, &m);
        // Without the selector these stay text: U+2764 alone gives 0, with U+FE0F 6 bytes.
        if (!m || next != kSelector) return 0;
        return optional(s, avail, n + m, modifier);
    }
    return 0;
}

// Answers 1 for the first sequence at or after start. On 0 the outputs are left untouched.
extern "C" int vorlin_emoji_scan(const char *text, size_t length, size_t start, size_t *seq_start,
                                 size_t *seq_length) {
    if (!text || !seq_start || !seq_length) return 0;
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    for (size_t pos = start; pos < length;) {
        size_t end = vorlin_emoji_scan_element(s + pos, length - pos);
        if (!end) {
            uint32_t cp = 0;
            pos += size_t(vorlin_emoji_utf8_decode(s + pos, length - pos, &cp));
            continue;
        }
        // From a length relative to pos to an offset in the whole text, as the joiner loop needs.
        end += pos;
        for (;;) {
            size_t n = 0;
            if (peek(s, length, end, &n) != kJoiner || !n) break;
            const size_t next = end + n < length ? vorlin_emoji_scan_element(s + end + n, length - end - n) : 0;
            // A joiner with no element after it stays outside the sequence. U+1F468, U+200D,
            // U+1F4BB joins to 4 + 3 + 4 = 11 bytes; without the last, the length is 4.
            if (!next) break;
            end += n + next;
        }
        *seq_start = pos;
        *seq_length = end - pos;
        return 1;
    }
    return 0;
}
