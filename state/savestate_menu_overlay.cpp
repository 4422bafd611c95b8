// The save-state menu's overlay (see state/savestate_menu_overlay.h): the
// menu's state as the host passes it on and the image drawn from it.
#include "state/savestate_menu_overlay.h"

#include <cstdio>
#include <ctime>

#include "host/host_frame_neighbours.h"
#include "host/host_services_neighbours.h"
#include "state/host_keymap.h"
#include "state/overlay_font.h"
#include "state/savestate.h"

namespace {

// Draws the save-state menu into one static image and hands out a pointer to it.
// psx_savestate_menu_set_state stores the open flag and the slot and marks the image stale when
// either changes; psx_savestate_menu_note_slots_changed marks it stale after a file change. The
// next psx_savestate_menu_overlay_image call on an open menu then runs redraw, which reads the
// thumbnails again and paints header, cards and legend. Until something marks it stale again, the
// same pixels are returned without touching the files.
constexpr int kW = SAVESTATE_MENU_W, kH = SAVESTATE_MENU_H;
constexpr int kSlots = SAVESTATE_SLOTS;
constexpr int kThumbW = SAVESTATE_THUMB_W, kThumbH = SAVESTATE_THUMB_H;
constexpr int kThumbPixels = kThumbW * kThumbH;

constexpr uint32_t kBackground = 0xFF0F1118u, kBand = 0xFF171B25u, kGold = 0xFFFFD24Du;
constexpr uint32_t kCardSelected = 0xFF2B2830u, kCard = 0xFF191D27u, kCardFrame = 0xFF303746u;
constexpr uint32_t kName = 0xFFE2E5EBu, kDateSelected = 0xFFFFFFFFu, kDate = 0xFFB2B8C2u;
constexpr uint32_t kKeys = 0xFFB8BDC8u, kRange = 0xFF7F8796u;
constexpr uint32_t kEmpty = 0xFF242A35u, kEmptyFrame = 0xFF3A4352u, kEmptyText = 0xFF707887u;
constexpr uint32_t kWord = 0xFFE2E5EBu;
constexpr uint32_t kPad = 0xFFD7DCE6u, kCross = 0xFF5FA8FFu, kSquare = 0xFFFF7EB6u, kCircle = 0xFFFF6B6Bu;

// The cards: three at a time, one every 114 rows; the thumbnail box in each.
constexpr int kCardsShown = 3;
// Cards cover rows 58..165, 172..279 and 286..393, which leaves 6 rows between them and ends above
// the footer at 410.
constexpr int kCardX0 = 28, kCardX1 = 611, kCardTop = 58, kCardStep = 114, kCardH = 108;
constexpr int kBoxX = 146, kBoxW = 136, kBoxH = 102;
constexpr int kHeaderRows = 47, kFooterTop = 410;
// The legend's glyph boxes and words.
constexpr int kGlyphY = 425, kLegendY = 428;

int s_open = 0;
int s_selected = 0;
// Starts at 1 so that the first image asked for is drawn and not the zeroed panel.
int s_dirty = 1;
uint32_t s_panel[kW * kH];
uint32_t s_thumbs[kSlots][kThumbPixels];
bool s_have_thumb[kSlots];

// Nothing is clipped: callers keep x within 0..639 and y within 0..479, and a box of width n ends
// at x0 + n - 1.
void fill(int x0, int y0, int x1, int y1, uint32_t argb) {  // inclusive corners, inside the image
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) s_panel[y * kW + x] = argb;
}

void frame(int x0, int y0, int x1, int y1, uint32_t argb) {  // a 1-pixel border
    fill(x0, y0, x1, y0, argb);
    fill(x0, y1, x1, y1, argb);
    fill(x0, y0, x0, y1, argb);
    fill(x1, y0, x1, y1, argb);
}

void text(int x, int y, const char *s, uint32_t argb) { overlay_font_draw(s_panel, kW, kH, x, y, s, argb, 1); }

// The slot's thumbnail scaled into the box of the card at top, or the
// empty box.
void draw_box(int slot, int top) {
    const int y = top + 3;
    if (!s_have_thumb[slot]) {
        fill(kBoxX, y, kBoxX + kBoxW - 1, y + kBoxH - 1, kEmpty);
        frame(kBoxX, y, kBoxX + kBoxW - 1, y + kBoxH - 1, kEmptyFrame);
        text(197, top + 46, "NEW", kEmptyText);
        return;
    }
    for (int r = 0; r < kBoxH; ++r) {
        // Nearest-pixel scaling by whole-number division, from 128 x 96 up to 136 x 102: box row
        // 101 reads row 101 * 96 / 102 = 95 and column 135 reads 135 * 128 / 136 = 127, so the
        // last ones stay inside the source.
        const uint32_t *row = s_thumbs[slot] + (r * kThumbH / kBoxH) * kThumbW;
        uint32_t *out = s_panel + (y + r) * kW + kBoxX;
        for (int c = 0; c < kBoxW; ++c) out[c] = row[c * kThumbW / kBoxW] | 0xFF000000u;
    }
}

void draw_card(int slot, int top) {
    const bool selected = slot == s_selected;
    fill(kCardX0, top, kCardX1, top + kCardH - 1, selected ? kCardSelected : kCard);
    frame(kCardX0, top, kCardX1, top + kCardH - 1, selected ? kGold : kCardFrame);
    char line[64];
    std::snprintf(line, sizeof line, "SLOT %02d", slot + 1);
    text(46, top + 18, line, selected ? kGold : kName);
    draw_box(slot, top);

    // The date comes from the slot file and the picture from the thumbnail file, so a card can
    // show a date beside an empty box, or the reverse.
    time_t when = 0;
    struct tm local{};
    if (savestate_slot_mtime(slot, &when) && localtime_r(&when, &local) &&
        std::strftime(line, sizeof line, "%Y-%m-%d %H:%M", &local) > 0)
        text(306, top + 42, line, selected ? kDateSelected : kDate);
    else
        text(306, top + 42, "NEW SLOT", selected ? kDateSelected : kDate);
    if (selected) text(524, top + 82, "SELECT", kGold);
}

void redraw() {
    for (uint32_t &p : s_panel) p = kBackground;
    fill(0, 0, kW - 1, kHeaderRows - 1, kBand);
    overlay_font_draw_scaled(s_panel, kW, kH, 24, 14, "SAVE STATES", kGold, 1, 2);
    char label[32];
    host_keymap_label(HOST_ACTION_SAVE_STATE_MENU, label, sizeof label);
    char line[64];
    std::snprintf(line, sizeof line, "%s MENU", label[0] ? label : "F7");
    text(432, 18, line, kKeys);

    // Reads all twelve thumbnails though three cards are shown; a slot whose read fails gets the
    // empty box.
    for (int slot = 0; slot < kSlots; ++slot)
        s_have_thumb[slot] = savestate_read_thumb(slot, s_thumbs[slot], kThumbW, kThumbH) != 0;

    // Keeps the selection in the middle card except at the ends: slot 5 starts at 4 and shows
    // 05-07, slot 0 starts at 0, and slot 11 would start at 10 but is held to 9, showing 10-12.
    int first = s_selected - 1;
    if (first < 0) first = 0;
    if (first > kSlots - kCardsShown) first = kSlots - kCardsShown;
    std::snprintf(line, sizeof line, "%02d-%02d / %02d", first + 1, first + kCardsShown, kSlots);
    text(24, 42, line, kRange);
    for (int k = 0; k < kCardsShown; ++k) draw_card(first + k, kCardTop + kCardStep * k);

    fill(0, kFooterTop, kW - 1, kH - 1, kBand);
    overlay_glyph_pad(s_panel, kW, kH, 32, kGlyphY, kPad);
    text(56, kLegendY, "SLOT", kWord);
    overlay_glyph_cross(s_panel, kW, kH, 132, kGlyphY, kCross);
    text(156, kLegendY, "LOAD", kWord);
    overlay_glyph_square(s_panel, kW, kH, 230, kGlyphY, kSquare);
    text(254, kLegendY, "SAVE", kWord);
    overlay_glyph_circle(s_panel, kW, kH, 328, kGlyphY, kCircle);
    text(352, kLegendY, "BACK", kWord);
    text(32, 454, "KEYS: ARROWS SLOT  ENTER/L LOAD  SHIFT+ENTER/S SAVE  ESC BACK", kKeys);
    s_dirty = 0;
}

}  // namespace

extern "C" {

int psx_savestate_menu_set_state(int open, int slot) {
    open = open ? 1 : 0;
    // Clamped before the comparison, so asking for slot 15 while 11 is selected leaves the image
    // as it is.
    if (slot < 0) slot = 0;
    if (slot > kSlots - 1) slot = kSlots - 1;
    if (open != s_open || slot != s_selected) s_dirty = 1;
    s_open = open;
    s_selected = slot;
    return open;
}

void psx_savestate_menu_note_slots_changed(void) { s_dirty = 1; }

int psx_savestate_menu_needs_present(void) { return s_open; }

int psx_savestate_menu_overlay_image(const uint32_t **pixels, int *width, int *height) {
    // A closed menu returns before the redraw, so a pending change waits for the next opening.
    if (!s_open) return overlay_image_none(pixels, width, height);
    if (s_dirty) redraw();
    if (pixels) *pixels = s_panel;
    if (width) *width = kW;
    if (height) *height = kH;
    return 1;
}

int psx_savestate_menu_dirty_for_tests(void) { return s_dirty; }

void psx_savestate_menu_reset_for_tests(void) {
    s_open = 0;
    s_selected = 0;
    s_dirty = 1;
}

}
