// What the GPU core asks of the renderer backend for each command: a
// recording table, handed out as the OpenGL backend (gl_backend_get is
// intercepted at link time), logs every call and draws through the software
// backend underneath. The mod runtime's texture banks, the OpenGL bank
// binding and the text translation's upload hook are intercepted too.
#include <string>
#include <vector>

#include "gpu_test_util.h"

using namespace gpu_test;

namespace {

// Commands written to the GPU core reach the recorder table, whose functions add a line to this
// log and then pass the call on to the software renderer, so drawing and reading back still work.
// The link-time replacements of the texture bank and text hooks write to the same log, which puts
// backend calls and hook calls in one order. A test clears the log, sends packets and compares the
// lines, so a missing, extra or moved call fails. The g_bank variables steer the replaced bank
// functions and are reset for each fixture test.
std::vector<std::string> g_calls;

// Joins the numbers with commas and no spaces, the form the expected strings use. long long holds
// negative coordinates as well as full 32-bit words, so 0xFFFFFFFF prints as 4294967295 and not as
// -1.
std::string args(std::initializer_list<long long> v) {
    std::string s;
    for (long long x : v) {
        if (!s.empty()) s += ',';
        s += std::to_string(x);
    }
    return s;
}
// The space after the name is always added, so a call without arguments is logged as "init " with
// the space at its end.
void rec(const char *name, std::initializer_list<long long> v) {
    g_calls.push_back(std::string(name) + " " + args(v));
}

// Like the functions below, it logs before it forwards, so the log keeps the order in which the
// core made its calls.
void r_init(uint16_t *v) {
    rec("init", {});
    sw_renderer_init(v);
}
void r_semi(int e, int m) {
    rec("semi", {e, m});
    sw_set_semi_transparency(e, m);
}
void r_mask(int s, int c) {
    rec("mask", {s, c});
    sw_set_mask_bits(s, c);
}
void r_window(uint32_t raw) {
    rec("window", {raw});
    sw_set_texture_window(raw);
}
void r_mod(int r, int g, int b, int raw) {
    rec("mod", {r, g, b, raw});
    sw_set_color_modulation(r, g, b, raw);
}
void r_precise(int valid, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    rec("precise", {valid, x0, y0, x1, y1, x2, y2});
    sw_set_precise_triangle(valid, x0, y0, x1, y1, x2, y2);
}
// The factors are logged in thousandths, cut to whole numbers, so that the text does not depend on
// how floats print: 0.25 becomes 250.
void r_persp(int valid, float q0, float q1, float q2) {
    rec("persp", {valid, (long long)(q0 * 1000), (long long)(q1 * 1000), (long long)(q2 * 1000)});
    sw_set_perspective_triangle(valid, q0, q1, q2);
}
void r_fill(int x, int y, int w, int h, uint16_t c) {
    rec("fill", {x, y, w, h, c});
    sw_fill_rect(x, y, w, h, c);
}
void r_copy(int sx, int sy, int dx, int dy, int w, int h) {
    rec("copy", {sx, sy, dx, dy, w, h});
    sw_copy_rect(sx, sy, dx, dy, w, h);
}
void r_flat_tri(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t c) {
    rec("flat_tri", {x0, y0, x1, y1, x2, y2, c});
    sw_draw_flat_triangle(x0, y0, x1, y1, x2, y2, c);
}
// Vertex colours arrive here as 15-bit words, unlike those of the shaded textured triangle below,
// which stay 24-bit: 0x808080 is logged as 8421504.
void r_gouraud(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2, uint16_t c2) {
    rec("gouraud", {x0, y0, c0, x1, y1, c1, x2, y2, c2});
    sw_draw_gouraud_triangle(x0, y0, c0, x1, y1, c1, x2, y2, c2);
}
void r_tex_tri(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2,
               int u2, int v2, uint16_t cx, uint16_t cy, uint16_t tp) {
    rec("tex_tri", {x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, cx, cy, tp});
    sw_draw_textured_triangle(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, cx, cy, tp);
}
void r_shtex_tri(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1, int v1,
                 uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2, uint16_t cx,
                 uint16_t cy, uint16_t tp, int raw) {
    rec("shtex_tri", {x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2, v2, c2, cx, cy, tp, raw});
    sw_draw_shaded_textured_triangle(x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2, v2, c2,
                                     cx, cy, tp, raw);
}
void r_rect(int x, int y, int w, int h, uint16_t c) {
    rec("rect", {x, y, w, h, c});
    sw_draw_flat_rect(x, y, w, h, c);
}
void r_tex_rect(int x, int y, int w, int h, int u, int v, uint16_t cx, uint16_t cy, uint16_t tp) {
    rec("tex_rect", {x, y, w, h, u, v, cx, cy, tp});
    sw_draw_textured_rect(x, y, w, h, u, v, cx, cy, tp);
}
void r_tex_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, uint16_t cx,
                       uint16_t cy, uint16_t tp) {
    rec("tex_rect_scaled", {x, y, w, h, u0, v0, u1, v1, cx, cy, tp});
    sw_draw_textured_rect_scaled(x, y, w, h, u0, v0, u1, v1, cx, cy, tp);
}
void r_line(int x0, int y0, int x1, int y1, uint16_t c) {
    rec("line", {x0, y0, x1, y1, c});
    sw_draw_line(x0, y0, x1, y1, c);
}
void r_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
    rec("shaded_line", {x0, y0, c0, x1, y1, c1});
    sw_draw_shaded_line(x0, y0, c0, x1, y1, c1);
}
// The software renderer's word is returned because the core needs the real pixel, for a read back
// and for the mask check of an upload.
uint16_t r_read(int x, int y) {
    rec("read", {x, y});
    return sw_vram_read(x, y);
}
// Logs the rectangle but not the pixels; tests that care about the pixels read them back.
void r_in(int x, int y, int w, int h, const uint16_t *src) {
    rec("transfer_in", {x, y, w, h});
    sw_vram_transfer_in(x, y, w, h, src);
}
void r_area(int l, int t, int r, int b) {
    rec("area", {l, t, r, b});
    sw_set_draw_area(l, t, r, b);
}
void r_offset(int x, int y) {
    rec("offset", {x, y});
    sw_set_draw_offset(x, y);
}

// Starts from a copy of the software table, so a slot not replaced below goes straight to the
// software renderer and leaves no line in the log.
GpuRenderBackend make_recorder() {
    GpuRenderBackend b = SW_BACKEND;
    b.name = "recorder";
    b.init = r_init;
    b.set_semi_transparency = r_semi;
    b.set_mask_bits = r_mask;
    b.set_texture_window = r_window;
    b.set_color_modulation = r_mod;
    b.set_precise_triangle = r_precise;
    b.set_perspective_triangle = r_persp;
    b.fill_rect = r_fill;
    b.copy_rect = r_copy;
    b.draw_flat_triangle = r_flat_tri;
    b.draw_gouraud_triangle = r_gouraud;
    b.draw_textured_triangle = r_tex_tri;
    b.draw_shaded_textured_triangle = r_shtex_tri;
    b.draw_flat_rect = r_rect;
    b.draw_textured_rect = r_tex_rect;
    b.draw_textured_rect_scaled = r_tex_rect_scaled;
    b.draw_line = r_line;
    b.draw_shaded_line = r_shaded_line;
    b.vram_read = r_read;
    b.vram_transfer_in = r_in;
    b.set_draw_area = r_area;
    b.set_draw_offset = r_offset;
    return b;
}
const GpuRenderBackend g_recorder = make_recorder();

uint32_t g_bank = 0;        // what the packet's mod texture bank is
int g_bank_precision = 0;   // whether the packet carries precise data
int g_bank_bind_ok = 1;     // whether the OpenGL bank binding succeeds

}  // namespace

extern "C" {
// C linkage keeps these names unmangled, which the linker needs to send calls of the plain name to
// the one with __wrap_ in front. Through this one gr_set_backend(1) picks up the recorder.
const GpuRenderBackend *__wrap_gl_backend_get(void) { return &g_recorder; }
// Logs where the packet came from and its number of words, then answers with the bank the test has
// chosen, whatever the packet holds.
uint32_t __wrap_mod_texture_packet_bank(uint32_t source, const uint32_t *, int count) {
    rec("bank?", {source, count});
    return g_bank;
}
// Returning 0 leaves q and pos untouched. Otherwise it gives three factors and three x, y pairs,
// all exact in binary, so their fixed-point values can be compared without rounding. It writes
// nothing to the log.
int __wrap_mod_texture_packet_precision(uint32_t, float q[3], float pos[6]) {
    if (!g_bank_precision) return 0;
    q[0] = 1.0f, q[1] = 0.5f, q[2] = 0.25f;
    const float p[6] = {1.5f, 2.25f, 10.0f, 2.0f, 1.0f, 12.75f};
    for (int i = 0; i < 6; ++i) pos[i] = p[i];
    return 1;
}
// Bank 0, which deselects, succeeds even when g_bank_bind_ok is 0; only the binding of a real bank
// can be made to fail.
int __wrap_gl_renderer_select_texture_bank(uint32_t bank) {
    rec("select_bank", {bank});
    return bank == 0 || g_bank_bind_ok;
}
void __wrap_text_xlate_vram_upload(int x, int y, int w, int h) { rec("xlate_upload", {x, y, w, h}); }
}

namespace {

class BackendCalls : public ::testing::Test {
protected:
    // The backend is selected before gpu_init so that the core starts on the recorder. Starting
    // and opening the draw area may log calls too, so the log is cleared last and each test begins
    // with an empty one.
    void SetUp() override {
        testing::internal::CaptureStdout();
        gr_set_backend(1);
        // The captured text is fetched only to drop the line that selecting a backend prints.
        testing::internal::GetCapturedStdout();
        gpu_set_power_on_video_mode(0);
        gpu_init();
        open_draw_area();
        g_bank = 0;
        g_bank_precision = 0;
        g_bank_bind_ok = 1;
        g_calls.clear();
    }
    // Leaves the software backend selected for tests that do not use this fixture.
    void TearDown() override { gr_set_backend(0); }
    using Calls = std::vector<std::string>;
};

TEST_F(BackendCalls, EnvironmentCommands) {
    gp0({0xE1000123u, 0xE2054321u, 0xE3000000u | (5u << 10) | 6u, 0xE4000000u | (300u << 10) | 400u,
         0xE5000000u | ((uint32_t(-2) & 0x7FF) << 11) | 9u, 0xE6000002u});
    // The page command 0xE1 makes no call. 0xE2 passes its low 20 bits, 0x54321 = 344865. Each
    // area corner command sends the whole area, so the first one still shows the open right and
    // bottom, 1023 and 511. The offset is an 11-bit signed field, so 0x7FE comes out as -2.
    EXPECT_EQ(g_calls, (Calls{"window 344865", "area 6,5,1023,511", "area 6,5,400,300", "offset 9,-2",
                              "mask 0,1"}));
}

TEST_F(BackendCalls, TrianglesClearTheirPreciseAndPerspectiveData) {
    gp0({0x200000FFu, xy(0, 0), xy(10, 0), xy(0, 10)});
    // Even a flat triangle resets both sets of data first, so values from an earlier triangle
    // cannot apply to it. Colour 0x0000FF is full red, 31 in 15 bits.
    EXPECT_EQ(g_calls, (Calls{"semi 0,0", "persp 0,0,0,0", "precise 0,0,0,0,0,0,0",
                              "flat_tri 0,0,10,0,0,10,31"}));
    g_calls.clear();
    // Textured: modulation, semi-transparency, sub-pixel data, perspective
    // data (texture correction is off), draw.
    gp0({0x26102030u, xy(0, 0), 0x00400201u, xy(10, 0), 0x01850403u, xy(0, 10), 0x00000605u});
    // The modulation is read low byte first: 0x102030 gives red 48, green 32, blue 16. The palette
    // word 0x0040 gives x 0 and y 1, its low 6 bits times 16 and the bits above them; the page
    // 0x0185 is passed on whole as 389.
    EXPECT_EQ(g_calls,
              (Calls{"mod 48,32,16,0", "semi 1,0", "persp 0,0,0,0", "precise 0,0,0,0,0,0,0",
                     "persp 0,0,0,0", "tex_tri 0,0,1,2,10,0,3,4,0,10,5,6,0,1,389"}));
}

TEST_F(BackendCalls, QuadsSplitIntoTwoTriangles) {
    gp0({0x380000FFu, xy(0, 0), 0x0000FF00u, xy(10, 0), 0x00FF0000u, xy(0, 10), 0x00FFFFFFu,
         xy(10, 10)});
    // The second triangle takes vertices 2, 1 and 3, sharing the edge between 1 and 2 with the
    // first. Semi-transparency is sent once for the quad, the precise and perspective resets once
    // for each triangle.
    EXPECT_EQ(g_calls, (Calls{"semi 0,0", "persp 0,0,0,0", "precise 0,0,0,0,0,0,0",
                              "gouraud 0,0,31,10,0,992,0,10,31744", "persp 0,0,0,0",
                              "precise 0,0,0,0,0,0,0", "gouraud 0,10,31744,10,0,992,10,10,32767"}));
}

TEST_F(BackendCalls, SemiTransparentRectangularQuadIsOneRectangle) {
    gp0({0x2A0000FFu, xy(0, 0), xy(10, 0), xy(0, 10), xy(10, 10)});
    // The right and bottom edges are not drawn, so corners at 0 and 10 give a size of 10. The same
    // shape without semi-transparency stays two triangles, as the second half shows.
    EXPECT_EQ(g_calls, (Calls{"semi 1,0", "rect 0,0,10,10,31"}));
    g_calls.clear();
    gp0({0x280000FFu, xy(0, 0), xy(10, 0), xy(0, 10), xy(10, 10)});  // opaque
    EXPECT_EQ(g_calls, (Calls{"semi 0,0", "persp 0,0,0,0", "precise 0,0,0,0,0,0,0",
                              "flat_tri 0,0,10,0,0,10,31", "persp 0,0,0,0",
                              "precise 0,0,0,0,0,0,0", "flat_tri 0,10,10,0,10,10,31"}));
}

TEST_F(BackendCalls, FullScreenQuadIsOneRectangle) {
    gp1(0x08000001u);  // 320 x 240
    // An offset of (2, 1), to show that the screen test and the rectangle use positions with the
    // offset added.
    gp0(0xE5000000u | (1u << 11) | 2u);
    g_calls.clear();
    gp0({0x280000FFu, xy(-5, -5), xy(330, -5), xy(-5, 250), xy(330, 250)});
    // -5 + 2 = -3 and -5 + 1 = -4 are the corner; the size is 330 + 5 = 335 by 250 + 5 = 255. It
    // reaches x 332 and y 251, past the 320 x 240 screen on every side.
    EXPECT_EQ(g_calls, (Calls{"semi 0,0", "rect -3,-4,335,255,31"}));
    g_calls.clear();
    // Not the whole screen: two triangles.
    gp0({0x280000FFu, xy(-5, -5), xy(310, -5), xy(-5, 250), xy(310, 250)});
    // With the right edge at 310 + 2 = 312 the screen is not covered. The seven calls are one semi
    // and, for each triangle, persp, precise and flat_tri.
    EXPECT_EQ(g_calls.size(), 7u);
}

TEST_F(BackendCalls, RectangularTexturedQuadIsOneTexturedRectangle) {
    // The palette word is y 3 and x 2 in steps of 16, logged as 32,3; page 0x0085 is logged as
    // 133.
    const uint32_t clut = (3u << 6 | 2u) << 16, page = 0x0085u << 16;
    // Top-left, top-right, bottom-left, bottom-right, texture span = size.
    gp0({0x2C808080u, xy(20, 30), clut | (10u << 8) | 5u, xy(36, 30), page | (10u << 8) | 21u,
         xy(20, 38), (18u << 8) | 5u, xy(36, 38), (18u << 8) | 21u});
    // The texture span, 5 to 21 and 10 to 18, equals the 16 x 8 size, so no scaling is needed and
    // only the start u, v is passed.
    EXPECT_EQ(g_calls, (Calls{"mod 128,128,128,0", "semi 0,0", "tex_rect 20,30,16,8,5,10,32,3,133"}));
    g_calls.clear();
    // Mirrored horizontally: u runs backwards, one scaled rectangle.
    gp0({0x2C808080u, xy(20, 30), clut | (10u << 8) | 21u, xy(36, 30), page | (10u << 8) | 5u,
         xy(20, 38), (18u << 8) | 21u, xy(36, 38), (18u << 8) | 5u});
    EXPECT_EQ(g_calls, (Calls{"mod 128,128,128,0", "semi 0,0",
                              "tex_rect_scaled 20,30,16,8,21,10,5,18,32,3,133"}));
    g_calls.clear();
    // Vertices mirrored (v0 on the right): drawn from the left edge.
    gp0({0x2C808080u, xy(36, 30), clut | (10u << 8) | 5u, xy(20, 30), page | (10u << 8) | 21u,
         xy(36, 38), (18u << 8) | 5u, xy(20, 38), (18u << 8) | 21u});
    // The same call as for the mirrored texture: after swapping to the left edge, that edge
    // carries u 21 and the right one u 5.
    EXPECT_EQ(g_calls, (Calls{"mod 128,128,128,0", "semi 0,0",
                              "tex_rect_scaled 20,30,16,8,21,10,5,18,32,3,133"}));
    g_calls.clear();
    // A rotated quad: two textured triangles.
    gp0({0x2C808080u, xy(20, 30), clut, xy(36, 32), page, xy(18, 46), 0, xy(34, 48), 0});
    int triangles = 0;
    // Counts the lines that begin with tex_tri; a match further inside a name, as in shtex_tri,
    // does not count.
    for (const auto &c : g_calls) triangles += c.rfind("tex_tri", 0) == 0;
    EXPECT_EQ(triangles, 2);
}

TEST_F(BackendCalls, SpritesAndRectangles) {
    gp0(0xE100010Au);  // current page for rectangles: x 10, 15-bit
    g_calls.clear();
    const uint32_t clut = (7u << 6 | 1u) << 16;
    // Bits 3 and 4 of the command byte choose the size: 0x7C is 16 x 16, 0x74 is 8 x 8, 0x6F is 1
    // x 1, and 0x66 takes it from an extra word. Bit 1 is semi-transparency and bit 0 raw texture,
    // so 0x6F sets both.
    gp0({0x7C808080u, xy(1, 2), clut | (4u << 8) | 3u});
    gp0({0x74404040u, xy(1, 2), clut | (4u << 8) | 3u});
    gp0({0x6F808080u, xy(1, 2), clut | (4u << 8) | 3u});
    gp0({0x66808080u, xy(1, 2), clut | (4u << 8) | 3u, xy(20, 10)});
    gp0({0x70FF0000u, xy(5, 6)});
    gp0({0x7A00FF00u, xy(5, 6)});
    gp0({0x6A0000FFu, xy(5, 6)});
    gp0({0x600000FFu, xy(5, 6), xy(7, 8)});
    // The page in each tex_rect is 266, the 0x10A set by 0xE1, since a rectangle packet carries
    // none of its own. Untextured rectangles send no modulation.
    EXPECT_EQ(g_calls, (Calls{"mod 128,128,128,0", "semi 0,0", "tex_rect 1,2,16,16,3,4,16,7,266",
                              "mod 64,64,64,0", "semi 0,0", "tex_rect 1,2,8,8,3,4,16,7,266",
                              "mod 128,128,128,1", "semi 1,0", "tex_rect 1,2,1,1,3,4,16,7,266",
                              "mod 128,128,128,0", "semi 1,0", "tex_rect 1,2,20,10,3,4,16,7,266",
                              "semi 0,0", "rect 5,6,8,8,31744", "semi 1,0", "rect 5,6,16,16,992",
                              "semi 1,0", "rect 5,6,1,1,31", "semi 0,0", "rect 5,6,7,8,31"}));
}

TEST_F(BackendCalls, LinesAndPolylines) {
    gp0({0x420000FFu, xy(1, 2), xy(3, 4)});
    // In a shaded line the second colour comes before the second vertex.
    gp0({0x500000FFu, xy(1, 2), 0x0000FF00u, xy(3, 4)});
    // A polyline goes on until the end word 0x55555555, which is not taken as a vertex. Three
    // vertices give two lines, with semi-transparency sent once.
    gp0({0x4A0000FFu, xy(0, 0), xy(5, 0), xy(5, 5), 0x55555555u});
    EXPECT_EQ(g_calls, (Calls{"semi 1,0", "line 1,2,3,4,31", "semi 0,0", "shaded_line 1,2,31,3,4,992",
                              "semi 1,0", "line 0,0,5,0,31", "line 5,0,5,5,31"}));
}

TEST_F(BackendCalls, FillCopyAndTransfers) {
    // The fill's x is rounded down to a multiple of 16, 37 to 32, and its width up, 17 to 32. The
    // colour parts 3, 2 and 1 are all below 8 and so become 0 in 15 bits.
    gp0({0x02010203u, xy(0x25, 7), xy(17, 3)});
    // Copy positions wrap, 1025 to 1 and 513 to 1, and a size of 0 stands for the full 1024 x 512.
    gp0({0x80000000u, xy(1025, 513), xy(2, 3), xy(0, 0)});
    gp0({0x80000000u, xy(1, 2), xy(3, 4), xy(5, 6)});
    EXPECT_EQ(g_calls, (Calls{"fill 32,7,32,3,0", "copy 1,1,2,3,1024,512", "copy 1,2,3,4,5,6"}));
    g_calls.clear();
    // Three pixels need two words, the upper half of the last being padding. The position wraps to
    // 1030 - 1024 = 6 and 600 - 512 = 88.
    gp0({0xA0000000u, xy(1030, 600), xy(3, 1), 0x00020001u});
    EXPECT_TRUE(g_calls.empty());  // pixels go to VRAM; the backend sees the rectangle once
    gp0(0x00000003u);
    EXPECT_EQ(g_calls, (Calls{"transfer_in 6,88,3,1", "xlate_upload 6,88,3,1"}));
    g_calls.clear();
    gp0({0xC0000000u, xy(6, 88), xy(3, 1)});
    EXPECT_EQ(gpu_read_gpuread(), 0x00020001u);
    EXPECT_EQ(gpu_read_gpuread(), 0x00000003u);
    // The three pixels are read once each; the empty upper half of the second word causes no
    // fourth read.
    EXPECT_EQ(g_calls, (Calls{"read 6,88", "read 7,88", "read 8,88"}));
}

TEST_F(BackendCalls, UploadWithCheckMaskReadsTheBackend) {
    gp0(0xE6000002u);
    g_calls.clear();
    gp0({0xA0000000u, xy(0, 0), xy(2, 1), 0x00020001u});
    // With checking on, each destination pixel's mask bit has to be known before it is written, so
    // both reads come before the transfer. The upload without checking above makes none.
    EXPECT_EQ(g_calls, (Calls{"read 0,0", "read 1,0", "transfer_in 0,0,2,1", "xlate_upload 0,0,2,1"}));
}

TEST_F(BackendCalls, ResetReinitialisesWithoutResendingState) {
    gp1(0x00000000u);
    // Window, area, offset and mask are not sent again after init; a call for any of them would
    // add a line here.
    EXPECT_EQ(g_calls, (Calls{"init "}));
}

TEST_F(BackendCalls, SnapshotRestoreResendsTheDrawingState) {
    gp0({0xE2000421u, 0xE3000000u | (2u << 10) | 1u, 0xE4000000u | (200u << 10) | 300u,
         0xE5000000u | (3u << 11) | 4u, 0xE6000001u});
    // The buffer must have the size gpu_snapshot_bytes gives, and the same size is handed back to
    // gpu_snapshot_read, which returns 1 on success.
    std::vector<uint8_t> s(gpu_snapshot_bytes());
    gpu_snapshot_write(s.data());
    g_calls.clear();
    ASSERT_EQ(gpu_snapshot_read(s.data(), uint32_t(s.size())), 1);
    EXPECT_EQ(g_calls, (Calls{"window 1057", "area 1,2,300,200", "offset 4,3", "mask 1,0"}));
    g_calls.clear();
    // The log was cleared before the save, so this also shows that saving a checkpoint makes no
    // backend call.
    ASSERT_EQ(gpu_pass_checkpoint_save(), 1);
    gpu_pass_checkpoint_restore();
    EXPECT_EQ(g_calls, (Calls{"window 1057", "area 1,2,300,200", "offset 4,3", "mask 1,0"}));
}

// ---- mod texture banks ---------------------------------------------------------

const std::initializer_list<uint32_t> kShadedTexturedTri = {
    0x34808080u, xy(0, 0), 0x00000000u, 0x00808080u, xy(10, 0), 0x00050000u, 0x00808080u, xy(0, 10),
    0x00000000u};

TEST_F(BackendCalls, BankedTriangleOnOpenGlIsDrawnWithItsBank) {
    g_bank = 0x12340007u;  // the caller keeps the low 16 bits
    for (uint32_t w : kShadedTexturedTri) {
        // The source is set before each word, as the packet's nine words are written one at a
        // time; 0x80100000 is the 2148532224 logged with the bank query.
        gpu_set_gp0_source(0x80100000u);
        gpu_write_gp0(w);
    }
    // Stops here if the log is short, because the checks below index into it from both ends.
    ASSERT_GE(g_calls.size(), 6u);
    EXPECT_EQ(g_calls[0], "bank? 2148532224,9");
    EXPECT_EQ(g_calls[1], "select_bank 7");
    // The bank is deselected right after the triangle, so that later draws do not use it.
    EXPECT_EQ(g_calls.back(), "select_bank 0");
    EXPECT_EQ(g_calls[g_calls.size() - 2].rfind("shtex_tri 0,0,0,0,8421504,10,0", 0), 0u);
}

TEST_F(BackendCalls, BankPrecisionReplacesTheComputedData) {
    g_bank = 3;
    g_bank_precision = 1;
    // A nonzero offset shows that it is added to the bank's positions as well.
    gp0(0xE5000000u | (1u << 11) | 2u);  // offset (2, 1)
    g_calls.clear();
    gp0(kShadedTexturedTri);
    // (pos + offset) x 65536: (3.5, 3.25), (12, 3), (3, 13.75).
    const std::string precise = "precise 1," + args({229376, 212992, 786432, 196608, 196608, 901120});
    // Searched for anywhere in the log, since only the values matter here and not their place
    // among the other calls.
    bool found_precise = false, found_persp = false;
    for (const auto &c : g_calls) {
        found_precise |= c == precise;
        found_persp |= c == "persp 1,1000,500,250";
    }
    EXPECT_TRUE(found_precise);
    EXPECT_TRUE(found_persp);
}

TEST_F(BackendCalls, BankThatCannotBeBoundDropsTheTriangle) {
    g_bank = 5;
    g_bank_bind_ok = 0;
    gp0(kShadedTexturedTri);
    // Nothing follows the failed binding: no state, no draw, and no deselecting. The source
    // 4294967295 is 0xFFFFFFFF, logged here because this test sets no source.
    EXPECT_EQ(g_calls, (Calls{"bank? 4294967295,9", "select_bank 5"}));
}

// Runs without the fixture, so it selects the backend, starts the core and sets g_bank itself.
TEST(BankOnSoftware, BankedTriangleIsNotDrawn) {
    gr_set_backend(0);
    gpu_init();
    open_draw_area();
    // A raw 15-bit texel at (320, 0) so that a drawn triangle shows.
    set_px(320, 0, 0x7FFF);
    set_px(321, 0, 0x7FFF);
    const std::initializer_list<uint32_t> tri = {
        0x35808080u, xy(0, 100), 0x00000000u, 0x00808080u, xy(2, 100), 0x01050001u, 0x00808080u,
        xy(0, 102), 0x00000000u};
    // The software renderer gets no bank, so the triangle must be dropped and not drawn with the
    // texels in VRAM.
    g_bank = 9;
    gp0(tri);
    EXPECT_EQ(px(0, 100), 0);
    // The same packet without a bank is drawn, which shows that the bank alone kept the first one
    // off. Page 0x0105 starts at x 5 x 64 = 320, so pixel (0, 100) takes the texel set at (320,
    // 0).
    g_bank = 0;
    gp0(tri);
    EXPECT_EQ(px(0, 100), 0x7FFF);
}

}  // namespace
