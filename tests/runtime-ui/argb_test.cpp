// The overlay drawn into ARGB8888 frames: the scale and panel geometry,
// the backdrop's blend, refused frames, the 5x7 glyphs, the value texts,
// the toast's lines, the palettes by theme name and the status countdown.
// Expectations are worked out from the layout's lengths and the palettes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/vorlin_runtime_ui.h"
#include "launcher/vorlin_runtime_ui_font.h"
#include "launcher/vorlin_runtime_ui_state.h"
#include "tests/runtime-ui/ui_host.h"

namespace runtime_ui_test {
namespace {

// The overlay writes opaque pixels, so an alpha of 0x12 marks one it never touched, even where the
// colours would come out the same.
constexpr uint32_t kOld = 0x12306090; // what the frame holds before (alpha 0x12)

// The PlayStation palette of the software renderer.
constexpr uint32_t kSeparator = 0x283147, kSelection = 0x202C45, kAccent = 0x2D7CFF, kPanel = 0x121725,
                   kText = 0x7D89A2, kSelectedText = 0xE8EBF5;

// A frame that starts filled with kOld, padding columns included. Coordinates are not
// range-checked, so a test must keep its reads inside stride x height.
struct Img {
    // stride has to stay declared ahead of px: members are initialised in declaration order and px
    // takes its size from stride.
    int w, h, stride; // stride in pixels
    std::vector<uint32_t> px;
    Img(int width, int height, int pad = 0) : w(width), h(height), stride(width + pad), px(size_t(stride) * height, kOld) {}
    uint32_t at(int x, int y) const { return px[size_t(y) * stride + x]; }
};

// Each channel (source x a + destination x (255 - a)) / 255, opaque.
uint32_t mix(uint32_t src, uint32_t dst, int a) {
    // The result's alpha is 0xFF whatever the destination held; the loop covers just the three
    // colour bytes.
    uint32_t out = 0xFF000000u;
    for (int sh = 0; sh < 24; sh += 8) {
        const uint32_t s = src >> sh & 0xFF, d = dst >> sh & 0xFF;
        // The division truncates, as the expected pixels require: 0x30 under black at 130 is 48 x
        // 125 / 255 = 23.5, kept as 23.
        out |= ((s * a + d * (255 - a)) / 255) << sh;
    }
    return out;
}

// The palette constants carry no alpha, while drawn pixels do, so a comparison with a solid colour
// goes through here.
uint32_t opaque(uint32_t rgb) { return 0xFF000000u | rgb; }

// The host and an overlay over a table of items, with the PlayStation theme.
struct Overlay {
    // The host looks values up by item address, so items must not grow or be reassigned once a
    // test has stored a value under &items[i].
    UiHost host;
    std::vector<VorlinRuntimeUiItem> items;
    VorlinRuntimeUi *ui = nullptr;
    explicit Overlay(std::vector<VorlinRuntimeUiItem> table, const char *theme = "psx", const char *title = "A")
        : items(std::move(table)) {
        // The config is built from the member vector, not from the constructor's argument, which
        // has been moved from by now.
        VorlinRuntimeUiConfig c = host.config(items.data(), items.size());
        c.theme = theme;
        c.title = title;
        ui = vorlin_runtime_ui_create(&c);
    }
    // The body runs before the members are destroyed, so the host and the item table still exist
    // while the overlay is torn down.
    ~Overlay() { vorlin_runtime_ui_destroy(ui); }
    // The renderer takes its stride in bytes, Img counts it in pixels: hence the factor 4.
    void draw(Img &img) { vorlin_runtime_ui_render_argb8888(ui, img.px.data(), img.w, img.h, img.stride * 4); }
};

// The caller owns the result; the tests put it in a unique_ptr. The heap object keeps its address,
// and with it the item address that keys the value 55.
Overlay *volume_overlay(const char *theme = "psx", const char *title = "A") {
    auto *o = new Overlay({item("Audio", "Volume", VORLIN_RUNTIME_UI_RANGE, 0, 100, 5)}, theme, title);
    o->host.values[&o->items[0]] = 55;
    return o;
}

// The 5x7 mask read back at (x, y) at scale k: a bit for every k x k
// square wholly in colour.
uint64_t read_glyph(const Img &img, int x, int y, int k, uint32_t colour) {
    // Bit 5r + 4 - c stands for row r, column c: the leftmost column is the highest bit of its
    // row. The top left square is bit 4 and the bottom right one bit 30, the order
    // vorlin_runtime_ui_glyph is compared in.
    uint64_t m = 0;
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 5; ++c) {
            // One wrong pixel clears the whole square, so a glyph drawn at another scale or
            // shifted by a pixel does not read back as itself.
            bool lit = true;
            for (int dy = 0; dy < k; ++dy)
                for (int dx = 0; dx < k; ++dx) lit = lit && img.at(x + c * k + dx, y + r * k + dy) == opaque(colour);
            if (lit) m |= uint64_t(1) << (5 * r + 4 - c);
        }
    return m;
}

// The text read back: each glyph matched against the font's capitals,
// digits and the few marks the overlay shows; '~' where none matches.
std::string read_text(const Img &img, int x, int y, int k, int n, uint32_t colour) {
    // A std::string, so the loop below does not visit a terminating zero as a char array would
    // make it do. The space stands for an empty cell, whose mask is 0.
    const std::string known = " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789>?+-.:/";
    std::string out;
    for (int i = 0; i < n; ++i) {
        // Cells are 6k apart: five columns of glyph and one of gap.
        const uint64_t m = read_glyph(img, x + i * 6 * k, y, k, colour);
        char got = '~';
        for (char c : known)
            if (vorlin_runtime_ui_glyph(static_cast<unsigned char>(c)) == m) {
                got = c;
                break;
            }
        out += got;
    }
    return out;
}

// Turns drawn rows into the bit order of read_glyph: a top row of ".###." gives binary 01110, or
// 14. Each row must hold at least five characters.
uint64_t mask_of(const char *const rows[7]) {
    uint64_t m = 0;
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 5; ++c)
            if (rows[r][c] == '#') m |= uint64_t(1) << (5 * r + 4 - c);
    return m;
}

// The panel is 244k wide and centred, (320 - 244) / 2 = 38, unless the frame is too narrow: at 200
// pixels it shrinks to 200 - 12 = 188 and leaves 6 on either side. The 1280 x 900 case has scale 4
// although 900 / 240 is below 4, so the scale is not tied to multiples of 320 x 240.
TEST(RuntimeUiArgb, ScaleAndPanelFollowTheFrameSize) {
    struct Case {
        int w, h, k, pw, px;
    } const cases[] = {{320, 240, 1, 244, 38}, {640, 480, 2, 488, 76}, {200, 240, 1, 188, 6}, {320, 200, 1, 244, 38},
                       {1280, 900, 4, 976, 152}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        std::unique_ptr<Overlay> o(volume_overlay());
        vorlin_runtime_ui_open(o->ui);
        Img img(c.w, c.h);
        o->draw(img);
        // 130 is the backdrop's alpha when vorlin_runtime_ui_set_backdrop has not been called.
        const uint32_t backdrop = mix(0, kOld, 130);
        // Half the height keeps the side checks clear of the panel's corners, its header and its
        // footer.
        const int y = c.h / 2;
        EXPECT_EQ(img.at(c.px - 1, y), backdrop);
        for (int t = 0; t < c.k; ++t) {
            EXPECT_EQ(img.at(c.px + t, y), opaque(kAccent));                 // left outline, k thick
            EXPECT_EQ(img.at(c.px + c.pw - 1 - t, y), opaque(kAccent));      // right outline
            EXPECT_EQ(img.at(c.px + c.pw / 2, 6 * c.k + t), opaque(kAccent)); // top edge at 6k
        }
        // The first pixel inside the outline shows the drawing order: the backdrop dims the frame,
        // then the panel is blended over that result at 238.
        EXPECT_EQ(img.at(c.px + c.k, y), mix(kPanel, backdrop, 238));
        EXPECT_EQ(img.at(c.px + c.pw, y), backdrop);
        EXPECT_EQ(img.at(c.px + c.pw / 2, 6 * c.k - 1), backdrop);
        // The panel ends 6k above the bottom, so this row is the first below it: row 234 of 240 at
        // scale 1.
        EXPECT_EQ(img.at(c.px + c.pw / 2, c.h - 6 * c.k), backdrop);
        // The header separator at 30k, from px + 8k, pw - 16k wide.
        EXPECT_EQ(img.at(c.px + 8 * c.k, 30 * c.k), opaque(kSeparator));
        // The last column of the line: at 320 x 240 it runs from 46 to 273, and column 45 is
        // checked next as lying outside.
        EXPECT_EQ(img.at(c.px + c.pw - 8 * c.k - 1, 30 * c.k), opaque(kSeparator));
        EXPECT_NE(img.at(c.px + 8 * c.k - 1, 30 * c.k), opaque(kSeparator));
        // The footer separator at height - 38k.
        EXPECT_EQ(img.at(c.px + 8 * c.k, c.h - 38 * c.k), opaque(kSeparator));
    }
}

// A dim of 1.0 maps to alpha 220, not 255, so the game's picture stays faintly visible at the
// strongest setting.
TEST(RuntimeUiArgb, BackdropBlendsBlackByTheDim) {
    struct Case {
        float dim;
        int alpha; // 0: untouched
    } const cases[] = {{0.5882353f, 130}, {1.0f, 220}, {0.25f, 55}, {0.0f, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dim);
        std::unique_ptr<Overlay> o(volume_overlay());
        vorlin_runtime_ui_open(o->ui);
        vorlin_runtime_ui_set_backdrop(o->ui, c.dim, 1.0f);
        Img img(320, 240);
        o->draw(img);
        // With a dim of 0 the pixel must keep its 0x12 alpha. A blend at alpha 0 would leave the
        // colours alone but still turn it opaque.
        const uint32_t want = c.alpha ? mix(0, kOld, c.alpha) : kOld;
        EXPECT_EQ(img.at(0, 0), want);
        // Column 37 is the last one left of the panel, which starts at 38.
        EXPECT_EQ(img.at(37, 120), want);
        EXPECT_EQ(img.at(319, 239), want);
        if (c.alpha == 130) {
            // Written out without mix, so that an error in the helper cannot hide one in the
            // renderer: 255 - 130 = 125 parts remain, which gives 23, 47 and 70.
            const uint32_t expect = 0xFF000000u | (0x30 * 125 / 255) << 16 | (0x60 * 125 / 255) << 8 | (0x90 * 125 / 255);
            EXPECT_EQ(img.at(0, 0), expect);
        }
    }
}

// The menu is open and a toast is set, so an accepted call would have plenty to draw; an unchanged
// frame then means the arguments were refused.
TEST(RuntimeUiArgb, RefusedFramesAreLeftAlone) {
    std::unique_ptr<Overlay> o(volume_overlay());
    vorlin_runtime_ui_open(o->ui);
    vorlin_runtime_ui_set_toast(o->ui, "T", "x");
    // One padding column makes the true stride 321 pixels, used by the accepted call at the end.
    Img img(320, 240, 1);
    const std::vector<uint32_t> before = img.px;
    // One byte short of a 320 pixel row is already too small.
    vorlin_runtime_ui_render_argb8888(o->ui, img.px.data(), 320, 240, 4 * 320 - 1);
    vorlin_runtime_ui_render_argb8888(o->ui, img.px.data(), 0, 240, 4 * 320);
    vorlin_runtime_ui_render_argb8888(o->ui, img.px.data(), 320, -1, 4 * 320);
    vorlin_runtime_ui_render_argb8888(o->ui, nullptr, 320, 240, 4 * 320);
    vorlin_runtime_ui_render_argb8888(nullptr, img.px.data(), 320, 240, 4 * 320);
    EXPECT_EQ(img.px, before);
    EXPECT_EQ(o->ui->status_frames, 0);
    // A wider stride keeps the padding column untouched.
    vorlin_runtime_ui_render_argb8888(o->ui, img.px.data(), 320, 240, 4 * 321);
    for (int y = 0; y < 240; ++y) ASSERT_EQ(img.at(320, y), kOld) << y;
    EXPECT_EQ(img.at(0, 0), mix(0, kOld, 130));
}

TEST(RuntimeUiArgb, GlyphsLightTheirSquaresAtTheScale) {
    const char *const a_rows[7] = {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"};
    const char *const q_rows[7] = {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."};
    // Differs from the question mark in its third and fourth rows, so the test can tell a typed
    // "?" from the glyph that replaces an unknown character.
    const char *const fallback_rows[7] = {".###.", "#...#", "...#.", "..#..", "..#..", ".....", "..#.."};
    const char *const b_rows[7] = {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."};
    // Bytes from 0x80 up take no cell: the lone 0xC3 leaves A in the first place, and the two
    // bytes between A and B leave B in the second. The literals are split because A and B are hex
    // digits and would be read as part of the escape before them.
    struct Case {
        const char *title;
        const char *const *first;
        const char *const *second; // null: none
    } const cases[] = {
        {"A", a_rows, nullptr}, {"a", a_rows, nullptr}, {"?", q_rows, nullptr}, {"$", fallback_rows, nullptr},
        {"\x7F", fallback_rows, nullptr}, {"\xC3" "A", a_rows, nullptr}, {"A\xC3\xA9" "B", a_rows, b_rows},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        std::unique_ptr<Overlay> o(volume_overlay("psx", c.title));
        vorlin_runtime_ui_open(o->ui);
        Img img(640, 480);
        o->draw(img);
        const int k = 2, x = 76 + 8 * k, y = 14 * k; // the title's place
        // Exactly the glyph's squares are lit, each one k x k.
        const uint64_t want = mask_of(c.first);
        // The scan is 6k wide, so the gap column after the glyph is checked as well and must stay
        // unlit.
        for (int r = 0; r < 7 * k; ++r)
            for (int col = 0; col < 6 * k; ++col) {
                const bool bit = col < 5 * k && (want >> (5 * (r / k) + 4 - col / k) & 1);
                ASSERT_EQ(img.at(x + col, y + r) == opaque(kAccent), bit) << "row " << r << " column " << col;
            }
        if (c.second)
            EXPECT_EQ(read_glyph(img, x + 6 * k, y, k, kAccent), mask_of(c.second));
        else
            EXPECT_EQ(read_glyph(img, x + 6 * k, y, k, kAccent), 0u);
    }
}

TEST(RuntimeUiArgb, ValueTextsOfTheItemRows) {
    static const char *const modes[] = {"LOW", "HIGH"};
    static const int32_t mode_values[] = {1, 2};
    // With choice_values set, the value is searched in that list and its position picks the label:
    // 2 stands second, hence HIGH, and 7 is not there, hence "?".
    VorlinRuntimeUiItem mode = item("Audio", "Mode", VORLIN_RUNTIME_UI_CHOICE, 0, 2);
    mode.choice_labels = modes;
    mode.choice_count = 2;
    mode.choice_values = mode_values;
    // Without choice_values the label index is the value less the minimum: 4 - 3 = 1 gives HIGH,
    // and 2 falls below 3 and gives "?".
    VorlinRuntimeUiItem plain = item("Audio", "Plain", VORLIN_RUNTIME_UI_CHOICE, 3, 4);
    plain.choice_labels = modes;
    plain.choice_count = 2;
    Overlay o({item("Audio", "Volume", VORLIN_RUNTIME_UI_RANGE, 0, 100, 5), mode, item("Audio", "Reset", 3),
               item("Audio", "Mute", VORLIN_RUNTIME_UI_TOGGLE), plain, mode, plain});
    // The keys are the addresses inside the overlay's table. The locals mode and plain were copied
    // into it, so their own addresses would match no row.
    o.host.values[&o.items[0]] = 55;
    o.host.values[&o.items[1]] = 7;  // not in the value list
    o.host.values[&o.items[3]] = 1;
    o.host.values[&o.items[4]] = 4;  // the second label
    o.host.values[&o.items[5]] = 2;
    o.host.values[&o.items[6]] = 2;  // below min
    vorlin_runtime_ui_open(o.ui);
    // The seven items share the section "Audio", so entering section 0 lists them all, with the
    // first one current.
    vorlin_runtime_ui_enter_section(o.ui, 0);
    Img img(320, 240);
    o.draw(img);
    // The edges of the text area, 8 inside the panel. Values are right-aligned to 274, the last
    // glyph's gap included, so "55" starts at 274 - 12 = 262.
    const int right = 38 + 244 - 8, left = 46;
    struct Row {
        const char *label, *value;
    } const rows[] = {{"VOLUME", "55"}, {"MODE", "?"}, {"RESET", ">"}, {"MUTE", "ON"},
                      {"PLAIN", "HIGH"}, {"MODE", "HIGH"}, {"PLAIN", "?"}};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(rows[i].label);
        // Rows are 15 apart; the seventh starts at 38 + 90 = 128, well above the footer line at
        // 202.
        const int y = 38 + 15 * i;
        const uint32_t label_colour = i == 0 ? kSelectedText : kText, value_colour = i == 0 ? kAccent : kText;
        const int n = int(std::strlen(rows[i].value));
        EXPECT_EQ(read_text(img, right - 6 * n, y, 1, n, value_colour), rows[i].value);
        EXPECT_EQ(read_text(img, left, y, 1, int(std::strlen(rows[i].label)), label_colour), rows[i].label);
    }
    // The selection bar of the current row: from px + 4k, 3k above its text.
    EXPECT_EQ(img.at(42, 35), opaque(kSelection));
    // The bar is the panel's 244 less 4 on each side, 236 wide, and reaches at least 14 rows below
    // its top.
    EXPECT_EQ(img.at(42 + 236 - 1, 35 + 14), opaque(kSelection));
    EXPECT_NE(img.at(42, 34), opaque(kSelection));
    // Without get_value every value is "?".
    o.host.refuse_get = true;
    // A fresh frame, so nothing left from the first drawing can be read as new text.
    Img again(320, 240);
    o.draw(again);
    EXPECT_EQ(read_text(again, right - 6, 38, 1, 1, kAccent), "?");
    // The third row, Reset, keeps its ">" since that mark does not depend on a value from the
    // host.
    EXPECT_EQ(read_text(again, right - 6, 38 + 30, 1, 1, kText), ">");
    // The footer shows the current item's description, else the hint.
    EXPECT_EQ(read_text(again, left, 240 - 31, 1, 7, kText), "UP/DOWN");
}

// The limit of eight covers the title too: with one, seven of the ten body lines fit, and an empty
// title gives its line to the body.
TEST(RuntimeUiArgb, ToastShowsAtMostEightLines) {
    struct Case {
        const char *title;
        std::string lines; // the characters of the lines shown, title first
    } const cases[] = {{"T", "T0123456"}, {"", "01234567"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        std::unique_ptr<Overlay> o(volume_overlay());
        vorlin_runtime_ui_set_toast(o->ui, c.title, "0\n1\n2\n3\n4\n5\n6\n7\n8\n9");
        Img img(320, 240);
        o->draw(img);
        // Every line is one character, so the box is a cell of 6 plus 8 wide, 14, and starts at
        // (320 - 14) / 2 = 153. Eight lines of 9 plus 6 make it 78 high, rows 4 to 81.
        const int bw = 6 + 8, bx = (320 - bw) / 2, bh = 8 * 9 + 6;
        EXPECT_EQ(img.at(bx, 4), opaque(kAccent));
        EXPECT_EQ(img.at(bx, 4 + bh - 1), opaque(kAccent));
        EXPECT_EQ(img.at(bx, 4 + bh), kOld);
        EXPECT_EQ(img.at(bx - 1, 20), kOld); // no backdrop: the menu is closed
        // The toast's panel is blended at 230 straight onto the frame, as no backdrop lies between
        // them.
        EXPECT_EQ(img.at(bx + 1, 5), mix(kPanel, kOld, 230));
        for (int i = 0; i < 8; ++i) {
            const bool title = c.title[0] && i == 0;
            EXPECT_EQ(read_text(img, bx + 4, 8 + 9 * i, 1, 1, title ? kAccent : kSelectedText),
                      std::string(1, c.lines[i]))
                << "line " << i;
        }
    }
    // Nothing at all with the menu closed and no toast.
    std::unique_ptr<Overlay> o(volume_overlay());
    Img img(320, 240);
    o->draw(img);
    EXPECT_EQ(img.px, std::vector<uint32_t>(img.px.size(), kOld));
}

// Case does not matter, and a longer name wins over a shorter one: GBA and GBC have panels of
// their own, while "gbx" falls back to GB. "N6", "SP", "snes" and a null theme get the default
// colours.
TEST(RuntimeUiArgb, PanelColoursFollowTheThemeNamesLeadingLetters) {
    struct Case {
        const char *theme;
        uint32_t panel, accent;
    } const cases[] = {
        {"psx", 0x121725, 0x2D7CFF},   {"PS1", 0x121725, 0x2D7CFF},   {"GBA", 0x17152A, 0x766CF0},
        {"gbc", 0x1A121D, 0x9A5CFF},   {"GB", 0x141A0F, 0x9A5CFF},    {"gbx", 0x141A0F, 0x9A5CFF},
        {"Genesis", 0x111725, 0x16A1E6}, {"nds", 0x13151A, 0x5392EC}, {"N64", 0x181A1D, 0x3473DF},
        {"NES", 0x181B1E, 0xE43127},   {"N6", 0x131A28, 0x9A5CFF},    {"SP", 0x131A28, 0x9A5CFF},
        {"snes", 0x131A28, 0x9A5CFF},  {nullptr, 0x131A28, 0x9A5CFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.theme ? c.theme : "(null)");
        std::unique_ptr<Overlay> o(volume_overlay(c.theme));
        vorlin_runtime_ui_open(o->ui);
        // The third argument is the panel's opacity: 0.5 halves 238 to 119. The dim gives the
        // usual 130.
        vorlin_runtime_ui_set_backdrop(o->ui, 0.5882353f, 0.5f);
        Img img(320, 240);
        o->draw(img);
        // The outline stays solid at half opacity; just the panel's fill follows it.
        EXPECT_EQ(img.at(38, 120), opaque(c.accent));
        EXPECT_EQ(img.at(39, 120), mix(c.panel, mix(0, kOld, 130), 119)); // 238 x opacity
    }
}

TEST(RuntimeUiArgb, StatusCountsDownOnDrawnFramesOfTheOpenMenu) {
    std::unique_ptr<Overlay> o(volume_overlay());
    const int right = 38 + 244 - 8, y = 240 - 18;
    vorlin_runtime_ui_open(o->ui);
    // The input needs a current item: RIGHT then changes Volume, and that change raises the
    // "SAVED" status.
    vorlin_runtime_ui_enter_section(o->ui, 0);
    vorlin_runtime_ui_handle_input(o->ui, VORLIN_RUNTIME_UI_INPUT_RIGHT, 1, 0);
    ASSERT_EQ(o->ui->status_frames, 90);
    // Closed frames do not count.
    vorlin_runtime_ui_close(o->ui);
    Img closed(320, 240);
    o->draw(closed);
    EXPECT_EQ(o->ui->status_frames, 90);
    vorlin_runtime_ui_open(o->ui);
    // One frame more than the counter holds, so that both the last frame with the text and the
    // first without it are seen.
    for (int frame = 1; frame <= 91; ++frame) {
        Img img(320, 240);
        o->draw(img);
        const bool shown = read_text(img, right - 30, y, 1, 5, kAccent) == "SAVED";
        ASSERT_EQ(shown, frame <= 90) << "frame " << frame;
    }
    EXPECT_EQ(o->ui->status_frames, 0);
    vorlin_runtime_ui_set_status(o->ui, "HOST");
    vorlin_runtime_ui_set_status(o->ui, "");
    Img img(320, 240);
    o->draw(img);
    EXPECT_NE(read_text(img, right - 24, y, 1, 4, kAccent), "HOST");
    // An empty status replaces "HOST" at once, and nothing in the accent colour is left in its
    // first cell.
    EXPECT_EQ(read_glyph(img, right - 24, y, 1, kAccent), 0u);
}

}  // namespace
}  // namespace runtime_ui_test
