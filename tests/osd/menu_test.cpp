// The save-state menu's overlay: the state the host passes on and when the
// image is redrawn; the image itself at pixels worked out by hand, from
// slot files and thumbnails the test writes in a scratch folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "state/host_keymap.h"
#include "state/overlay_font.h"
#include "state/savestate.h"
#include "state/savestate_menu_overlay.h"
#include "tests/support/scratch_dir.h"

namespace {

// Passed to savestate_configure in SetUp. The tests ask savestate_slot_path for file names instead
// of building them, so these values need to stay the same within a test but have no other effect
// on what is checked.
constexpr uint32_t kBios = 0x5A5A1234u, kEntry = 0x80010000u;

// Colours are 0xAARRGGBB: kGold is red FF, green D2, blue 4D, fully opaque. They are typed here
// rather than shared with the overlay, so a change of colour there fails these tests until both
// are updated.
constexpr uint32_t kPanel = 0xFF0F1118u, kBand = 0xFF171B25u, kGold = 0xFFFFD24Du;
constexpr uint32_t kCardSelected = 0xFF2B2830u, kCard = 0xFF191D27u, kCardFrame = 0xFF303746u;
constexpr uint32_t kName = 0xFFE2E5EBu, kDateSelected = 0xFFFFFFFFu, kDate = 0xFFB2B8C2u;
constexpr uint32_t kKeys = 0xFFB8BDC8u, kRange = 0xFF7F8796u;
constexpr uint32_t kEmpty = 0xFF242A35u, kEmptyFrame = 0xFF3A4352u, kNew = 0xFF707887u;
constexpr uint32_t kWords = 0xFFE2E5EBu;
constexpr uint32_t kPad = 0xFFD7DCE6u, kCross = 0xFF5FA8FFu, kSquare = 0xFFFF7EB6u, kCircle = 0xFFFF6B6Bu;

// Card k's top row.
int card_top(int k) { return 58 + 114 * k; }

// The thumbnail the test writes for a slot: every channel varies, the alpha
// too (the menu shows it opaque).
uint32_t pattern(int slot, int c, int r) {
    // Slot 4 at (16, 16) gives alpha 48, red 32, green 32 and blue 80 + 2, that is 0x30202052. The
    // alpha sum can reach 254 + 95 = 349 and needs the mask; the others fit a byte up to slot 11.
    // A step of 20 per slot against a column part of at most 6 keeps the slots' blues apart, so a
    // thumbnail drawn on the wrong card is caught.
    return uint32_t((c * 2 + r) & 0xFF) << 24 | uint32_t(c * 2) << 16 | uint32_t(r * 2) << 8 | uint32_t(slot * 20 + c % 7);
}

// Lowest byte first whatever the host's own order: 0x12345678 becomes 78 56 34 12.
void put_le32(std::string &out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char(v >> (8 * i)));
}

// Slots count from 0 here, while the menu's labels count from 1. The module must have been
// configured first, which SetUp does. The check is an EXPECT because ASSERT cannot be used in a
// function that returns a value.
std::string slot_path(int slot) {
    char buf[700] = "";
    EXPECT_EQ(savestate_slot_path(slot, buf, sizeof buf), 1) << slot;
    return buf;
}

// The last four characters of the slot's path are replaced, so this relies on slot files having a
// dot and a three-letter extension.
std::string thumb_path(int slot) {
    const std::string p = slot_path(slot);
    return p.substr(0, p.size() - 4) + ".thumb";
}

// A thumbnail file with this header and the slot's pattern; `bytes` cuts it.
void write_thumb(int slot, uint32_t magic = SAVESTATE_THUMB_MAGIC, uint32_t w = 128, uint32_t h = 96,
                 size_t bytes = SAVESTATE_THUMB_BYTES) {
    std::string file;
    put_le32(file, magic);
    put_le32(file, w);
    put_le32(file, h);
    // The body is 128 by 96 pixels whatever w and h say, so a file with a wrong size differs from
    // a good one in its header alone. With the 12 header bytes it comes to 12 + 49152 = 49164
    // bytes.
    for (int r = 0; r < 96; ++r)
        for (int c = 0; c < 128; ++c) put_le32(file, pattern(slot, c, r));
    file.resize(bytes);
    // The temporary stream is closed at the end of the statement, so the file is complete on disk
    // before the menu looks for it.
    std::ofstream(thumb_path(slot), std::ios::binary) << file;
}

// A slot file of `bytes` bytes modified at `when`.
void write_slot(int slot, size_t bytes, time_t when) {
    const std::string path = slot_path(slot);
    // The stream must be closed before the time is set, because a later flush would move the
    // modification time to now. The content is filler: the tests using it look at the file's size
    // and time.
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
    const timespec times[2] = {{when, 0}, {when, 0}};
    // ASSERT in a helper returns from the helper, not from the test that called it.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The image as the present paths get it (empty when there is none).
struct Shown {
    // A borrowed pointer into the menu's own image, not a copy, so a Shown should be read before
    // the menu draws again.
    const uint32_t *pixels = nullptr;
    int w = 0, h = 0;
    // Outside the image, or without one, the answer is 0. The palette above is opaque throughout,
    // so a 0 matches none of it and a bad coordinate becomes a failed check instead of a stray
    // read. Rows are w pixels apart: (300, 170) is element 170 * 640 + 300 = 109100.
    uint32_t at(int x, int y) const { return pixels && x >= 0 && y >= 0 && x < w && y < h ? pixels[y * w + x] : 0; }
};

// Fetching the image is also what makes the menu draw it and clear its dirty mark, so the state
// test calls this for that effect and ignores the result.
Shown shown() {
    Shown s;
    EXPECT_EQ(psx_savestate_menu_overlay_image(&s.pixels, &s.w, &s.h), 1);
    EXPECT_EQ(s.w, 640);
    EXPECT_EQ(s.h, 480);
    return s;
}

// The background under the header's text: the band to row 46, the panel below.
uint32_t header_bg(int y) { return y <= 46 ? kBand : kPanel; }

// Where text drawn at (x, y) at this scale in argb does not match the image
// ("" when it all does): every set bit of every glyph in argb, every clear
// one in the background of its row.
std::string text_mismatch(const Shown &img, int x, int y, const char *text, uint32_t argb,
                          const std::function<uint32_t(int)> &bg, int scale = 1) {
    for (int i = 0; text[i]; ++i) {
        // The character goes through the font's own mapping first, then to the glyph's eight rows
        // of one byte each.
        const uint8_t *rows = overlay_font_glyph(overlay_font_short_char(text[i]));
        for (int r = 0; r < 8 * scale; ++r)
            for (int c = 0; c < 8 * scale; ++c) {
                const int px = x + 8 * scale * i + c, py = y + r;
                // Bit 0 is the leftmost pixel. At scale 2 the second character starts 16 pixels
                // in, and its columns 4 and 5 both read bit 2. Clear bits are compared as well, so
                // leftovers of other text fail too.
                const uint32_t want = (rows[r / scale] >> (c / scale)) & 1 ? argb : bg(py);
                const uint32_t got = img.at(px, py);
                if (got != want) {
                    char where[200];
                    std::snprintf(where, sizeof where, "'%c' of \"%s\" at (%d, %d): 0x%08X, not 0x%08X", text[i], text,
                                  px, py, got, want);
                    // Stops at the first wrong pixel. Callers compare the result with "", so this
                    // description is what the failure prints.
                    return where;
                }
            }
    }
    return "";
}

// For text on a single background; the colour is captured by value and used for all rows.
std::string text_mismatch(const Shown &img, int x, int y, const char *text, uint32_t argb, uint32_t bg,
                          int scale = 1) {
    return text_mismatch(img, x, y, text, argb, [bg](int) { return bg; }, scale);
}

// The menu, the save-state module and the key map keep their state for the whole process, so the
// fixture resets them on both sides of a test to make the order of the tests irrelevant.
class MenuOverlay : public ::testing::Test {
protected:
    ScratchDir dir{"osd_menu"};

    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        // The dates are shown in local time and the expected ones are written in UTC. tzset is
        // needed for the C library to take up the new zone, and both must come before anything is
        // drawn.
        setenv("TZ", "UTC", 1);
        tzset();
        host_keymap_load(nullptr);
        savestate_reset_for_tests();
        savestate_set_disc_scope(0);
        // Points the slot files at the scratch folder, after the reset so that it applies to a
        // clean module, and before the menu is reset and first drawn from those files.
        savestate_configure(dir.path().c_str(), kBios, kEntry, "scph1001", 0);
        psx_savestate_menu_reset_for_tests();
    }

    // Runs even when SetUp stops at its ASSERT, so it must cope with a module that was not
    // configured. Loading a null key file brings the default keys back after the test that changes
    // them.
    void TearDown() override {
        psx_savestate_menu_reset_for_tests();
        savestate_reset_for_tests();
        host_keymap_load(nullptr);
    }
};

// ---- the menu's state --------------------------------------------------------------------------

TEST_F(MenuOverlay, StateChangesMarkTheImageForRedrawing) {
    EXPECT_EQ(psx_savestate_menu_dirty_for_tests(), 1) << "drawn at the first image";
    struct Step {
        const char *what;
        // dirty is the mark expected straight after the state is set, before the image is fetched.
        // For open, -1 and 7 count as open just like 1, and answer is the normalised 1 or 0.
        int open, slot, answer, dirty;
    } const steps[] = {
        {"opened at 15", 1, 15, 1, 1},
        {"the same again", 1, 15, 1, 0},
        {"11 is where 15 clamps to", 1, 11, 1, 0},
        {"7 is open", 7, 11, 1, 0},
        {"a new slot", 1, -3, 1, 1},
        {"0 is where -3 clamps to", 1, 0, 1, 0},
        {"closed", 0, 0, 0, 1},
        {"opened at the same slot", -1, 0, 1, 1},
        {"a new slot", 1, 2, 1, 1},
    };
    for (const Step &s : steps) {
        EXPECT_EQ(psx_savestate_menu_set_state(s.open, s.slot), s.answer) << s.what;
        EXPECT_EQ(psx_savestate_menu_dirty_for_tests(), s.dirty) << s.what;
        EXPECT_EQ(psx_savestate_menu_needs_present(), s.answer) << s.what;
        // While the menu is open the image is fetched, which clears the mark so the next step
        // starts from 0. The closed step has no image to fetch and leaves it at 1, which the step
        // that reopens the same slot then finds.
        if (s.answer) {
            shown();
            EXPECT_EQ(psx_savestate_menu_dirty_for_tests(), 0) << s.what;
        }
    }
    // The state has not changed here, so the new mark comes from this call alone.
    psx_savestate_menu_note_slots_changed();
    EXPECT_EQ(psx_savestate_menu_dirty_for_tests(), 1);
    shown();
    EXPECT_EQ(psx_savestate_menu_dirty_for_tests(), 0);
}

TEST_F(MenuOverlay, ClampedSlotsAreTheSelectedOnes) {
    struct Case {
        int slot;
        const char *name;
        // Slot 15 clamps to 11, and the last page holds slots 9 to 11, so it is the third card, 11
        // - 9 = 2. Slot -3 clamps to 0, the first card of the first page.
        int card;
    } const cases[] = {{15, "SLOT 12", 2}, {-3, "SLOT 01", 0}};
    for (const Case &c : cases) {
        ASSERT_EQ(psx_savestate_menu_set_state(1, c.slot), 1);
        const Shown img = shown();
        const int top = card_top(c.card);
        EXPECT_EQ(text_mismatch(img, 46, top + 18, c.name, kGold, kCardSelected), "") << c.slot;
        // The left edge of the card's frame, which is gold on the selected card and grey on the
        // others.
        EXPECT_EQ(img.at(28, top + 50), kGold) << c.slot;
    }
}

TEST_F(MenuOverlay, ClosedThereIsNoImage) {
    psx_savestate_menu_set_state(1, 3);
    shown();
    ASSERT_EQ(psx_savestate_menu_set_state(0, 3), 0);
    // The outputs are loaded with a non-null pointer and non-zero sizes, so that clearing them can
    // be observed.
    const uint32_t junk = 0xDEADBEEFu;
    const uint32_t *pixels = &junk;
    int w = 7, h = 9;
    EXPECT_EQ(psx_savestate_menu_overlay_image(&pixels, &w, &h), 0);
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    struct Given {
        // Which of the three outputs are passed. They are tried one at a time and then not at all;
        // one that was not passed must keep its preloaded value, and null for the rest must not
        // crash.
        bool pixels, w, h;
    } const given[] = {{true, false, false}, {false, true, false}, {false, false, true}, {false, false, false}};
    for (const Given &g : given) {
        pixels = &junk;
        w = 7;
        h = 9;
        EXPECT_EQ(psx_savestate_menu_overlay_image(g.pixels ? &pixels : nullptr, g.w ? &w : nullptr,
                                                   g.h ? &h : nullptr),
                  0);
        EXPECT_EQ(pixels, g.pixels ? nullptr : &junk);
        EXPECT_EQ(w, g.w ? 0 : 7);
        EXPECT_EQ(h, g.h ? 0 : 9);
    }
    EXPECT_EQ(psx_savestate_menu_needs_present(), 0);
}

// ---- the image ---------------------------------------------------------------------------------

TEST_F(MenuOverlay, HeaderFooterAndLegend) {
    psx_savestate_menu_set_state(1, 0);
    const Shown img = shown();
    for (auto [x, y] : {std::pair{0, 0}, {639, 0}, {300, 46}, {0, 410}, {639, 479}, {600, 420}, {10, 450}})
        EXPECT_EQ(img.at(x, y), kBand) << x << "," << y;
    // Probes the panel's first and last rows, 47 and 409, against the band's 46 and 410 above.
    // Columns 27 and 612 lie just beside the cards, and row 170 falls in the gap between the first
    // card's last row, 165, and the second card's first, 172.
    for (auto [x, y] : {std::pair{0, 47}, {639, 47}, {10, 300}, {639, 409}, {27, 100}, {612, 100}, {300, 170}})
        EXPECT_EQ(img.at(x, y), kPanel) << x << "," << y;

    EXPECT_EQ(text_mismatch(img, 24, 14, "SAVE STATES", kGold, kBand, 2), "");
    EXPECT_EQ(text_mismatch(img, 432, 18, "F7 MENU", kKeys, kBand), "");
    // This text covers rows 42 to 49 and so crosses from the band into the panel after row 46,
    // which is why its background is a function of the row.
    EXPECT_EQ(text_mismatch(img, 24, 42, "01-03 / 12", kRange, header_bg), "");

    // Each word starts 24 pixels right of its symbol, the symbols being at 32, 132, 230 and 328.
    for (auto [x, word] : {std::pair{56, "SLOT"}, {156, "LOAD"}, {254, "SAVE"}, {352, "BACK"}})
        EXPECT_EQ(text_mismatch(img, x, 428, word, kWords, kBand), "") << word;
    EXPECT_EQ(text_mismatch(img, 32, 454, "KEYS: ARROWS SLOT  ENTER/L LOAD  SHIFT+ENTER/S SAVE  ESC BACK", kKeys, kBand),
              "");

    struct Dot {
        int x, y;
        uint32_t argb;
    } const dots[] = {
        // The pad at 32: bars x 39..43 by y 426..440 and x 34..48 by y 431..435.
        {39, 426, kPad}, {43, 440, kPad}, {38, 426, kBand}, {44, 427, kBand}, {41, 441, kBand}, {41, 425, kBand},
        {34, 431, kPad}, {48, 435, kPad}, {33, 433, kBand}, {49, 433, kBand}, {36, 430, kBand},
        // The Cross at 132: strokes from (136, 428) to (146, 438) and (146, 428) to (136, 438).
        {136, 428, kCross}, {141, 433, kCross}, {146, 438, kCross}, {146, 428, kCross}, {136, 438, kCross},
        {141, 428, kBand}, {136, 433, kBand},
    };
    // The points just outside the shapes matter as much as those inside: they catch a stroke that
    // is a pixel too wide or shifted.
    for (const Dot &d : dots) EXPECT_EQ(img.at(d.x, d.y), d.argb) << d.x << "," << d.y;

    // The Square at 230: the 2-pixel outline of x 233..245 by y 427..439.
    for (int y = 424; y <= 442; ++y)
        for (int x = 230; x <= 248; ++x) {
            // The outline is the outer 13 by 13 square less the inner 9 by 9, 88 pixels in all.
            // The scan runs 3 pixels past it on each side to see that nothing spills over.
            const bool in = x >= 233 && x <= 245 && y >= 427 && y <= 439;
            const bool hollow = x >= 235 && x <= 243 && y >= 429 && y <= 437;
            ASSERT_EQ(img.at(x, y), in && !hollow ? kSquare : kBand) << x << "," << y;
        }
    // The Circle at 328: within 8 of (337, 433) and not within 5.
    for (int y = 423; y <= 443; ++y)
        for (int x = 327; x <= 347; ++x) {
            // Squared distances keep this in whole numbers. On the centre row x = 345 gives 64 and
            // is drawn, 346 gives 81 and is not; 343 gives 36 and is drawn, 342 gives 25 and
            // belongs to the hole.
            const int d2 = (x - 337) * (x - 337) + (y - 433) * (y - 433);
            ASSERT_EQ(img.at(x, y), d2 <= 64 && d2 > 25 ? kCircle : kBand) << x << "," << y;
        }
}

TEST_F(MenuOverlay, TheMenuKeysLabel) {
    std::ofstream(dir.file("keys.ini")) << "[KeyMap]\nSaveStateMenu = F5\n";
    host_keymap_load(dir.file("keys.ini").c_str());
    psx_savestate_menu_set_state(1, 0);
    EXPECT_EQ(text_mismatch(shown(), 432, 18, "F5 MENU", kKeys, kBand), "");
    host_keymap_load(nullptr);
    // The menu's open state and slot are the same as before, so the redraw has to be asked for
    // before the label can be checked again.
    psx_savestate_menu_note_slots_changed();
    EXPECT_EQ(text_mismatch(shown(), 432, 18, "F7 MENU", kKeys, kBand), "");
}

// Without slot files or thumbnails: the three cards of the page around the
// selected slot, each with an empty box and no date.
TEST_F(MenuOverlay, CardsAroundTheSelectedSlot) {
    struct Case {
        int selected;
        const char *range;
        // The page starts one slot before the selected one, kept within 0 to 9 so that three cards
        // fit into twelve slots: 5 gives 4, 0 gives 0 and 11 gives 9. The printed range counts
        // from 1, so a first slot of 4 reads 05-07.
        int first;
    } const cases[] = {{0, "01-03 / 12", 0}, {1, "01-03 / 12", 0}, {5, "05-07 / 12", 4},
                       {10, "10-12 / 12", 9}, {11, "10-12 / 12", 9}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selected);
        psx_savestate_menu_set_state(1, c.selected);
        const Shown img = shown();
        EXPECT_EQ(text_mismatch(img, 24, 42, c.range, kRange, header_bg), "");
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            const int slot = c.first + k, top = card_top(k);
            const bool sel = slot == c.selected;
            const uint32_t bg = sel ? kCardSelected : kCard, frame = sel ? kGold : kCardFrame;
            // The frame is one pixel wide around x 28 to 611 and 108 rows; the two probes after it
            // step one pixel inwards to the card and one outwards to the panel.
            for (auto [x, y] : {std::pair{28, top}, {611, top}, {28, top + 107}, {611, top + 107}, {28, top + 60},
                                {611, top + 30}, {300, top}, {400, top + 107}})
                EXPECT_EQ(img.at(x, y), frame) << x << "," << y;
            for (auto [x, y] : {std::pair{29, top + 1}, {610, top + 106}, {140, top + 50}, {290, top + 90}})
                EXPECT_EQ(img.at(x, y), bg) << x << "," << y;
            for (auto [x, y] : {std::pair{27, top + 50}, {612, top + 50}, {300, top - 1}, {300, top + 108}})
                EXPECT_EQ(img.at(x, y), kPanel) << x << "," << y;

            char name[24];
            std::snprintf(name, sizeof name, "SLOT %02d", slot + 1);
            EXPECT_EQ(text_mismatch(img, 46, top + 18, name, sel ? kGold : kName, bg), "");
            EXPECT_EQ(text_mismatch(img, 306, top + 42, "NEW SLOT", sel ? kDateSelected : kDate, bg), "");
            // On the other cards six blanks are compared instead. A blank has no set bits, so this
            // demands plain background where SELECT would stand.
            EXPECT_EQ(text_mismatch(img, 524, top + 82, sel ? "SELECT" : "      ", kGold, bg), "");

            // The empty box: x 146..281 by rows top + 3 .. top + 104.
            for (auto [x, y] : {std::pair{146, top + 3}, {281, top + 104}, {146, top + 70}, {281, top + 20},
                                {200, top + 3}, {200, top + 104}})
                EXPECT_EQ(img.at(x, y), kEmptyFrame) << x << "," << y;
            for (auto [x, y] : {std::pair{147, top + 4}, {280, top + 103}, {190, top + 50}})
                EXPECT_EQ(img.at(x, y), kEmpty) << x << "," << y;
            for (auto [x, y] : {std::pair{145, top + 50}, {282, top + 50}, {200, top + 2}, {200, top + 105}})
                EXPECT_EQ(img.at(x, y), bg) << x << "," << y;
            EXPECT_EQ(text_mismatch(img, 197, top + 46, "NEW", kNew, kEmpty), "");
        }
    }
}

TEST_F(MenuOverlay, ThumbnailsScaledIntoTheBoxes) {
    enum Kind { kGood, kMissing, kWrongSize, kBadMagic, kShort };
    struct Page {
        int selected;
        // Selected 4 shows slots 3 to 5 and selected 7 shows 6 to 8. The pages share no slot, so
        // the files for both can be written before the first one is drawn.
        Kind kinds[3];  // of the three cards' slots
    } const pages[] = {{4, {kGood, kWrongSize, kMissing}}, {7, {kShort, kGood, kBadMagic}}};
    for (const Page &p : pages) {
        for (int k = 0; k < 3; ++k) {
            const int slot = p.selected - 1 + k;
            switch (p.kinds[k]) {
                case kGood: write_thumb(slot); break;
                case kMissing: break;
                case kWrongSize: write_thumb(slot, SAVESTATE_THUMB_MAGIC, 160, 120); break;
                case kBadMagic: write_thumb(slot, 0x48545351u); break;
                // Four bytes short is one pixel missing at the end, with a header that is correct.
                case kShort: write_thumb(slot, SAVESTATE_THUMB_MAGIC, 128, 96, SAVESTATE_THUMB_BYTES - 4); break;
            }
        }
    }
    for (const Page &p : pages) {
        SCOPED_TRACE(p.selected);
        psx_savestate_menu_set_state(1, p.selected);
        const Shown img = shown();
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            const int slot = p.selected - 1 + k, top = card_top(k);
            // Neither page is at an end of the list, so the selected slot is on the middle card.
            const uint32_t bg = k == 1 ? kCardSelected : kCard;
            // A file that is refused for any of these reasons must look just like one that does
            // not exist.
            if (p.kinds[k] != kGood) {
                EXPECT_EQ(img.at(146, top + 3), kEmptyFrame);
                EXPECT_EQ(img.at(150, top + 10), kEmpty);
                EXPECT_EQ(text_mismatch(img, 197, top + 46, "NEW", kNew, kEmpty), "");
                continue;
            }
            // Nearest-pixel scaling from 128 by 96 to 136 by 102, rounding down: box column 135
            // reads 135 * 128 / 136 = 127 and box row 101 reads 95, so the last source pixel is
            // reached and not passed. The alpha is forced to FF because the file's own varies.
            for (int r = 0; r < 102; ++r)
                for (int c = 0; c < 136; ++c)
                    ASSERT_EQ(img.at(146 + c, top + 3 + r), pattern(slot, c * 128 / 136, r * 96 / 102) | 0xFF000000u)
                        << c << "," << r;
            // The same mapping at three points with the source pixel written out. Both axes scale
            // by 16/17, so 17 pixels into the box lands exactly on source pixel 16.
            EXPECT_EQ(img.at(146, top + 3), pattern(slot, 0, 0) | 0xFF000000u);
            EXPECT_EQ(img.at(281, top + 104), pattern(slot, 127, 95) | 0xFF000000u);
            EXPECT_EQ(img.at(146 + 17, top + 3 + 17), pattern(slot, 16, 16) | 0xFF000000u);
            for (auto [x, y] : {std::pair{145, top + 50}, {282, top + 50}, {200, top + 2}, {200, top + 105}})
                EXPECT_EQ(img.at(x, y), bg) << x << "," << y;
        }
    }

    // A thumbnail written while the menu is shown appears once the slots
    // are said to have changed.
    psx_savestate_menu_set_state(1, 4);
    EXPECT_EQ(shown().at(150, card_top(2) + 10), kEmpty);
    write_thumb(5);
    // The new file is on disk but nothing has marked the image, so the earlier drawing is still
    // handed out. The menu does not watch the folder.
    EXPECT_EQ(shown().at(150, card_top(2) + 10), kEmpty);
    psx_savestate_menu_note_slots_changed();
    // Four columns and seven rows into the box read source pixel (3, 6), which for slot 5 is
    // 0xFF060C67 once opaque.
    EXPECT_EQ(shown().at(150, card_top(2) + 10), pattern(5, 4 * 128 / 136, 7 * 96 / 102) | 0xFF000000u);
}

TEST_F(MenuOverlay, DatesOfTheSlotFiles) {
    struct Slot {
        int slot;
        size_t bytes;
        // The times are chosen for the formatting: the first is 30 seconds past the minute and
        // must be cut, not rounded up, or it would show the next year; the second needs a leading
        // zero in month, day, hour and minute.
        time_t when;
        const char *date;
    } const slots[] = {
        {0, 3, 1767225570, "2025-12-31 23:59"},  // 2025-12-31 23:59:30 UTC
        {1, 5, 1772600767, "2026-03-04 05:06"},  // 2026-03-04 05:06:07 UTC
        {2, 0, 1772600767, "NEW SLOT"},
    };
    // The third file is empty but has the same time as the second, so it is the size of 0 that
    // makes it count as a new slot.
    for (const Slot &s : slots) write_slot(s.slot, s.bytes, s.when);
    // Selecting slot 1 puts slots 0 to 2 on the page, so a slot's number is also its card's.
    psx_savestate_menu_set_state(1, 1);
    const Shown img = shown();
    for (const Slot &s : slots) {
        const bool sel = s.slot == 1;
        EXPECT_EQ(text_mismatch(img, 306, card_top(s.slot) + 42, s.date, sel ? kDateSelected : kDate,
                                sel ? kCardSelected : kCard),
                  "")
            << s.slot;
    }

    // The slot file gone: no date once the slots are said to have changed.
    ASSERT_EQ(std::remove(slot_path(1).c_str()), 0);
    // As with thumbnails, the date is not looked up again until the menu is told, so without this
    // call the old one would still be shown.
    psx_savestate_menu_note_slots_changed();
    EXPECT_EQ(text_mismatch(shown(), 306, card_top(1) + 42, "NEW SLOT", kDateSelected, kCardSelected), "");
}

}  // namespace
