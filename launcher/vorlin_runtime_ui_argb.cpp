// The overlay drawn into an ARGB8888 frame: backdrop, panel with header,
// list, footer and status, and the toast, from filled rectangles, outlines
// and the built-in 5x7 font at an integer scale of the frame height (one
// step per 224 lines).
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "launcher/vorlin_runtime_ui_font.h"
#include "launcher/vorlin_runtime_ui_state.h"

namespace {

// The six colours of a palette, 0xRRGGBB.
struct Palette {
    uint32_t separator, selection, accent, panel, text, selected_text;
};

// Values follow the member order: separator, selection, accent, panel, text, selected_text. They
// carry no alpha, because rect supplies it separately.
constexpr Palette kPsx = {0x283147, 0x202C45, 0x2D7CFF, 0x121725, 0x7D89A2, 0xE8EBF5};
constexpr Palette kGba = {0x342F52, 0x292545, 0x766CF0, 0x17152A, 0x8582A4, 0xEBEAF4};
constexpr Palette kGbc = {0x3B2943, 0x2D1F34, 0x9A5CFF, 0x1A121D, 0x97899E, 0xEEEAF0};
constexpr Palette kGb = {0x2D381F, 0x232C18, 0x9A5CFF, 0x141A0F, 0x8A9279, 0xE9ECDF};
constexpr Palette kGenesis = {0x25344B, 0x1F2C43, 0x16A1E6, 0x111725, 0x7E8AA3, 0xE9ECF5};
constexpr Palette kNds = {0x343B44, 0x212A30, 0x5392EC, 0x13151A, 0x8E97A2, 0xEBEFF4};
constexpr Palette kN64 = {0x34363B, 0x2C2E34, 0x3473DF, 0x181A1D, 0x898E97, 0xECEDF0};
constexpr Palette kNes = {0x33373C, 0x2C2F36, 0xE43127, 0x181B1E, 0x898E95, 0xEBEBED};
constexpr Palette kDefault = {0x2B3550, 0x242F46, 0x9A5CFF, 0x131A28, 0x8690A8, 0xEBEDF6};

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The palette of a theme name by its leading characters (letters without
// regard to case, digits exactly).
const Palette &palette_for(const char *name) {
    if (!name) return kDefault;
    const char a = upper(name[0]);
    // A character is read only if the one before it was not the terminator, so an empty or
    // one-letter name is not read past its end.
    const char b = a ? upper(name[1]) : 0;
    const char c = b ? upper(name[2]) : 0;
    if (a == 'P' && b == 'S') return kPsx;
    // A third character other than A or C, or none at all, gives kGb: "gba" selects kGba, "gb" and
    // "GBX" select kGb.
    if (a == 'G' && b == 'B') return c == 'A' ? kGba : c == 'C' ? kGbc : kGb;
    if (a == 'G' && b == 'E') return kGenesis;
    if (a == 'N' && b == 'D' && c == 'S') return kNds;
    if (a == 'N' && b == '6' && c == '4') return kN64;
    if (a == 'N' && b == 'E' && c == 'S') return kNes;
    return kDefault;
}

// View of the caller's buffer, which it does not own. Rows may be padded, since stride may exceed
// 4 * width.
struct Frame {
    uint32_t *pixels;
    int width, height;
    size_t stride; // bytes
    // The offset is applied to a byte pointer because stride counts bytes: with a stride of 1088,
    // row 2 starts at byte 2176. Callers pass a y already clipped to the frame.
    uint32_t *row(int y) const { return reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(pixels) + y * stride); }
};

// Filled rectangle clipped to the frame; below alpha 255 each channel is
// (source x alpha + destination x (255 - alpha)) / 255. Every written pixel
// is opaque.
void rect(const Frame &f, int x, int y, int w, int h, uint32_t rgb, int alpha) {
    // The far edges are computed from the unclipped x and y, so x = -3 with w = 10 fills columns 0
    // to 6. A zero or negative size leaves an empty range and draws nothing.
    int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    int x1 = x + w > f.width ? f.width : x + w, y1 = y + h > f.height ? f.height : y + h;
    if (x0 >= x1 || y0 >= y1) return;
    if (alpha >= 255) {
        const uint32_t v = 0xFF000000u | (rgb & 0xFFFFFFu);
        for (int yy = y0; yy < y1; ++yy) {
            uint32_t *p = f.row(yy);
            for (int xx = x0; xx < x1; ++xx) p[xx] = v;
        }
        return;
    }
    // Red and blue in the two 16-bit halves of one word, green alone:
    // each product is at most 255 x 255, and x / 255 is exactly
    // (x + 1 + (x >> 8)) >> 8 over that range.
    const uint32_t a = uint32_t(alpha < 0 ? 0 : alpha), ia = 255 - a;
    const uint32_t src_rb = (rgb & 0xFF00FFu) * a, src_g = (rgb >> 8 & 0xFF) * a;
    for (int yy = y0; yy < y1; ++yy) {
        uint32_t *p = f.row(yy);
        for (int xx = x0; xx < x1; ++xx) {
            const uint32_t d = p[xx];
            // The two weights add up to 255, so each 16-bit half stays at or below 65025 and blue
            // cannot carry into red.
            const uint32_t rb = src_rb + (d & 0xFF00FFu) * ia;
            const uint32_t g = src_g + (d >> 8 & 0xFF) * ia;
            // The division by 255 done on both halves at once. Red 128 at alpha 130 over black:
            // 128 x 130 = 16640, then (16640 + 1 + 65) >> 8 = 65. The mask drops the low bits of
            // red that the shift moves above blue.
            const uint32_t rb8 = (rb + 0x00010001u + (rb >> 8 & 0x00FF00FFu)) >> 8 & 0x00FF00FFu;
            const uint32_t g8 = (g + 1 + (g >> 8)) >> 8;
            p[xx] = 0xFF000000u | rb8 | g8 << 8;
        }
    }
}

// The border of thickness t lies inside the w x h box, so it covers the edge of a panel of the
// same size instead of enlarging it. The side bars leave out the corners already drawn by the top
// and bottom bars.
void outline(const Frame &f, int x, int y, int w, int h, int t, uint32_t rgb) {
    rect(f, x, y, w, t, rgb, 255);
    rect(f, x, y + h - t, w, t, rgb, 255);
    rect(f, x, y + t, t, h - 2 * t, rgb, 255);
    rect(f, x + w - t, y + t, t, h - 2 * t, rgb, 255);
}

// Width of a text: 6k per character below 128.
int text_width(const char *text, int k) {
    int n = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); p && *p; ++p)
        if (*p < 128) ++n;
    // The blank column after the last glyph is counted too: "On" at k = 2 measures 24 although its
    // pixels end at 22. A null text measures 0.
    return n * 6 * k;
}

// Glyphs from (x, y), stopping before the first one that would pass right.
void draw_text(const Frame &f, int x, int y, int k, uint32_t rgb, const char *text, int right) {
    if (!text) return;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        // Skipped without advancing x, just as text_width leaves these bytes out; the two must
        // agree or right-aligned text would shift.
        if (*p >= 128) continue;
        // Only the five drawn columns have to fit, not the gap after them, so a glyph may end
        // exactly at right.
        if (x + 5 * k > right) return;
        // The mask needs 35 bits, hence the 64-bit type: the top left pixel is bit 4, the bottom
        // right one bit 30.
        const uint64_t m = vorlin_runtime_ui_glyph(*p);
        for (int r = 0; r < 7; ++r)
            for (int col = 0; col < 5; ++col)
                if (m >> (5 * r + (4 - col)) & 1) rect(f, x + col * k, y + r * k, k, k, rgb, 255);
        x += 6 * k;
    }
}

void render_toast(const VorlinRuntimeUi *ui, const Frame &f, const Palette &pal, int s) {
    // The title counts towards this limit, so at most seven text lines fit below one; further
    // lines are dropped.
    enum { kMaxLines = 8 };
    const char *line[kMaxLines];
    size_t length[kMaxLines];
    int lines = 0;
    if (ui->toast_title[0]) {
        line[lines] = ui->toast_title;
        length[lines++] = std::strlen(ui->toast_title);
    }
    const char *t = ui->toast_text;
    // An empty line between two newlines keeps its row with length 0, while a newline at the very
    // end adds none: "A\n\nB\n" gives three rows.
    while (*t && lines < kMaxLines) {
        const char *end = std::strchr(t, '\n');
        const size_t n = end ? size_t(end - t) : std::strlen(t);
        line[lines] = t;
        length[lines++] = n;
        if (!end) break;
        t = end + 1;
    }
    if (lines == 0) return;
    int widest = 0;
    // The lines point into the toast fields and end at a newline, so each is copied here to get a
    // terminator. The text field is the larger of the two, so a title fits as well.
    char piece[VORLIN_RUNTIME_UI_TOAST_TEXT_BYTES];
    for (int i = 0; i < lines; ++i) {
        std::memcpy(piece, line[i], length[i]);
        piece[length[i]] = '\0';
        const int w = text_width(piece, s);
        if (w > widest) widest = w;
    }
    const int text_w = widest;
    int bw = text_w + 8 * s;
    if (bw > f.width - 2 * s) bw = f.width - 2 * s;
    // Rows are 9s apart, 7s of glyph and 2s of gap, which leaves 4s of padding above and below the
    // text. Two lines at s = 1 make a box 24 high from y = 4, with glyph rows 8 to 14 and 17 to
    // 23.
    const int bx = (f.width - bw) / 2, by = 4 * s, bh = lines * 9 * s + 6 * s;
    rect(f, bx, by, bw, bh, pal.panel, int(230.0f * ui->opacity));
    // At s = 1 the half would be 0 and the border would vanish.
    outline(f, bx, by, bw, bh, s == 1 ? 1 : s / 2, pal.accent);
    for (int i = 0; i < lines; ++i) {
        std::memcpy(piece, line[i], length[i]);
        piece[length[i]] = '\0';
        const bool title = i == 0 && ui->toast_title[0];
        draw_text(f, bx + 4 * s, 8 * s + i * 9 * s, s, title ? pal.accent : pal.selected_text, piece,
                  bx + bw - 4 * s);
    }
}

// The value text of an item row.
const char *value_text(const VorlinRuntimeUi *ui, const VorlinRuntimeUiItem *item, char *buffer, size_t size) {
    // Decided before get_value, so the host is not asked for the value of an action. The result is
    // a constant, a choice label or the caller's buffer; in the last case it lasts until the
    // buffer is reused.
    if (item->kind == VORLIN_RUNTIME_UI_ACTION) return ">";
    int v = 0;
    if (!ui->config.get_value || !ui->config.get_value(ui->config.user, item, &v)) return "?";
    if (item->kind == VORLIN_RUNTIME_UI_TOGGLE) return v ? "On" : "Off";
    if (item->kind == VORLIN_RUNTIME_UI_CHOICE && item->choice_labels) {
        const char *label = vorlin_runtime_ui_choice_label(item, v);
        return label ? label : "?";
    }
    // Also reached by a choice without labels, which then shows its bare number.
    std::snprintf(buffer, size, "%d", v);
    return buffer;
}

}  // namespace

extern "C" void vorlin_runtime_ui_render_argb8888(VorlinRuntimeUi *ui, uint32_t *pixels, int width, int height,
                                                  int stride) {
    // The product is taken in 64 bits because 4 * width could overflow an int.
    if (!ui || !pixels || width <= 0 || height <= 0 || stride < 0 || int64_t(stride) < 4 * int64_t(width)) return;
    const Frame f{pixels, width, height, size_t(stride)};
    const Palette &pal = palette_for(ui->config.theme);
    // Whole steps only: heights up to 447 give 1, and 448 is the first to give 2.
    const int k = height < 224 ? 1 : height / 224;
    if (!ui->open) {
        if (vorlin_runtime_ui_toast_visible(ui)) render_toast(ui, f, pal, k);
        return;
    }

    // Backdrop: black at 130 of 255 for the initial dim.
    int dim_alpha = int(130.0f * ui->dim / 0.5882353f);
    if (dim_alpha > 255) dim_alpha = 255;
    if (dim_alpha > 0) rect(f, 0, 0, width, height, 0x000000, dim_alpha);

    // Panel.
    int pw = 244 * k;
    // Keeps a margin of 6k on both sides. At k = 1 a frame 320 wide gets the full 244, one 240
    // wide gets 228.
    if (pw > width - 12 * k) pw = width - 12 * k;
    const int px = (width - pw) / 2;
    rect(f, px, 6 * k, pw, height - 12 * k, pal.panel, int(238.0f * ui->opacity));
    outline(f, px, 6 * k, pw, height - 12 * k, k, pal.accent);
    const int right = px + pw - 8 * k;
    const int left = px + 8 * k;

    // Header.
    const char *title = ui->config.title ? ui->config.title : "Settings";
    draw_text(f, left, 14 * k, k, pal.accent, title, right);
    int moved = 0;
    const char *subtitle = ui->config.subtitle;
    if (subtitle && subtitle[0]) {
        const int sw = text_width(subtitle, k);
        // When title, a gap of 4k and subtitle do not fit on one line, the subtitle drops by 10k
        // and takes the separator and the list with it. The footer stays put, so the list pays for
        // the space.
        if (text_width(title, k) + 4 * k + sw > pw - 16 * k) moved = 10 * k;
        int sx = right - sw;
        if (sx < left) sx = left;
        draw_text(f, sx, 14 * k + moved, k, pal.text, subtitle, right);
    }
    rect(f, left, 30 * k + moved, pw - 16 * k, k, pal.separator, 255);

    // List.
    const int y0 = 38 * k + moved;
    // The space between the header and the footer in rows of 15k: a height of 240 with nothing
    // moved gives 168 / 15 = 11 rows.
    int visible = (height - 34 * k - y0) / (15 * k);
    // A very short frame gives zero or less, and a negative count would become huge in the
    // uint64_t casts below.
    if (visible < 1) visible = 1;
    const bool items = ui->in_section != 0;
    const size_t count = items ? vorlin_runtime_ui_section_item_count(ui, size_t(ui->section)) : ui->section_count;
    const uint64_t current = items ? ui->item : ui->section;
    // The scroll position is derived anew on each call, not stored: with 11 rows, item 12 gives
    // first = 2 and sits on the last row.
    const uint64_t first = current < uint64_t(visible) ? 0 : current - uint64_t(visible) + 1;
    char number[24];
    for (uint64_t i = first; i < count && i < first + uint64_t(visible); ++i) {
        const int y = y0 + int(i - first) * 15 * k;
        const bool is_current = i == current;
        if (is_current) rect(f, px + 4 * k, y - 3 * k, pw - 8 * k, 15 * k, pal.selection, 255);
        if (!items) {
            draw_text(f, left, y, k, is_current ? pal.selected_text : pal.text, ui->sections[i], right - 12 * k);
            draw_text(f, right - 5 * k, y, k, is_current ? pal.accent : pal.text, ">", right);
            continue;
        }
        const VorlinRuntimeUiItem *item = vorlin_runtime_ui_section_item(ui, size_t(ui->section), size_t(i));
        const char *value = value_text(ui, item, number, sizeof number);
        const int vx = right - text_width(value, k);
        // A disabled current item keeps its selection bar but is written in the plain text colour.
        const bool lit = is_current && vorlin_runtime_ui_item_enabled(ui, item);
        // The value is placed first and the label is cut 8k before it, so a long label cannot run
        // into the value.
        draw_text(f, left, y, k, lit ? pal.selected_text : pal.text, item->label, vx - 8 * k);
        draw_text(f, vx, y, k, lit ? pal.accent : pal.text, value, right);
    }

    // Footer.
    rect(f, left, height - 38 * k, pw - 16 * k, k, pal.separator, 255);
    const char *hint = "UP/DOWN SELECT  LEFT/RIGHT CHANGE  ENTER ACCEPT";
    if (items) {
        const VorlinRuntimeUiItem *item = vorlin_runtime_ui_current(ui);
        if (item && item->description && item->description[0]) hint = item->description;
    }
    draw_text(f, left, height - 31 * k, k, pal.text, hint, right);

    // Status.
    if (ui->status_frames > 0) {
        draw_text(f, right - text_width(ui->status, k), height - 18 * k, k, pal.accent, ui->status, right);
        // Counted in render calls with the overlay open; the early return for a closed overlay
        // leaves the count standing.
        --ui->status_frames;
    }

    // Drawn last so that it lies over the panel.
    if (vorlin_runtime_ui_toast_visible(ui)) render_toast(ui, f, pal, k);
}
