// The picture commands in psx-headless with the debug server: the machine
// tour holding SELECT shows its still test card; on the software backend
// screenshot_file gives the card's four quarters in the colours of the
// 15-bit values by the raw screen table's rule, screenshot the same bytes,
// the wide commands their software answers and present_shot its headless
// refusal; on OpenGL at scale 2 (SDL's offscreen driver, Mesa's llvmpipe)
// screenshot_hires gives the card's colours at twice the display's size, and with
// --present a staged capture moves the present sequence on by one.
#include <gtest/gtest.h>

#include "guest/machine_tour/machine_tour.h"
#include "png_read.h"
#include "served_run.h"

namespace {

using namespace served_run;

const std::string kTour = guest("disc/machine_tour_forever.cue");

// The card's quarter centres in a picture of the display scaled by s.
struct Quarter {
    int x, y;
    uint16_t colour;
};
const Quarter kQuarters[] = {{80, 60, TOUR_CARD_COLOUR_0},
                             {240, 60, TOUR_CARD_COLOUR_1},
                             {80, 180, TOUR_CARD_COLOUR_2},
                             {240, 180, TOUR_CARD_COLOUR_3}};

// The tour with SELECT held from the first frame: the card throughout.
const char kCardArgs[] = "--pad 0:FFFE --frames 100000 ";

// Until the tour's TTY (echoed on standard error) names the card, which it
// prints once, when first shown.
bool wait_for_card(const ScratchDir &dir) { return wait_for_err(dir, "machine_tour: test card"); }

TEST(PictureHeadless, SoftwareScreenshotsOfTheTestCard) {
    ScratchDir dir("debug_picture_sw");
    ASSERT_TRUE(dir.ok());
    ServedRun run = start_served(dir, "--disc " + shell_word(kTour) + kCardArgs);
    ASSERT_TRUE(run.child) << dir.read("out.txt") << dir.read("err.txt");
    ASSERT_TRUE(wait_for_card(dir)) << dir.read("err.txt");

    JsonValue s = ask(run, cmd("screenshot_file", "\"path\":\"" + dir.file("card.png") + "\""));
    ASSERT_TRUE(s["ok"].boolean);
    EXPECT_EQ(s["width"].number, 320);
    EXPECT_EQ(s["height"].number, 240);
    const png_read::Image img = png_read::decode(dir.read("card.png"));
    ASSERT_TRUE(img.ok) << img.error;
    for (const Quarter &q : kQuarters) {
        // The raw table: each 5-bit channel at the top of its byte.
        EXPECT_EQ(img.r(q.x, q.y), (q.colour & 31) << 3) << q.x << "," << q.y;
        EXPECT_EQ(img.g(q.x, q.y), ((q.colour >> 5) & 31) << 3) << q.x << "," << q.y;
        EXPECT_EQ(img.b(q.x, q.y), ((q.colour >> 10) & 31) << 3) << q.x << "," << q.y;
    }
    ASSERT_TRUE(ask(run, cmd("screenshot", "\"path\":\"" + dir.file("same.png") + "\""))["ok"].boolean);
    EXPECT_EQ(dir.read("same.png"), dir.read("card.png"));

    // The software backend composes wide frames, but the tour has none.
    EXPECT_EQ(ask(run, cmd("wide_shot", ""))["error"].text, "native-wide not engaged (extra=0; need a wide game frame)");
    EXPECT_EQ(ask(run, cmd("wide_full", ""))["error"].text, "no wide surface (SW backend? native-wide engaged?)");
    EXPECT_EQ(ask(run, cmd("present_shot", "\"path\":\"" + dir.file("p.png") + "\""))["error"].text,
              "present_shot unavailable (headless, or the Vulkan backend which has no present readback)");
    JsonValue h = ask(run, cmd("screenshot_hires", "\"path\":\"" + dir.file("h.png") + "\""));
    EXPECT_EQ(h["scale"].number, 1);
    EXPECT_EQ(h["width"].number, 320);
    run.child->stop(SIGKILL, 10);
}

TEST(PictureHeadless, OpenGlHiresHasTheScanOutColours) {
    ScratchDir dir("debug_picture_gl");
    ASSERT_TRUE(dir.ok());
    ServedRun run = start_served(dir, "--renderer opengl --scale 2 --disc " + shell_word(kTour) + kCardArgs,
                                 "SDL_VIDEO_DRIVER=offscreen ");
    ASSERT_TRUE(run.child) << dir.read("out.txt") << dir.read("err.txt");
    ASSERT_TRUE(wait_for_card(dir)) << dir.read("err.txt");
    JsonValue h = ask(run, cmd("screenshot_hires", "\"path\":\"" + dir.file("h.png") + "\""));
    ASSERT_TRUE(h["ok"].boolean) << dir.read("err.txt");
    // Read from the renderer's internal-resolution surface: twice the
    // display's size.
    const int scale = int(h["scale"].number);
    ASSERT_EQ(scale, 2);
    EXPECT_EQ(h["width"].number, 320 * scale);
    EXPECT_EQ(h["height"].number, 240 * scale);
    const png_read::Image hi = png_read::decode(dir.read("h.png"));
    ASSERT_TRUE(hi.ok) << hi.error;
    ASSERT_TRUE(ask(run, cmd("screenshot_file", "\"path\":\"" + dir.file("s.png") + "\""))["ok"].boolean);
    const png_read::Image lo = png_read::decode(dir.read("s.png"));
    ASSERT_TRUE(lo.ok) << lo.error;
    for (const Quarter &q : kQuarters) {
        // Compared in 5-bit steps: the renderers widen 5-bit channels
        // in their own ways.
        const uint32_t x = uint32_t(scale * q.x), y = uint32_t(scale * q.y);
        EXPECT_EQ(hi.r(x, y) >> 3, lo.r(q.x, q.y) >> 3) << q.x << "," << q.y;
        EXPECT_EQ(hi.g(x, y) >> 3, lo.g(q.x, q.y) >> 3) << q.x << "," << q.y;
        EXPECT_EQ(hi.b(x, y) >> 3, lo.b(q.x, q.y) >> 3) << q.x << "," << q.y;
    }
    // The quarters meet at twice the display's column 160 and row 120.
    EXPECT_EQ(hi.r(2 * 160 - 1, 60), hi.r(80, 60));
    EXPECT_EQ(hi.g(2 * 160, 60), hi.g(480, 60));
    EXPECT_EQ(hi.b(80, 2 * 120), hi.b(80, 360));
    EXPECT_EQ(hi.r(80, 2 * 120 - 1), hi.r(80, 120));
    run.child->stop(SIGKILL, 10);
}

TEST(PictureHeadless, PresentShotWithAWindow) {
    ScratchDir dir("debug_picture_present");
    ASSERT_TRUE(dir.ok());
    ServedRun run = start_served(dir, "--present --window 320x240 --disc " + shell_word(kTour) + kCardArgs,
                                 "SDL_VIDEO_DRIVER=offscreen ");
    ASSERT_TRUE(run.child) << dir.read("out.txt") << dir.read("err.txt");
    ASSERT_TRUE(wait_for_card(dir)) << dir.read("err.txt");
    JsonValue r = ask(run, cmd("present_shot", "\"path\":\"" + dir.file("p.png") + "\""));
    ASSERT_TRUE(r["ok"].boolean) << dir.read("err.txt");
    EXPECT_TRUE(r["staged"].boolean);
    const double seq = r["seq"].number;
    JsonValue s;
    for (int i = 0; i < 600; ++i) {  // until the present path has taken it
        s = ask(run, cmd("present_shot_seq", ""));
        if (s["seq"].number != seq) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(s["seq"].number, seq + 1);
    EXPECT_EQ(s["wrote"].number, 1);
    const png_read::Image img = png_read::decode(dir.read("p.png"));
    EXPECT_TRUE(img.ok) << img.error;
    run.child->stop(SIGKILL, 10);
}

}  // namespace
