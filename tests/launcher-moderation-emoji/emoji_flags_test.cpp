// The flag sheet: which sheets are taken and which cells hold flags, the
// box-filtered render against the tests' own computation, the
// regional-indicator codes, the sprite render through the sheet, the
// build's own sheet, and a process without any sheet.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "emoji_text.h"
#include "flag_sheets.h"
#include "launcher/vorlin_emoji.h"
#include "launcher/vorlin_emoji_flags.h"
#include "tests/support/scratch_dir.h"

namespace emoji_test {
namespace {

// A pattern of colours and alphas that changes from pixel to pixel.
Rgba pattern(int x, int y) {
    // The casts wrap modulo 256, so neighbouring values jump instead of forming a smooth ramp.
    // Alpha reaches 0 within the pattern too: x = 3, y = 1 gives 159 + 97 = 256, which becomes 0.
    return {uint8_t(x * 37 + y * 11), uint8_t(200 - x * 13), uint8_t(y * 29 + 5), uint8_t((x * 53 + y * 97) % 256)};
}

// Copies the pixels out as rows of width * 4 bytes without padding, so the result stays valid
// after vorlin_emoji_free. Rgba has to remain exactly four bytes for the memcpy to fit.
std::vector<Rgba> pixels_of(const EmojiBitmap &b) {
    std::vector<Rgba> out(size_t(b.width) * size_t(b.height));
    std::memcpy(out.data(), b.pixels, out.size() * 4);
    return out;
}

// The loaded sheet is state of the process and SetUp does not reset it, so every test on this
// fixture loads its own sheet before asking about flags.
class FlagSheet : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.ok()); }
    std::string write(const Sheet &sheet, const char *name) {
        const std::string path = dir_.file(name);
        // EXPECT rather than ASSERT, because ASSERT needs a function returning void. A failed
        // write is recorded and the path is still returned.
        EXPECT_TRUE(sheet.write(path));
        return path;
    }
    // A 260 x 260 sheet (10 x 10 cells): JP patterned with one fully
    // transparent pixel, AA with a single barely visible pixel, ZZ opaque,
    // US coloured but with no alpha at all.
    Sheet test_sheet() {
        Sheet s(260, 260);
        s.fill_cell('J', 'P', pattern);
        // Only the alpha is cleared; the pattern's colour stays underneath, so a filter that mixes
        // in the colour of invisible pixels gives a different result.
        s.cell('J', 'P', 3, 4).a = 0;
        // The last pixel of the cell with the lowest non-zero alpha: a presence scan that stops
        // early or uses a higher threshold misses it.
        s.cell('A', 'A', 9, 9) = {1, 2, 3, 1};
        s.fill_cell('Z', 'Z', [](int, int) { return Rgba{255, 0, 0, 255}; });
        s.fill_cell('U', 'S', [](int, int) { return Rgba{10, 20, 30, 0}; });
        return s;
    }
    ScratchDir dir_{"launcher_flag_sheet_test"};
};

TEST_F(FlagSheet, CellsHoldFlagsExactlyWhereTheirAlphaIs) {
    Sheet sheet = test_sheet();
    ASSERT_EQ(vorlin_emoji_flags_load(write(sheet, "flags.png").c_str()), 1);
    EXPECT_EQ(vorlin_emoji_flags_available(), 1);
    // US is left out although its cell has colour, since presence goes by alpha alone. The loop
    // below tries all 676 pairs, so swapping row and column shows up as well: JP is there, PJ is
    // not.
    const std::set<std::string> present = {"JP", "AA", "ZZ"};
    for (char a = 'A'; a <= 'Z'; a++)
        for (char b = 'A'; b <= 'Z'; b++) {
            const std::string code = {a, b};
            EXPECT_EQ(vorlin_emoji_flags_has(a, b), present.count(code) ? 1 : 0) << code;
        }
    EXPECT_EQ(vorlin_emoji_flags_has('j', 'p'), 1);
    EXPECT_EQ(vorlin_emoji_flags_has('j', 'P'), 1);
    EXPECT_EQ(vorlin_emoji_flags_has('1', 'P'), 0);
    // '@' and '[' are the characters just before 'A' and just after 'Z', where a range check that
    // is off by one would read a neighbouring cell.
    EXPECT_EQ(vorlin_emoji_flags_has('J', '@'), 0);
    EXPECT_EQ(vorlin_emoji_flags_has('[', 'A'), 0);
}

TEST_F(FlagSheet, ARejectedSheetKeepsThePreviousOne) {
    ASSERT_EQ(vorlin_emoji_flags_load(write(test_sheet(), "good.png").c_str()), 1);
    // Holds FR and no JP, the reverse of the good sheet, so the two has() calls tell which sheet
    // is in use.
    Sheet other(260, 260);
    other.fill_cell('F', 'R', [](int, int) { return Rgba{0, 0, 255, 255}; });
    struct Reject {
        const char *name;
        std::string path;
    };
    // Both streams are temporaries, closed at the end of their statement, so the files are
    // complete on disk before the loads below.
    std::ofstream(dir_.file("text.png")) << "not a picture";
    std::ofstream(dir_.file("empty.png"));
    // Each size breaks one rule: 250 is not a multiple of 26, 13 is less than one pixel a cell,
    // and 4186 = 26 * 161 divides evenly, so only the limit on the side can refuse it. 4160 = 26 *
    // 160 is accepted further down.
    const Reject kRejects[] = {
        {"250 x 260", write(Sheet(250, 260), "narrow.png")},
        {"260 x 250", write(Sheet(260, 250), "short.png")},
        {"13 x 26", write(Sheet(13, 26), "half.png")},
        {"past the largest side", write(Sheet(4186, 26), "wide.png")},
        {"not a PNG", dir_.file("text.png")},
        {"an empty file", dir_.file("empty.png")},
        {"a missing file", dir_.file("missing.png")},
        {"an empty path", ""},
    };
    for (const Reject &r : kRejects) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(vorlin_emoji_flags_load(r.path.c_str()), 0);
        EXPECT_EQ(vorlin_emoji_flags_available(), 1);
        EXPECT_EQ(vorlin_emoji_flags_has('J', 'P'), 1);
        EXPECT_EQ(vorlin_emoji_flags_has('F', 'R'), 0);
    }
    EXPECT_EQ(vorlin_emoji_flags_load(nullptr), 0);
    EXPECT_EQ(vorlin_emoji_flags_has('J', 'P'), 1);
    // The smallest sheet and the largest side are taken.
    EXPECT_EQ(vorlin_emoji_flags_load(write(Sheet(26, 26), "tiny.png").c_str()), 1);
    // The tiny sheet is blank, yet it replaces the good one: a sheet without a single flag still
    // counts as loaded.
    EXPECT_EQ(vorlin_emoji_flags_has('J', 'P'), 0);
    EXPECT_EQ(vorlin_emoji_flags_load(write(Sheet(4160, 26), "widest.png").c_str()), 1);
    EXPECT_EQ(vorlin_emoji_flags_load(write(other, "other.png").c_str()), 1);
    EXPECT_EQ(vorlin_emoji_flags_has('F', 'R'), 1);
    EXPECT_EQ(vorlin_emoji_flags_has('J', 'P'), 0);
}

TEST_F(FlagSheet, RenderScalesTheCellWithTheBoxFilter) {
    Sheet sheet = test_sheet();
    ASSERT_EQ(vorlin_emoji_flags_load(write(sheet, "flags.png").c_str()), 1);

    // Twice the size: every output pixel is one source pixel, transparent
    // black where the source had no alpha.
    EmojiBitmap b{};
    ASSERT_EQ(vorlin_emoji_flags_render('J', 'P', 20, &b), 1);
    ASSERT_EQ(b.width, 20);
    ASSERT_EQ(b.height, 20);
    const std::vector<Rgba> got = pixels_of(b);
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 20; x++) {
            // Integer division pairs the pixels: output columns 6 and 7 both read source column 3.
            // Output (6, 8) therefore reads the cleared pixel (3, 4) and has to be all zero.
            Rgba src = sheet.cell('J', 'P', x / 2, y / 2);
            if (src.a == 0) src = {};
            EXPECT_EQ(got[size_t(y) * 20 + size_t(x)], src) << x << "," << y;
        }
    int w = 0;
    // Ties the tests' own box_filter to a picture just checked pixel by pixel, before the loop
    // below relies on it for heights with no such simple answer.
    EXPECT_EQ(got, box_filter(sheet, 'J', 'P', 20, &w));
    vorlin_emoji_free(&b);
    EXPECT_EQ(b.pixels, nullptr);
    EXPECT_EQ(b.width, 0);
    EXPECT_EQ(b.height, 0);

    // 1 squeezes the whole cell into one row, 10 is the cell's own height, and the others make
    // output pixels cover fractions of source pixels, both shrinking and enlarging.
    for (int h : {1, 3, 4, 7, 10, 13, 18}) {
        SCOPED_TRACE(h);
        ASSERT_EQ(vorlin_emoji_flags_render('j', 'p', h, &b), 1);
        const std::vector<Rgba> expected = box_filter(sheet, 'J', 'P', h, &w);
        EXPECT_EQ(b.width, w);
        EXPECT_EQ(b.height, h);
        EXPECT_EQ(pixels_of(b), expected);
        vorlin_emoji_free(&b);
    }
}

TEST_F(FlagSheet, WideCellsKeepTheirAspect) {
    Sheet sheet(520, 338);  // cells of 20 x 13
    sheet.fill_cell('D', 'E', pattern);
    ASSERT_EQ(vorlin_emoji_flags_load(write(sheet, "wide.png").c_str()), 1);
    for (int h : {13, 6, 18, 29}) {
        SCOPED_TRACE(h);
        EmojiBitmap b{};
        ASSERT_EQ(vorlin_emoji_flags_render('D', 'E', h, &b), 1);
        int w = 0;
        const std::vector<Rgba> expected = box_filter(sheet, 'D', 'E', h, &w);
        // The width follows the cell's aspect, rounded to nearest: height 18 gives 20 * 18 / 13 =
        // 27.69, so 28, and height 6 gives 9.23, so 9. Computing it here checks box_filter's width
        // as well.
        EXPECT_EQ(b.width, int(20.0f * float(h) / 13.0f + 0.5f));
        EXPECT_EQ(b.width, w);
        EXPECT_EQ(pixels_of(b), expected);
        vorlin_emoji_free(&b);
    }
}

TEST_F(FlagSheet, RenderRefusesWhatItCannotDraw) {
    ASSERT_EQ(vorlin_emoji_flags_load(write(test_sheet(), "flags.png").c_str()), 1);
    struct Refusal {
        char first, second;
        int px;
    };
    const Refusal kRefusals[] = {{'U', 'S', 16}, {'J', 'P', 0}, {'J', 'P', -3}, {'J', '1', 16},
                                 {'@', 'P', 16}, {'J', 'P', 4097}};
    for (const Refusal &r : kRefusals) {
        SCOPED_TRACE(std::string(1, r.first) + r.second + " " + std::to_string(r.px));
        // Starts with non-zero sizes and a non-null pointer, so the zeros below prove that a
        // refusal clears the output. The pointer is the bitmap's own address, not heap memory, so
        // the callee must overwrite it without freeing it.
        EmojiBitmap b{7, 7, reinterpret_cast<unsigned char *>(&b)};
        EXPECT_EQ(vorlin_emoji_flags_render(r.first, r.second, r.px, &b), 0);
        EXPECT_EQ(b.width, 0);
        EXPECT_EQ(b.height, 0);
        EXPECT_EQ(b.pixels, nullptr);
    }
    EXPECT_EQ(vorlin_emoji_flags_render('J', 'P', 16, nullptr), 0);
    vorlin_emoji_free(nullptr);
}

TEST(FlagCode, AcceptsExactlyTwoRegionalIndicators) {
    struct CodeCase {
        const char *name;
        std::string bytes;
        int ok;
        char first, second;
    };
    // An indicator takes four bytes in UTF-8, so a valid code is eight. The letter case (4 + 1 +
    // 3) and the cut pair (7 + 1) are padded to eight bytes, so their content has to be refused,
    // not their length. U+1F1E5 sits directly before the indicator for A.
    const CodeCase kCases[] = {
        {"JP", u8({ri('J'), ri('P')}), 1, 'J', 'P'},
        {"AZ", u8({ri('A'), ri('Z')}), 1, 'A', 'Z'},
        {"one indicator", u8({ri('J')}), 0, 0, 0},
        {"three indicators", u8({ri('J'), ri('P'), ri('U')}), 0, 0, 0},
        {"indicator and letter", u8({ri('J'), 'P'}) + "xyz", 0, 0, 0},
        {"another pair of emoji", u8({0x1F600, 0x1F601}), 0, 0, 0},
        {"the indicator before A", u8({0x1F1E5, ri('P')}), 0, 0, 0},
        {"a cut pair", u8({ri('J'), ri('P')}).substr(0, 7) + "x", 0, 0, 0},
    };
    for (const CodeCase &c : kCases) {
        SCOPED_TRACE(c.name);
        // Starting from zero, the checks below also show that a refused code leaves no letter
        // behind, not even the valid first one of "indicator and letter".
        char a = 0, b = 0;
        EXPECT_EQ(vorlin_emoji_flags_code(c.bytes.data(), c.bytes.size(), &a, &b), c.ok);
        EXPECT_EQ(a, c.first);
        EXPECT_EQ(b, c.second);
    }
    EXPECT_EQ(vorlin_emoji_flags_code(nullptr, 8, nullptr, nullptr), 0);
}

TEST_F(FlagSheet, TheSpriteRenderDrawsSheetFlagsOnly) {
    Sheet sheet = test_sheet();
    ASSERT_EQ(vorlin_emoji_flags_load(write(sheet, "flags.png").c_str()), 1);
    // These expectations hold for a build without a system emoji renderer. With none present, a
    // successful render below can only come from the sheet.
    EXPECT_STREQ(vorlin_emoji_backend_name(), "none");
    EXPECT_EQ(vorlin_emoji_backend_available(), 0);
    EXPECT_STREQ(vorlin_emoji_freetype_name(), "none");

    const std::string jp = u8({ri('J'), ri('P')});
    EmojiBitmap b{};
    ASSERT_EQ(vorlin_emoji_render(jp.data(), jp.size(), 18, &b), 1);
    int w = 0;
    EXPECT_EQ(b.height, 18);
    EXPECT_EQ(pixels_of(b), box_filter(sheet, 'J', 'P', 18, &w));
    EXPECT_EQ(b.width, w);
    vorlin_emoji_free(&b);

    // Named strings, because the table below keeps raw pointers into them and they must outlive
    // it.
    const std::string us = u8({ri('U'), ri('S')}), smile = u8({0x1F600}), jpx = jp + "x";
    struct Unrendered {
        const char *name;
        const char *bytes;
        size_t length;
        int px;
    };
    // The "empty" row passes a valid pointer with length 0, and the "null" row a plausible length
    // without a pointer, so each argument is checked separately.
    const Unrendered kNone[] = {
        {"a flag the sheet lacks", us.data(), us.size(), 18},
        {"an emoji without a system renderer", smile.data(), smile.size(), 18},
        {"a flag with more bytes", jpx.data(), jpx.size(), 18},
        {"no height", jp.data(), jp.size(), 0},
        {"empty", jp.data(), 0, 18},
        {"null", nullptr, 8, 18},
    };
    for (const Unrendered &u : kNone) {
        SCOPED_TRACE(u.name);
        EmojiBitmap out{5, 5, reinterpret_cast<unsigned char *>(&out)};
        EXPECT_EQ(vorlin_emoji_render(u.bytes, u.length, u.px, &out), 0);
        EXPECT_EQ(out.pixels, nullptr);
        EXPECT_EQ(out.width, 0);
        EXPECT_EQ(out.height, 0);
    }
    EXPECT_EQ(vorlin_emoji_render(jp.data(), jp.size(), 18, nullptr), 0);
    EmojiBitmap out{5, 5, reinterpret_cast<unsigned char *>(&out)};
    // Called directly, the two system renderers refuse even JP, which the sheet holds: the sheet
    // is consulted by vorlin_emoji_render, not by them.
    EXPECT_EQ(vorlin_emoji_render_win32(jp.data(), jp.size(), 18, &out), 0);
    EXPECT_EQ(out.pixels, nullptr);
    out = {5, 5, reinterpret_cast<unsigned char *>(&out)};
    EXPECT_EQ(vorlin_emoji_render_freetype(jp.data(), jp.size(), 18, &out), 0);
    EXPECT_EQ(out.pixels, nullptr);
}

// The sheet the build writes beside the program: 26 x 26 cells of 24 x 16,
// the simple striped flags drawn, other countries empty.
TEST(BundledFlagSheet, HoldsTheDrawnFlags) {
    ASSERT_EQ(vorlin_emoji_flags_load(PSX_FLAG_SHEET), 1);
    int w = 0, h = 0, channels = 0;
    // Reads the dimensions from the file itself, since the flag functions report only the size of
    // a rendered cell.
    ASSERT_TRUE(stbi_info(PSX_FLAG_SHEET, &w, &h, &channels));
    EXPECT_EQ(w, 26 * 24);
    EXPECT_EQ(h, 26 * 16);
    for (const char *code : {"FR", "IT", "DE", "NL", "JP", "UA", "PL", "AT"})
        EXPECT_EQ(vorlin_emoji_flags_has(code[0], code[1]), 1) << code;
    // AA and ZZ are filled in the fixture's sheet, so finding them empty here also shows that no
    // earlier sheet is still in use.
    for (const char *code : {"US", "GB", "ZZ", "AA", "XK"}) EXPECT_EQ(vorlin_emoji_flags_has(code[0], code[1]), 0) << code;

    // France at its own size: blue, white and red thirds, opaque.
    EmojiBitmap b{};
    // 16 is the cell's own height, so nothing is scaled and the colours below are exact values,
    // not blends.
    ASSERT_EQ(vorlin_emoji_flags_render('F', 'R', 16, &b), 1);
    ASSERT_EQ(b.width, 24);
    // Reads through b by reference, so it may be called only until b is freed.
    const auto px = [&](int x, int y) {
        const unsigned char *p = b.pixels + (size_t(y) * size_t(b.width) + size_t(x)) * 4;
        return Rgba{p[0], p[1], p[2], p[3]};
    };
    // The thirds of the 24 columns are 0-7, 8-15 and 16-23; columns 2, 12 and 21 lie inside them,
    // away from the edges.
    EXPECT_EQ(px(2, 8), (Rgba{0, 85, 164, 255}));
    EXPECT_EQ(px(12, 8), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(px(21, 8), (Rgba{239, 65, 53, 255}));
    vorlin_emoji_free(&b);
}

// A fresh process, no sheet loaded: nothing is a flag.
TEST(NoFlagSheet, NothingIsAFlag) {
    // The threadsafe style runs the executable again for the child instead of only forking, so the
    // child does not inherit a sheet loaded by an earlier test in this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's result travels as its exit status, so all checks are folded into one bool: 0
    // when nothing was a flag, 1 otherwise.
    EXPECT_EXIT(
        {
            const std::string jp = u8({ri('J'), ri('P')});
            EmojiBitmap b{};
            const bool none = !vorlin_emoji_flags_available() && !vorlin_emoji_flags_has('J', 'P') &&
                              !vorlin_emoji_flags_render('J', 'P', 18, &b) &&
                              !vorlin_emoji_render(jp.data(), jp.size(), 18, &b) && b.pixels == nullptr;
            std::_Exit(none ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace emoji_test
