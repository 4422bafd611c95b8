// Background-layer hooks and view anchors over the GPU core: the hooks'
// identity outside a widened native-wide frame and their widening inside
// one, the view sampled from the camera and its bounds, the layer views,
// the host arena and its sprites, the refill of the tile rings from a
// synthetic level map and its validation, and the GP0 prologue and stage
// start against a recording backend handed out as the OpenGL table
// (gl_backend_get is wrapped at link time).
#include <functional>
#include <string>
#include <vector>

#include "gpu/gpu_ws_bg2d.h"
#include "tests/ws-2d/ws_2d_fixture.h"

namespace {

// Shared by the recording slots, which append to it, and by record() and calls(), which empty it.
std::vector<std::string> g_calls;

// The one text form of this file: logged arguments, views and debug values all go through it, so
// they can be compared as plain strings.
std::string joined(std::initializer_list<int> v) {
    std::string s;
    for (int x : v) {
        if (!s.empty()) s += ',';
        s += std::to_string(x);
    }
    return s;
}

void rec_view(int on, int shift, int l, int r) {
    g_calls.push_back("set_view " + joined({on, shift, l, r}));
    sw_wide_set_view(on, shift, l, r);
}
// The software renderer's own result is returned, so the caller acts on the real count and not on
// one made up by the recorder.
int rec_clear_margins(int x, int y, int h, uint16_t c, int flags) {
    g_calls.push_back("clear_margins " + joined({x, y, h, c, flags}));
    return sw_wide_clear_margins(x, y, h, c, flags);
}

// Just the two slots these tests look at are replaced. Target and size calls go straight to the
// software renderer and never show up in the log.
GpuRenderBackend make_recorder() {
    GpuRenderBackend b = SW_BACKEND;
    b.name = "recording";
    b.wide_set_view = rec_view;
    b.wide_clear_margins = rec_clear_margins;
    return b;
}
const GpuRenderBackend g_recorder = make_recorder();

}  // namespace

extern "C" const GpuRenderBackend *__wrap_gl_backend_get(void) { return &g_recorder; }

namespace {

using Calls = std::vector<std::string>;
using ws_2d_test::put;

// The mask folds a guest address of whichever segment into the 2 MiB of RAM, so 0x80100002 and
// 0xA0100002 reach the same bytes. memcpy avoids an aliased or misaligned 16-bit access.
void put_half(uint32_t addr, uint16_t v) { std::memcpy(memory_get_ram_ptr() + (addr & 0x1FFFFFu), &v, 2); }
void put_byte(uint32_t addr, uint8_t v) { memory_get_ram_ptr()[addr & 0x1FFFFFu] = v; }
uint16_t ram_half(uint32_t addr) {
    uint16_t v;
    std::memcpy(&v, memory_get_ram_ptr() + (addr & 0x1FFFFFu), 2);
    return v;
}

// Installed as the native scene predicate, it answers yes and so turns a native-wide frame into a
// 4:3 one.
int predicate_one() { return 1; }

// The paddings are compared too: two views can agree in left, right and shift and still differ in
// the bars beside the picture.
bool same(const WsView &a, const WsView &b) {
    return a.left == b.left && a.right == b.right && a.shift == b.shift && a.padding0 == b.padding0 &&
           a.padding1 == b.padding1;
}
// The order is left, right, shift, padding0, padding1; the expected strings further down rely on
// it.
std::string text(const WsView &v) {
    return joined({v.left, v.right, v.shift, v.padding0, v.padding1});
}

// The view anchors' guest words: camera, minimum, maximum, active byte.
constexpr uint32_t kCam = 0x80100000u, kMin = 0x80100002u, kMax = 0x80100004u, kActive = 0x80100006u;

// Camera and bounds are stored as 16-bit halves, so -500 goes in as 0xFE0C. The case that stands
// at a minimum of -500 therefore also checks that they are read back as signed.
void anchors(int cam, int min, int max, int active) {
    put_half(kCam, uint16_t(cam));
    put_half(kMin, uint16_t(min));
    put_half(kMax, uint16_t(max));
    put_byte(kActive, uint8_t(active));
}

// Fixture for the hooks and views. The layout and view settings are globals that outlive a test,
// so they are reset both before and after it.
class Bg2d : public ws_2d_test::Ws2dTest {
protected:
    void SetUp() override {
        Ws2dTest::SetUp();
        reset();
    }
    // The backend goes back to software last, so that the base tear-down still runs on the backend
    // the test had selected.
    void TearDown() override {
        reset();
        Ws2dTest::TearDown();
        gr_set_backend(0);
    }
    // The configure arguments are, in order, layer base, ring base, address of the map size,
    // address of the layer stride, ring columns, layer count, layer structure size and packet cap.
    // The values equal the initial layout that the first test checks.
    static void reset() {
        gpu_ws_bg2d_configure(int32_t(0x800971F8u), int32_t(0x800A21B8u), int32_t(0x800CD338u),
                              int32_t(0x8008EC10u), 64, 3, 84, 1000);
        gpu_ws_bg2d_set_host_arena(0, 0);
        gpu_ws_bg2d_set_parent_links(1);
        gpu_ws_set_view_anchor(0, 0, 0, 0);
        gpu_ws_vesk_set_freshfix(1);
        // Put back by hand because the column hooks overwrite it with the count they are given; a
        // test that passes 17 would otherwise leave 17 behind.
        g_bg2d_native_cols = 21;
        ws_view_layer = -1;
        ws_view_independent_mask = 0;
    }
    // Call this after the widescreen mode is set: ws_nw_sync_target sizes the surface and picks
    // the target for the mode in force at that moment. The log is emptied last, so the
    // synchronisation itself is not part of what a test sees.
    static void record() {
        testing::internal::CaptureStdout();
        gr_set_backend(1);
        testing::internal::GetCapturedStdout();
        ws_nw_sync_target();
        g_calls.clear();
    }
    static Calls calls() {
        Calls c;
        c.swap(g_calls);
        return c;
    }
    // A 16 x 16 flat rectangle sent from source.
    static void draw_rect(uint32_t source) {
        // GP0(60h) takes three words: command with colour, position, size. The source is the guest
        // address the packet claims to come from, which decides its view and whether it counts as
        // left HUD.
        send(source, {0x60000000u, ws_test::xy(40, 40), ws_test::xy(16, 16)});
    }
    static WsView current_view() {
        WsView v;
        ws_view_current(&v);
        return v;
    }
};

// The Part's initial layout, before anything configures it (each test
// runs in its own process under CTest; this one comes first otherwise).
TEST(Bg2dLayout, StartsAtTheStreamersDefaults) {
    // This is a plain TEST because the fixture's reset() would write these same values first and
    // hide a wrong initial one.
    EXPECT_EQ(g_bg2d_layer_base, 0x800971F8u);
    EXPECT_EQ(g_bg2d_ring_base, 0x800A21B8u);
    EXPECT_EQ(g_bg2d_map_size_addr, 0x800CD338u);
    EXPECT_EQ(g_bg2d_layer_stride_addr, 0x8008EC10u);
    EXPECT_EQ(g_bg2d_ring_cols, 64u);
    EXPECT_EQ(g_bg2d_layer_count, 3u);
    EXPECT_EQ(g_bg2d_layer_struct_stride, 84u);
    EXPECT_EQ(g_bg2d_packet_cap, 1000u);
    EXPECT_EQ(g_bg2d_native_cols, 21);
    EXPECT_EQ(g_bg2d_parent_links, 1);
    EXPECT_EQ(g_bg2d_host_size, 0u);
    EXPECT_EQ(gpu_ws_vesk_freshfix_get(), 1);
    // The new values all differ from the defaults, so an argument that was dropped would leave an
    // old value in the fields read back below.
    gpu_ws_bg2d_configure(int32_t(0x80090000u), int32_t(0x800A0000u), int32_t(0x800C0010u),
                          int32_t(0x80080010u), 128, 4, 96, 2000);
    EXPECT_EQ(g_bg2d_layer_base, 0x80090000u);
    EXPECT_EQ(g_bg2d_map_size_addr, 0x800C0010u);
    EXPECT_EQ(g_bg2d_ring_cols, 128u);
    EXPECT_EQ(g_bg2d_packet_cap, 2000u);
}

// ---- hooks ----------------------------------------------------------------------------------

TEST_F(Bg2d, EveryHookReturnsItsInputOutsideAWidenedNativeWideFrameWithoutHost) {
    g_bg2d_packet_cap = 5000;
    struct Case {
        const char *what;
        std::function<void()> set;
    };
    const Case cases[] = {
        {"mode 0", [] { gpu_ws_configure(16, 9, 0, 0, 0); }},
        {"squash", [] { squash(); }},
        {"host arena", [] {
             // The mode is set first, so this frame would be widened if it had no host arena; the
             // arena alone must turn the hooks back into identities.
             native_wide();
             gpu_ws_bg2d_set_host_arena(0x80100000u, 0x1000);
         }},
        {"a 4:3 frame", [] {
             native_wide();
             gpu_ws_set_native_scene_predicate(predicate_one);
         }},
        {"W 640", [] {
             ws_test::display(640);
             // At 640 the hooks must stay out of it even though the mode is native-wide, because
             // the layer views are meant for pictures up to 384 wide.
             native_wide();
         }},
    };
    for (const Case &c : cases) {
        // Every case starts from the default layout, so the host arena of one case cannot be the
        // reason the next one passes.
        reset();
        c.set();
        EXPECT_EQ(psx_ws_bg2d_stream_right(100), 100) << c.what;
        EXPECT_EQ(psx_ws_vesk_bg_stream_right(100), 100) << c.what;
        EXPECT_EQ(psx_ws_bg2d_stream_left(100), 100) << c.what;
        EXPECT_EQ(psx_ws_bg2d_startx(100), 100) << c.what;
        EXPECT_EQ(psx_ws_vesk_bg_stream_left(100), 100) << c.what;
        EXPECT_EQ(psx_ws_vesk_bg_startx(100), 100) << c.what;
        // 70 lies outside the mask (70 & 0x3F is 6), so getting 70 back shows that the wrap is
        // skipped along with the widening.
        EXPECT_EQ(psx_ws_bg2d_startcol(70, 0x3F), 70) << c.what;
        EXPECT_EQ(psx_ws_vesk_bg_startcol(70), 70) << c.what;
        EXPECT_EQ(psx_ws_bg2d_cols(21), 21) << c.what;
        EXPECT_EQ(psx_ws_vesk_bg_cols(21), 21) << c.what;
        EXPECT_EQ(psx_ws_bg2d_undercap(1500, 1000), 0) << c.what;
        EXPECT_EQ(psx_ws_bg2d_undercap(999, 1000), 1) << c.what;
        EXPECT_EQ(psx_ws_vesk_bg_undercap(1000), 0) << c.what;
        EXPECT_EQ(psx_ws_vesk_bg_bufbase(100), 100) << c.what;
        WsView v;
        EXPECT_EQ(gpu_ws_bg2d_get_view(0, &v), 0) << c.what;
        // reset() touches neither the predicate nor the display, so they are undone here; a
        // predicate left installed would make the following case pass for the wrong reason.
        gpu_ws_set_native_scene_predicate(nullptr);
        ws_test::display(320);
    }
}

TEST_F(Bg2d, InAWidenedFrameTheHooksStreamWholeExtraColumns) {
    native_wide();  // L = R = 53
    g_bg2d_packet_cap = 5000;
    // 53 extra pixels are rounded up to whole 16-pixel columns: 4 columns, or 64 pixels, so 100
    // becomes 164 on the right and 36 on the left.
    EXPECT_EQ(psx_ws_bg2d_stream_right(100), 164);
    EXPECT_EQ(psx_ws_vesk_bg_stream_right(100), 164);
    EXPECT_EQ(psx_ws_bg2d_stream_left(100), 36);
    EXPECT_EQ(psx_ws_bg2d_startx(100), 36);
    EXPECT_EQ(psx_ws_vesk_bg_stream_left(100), 36);
    EXPECT_EQ(psx_ws_vesk_bg_startx(100), 36);
    // The start column moves 4 to the left and wraps in the ring: (2 - 4) & 0x3F is 62, and in the
    // next line (20 - 4) & 0x0F is 0.
    EXPECT_EQ(psx_ws_bg2d_startcol(2, 0x3F), 62);
    EXPECT_EQ(psx_ws_bg2d_startcol(20, 0x0F), 0);
    EXPECT_EQ(psx_ws_vesk_bg_startcol(2), 62);
    // The native 21 columns plus 4 on either side.
    EXPECT_EQ(psx_ws_bg2d_cols(21), 29);
    EXPECT_EQ(psx_ws_vesk_bg_cols(21), 29);
    EXPECT_EQ(psx_ws_bg2d_undercap(1500, 1000), 1) << "the packet cap, as the view adds columns";
    // The comparison is strict: a count equal to the cap is already too many.
    EXPECT_EQ(psx_ws_bg2d_undercap(5000, 1000), 0);
    EXPECT_EQ(psx_ws_vesk_bg_undercap(1500), 1);
    EXPECT_EQ(psx_ws_vesk_bg_bufbase(100), 100);
    WsView v;
    // The return value is the picture width, and 0 stands for no view, as for layer 8 below.
    EXPECT_EQ(gpu_ws_bg2d_get_view(0, &v), 320);
    EXPECT_EQ(text(v), "53,53,0,0,0");
    EXPECT_EQ(gpu_ws_bg2d_get_view(8, &v), 0);
    EXPECT_EQ(psx_ws_bg2d_cols(17), 25);
    EXPECT_EQ(g_bg2d_native_cols, 17) << "the streamer's own count is remembered";
}

// ---- view anchors -----------------------------------------------------------------------------

TEST_F(Bg2d, TheViewSplitsTheExtraWidthByTheCameraAndItsBounds) {
    native_wide();  // O = 53
    gpu_ws_set_view_anchor(kCam, kMin, kMax, kActive);
    struct Case {
        const char *what;
        int cam, min, max, active;
        WsView want;
    };
    // The two sides share 106 extra pixels, and neither may reach past its bound. At 10 from the
    // minimum the left gets 10 and the right the other 96. With 10 and 20 available just 30 can be
    // shown, and the remaining 76 become 38 of padding a side. The shift is left + padding0 - 53,
    // here 10 + 38 - 53 = -5. A camera outside its bounds, reversed bounds or an active byte of 0
    // give the even 53/53.
    const Case cases[] = {
        {"10 from the minimum, 500 from the maximum", 1010, 1000, 1510, 1, {10, 96, -43, 0, 0}},
        {"far from both", 2000, 1000, 3000, 1, {53, 53, 0, 0, 0}},
        {"5 from the maximum", 2995, 1000, 3000, 1, {101, 5, 48, 0, 0}},
        {"10 from the minimum, 20 from the maximum", 1010, 1000, 1030, 1, {10, 20, -5, 38, 38}},
        {"at the minimum", -500, -500, 1000, 1, {0, 106, -53, 0, 0}},
        {"below its bounds", 990, 1000, 3000, 1, {53, 53, 0, 0, 0}},
        {"above its bounds", 3010, 1000, 3000, 1, {53, 53, 0, 0, 0}},
        {"bounds reversed", 1010, 1030, 1000, 1, {53, 53, 0, 0, 0}},
        {"active byte 0", 1010, 1000, 1510, 0, {53, 53, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        // The view is sampled once a frame, so without a new frame every case would still see the
        // view of the first.
        next_frame();
        anchors(c.cam, c.min, c.max, c.active);
        const WsView v = current_view();
        EXPECT_TRUE(same(v, c.want)) << c.what << ": " << text(v);
        GpuWsDebugInfo d;
        gpu_ws_get_debug(&d);
        EXPECT_EQ(d.view_anchor, 1) << c.what;
        // The debug report has to show the same view as the one handed to the renderer.
        EXPECT_EQ(joined({d.view_left, d.view_right, d.view_shift, d.view_padding[0], d.view_padding[1]}),
                  text(c.want))
            << c.what;
    }

    // The override replaces the guest's bounds while on with max >= min.
    next_frame();
    anchors(50, 1000, 3000, 1);
    // The override puts the camera at 50 between 0 and 100: 50 pixels on either side, and the 6
    // missing from 106 split into 3 and 3. By the guest's own bounds, 1000 to 3000, it would count
    // as out of range.
    gpu_ws_set_view_bounds_override(1, 0, 100);
    EXPECT_EQ(text(current_view()), "50,50,0,3,3");
    next_frame();
    gpu_ws_set_view_bounds_override(1, 100, 0);
    EXPECT_EQ(text(current_view()), "53,53,0,0,0") << "a reversed override is off: the camera is below 1000";
    // Setting the anchors again forgets the override.
    gpu_ws_set_view_bounds_override(1, 0, 100);
    gpu_ws_set_view_anchor(kCam, kMin, kMax, kActive);
    EXPECT_EQ(ws_view_bounds_override, 0);
}

TEST_F(Bg2d, TheViewIsSampledOnceAFrameAndHeldForTheNext) {
    native_wide();
    gpu_ws_set_view_anchor(kCam, kMin, kMax, kActive);
    anchors(1010, 1000, 1510, 1);
    EXPECT_EQ(text(current_view()), "10,96,-43,0,0");
    // The new anchors would give 53/53, so an unchanged answer proves that they were not read
    // again in this frame.
    anchors(2000, 1000, 3000, 1);
    EXPECT_EQ(text(current_view()), "10,96,-43,0,0") << "the same frame";
    next_frame();
    EXPECT_EQ(text(current_view()), "53,53,0,0,0");

    // W beyond 384: not sampled; the last view holds for one frame.
    ws_test::display(640);
    next_frame();
    // The last sample was taken one frame ago at 320 and is still accepted.
    EXPECT_EQ(text(current_view()), "53,53,0,0,0") << "sampled the frame before";
    GpuWsDebugInfo d;
    gpu_ws_get_debug(&d);
    EXPECT_EQ(d.view_anchor, 0) << "configured but not active";
    next_frame();
    // Two frames after the last sample the held view has expired, and the even split for the
    // current width takes over.
    EXPECT_EQ(text(current_view()), "107,107,0,0,0") << "the default view at 640";
}

TEST_F(Bg2d, TheMarginDoublesWhileTheAnchorsAreConfigured) {
    native_wide();
    EXPECT_EQ(psx_ws_x_margin(), 53);
    gpu_ws_set_view_anchor(kCam, kMin, kMax, 0);
    EXPECT_EQ(psx_ws_x_margin(), 53) << "three of four addresses";
    gpu_ws_set_view_anchor(kCam, kMin, kMax, kActive);
    // The anchored view can give the whole 106 pixels to one side, as at the camera's minimum, so
    // the margin has to cover both shares on either side.
    EXPECT_EQ(psx_ws_x_margin(), 106);
    gpu_ws_set_cull_guard_pixels(4);
    // 2 x 53 + 4 = 110; doubling after adding the guard would give 114.
    EXPECT_EQ(psx_ws_x_margin(), 110) << "the guard is added after doubling";
    gpu_ws_set_view_anchor(0, 0, 0, 0);
    EXPECT_EQ(psx_ws_x_margin(), 57);
}

// ---- layer views ------------------------------------------------------------------------------

constexpr uint32_t kLayers = 0x80110000u;

// Layer structure: scroll x and y, first and last map column, parent.
void layer(unsigned i, int x, int y, int first, int last, int parent) {
    // The 84 has to match the structure size passed to gpu_ws_bg2d_configure, or layers above 0
    // would be read from the wrong place.
    const uint32_t s = kLayers + i * 84u;
    put_half(s + 10, uint16_t(x));
    put_half(s + 14, uint16_t(y));
    put_byte(s + 77, uint8_t(first));
    put_byte(s + 78, uint8_t(last));
    // 0x80 marks a layer without a parent; a small number names the parent layer.
    put_byte(s + 82, uint8_t(parent));
}

TEST_F(Bg2d, ALayerThatKeepsToItsMapIsBoundedByIt) {
    native_wide();
    gpu_ws_bg2d_configure(int32_t(kLayers), int32_t(0x80130000u), int32_t(0x80118000u), int32_t(0x80118004u), 64,
                          3, 84, 1000);
    gpu_ws_set_view_anchor(kCam, kMin, kMax, kActive);
    // This view is lopsided on purpose: it cannot be mistaken for the default 53/53 or for a view
    // bounded by the layer's map.
    anchors(2995, 1000, 3000, 1);  // the anchored view: 101, 5, 48
    struct Case {
        const char *what;
        int x, first, last, parent;
        uint32_t mask;
        WsView want;
    };
    // A map column is 256 pixels wide, so columns 0 to 1 make 512 and the last position of a 320
    // picture is 192. Scroll 400 is pulled back to 192, which leaves nothing on the right and 106
    // on the left. Columns 2 to 3 start at 512, so scroll 532 is 20 from the start. The mask holds
    // one bit per layer: 0x4 includes layer 2, 0x3 does not.
    const Case cases[] = {
        {"a map narrower than the picture", 40, 0, 0, 0x80, 0x4, {0, 0, 0, 53, 53}},
        {"far from the map's ends", 100, 0, 1, 0x80, 0x4, {53, 53, 0, 0, 0}},
        {"20 from the map's start", 20, 0, 1, 0x80, 0x4, {20, 86, -33, 0, 0}},
        {"past the map's end: at its last position", 400, 0, 1, 0x80, 0x4, {106, 0, 53, 0, 0}},
        {"a map starting at column 2", 532, 2, 3, 0x80, 0x4, {20, 86, -33, 0, 0}},
        {"not marked independent: the anchored view", 20, 0, 1, 0x80, 0x3, {101, 5, 48, 0, 0}},
        {"with a parent: the anchored view", 20, 0, 1, 0x01, 0x4, {101, 5, 48, 0, 0}},
    };
    for (const Case &c : cases) {
        next_frame();
        layer(2, c.x, 0, c.first, c.last, c.parent);
        // Begin and end bracket the routine that builds the layer's packets. Their addresses mark
        // the packet range, and the mask tells which layers keep to their own maps.
        gpu_ws_bg2d_begin_view_layer(2, 0x80120000u, c.mask);
        gpu_ws_bg2d_end_view_layer(2, 0x80120100u);
        WsView v;
        ASSERT_EQ(gpu_ws_bg2d_get_view(2, &v), 320);
        EXPECT_TRUE(same(v, c.want)) << c.what << ": " << text(v);
    }
}

TEST_F(Bg2d, PacketsInsideAMarkedRangeGetTheirLayersView) {
    native_wide();
    gpu_ws_bg2d_configure(int32_t(kLayers), int32_t(0x80130000u), int32_t(0x80118000u), int32_t(0x80118004u), 64,
                          3, 84, 1000);
    layer(1, 40, 0, 0, 0, 0x80);  // a narrow map: no extra columns, all padding
    gpu_ws_bg2d_begin_view_layer(1, 0x80120000u, 0x2);
    // Between begin and end the hooks use this layer's view. Its map is 256 wide, less than the
    // picture, so there is nothing to stream at the sides and the input comes back.
    EXPECT_EQ(psx_ws_bg2d_stream_right(100), 100) << "the running routine's view: R = 0";
    EXPECT_EQ(psx_ws_bg2d_cols(21), 21);
    gpu_ws_bg2d_end_view_layer(1, 0x80120100u);
    EXPECT_EQ(psx_ws_bg2d_cols(21), 29) << "outside the routine: the current view";

    // Makes a packet from the given source the current one and returns the view chosen for it.
    const auto packet_view = [](uint32_t source) {
        current(source, {0x7C000000u, 0, 0});
        WsView v;
        ws_view_packet(&v);
        return text(v);
    };
    EXPECT_EQ(packet_view(0x80120000u), "0,0,0,53,53");
    // The last word of the range through another segment: segment bits are dropped before the
    // comparison.
    EXPECT_EQ(packet_view(0xA01200FCu), "0,0,0,53,53") << "any segment";
    EXPECT_EQ(packet_view(0x80120100u), "53,53,0,0,0") << "the end is outside";
    EXPECT_EQ(packet_view(0xFFFFFFFFu), "53,53,0,0,0") << "no source";
    next_frame();
    EXPECT_EQ(packet_view(0x80120000u), "0,0,0,53,53") << "marked the frame before";
    next_frame();
    // A marked range counts in its own frame and in the one after it, then it lapses.
    EXPECT_EQ(packet_view(0x80120000u), "53,53,0,0,0") << "marked two frames before";
}

// ---- host arena and its sprites -------------------------------------------------------------

TEST_F(Bg2d, TheHostArenaNeedsAnAlignedBaseAndRoomForOnePacket) {
    struct Case {
        uint32_t base, size, want_base, want_size;
    };
    // The base loses its segment bits and must be a multiple of 32; the size must hold at least
    // one 32-byte packet. If either rule is broken the size becomes 0 while the base is still
    // stored, so it is the size that tells whether there is an arena.
    const Case cases[] = {
        {0x80100000u, 0x1000, 0x00100000u, 0x1000}, {0xA0100020u, 32, 0x00100020u, 32},
        {0x80100010u, 0x1000, 0x00100010u, 0},      {0x80100000u, 31, 0x00100000u, 0},
        {0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        const uint32_t generation = g_bg2d_host_generation;
        gpu_ws_bg2d_set_host_arena(c.base, c.size);
        EXPECT_EQ(g_bg2d_host_base, c.want_base) << std::hex << c.base;
        EXPECT_EQ(g_bg2d_host_size, c.want_size) << std::hex << c.base << " " << c.size;
        // The generation moves even when the arena is refused or removed. The margin clearing
        // depends on it to notice a change.
        EXPECT_EQ(g_bg2d_host_generation, generation + 1);
    }
}

TEST_F(Bg2d, HostSpritesAreTaggedPacketsOnTheArenasGrid) {
    native_wide();
    gpu_ws_bg2d_set_host_arena(0x80100000u, 0x100);
    // Packets at base + 4 + 32 k; the tag at +24, the bank in the upper
    // half of the word at +12.
    for (uint32_t a = 0x80100004u; a < 0x80100104u; a += 32) {
        // An arena of 0x100 bytes has eight slots of 32, and this loop tags all of them with bank
        // 7.
        put(a + 24, 0x58364247u);
        put(a + 12, 0x00070000u);
    }
    // Slot 2 gets the tag of the banked kind. It alone must report bank 7; the plain tag must
    // report 0 although its bank word holds 7 as well.
    put(0x80100044u + 24, 0xD8364248u);  // banked and mirrored
    put(0x80100064u + 24, 0x12345678u);
    struct Case {
        uint32_t source;
        int want;
        uint32_t tag, bank;
    };
    // 0x801000E4 is the last slot and 0x80100104 the first address past the grid. 0x80100008 is
    // off the grid, 0x80100000 lacks the 4-byte offset, and slot 3 at 0x80100064 has a foreign
    // tag.
    const Case cases[] = {
        {0x80100004u, 1, 0x58364247u, 0}, {0xA0100044u, 1, 0xD8364248u, 7}, {0x801000E4u, 1, 0x58364247u, 0},
        {0x80100064u, 0, 0, 0},           {0x80100008u, 0, 0, 0},           {0x80100104u, 0, 0, 0},
        {0x80100000u, 0, 0, 0},           {0xFFFFFFFFu, 0, 0, 0},
    };
    for (const Case &c : cases) {
        current(c.source, {0x7C000000u, 0, 0});
        uint32_t tag = 0, bank = 0;
        EXPECT_EQ(ws_bg2d_host_sprite(&tag, &bank), c.want) << std::hex << c.source;
        EXPECT_EQ(tag, c.tag) << std::hex << c.source;
        EXPECT_EQ(bank, c.bank) << std::hex << c.source;
    }
    current(0x80100004u, {0x7C000000u, 0, 0});
    EXPECT_EQ(ws_vertex_wide_x(), 1) << "host packets carry 16-bit x";
    // The arena and the current packet are left as they are, so the refusal below is due to the
    // mode alone.
    gpu_ws_configure(16, 9, 0, 0, 0);
    uint32_t tag, bank;
    EXPECT_EQ(ws_bg2d_host_sprite(&tag, &bank), 0) << "widescreen off";
    EXPECT_EQ(ws_vertex_wide_x(), 0);
}

// ---- refill ---------------------------------------------------------------------------------

constexpr uint32_t kRing = 0x80130000u, kMapSize = 0x80118000u, kLayerStride = 0x80118004u;
constexpr uint32_t kBlockMap = 0x80140000u, kTiles = 0x80150000u;

// The value encodes its own origin, so a wrong ring entry tells which tile was copied instead:
// block 3, row 5, column 10 gives 0x035A.
uint16_t tile_value(uint32_t block, int row, int col) { return uint16_t(block << 8 | uint32_t(row) << 4 | uint32_t(col)); }
// A layer's ring is 32 rows of 64 two-byte entries, 4096 bytes. Rows and columns wrap, so column
// -1 is entry 63.
uint32_t ring_entry(unsigned layer_index, int row, int col) {
    return kRing + layer_index * 64u * 64u + ((uint32_t(row) & 31u) * 64u + (uint32_t(col) & 63u)) * 2u;
}
// A block is 16 x 16 two-byte tiles: 32 bytes a row, 512 in all.
uint32_t tile_addr(uint32_t block, int row, int col) {
    return kTiles + block * 512u + uint32_t(row) * 32u + uint32_t(col) * 2u;
}

class Refill : public Bg2d {
protected:
    void SetUp() override {
        Bg2d::SetUp();
        // The mode comes before the map is built, but nothing is refilled until a test calls a
        // refill or a hook.
        native_wide();  // 4 extra columns a side
        gpu_ws_bg2d_configure(int32_t(kLayers), int32_t(kRing), int32_t(kMapSize), int32_t(kLayerStride), 64, 2, 84,
                              1000);
        // The refill finds the block map and the tile table through these two scratchpad pointers,
        // not through the configured layout.
        psx_write_word(0x1F800004u, kBlockMap);
        psx_write_word(0x1F800008u, kTiles);
        put_byte(kMapSize, 4);            // four blocks a row
        put_half(kLayerStride, 0x40);     // layer 1's block map 64 bytes on
        // Layer 0: blocks 1 + 4 by + bx; layer 1: 0x20 + 4 by + bx.
        for (uint32_t by = 0; by < 2; ++by)
            for (uint32_t bx = 0; bx < 4; ++bx) {
                put_byte(kBlockMap + by * 4 + bx, uint8_t(1 + 4 * by + bx));
                put_byte(kBlockMap + 0x40 + by * 4 + bx, uint8_t(0x20 + 4 * by + bx));
            }
        // Blocks 1 and 5 hold real tiles although layer 0's map starts at block column 1. If that
        // bound were ignored, columns 14 and 15 would show them where 0 is expected.
        for (uint32_t b : {1u, 2u, 3u, 5u, 6u, 7u, 0x20u, 0x21u, 0x22u, 0x23u, 0x24u, 0x25u, 0x26u})
            for (int r = 0; r < 16; ++r)
                for (int c = 0; c < 16; ++c) put_half(tile_addr(b, r, c), tile_value(b, r, c));
        // Layer 0 at x 288 (native columns 18..38), y 8: 18 rows from row 0;
        // its map covers blocks 1..2 (columns 16..47). Layer 1 is a child
        // of layer 0 scrolled 16 further on, its map blocks 0..3.
        layer(0, 288, 8, 1, 2, 0x80);
        // The child adds its parent's scroll: x 16 + 288 = 304, y 0 + 8 = 8. Its native columns
        // are then 19 to 39, with extras 15 to 18 and 40 to 43.
        layer(1, 16, 0, 0, 3, 0);
        // 0xFFFF matches no tile value used here, nor the 0 written outside a map, so an entry
        // that still holds it was not touched.
        for (uint32_t a = kRing; a < kRing + 2 * 64 * 64; a += 2) put_half(a, 0xFFFF);
    }
};

TEST_F(Refill, TheExtraColumnsComeFromTheLevelMap) {
    psx_ws_vesk_bg_refill_all();
    EXPECT_EQ(gpu_ws_vesk_refill_cols(), 16u) << "4 + 4 columns of each layer";
    struct Case {
        const char *what;
        unsigned layer;
        int row, col;
        uint16_t want;
    };
    // Layer 0's native columns 18 to 38 leave 14 to 17 and 39 to 42 as extras. Column 42 is block
    // column 2, tile column 10, so row 5 comes from block 3. Row 17 lies in the second block row,
    // where column 17 belongs to block 1 + 4 + 1 = 6.
    const Case cases[] = {
        {"left of the map", 0, 0, 14, 0},
        {"left of the map, last row", 0, 17, 15, 0},
        {"the map's first column", 0, 0, 16, tile_value(2, 0, 0)},
        {"second block row", 0, 17, 17, tile_value(6, 1, 1)},
        {"right extra", 0, 5, 42, tile_value(3, 5, 10)},
        {"first right extra", 0, 0, 39, tile_value(3, 0, 7)},
        {"a native column stays", 0, 0, 20, 0xFFFF},
        {"beyond the 18 rows", 0, 18, 16, 0xFFFF},
        {"the child: parent's scroll added", 1, 0, 15, tile_value(0x20, 0, 15)},
        {"the child's right extra", 1, 17, 43, tile_value(0x26, 1, 11)},
    };
    for (const Case &c : cases) EXPECT_EQ(ram_half(ring_entry(c.layer, c.row, c.col)), c.want) << c.what;

    // Starts at a value that cannot come out of the check, so the 0 below must have been written.
    uint32_t bad = 99;
    // Two layers of 8 extra columns and 18 rows make 288 entries.
    EXPECT_EQ(gpu_ws_vesk_validate(&bad), 2u * 8u * 18u);
    EXPECT_EQ(bad, 0u);
    // The map is changed and not the ring. This tile feeds column 42, row 5 of layer 0 and no
    // other extra entry, hence exactly one mismatch.
    put_half(tile_addr(3, 5, 10), 0x1234);
    EXPECT_EQ(gpu_ws_vesk_validate(&bad), 2u * 8u * 18u);
    EXPECT_EQ(bad, 1u) << "one changed map tile";
    EXPECT_EQ(gpu_ws_vesk_validate(nullptr), 2u * 8u * 18u);
}

TEST_F(Refill, WithoutParentLinksTheChildScrollsAlone) {
    gpu_ws_bg2d_set_parent_links(0);
    psx_ws_vesk_bg_refill_all();
    // Layer 1 at x 16, y 0: native columns 1..21, left extra -3..0.
    EXPECT_EQ(ram_half(ring_entry(1, 0, -1)), 0) << "left of the map";
    EXPECT_EQ(ram_half(ring_entry(1, 0, 0)), tile_value(0x20, 0, 0));
    // Column 25 is the last extra on the right: 21 + 4. It lies in block column 1, tile column 9,
    // and row 16 starts the second block row, so the block is 0x20 + 4 + 1.
    EXPECT_EQ(ram_half(ring_entry(1, 16, 25)), tile_value(0x25, 0, 9));
    EXPECT_EQ(ram_half(ring_entry(1, 17, 25)), 0xFFFF) << "17 rows from a tile-aligned y";
}

TEST_F(Refill, TheFixSwitchAndTheOnceAFrameRefillOfTheHooks) {
    gpu_ws_vesk_set_freshfix(7);
    // Any value other than 0 is stored as 1.
    EXPECT_EQ(gpu_ws_vesk_freshfix_get(), 1);
    gpu_ws_vesk_set_freshfix(0);
    EXPECT_EQ(gpu_ws_vesk_freshfix_get(), 0);
    psx_ws_vesk_bg_refill_all();
    // The start column is still widened with the fix off; the switch governs the refill and not
    // the arithmetic.
    EXPECT_EQ(psx_ws_vesk_bg_startcol(18), 14);
    EXPECT_EQ(ram_half(ring_entry(0, 0, 16)), 0xFFFF) << "the fix off: nothing written";

    gpu_ws_vesk_set_freshfix(1);
    // No frame has passed since the hook ran with the fix off, so that call did not use up this
    // frame's refill.
    EXPECT_EQ(psx_ws_vesk_bg_startcol(18), 14);
    EXPECT_EQ(ram_half(ring_entry(0, 0, 16)), tile_value(2, 0, 0)) << "the start-column hook refilled";
    // Marking the entry again makes a second refill within the frame visible.
    put_half(ring_entry(0, 0, 16), 0xFFFF);
    EXPECT_EQ(psx_ws_vesk_bg_cols(21), 29);
    EXPECT_EQ(ram_half(ring_entry(0, 0, 16)), 0xFFFF) << "once a frame";
    next_frame();
    EXPECT_EQ(psx_ws_bg2d_cols(21), 29);
    EXPECT_EQ(ram_half(ring_entry(0, 0, 16)), tile_value(2, 0, 0)) << "the next frame";

    gpu_ws_configure(16, 9, 0, 0, 0);
    put_half(ring_entry(0, 0, 16), 0xFFFF);
    next_frame();
    // Called directly, not through a hook, so the refill itself has to respect the mode.
    psx_ws_vesk_bg_refill_all();
    EXPECT_EQ(psx_ws_vesk_bg_cols(21), 21);
    EXPECT_EQ(ram_half(ring_entry(0, 0, 16)), 0xFFFF) << "widescreen off: the guest's RAM stays";
}

// ---- GP0 prologue and stage start -------------------------------------------------------------

TEST_F(Bg2d, ThePrologueSetsThePacketsViewAndClearsPaddedRowsOnceAFrame) {
    native_wide();
    record();
    draw_rect(0x80108000u);
    EXPECT_EQ(calls(), Calls{}) << "no anchors, no host: no prologue";

    gpu_ws_set_view_anchor(kCam, kMin, kMax, kActive);
    anchors(1010, 1000, 1030, 1);  // 10, 20, -5, 38, 38
    // Drops whatever setting the anchors logged, so the next expectation holds the two rectangles
    // alone.
    calls();
    draw_rect(0x80108000u);
    draw_rect(0x80108010u);
    // One clear serves both rectangles, while the view is set for each packet. The clear covers
    // 240 rows at base 0 in colour 0, with flags 3 for both margins. The view's numbers are on,
    // shift and the two paddings.
    EXPECT_EQ(calls(), (Calls{"clear_margins 0,0,240,0,3", "set_view 1,-5,38,38", "set_view 1,-5,38,38"}));
    next_frame();
    draw_rect(0x80108000u);
    EXPECT_EQ(calls(), (Calls{"clear_margins 0,0,240,0,3", "set_view 1,-5,38,38"})) << "the next frame";

    next_frame();
    anchors(1010, 1000, 1510, 1);  // 10, 96, -43: no padding, no clear
    draw_rect(0x80108000u);
    EXPECT_EQ(calls(), (Calls{"set_view 1,-43,0,0"}));
    ws_test::gp0(0xE1000000u);  // not a drawing command: the view only
    EXPECT_EQ(calls(), (Calls{"set_view 1,-43,0,0"}));

    // The first rectangle below comes from inside this range and the second from outside it,
    // within the same frame, so the choice is made per packet.
    gpu_ws_set_nw_left_hud_packet_range(0x80108000u, 0x80108100u);
    draw_rect(0x80108000u);
    draw_rect(0x80109000u);
    EXPECT_EQ(calls(), (Calls{"set_view 1,0,0,0", "set_view 1,-43,0,0"})) << "left HUD packets do not shift";

    ws_test::display(640);
    native_wide();
    // Two frames are needed because a sampled view is held for one; after a single frame the view
    // from the 320 display would still apply.
    next_frame(2);  // past the view sampled at 320
    calls();
    draw_rect(0x80109000u);
    EXPECT_EQ(calls(), (Calls{"set_view 0,0,0,0"})) << "W beyond 384: the view is off";

    gpu_ws_configure(16, 9, 0, 0, 0);
    calls();
    draw_rect(0x80109000u);
    EXPECT_EQ(calls(), Calls{}) << "widescreen off";
}

TEST_F(Bg2d, WithTheHostTheRowsAreClearedOncePerHostGeneration) {
    native_wide();
    gpu_ws_bg2d_set_host_arena(0x80100000u, 0x100);
    record();
    draw_rect(0x80108000u);
    draw_rect(0x80108000u);
    next_frame();
    draw_rect(0x80108000u);
    // Three rectangles over two frames share one clear: with the host arena it is the generation
    // that asks for a new one, not the frame.
    EXPECT_EQ(calls(), (Calls{"clear_margins 0,0,240,0,3", "set_view 0,0,0,0", "set_view 0,0,0,0",
                              "set_view 0,0,0,0"}));
    // The same base and size again: setting the arena counts as a change even when its values stay
    // the same.
    gpu_ws_bg2d_set_host_arena(0x80100000u, 0x100);
    draw_rect(0x80108000u);
    EXPECT_EQ(calls(), (Calls{"clear_margins 0,0,240,0,3", "set_view 0,0,0,0"})) << "a new generation";
    ws_test::draw_area(512, 0, 831, 239);  // not a known frame buffer
    calls();
    // A new generation alone would ask for a clear; none follows, because the draw area is not on
    // a known frame buffer.
    gpu_ws_bg2d_set_host_arena(0x80100000u, 0x100);
    draw_rect(0x80108000u);
    EXPECT_EQ(calls(), (Calls{"set_view 0,0,0,0"}));
}

TEST_F(Bg2d, TheStageStartClearsEveryKnownFrameBufferOnceAFrame) {
    native_wide();
    // Moving the display there and back is what puts x 512 on the frame-buffer list; the list
    // keeps it after the return to 0.
    ws_test::gp1(0x05000000u | 512u);  // a second frame buffer at x 512
    ws_test::gp1(0x05000000u);
    record();
    // Kept as a starting point, since the counter may already have moved in earlier tests of the
    // same process.
    const uint32_t generation = g_vesk_void_generation;
    psx_ws_vesk_bg_stage_init();
    EXPECT_EQ(calls(), Calls{}) << "clear_reveal off";
    gpu_ws_set_clear_reveal(1);
    psx_ws_vesk_bg_stage_init();
    psx_ws_vesk_bg_stage_init();
    // The second call in the frame adds nothing. The clear covers 512 rows, the full height of
    // VRAM, and not just the 240 on display.
    EXPECT_EQ(calls(), (Calls{"clear_margins 0,0,512,0,3", "clear_margins 512,0,512,0,3"}));
    EXPECT_EQ(g_vesk_void_generation, generation + 1);
    next_frame();
    gpu_ws_bg2d_set_host_arena(0x80100000u, 0x100);
    psx_ws_vesk_bg_stage_init();
    EXPECT_EQ(calls(), Calls{}) << "the host clears its own margins";
    // The generation still moves with a host present, even though no margins are cleared here.
    EXPECT_EQ(g_vesk_void_generation, generation + 2);
    next_frame();
    gpu_ws_configure(16, 9, 0, 0, 1);
    psx_ws_vesk_bg_stage_init();
    EXPECT_EQ(g_vesk_void_generation, generation + 2) << "squash mode";
}

}  // namespace
