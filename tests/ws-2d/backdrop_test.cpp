// Backdrops: the backdrop x of the listed SH sites, squeezed or stretched
// about the centre; the preload values in their four modes and the ring
// that records them (its JSON read by python3's json module); the sites'
// cap; the full-screen rectangle and quad widening; which primitives are
// backdrops, by the normal rules with the phase gate and by the debug
// gate's eight modes.
#include <climits>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"
#include "ws_2d_fixture.h"

namespace {

using ws_test::gp0;
using ws_test::xy;

class Backdrop : public ws_2d_test::Ws2dTest {
protected:
    // These two globals are set directly by the tests, so they are cleared here to keep a margin
    // mode or a pending interpreter mark from reaching the next test.
    void TearDown() override {
        g_ws_bd_margin = 0;
        g_ws_bd_from_interp = 0;
        Ws2dTest::TearDown();
    }
    // Preload values change only in a widened native-wide frame with the automatic backdrop on,
    // the second argument here. The margin mode is left to the test.
    static void preload_on() {
        native_wide();
        gpu_ws_set_auto_hooks(0, 1);
    }
};

// ---- backdrop x --------------------------------------------------------------------------

struct XCase {
    const char *name;
    int mode;  // 0 off, 1 squash 16:9, 2 native-wide 16:9, 3 squash at 4:3
    // v is the raw register value. Only its low half counts, read as a signed halfword.
    int v, want;
};

// Squash scales the distance from 160 by 3/4, native-wide by 426/320, both rounded to nearest with
// halves going away from zero. At the right edge that is (160 x 426 + 160) / 320 = 213 and 160 +
// 213 = 373. The sign extension happens even with the feature off, so 0xFFF6 comes back as -10.
const XCase kX[] = {
    {"squash_left_edge", 1, 0, 40},          // 160 + (-480 - 2) / 4 = 160 - 120
    {"squash_right_edge", 1, 320, 280},
    {"squash_centre", 1, 160, 160},
    {"squash_signed_halfword", 1, 0xFFF6, 32},  // -10: 160 + (-510 - 2) / 4 = 160 - 128
    {"squash_low_half_only", 1, 0x10000 + 320, 280},
    {"native_wide_left_edge", 2, 0, -53},    // 160 + (-160 x 426 - 160) / 320 = 160 - 213
    {"native_wide_right_edge", 2, 320, 373},
    {"native_wide_centre", 2, 160, 160},
    {"off", 0, 0, 0},
    {"off_signed", 0, 0xFFF6, -10},
    {"four_by_three", 3, 0, 0},
};

class BackdropX : public Backdrop, public ::testing::WithParamInterface<XCase> {};

TEST_P(BackdropX, IsSqueezedOrStretchedAboutTheCentre) {
    const XCase &c = GetParam();
    // Lets a purely 2D frame be widened. Without it the frame is presented at 4:3 and x keeps its
    // value, as XStaysInFramesPresentedAt43 checks.
    gpu_ws_set_full_2d(1);
    if (c.mode == 1) squash();
    if (c.mode == 2) native_wide();
    // Squash is on, but the target shape is 4:3 already, so there is nothing to squeeze.
    if (c.mode == 3) gpu_ws_configure(4, 3, 0, 0, 1);
    EXPECT_EQ(psx_ws_backdrop_x(c.v), c.want);
}

INSTANTIATE_TEST_SUITE_P(Table, BackdropX, ::testing::ValuesIn(kX),
                         [](const auto &info) { return std::string(info.param.name); });

// Both widening modes are configured, but full 2D is not turned on, so x has to stay in squash (1)
// as in native-wide (2).
TEST_F(Backdrop, XStaysInFramesPresentedAt43) {
    gpu_ws_configure(16, 9, 0, 0, 1);
    EXPECT_EQ(psx_ws_backdrop_x(0), 0);
    gpu_ws_configure(16, 9, 0, 0, 2);
    EXPECT_EQ(psx_ws_backdrop_x(0), 0);
}

TEST_F(Backdrop, TheFirst16SitesAreKept) {
    std::vector<uint32_t> sites;
    // Sites are eight bytes apart, which leaves the address four bytes after each one free to show
    // that a site matches exactly and not as a range.
    for (uint32_t k = 0; k < 20; ++k) sites.push_back(0x80020000u + 8 * k);
    psx_ws_set_backdrop_sites(sites.data(), unsigned(sites.size()));
    EXPECT_EQ(ws_backdrop_site_n, 16);
    for (uint32_t k = 0; k < 20; ++k) {
        EXPECT_EQ(psx_ws_is_backdrop_site(sites[k]), k < 16 ? 1 : 0) << k;
        EXPECT_EQ(psx_ws_is_backdrop_site(sites[k] + 4), 0) << k;
    }
    // The three segments are views of the same physical memory, so the comparison ignores the top
    // address bits. 0xA0020000 is the first site and 0x00020008 the second.
    EXPECT_EQ(psx_ws_is_backdrop_site(0xA0020000u), 1) << "KSEG1 is the same site";
    EXPECT_EQ(psx_ws_is_backdrop_site(0x00020008u), 1) << "and KUSEG";
    // The interpreter asks at them.
    EXPECT_EQ(g_ws_interp_sites_armed, 1);
    EXPECT_EQ(psx_ws_site_maybe(0x80020008u), 1);
    // A count of zero empties the list and also disarms the interpreter's check, which would
    // otherwise go on asking at addresses that are no longer sites.
    psx_ws_set_backdrop_sites(sites.data(), 0);
    EXPECT_EQ(psx_ws_is_backdrop_site(sites[0]), 0);
    EXPECT_EQ(g_ws_interp_sites_armed, 0);
    // A null list counts as empty whatever count comes with it.
    psx_ws_set_backdrop_sites(nullptr, 3);
    EXPECT_EQ(ws_backdrop_site_n, 0);
}

// ---- preload ------------------------------------------------------------------------------

struct PreloadCase {
    const char *name;
    // As the table shows, -2 derives the widening from the magnitude, other negative values (-1,
    // -5) open the bound fully to 0 or 0x7FFF, a positive value is the widening itself (24 turns
    // 100 into 76 or 124), and 0 leaves the value alone.
    int margin_mode;  // g_ws_bd_margin
    // upper chooses the direction: 0 is a lower bound, which moves down and stops at 0, and 1 is
    // an upper bound, which moves up and stops at 0x7FFF. Only the size of magnitude matters, so
    // -640 widens like 640 and 300 becomes 300 - 106 = 194. INT_MIN, whose negation does not fit
    // an int, is treated like no magnitude at all.
    int v, upper, magnitude;
    int want;
};

// Native-wide 16:9: M = 53, W = 320.
const PreloadCase kPreload[] = {
    {"adaptive_lower_clamped", -2, 100, 0, 640, 0},   // d = ceil(640 x 53 / 320) = 106
    {"adaptive_upper", -2, 100, 1, 640, 206},
    {"adaptive_negative_magnitude", -2, 300, 0, -640, 194},
    {"adaptive_rounds_up", -2, 100, 1, 7, 102},       // 7 x 53 / 320 = 1.16 -> 2
    {"adaptive_upper_clamped", -2, 0x7FF0, 1, 640, 0x7FFF},
    {"adaptive_capped", -2, 0, 1, 100000, 0x3FFF},    // 16562.5 -> 16563, capped
    {"adaptive_no_magnitude", -2, 100, 1, 0, 100},
    {"adaptive_int_min", -2, 100, 1, INT_MIN, 100},
    {"full_lower", -1, 100, 0, 640, 0},
    {"full_upper", -5, 100, 1, 640, 0x7FFF},
    {"fixed_lower", 24, 100, 0, 640, 76},
    {"fixed_upper", 24, 100, 1, 640, 124},
    {"off", 0, 100, 1, 640, 100},
};

class Preload : public Backdrop, public ::testing::WithParamInterface<PreloadCase> {};

TEST_P(Preload, ValuesFollowTheMode) {
    const PreloadCase &c = GetParam();
    preload_on();
    // The wanted values are worked out for this margin, (426 - 320) / 2 = 53. With another margin
    // every adaptive row would be wrong, so the test stops here.
    ASSERT_EQ(psx_ws_x_margin(), 53);
    g_ws_bd_margin = c.margin_mode;
    EXPECT_EQ(psx_ws_backdrop_value(c.v, c.upper, c.magnitude), c.want);
}

INSTANTIATE_TEST_SUITE_P(Table, Preload, ::testing::ValuesIn(kPreload),
                         [](const auto &info) { return std::string(info.param.name); });

// The ring's JSON members wrapped in braces, read by python3: "seq n" and
// then one line per entry: f pc k wc o fin ext cam cnt base dl.
std::string ring_lines(int size = 1 << 17) {
    // Filled with nonzero bytes, so the terminator that strlen finds below is one the call wrote
    // itself, and its place has to agree with the returned length.
    std::vector<char> buf(size_t(size), 'x');
    const int n = psx_ws_backdrop_ring_json(buf.data(), size);
    EXPECT_EQ(size_t(n), std::strlen(buf.data()));
    ScratchDir dir("ws_ring");
    {
        // The inner scope closes the stream, and so writes the file out, before python opens it.
        std::ofstream f(dir.file("ring.json"));
        f << "{" << buf.data() << "}";
    }
    const ToolRun r = run_tool(PSX_PYTHON3,
                               "-c 'import json,sys\n"
                               "d = json.load(open(sys.argv[1]))\n"
                               "assert len(d[\"ents\"]) <= d[\"n\"]\n"
                               "print(d[\"seq\"], d[\"n\"])\n"
                               "for e in d[\"ents\"]: print(*(e[k] for k in "
                               "(\"f\",\"pc\",\"k\",\"wc\",\"o\",\"fin\",\"ext\",\"cam\",\"cnt\",\"base\",\"dl\")))' " +
                                   shell_word(dir.file("ring.json")));
    // A nonfatal check, since googletest's fatal ones cannot be used in a function that returns a
    // value. The output goes into the message because it holds python's complaint when the JSON
    // does not parse.
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
}

std::vector<std::string> split_lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A trailing newline adds no empty line, so the ring's text gives one head line plus one line
    // per entry.
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

TEST_F(Backdrop, PreloadValuesAreRecordedUnlessTheInterpreterAsked) {
    // The ring is not emptied between tests, so the expected length is counted from what it
    // already holds.
    const std::vector<std::string> before = split_lines(ring_lines());
    preload_on();
    g_ws_bd_margin = -2;
    EXPECT_EQ(psx_ws_backdrop_value(100, 1, -640), 206);
    // Marks the next value call as the interpreter's. The value is computed as usual, 100 - 106
    // clamped to 0, but no entry is written, and the mark lasts for that one call.
    g_ws_bd_from_interp = 1;
    EXPECT_EQ(psx_ws_backdrop_value(100, 0, 640), 0);
    EXPECT_EQ(g_ws_bd_from_interp, 0) << "the value call clears it";
    gpu_ws_set_auto_hooks(0, 0);
    EXPECT_EQ(psx_ws_backdrop_value(100, 1, 640), 100) << "preload off";
    const std::vector<std::string> after = split_lines(ring_lines());
    // Three calls, one new entry: the interpreter's call and the one with preload off add nothing.
    // The limit is 513, the head line plus a full ring of 512.
    ASSERT_EQ(after.size(), std::min<size_t>(before.size() + 1, 513));
    // An upper bound is recorded as kind 2, and the magnitude as 640 although -640 was passed. The
    // site and camera fields stay zero because the value call has none to give.
    EXPECT_EQ(after.back(), std::to_string(frame()) + " 00000000 2 640 100 206 0 0 0 00000000 00000000");
}

TEST_F(Backdrop, PreloadNeedsTheAutomaticBackdropInAWidenedNativeWideFrame) {
    // Mode -1 would turn this upper bound into 0x7FFF, so an answer of 100 shows that preload
    // really was off.
    g_ws_bd_margin = -1;
    native_wide();
    EXPECT_EQ(psx_ws_backdrop_preload(), 0) << "auto_backdrop off";
    EXPECT_EQ(psx_ws_backdrop_value(100, 1, 640), 100);
    gpu_ws_set_auto_hooks(0, 1);
    EXPECT_EQ(psx_ws_backdrop_preload(), 1);
    gpu_ws_set_full_2d(0);
    EXPECT_EQ(psx_ws_backdrop_preload(), 0) << "presented at 4:3";
    gpu_ws_set_full_2d(1);
    squash();
    EXPECT_EQ(psx_ws_backdrop_preload(), 0) << "squash";
    EXPECT_EQ(psx_ws_backdrop_value(100, 1, 640), 100);
}

TEST_F(Backdrop, TheRingJsonListsTheNewest512OldestFirst) {
    // Of 600 notes the ring keeps the last 512, so the oldest one left is 600 - 512 = 88.
    for (int i = 0; i < 600; ++i)
        psx_ws_backdrop_ring_note(0x80030000u + 4u * uint32_t(i), 1 + (i & 1), 640, 0x12340000 + i,
                                  i == 599 ? int(0xFFFF8000u) : -i, 7, -3, i, 0x80090000u, 0x800A0000u);
    const std::vector<std::string> lines = split_lines(ring_lines());
    ASSERT_EQ(lines.size(), 513u);
    std::istringstream head(lines[0]);
    uint64_t seq = 0;
    int n = 0;
    head >> seq >> n;
    // At least, not exactly: the sequence number counts every note since the process started,
    // including those of earlier tests, while n stops at the ring's 512.
    EXPECT_GE(seq, 600u);
    EXPECT_EQ(n, 512);
    const std::string f = std::to_string(frame());
    // Entry 88 has the address 0x80030000 + 4 x 88 = 0x80030160. The original value was passed as
    // 0x12340000 + 88 and comes back as 88, so only its low halfword is kept.
    EXPECT_EQ(lines[1], f + " 80030160 1 640 88 -88 7 -3 88 80090000 800a0000") << "entry 88 first";
    // The last entry passed 0xFFFF8000 as its final value and reads back as -32768, the lowest
    // signed halfword, so the sign survives the ring.
    EXPECT_EQ(lines[512], f + " 8003095c 2 640 599 -32768 7 -3 599 80090000 800a0000");
    // A short buffer stops at a whole entry and still closes the list.
    const std::vector<std::string> short_lines = split_lines(ring_lines(600));
    // The head line and at least one entry fit into 600 bytes. That python could read the text at
    // all shows that the list was closed after a whole entry.
    EXPECT_GE(short_lines.size(), 2u);
    EXPECT_LT(short_lines.size(), 6u);
    char tiny[8];
    // Too small for even the first members. What counts is that the returned length and the
    // terminator both stay within the eight bytes.
    EXPECT_LT(psx_ws_backdrop_ring_json(tiny, sizeof tiny), 8);
    EXPECT_LT(std::strlen(tiny), sizeof tiny);
}

// ---- full-screen primitives -----------------------------------------------------------------

struct RectCase {
    const char *name;
    int x, y, w, h;
    int want_x, want_w;
};

// A rectangle is widened only if it covers the whole 320 x 240 picture, and one pixel missing at
// any side is enough to leave it alone. Widening moves x left by 53 and adds 106 to the width, so
// the larger rectangle goes from -5 to -58 and from 330 to 436, keeping its own overhang.
const RectCase kRects[] = {
    {"the_picture", 0, 0, 320, 240, -53, 426},
    {"beyond_it", -5, -5, 330, 250, -58, 436},
    {"one_in_from_the_left", 1, 0, 320, 240, 1, 320},
    {"one_short_on_the_right", 0, 0, 319, 240, 0, 319},
    {"one_row_down", 0, 1, 320, 240, 0, 320},
    {"one_row_short", 0, 0, 320, 239, 0, 320},
};

class FullScreenRect : public Backdrop, public ::testing::WithParamInterface<RectCase> {};

TEST_P(FullScreenRect, ReachesIntoBothMarginsInNativeWide) {
    const RectCase &c = GetParam();
    native_wide();
    int x = c.x, w = c.w;
    ws_expand_fullscreen_rect(&x, c.y, &w, c.h);
    EXPECT_EQ(x, c.want_x);
    EXPECT_EQ(w, c.want_w);
    squash();
    // The call changes x and w in place, so both are loaded again before the squash run.
    x = c.x, w = c.w;
    ws_expand_fullscreen_rect(&x, c.y, &w, c.h);
    EXPECT_EQ(x, c.x) << "squash";
    EXPECT_EQ(w, c.w) << "squash";
}

INSTANTIATE_TEST_SUITE_P(Table, FullScreenRect, ::testing::ValuesIn(kRects),
                         [](const auto &info) { return std::string(info.param.name); });

struct QuadCase {
    const char *name;
    int xs[4], ys[4];
    bool stretched;
};

// Left edges up to 24 and right edges from 296 (320 - 24) still count as full-screen, and the
// height has to be at least 64 rows. In the last case one vertex has x 160, which is neither the
// quad's left nor its right edge, so the shape is no upright rectangle.
const QuadCase kQuads[] = {
    {"full_screen", {0, 319, 0, 319}, {0, 0, 239, 239}, true},
    {"within_24_of_the_edges", {24, 296, 24, 296}, {0, 0, 64, 64}, true},
    {"30_in_from_the_left", {30, 319, 30, 319}, {0, 0, 239, 239}, false},
    {"25_short_on_the_right", {0, 295, 0, 295}, {0, 0, 239, 239}, false},
    {"63_rows", {0, 319, 0, 319}, {0, 0, 63, 63}, false},
    {"a_vertex_off_the_corners", {0, 319, 160, 319}, {0, 0, 239, 239}, false},
};

class StretchQuad : public Backdrop, public ::testing::WithParamInterface<QuadCase> {};

TEST_P(StretchQuad, FullScreenQuadsStretchOverTheWideWidth) {
    const QuadCase &c = GetParam();
    native_wide();
    gpu_ws_set_nw_backdrop(1);
    int xs[4];
    std::copy(c.xs, c.xs + 4, xs);
    ws_nw_backdrop_stretch_quad(xs, c.ys);
    for (int i = 0; i < 4; ++i) {
        // x about 160 by 426 / 320, half away from zero.
        const int64_t d = c.xs[i] - 160;
        // Division truncates toward zero, so half the divisor is added with the sign of d. For x =
        // 0, (-160 x 426 - 160) / 320 = -213, which gives -53; for x = 319, (159 x 426 + 160) /
        // 320 = 212, which gives 372.
        const int want = c.stretched ? 160 + int((d * 426 + (d < 0 ? -160 : 160)) / 320) : c.xs[i];
        EXPECT_EQ(xs[i], want) << i;
    }
    // Fixed numbers beside the computed ones, so a mistake in the formula above cannot hide the
    // same mistake in the code under test.
    if (std::string(c.name) == "full_screen") {
        EXPECT_EQ(xs[0], -53);
        EXPECT_EQ(xs[1], 372);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StretchQuad, ::testing::ValuesIn(kQuads),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Backdrop, QuadsStretchOnlyWithNwBackdropInAWidenedNativeWideFrame) {
    const int ys[4] = {0, 0, 239, 239};
    // Each call takes fresh corners, because the stretch works in place. Looking at the first x is
    // enough, since a stretch moves it from 0 to -53.
    auto stretched = [&] {
        int xs[4] = {0, 319, 0, 319};
        ws_nw_backdrop_stretch_quad(xs, ys);
        return xs[0] != 0;
    };
    native_wide();
    EXPECT_FALSE(stretched()) << "nw_backdrop off";
    gpu_ws_set_nw_backdrop(1);
    EXPECT_TRUE(stretched());
    gpu_ws_set_full_2d(0);
    EXPECT_FALSE(stretched()) << "presented at 4:3";
    squash();
    EXPECT_FALSE(stretched()) << "squash";
}

// ---- which primitives are backdrops ------------------------------------------------------------

constexpr uint32_t kAnchor = 0x80100000u;
uint32_t zero_word(uint32_t) { return 0; }

// Plays the guest's sprite call: register 4 is the first argument in the MIPS calling convention
// and holds the packet's address. The hook gets a memory reader too, and here every word it reads
// is 0.
void sprite_tag(uint32_t packet) {
    CPUState cpu{};
    cpu.gpr[4] = packet;
    cpu.read_word = zero_word;
    psx_ws_sprite_tag(&cpu);
}

TEST_F(Backdrop, WithThePhaseGateEverythingBeforeTheFirstShadedPolygonIsBackdrop) {
    native_wide();
    gpu_ws_set_nw_phase_backdrop(1);
    // Begins a frame in which no shaded polygon has been seen, which is the state the gate starts
    // from.
    next_frame();
    send(0x80010004u, {0x74808080u, xy(10, 10), 0});  // a sprite
    EXPECT_EQ(psx_ws_prim_in_backdrop(), 1);
    send(0x80010010u, {0x30000000u, xy(0, 0), 0, xy(8, 0), 0, xy(0, 8)});  // a shaded triangle
    send(0x80010004u, {0x74808080u, xy(10, 10), 0});
    EXPECT_EQ(psx_ws_prim_in_backdrop(), 0) << "after the shaded polygon";
    next_frame();
    // The same sprite as before, backdrop again, because the phase belongs to the frame and starts
    // over with it.
    send(0x80010004u, {0x74808080u, xy(10, 10), 0});
    EXPECT_EQ(psx_ws_prim_in_backdrop(), 1) << "the next frame";
    // A world role is never backdrop.
    gpu_ws_tag_world_primitive(0x80010000u, 1);
    EXPECT_EQ(psx_ws_prim_in_backdrop(), 0);
}

TEST_F(Backdrop, WithoutThePhaseGateSpriteTaggedPacketsAreBackdrops) {
    native_wide(kAnchor);
    sprite_tag(0x80010000u);
    // The tag names the packet's start and the command sits one word later, after the link word. A
    // packet 0x100 further on was never tagged and answers 0.
    current(0x80010004u, {0x74808080u, 0, 0});
    EXPECT_EQ(psx_ws_prim_in_backdrop(), 1);
    current(0x80010104u, {0x74808080u, 0, 0});
    EXPECT_EQ(psx_ws_prim_in_backdrop(), 0);
    // Textured polygons under nw_textured_edges answer 2.
    gpu_ws_set_nw_textured_edges(1, 200);
    current(0x80010104u, {0x24808080u, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(psx_ws_prim_in_backdrop(), 2);
    // The same untagged address with an untextured triangle, so the answer 2 depended on the
    // texture and not on the source.
    current(0x80010104u, {0x20808080u, 0, 0, 0});
    EXPECT_EQ(psx_ws_prim_in_backdrop(), 0);
    gpu_ws_configure(16, 9, kAnchor, 0, 0);
    current(0x80010004u, {0x74808080u, 0, 0});
    EXPECT_EQ(psx_ws_prim_in_backdrop(), 0) << "mode 0";
    EXPECT_EQ(gpu_ws_nw_flat_backdrop_enabled(), 0);
    // The switch reads back as set although the mode is 0, so it reports the setting and not
    // whether it has an effect.
    gpu_ws_set_nw_flat_backdrop(1);
    EXPECT_EQ(gpu_ws_nw_flat_backdrop_enabled(), 1);
}

// Four commands: a textured triangle (CLUT 0x1234, page 0x85) at
// 0x80020004, a textured rectangle (CLUT 0x1234, the current page 0x85) at
// 0x80030004, an untextured rectangle of a sprite-tagged packet at
// 0x80040004, and a textured 8x8 sprite (CLUT 0x1234) with no source.
struct GateCase {
    int mode;
    // In the order of the four commands described above.
    bool matches[4];
};

// In mode 1 both ends of the range count, since the rectangle's source equals the upper one. The
// 8x8 sprite carries the wanted CLUT but fails modes 2, 5 and 6, because the gate does not class
// sprites as textured, and for the same reason it passes mode 8. Having no source, it also falls
// outside any address range.
const GateCase kGate[] = {
    {1, {true, true, false, false}},   // source in [0x80020000, 0x80030004]
    {2, {true, true, false, false}},   // CLUT 0x1234 of textured primitives
    {3, {true, true, false, false}},   // page 0x85
    {4, {false, false, true, false}},  // sprite-tagged
    {5, {true, true, false, false}},   // textured, not tagged
    {6, {true, true, false, false}},   // textured
    {7, {true, true, true, true}},     // every primitive
    {8, {false, false, true, true}},   // untextured (sprites are no textured primitive here)
};

class DebugGate : public Backdrop, public ::testing::WithParamInterface<GateCase> {};

TEST_P(DebugGate, ChoosesBackdropsByItsRuleAndCountsThem) {
    const GateCase &c = GetParam();
    native_wide(kAnchor);
    sprite_tag(0x80040000u);
    // A rectangle command has no page field of its own, so it is matched by the page this sets.
    // The triangle brings its page in its second texture word.
    gp0(0xE1000085u);  // draw mode: the page rectangles take
    g_dbg_lo = 0x80020000u;
    g_dbg_hi = 0x80030004u;
    // Mode 3 compares this same variable with the texture page, so it has to hold the page there
    // instead of the CLUT.
    g_dbg_clut = c.mode == 3 ? 0x85u : 0x1234u;
    g_dbg_mode = c.mode;
    // Takes away whatever was counted before, so the next snapshot covers the four commands alone.
    psx_ws_dbg_gate_frame_snapshot();
    // CLUT and page both sit in the upper half of a texture coordinate word, the CLUT in the first
    // such word and the page in the second.
    const uint32_t page = 0x85u << 16, clut = 0x1234u << 16;
    const auto run = [&](int i) {
        switch (i) {
        case 0: current(0x80020004u, {0x24808080u, 0, clut, 0, page, 0, 0}); break;
        case 1: current(0x80030004u, {0x64808080u, 0, clut, xy(8, 8)}); break;
        case 2: current(0x80040004u, {0x60808080u, 0, xy(8, 8)}); break;
        default: current(GP0_NO_SOURCE, {0x74808080u, 0, clut}); break;
        }
        return psx_ws_prim_in_backdrop();
    };
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(run(i), c.matches[i] ? 1 : 0) << "mode " << c.mode << ", command " << i;
        n += c.matches[i];
    }
    // Matches are counted while the commands run and reach g_dbg_match_n only with a snapshot, so
    // the totals can be checked only after this call.
    psx_ws_dbg_gate_frame_snapshot();
    EXPECT_EQ(g_dbg_match_n, n);
    // Only the third command comes from a tagged packet, so the tagged count is 1 exactly in the
    // modes that match it.
    EXPECT_EQ(g_dbg_match_tagged, c.matches[2] ? 1u : 0u);
    psx_ws_dbg_gate_frame_snapshot();
    EXPECT_EQ(g_dbg_match_n, 0u) << "each snapshot takes a frame's counts";
    // The sources drawn this frame.
    EXPECT_EQ(g_bdg_src_lo, 0x80020004u);
    EXPECT_EQ(g_bdg_src_hi, 0x80040004u);
}

INSTANTIATE_TEST_SUITE_P(Table, DebugGate, ::testing::ValuesIn(kGate),
                         [](const auto &info) { return "mode_" + std::to_string(info.param.mode); });

TEST_F(Backdrop, TheSourceRangeStartsAgainEachFrame) {
    current(0x80020000u, {0x60808080u, 0, 0});
    // The answer is not used; the call is made for the source range it keeps. The second command
    // has the lower address, so the range has to grow downward as well.
    psx_ws_prim_in_backdrop();
    current(0x80010000u, {0x60808080u, 0, 0});
    psx_ws_prim_in_backdrop();
    EXPECT_EQ(g_bdg_src_lo, 0x80010000u);
    EXPECT_EQ(g_bdg_src_hi, 0x80020000u);
    next_frame();
    current(0x80030000u, {0x60808080u, 0, 0});
    psx_ws_prim_in_backdrop();
    // A command without a source must not be taken for an address, or it would move one end of the
    // range.
    current(GP0_NO_SOURCE, {0x60808080u, 0, 0});
    psx_ws_prim_in_backdrop();
    // Had the old range been kept, the lower end would still be 0x80010000. With one sourced
    // command in the new frame, both ends are equal.
    EXPECT_EQ(g_bdg_src_lo, 0x80030000u);
    EXPECT_EQ(g_bdg_src_hi, 0x80030000u);
}

}  // namespace
