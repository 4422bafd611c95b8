/* The 2D picture of a widened frame, on a 320x240 15-bit display at (0,0)
 * with the drawing area (0,0)-(319,239) and offset (0,0). Waits four
 * frames first, so that widescreen has engaged at game start, then for
 * four frames draws, over a black fill, through a linked-list DMA on
 * channel 2: a blue full-screen backdrop (a shaded quad (0,0) (320,0)
 * (0,240) (320,240), one colour) and a yellow 20x16 HUD rectangle at
 * (300,100). A native-wide frame with nw_hud_corners and nw_backdrop
 * moves the rectangle into the right margin and stretches the backdrop
 * over the whole wide surface.
 *
 * Then stores the backdrop x 0 through the SH at its listed backdrop x
 * site (backdrop_site.S) and prints what was stored:
 *
 *   ws_2d backdrop x=X
 *   ws_2d done
 *
 * X is 0 at 4:3, 40 in 16:9 squash, -53 in 16:9 native-wide.
 * Mailbox: result[0] the frames drawn, result[1] the stored x. */
#include <stdint.h>

#include "list_frames.h"
#include "mailbox.h"
#include "psx.h"
#include "tty.h"

void ws_store_backdrop_x(volatile int16_t *dst, int x);

/* Packets: a tag word (word count << 24 | next address) and the command. */
static uint32_t s_backdrop[9], s_hud[4];
static volatile int16_t s_backdrop_x = 0x7FFF;

static void build_list(void)
{
    const uint32_t blue = gpu_rgb(0, 0, 248);
    s_backdrop[0] = (8u << 24) | ((uint32_t)s_hud & 0x00FFFFFFu);
    s_backdrop[1] = 0x38000000 | blue;
    s_backdrop[2] = gpu_xy(0, 0);
    s_backdrop[3] = blue;
    s_backdrop[4] = gpu_xy(320, 0);
    s_backdrop[5] = blue;
    s_backdrop[6] = gpu_xy(0, 240);
    s_backdrop[7] = blue;
    s_backdrop[8] = gpu_xy(320, 240);
    s_hud[0] = (3u << 24) | 0x00FFFFFFu;
    s_hud[1] = 0x60000000 | gpu_rgb(248, 248, 0);
    s_hud[2] = gpu_xy(300, 100);
    s_hud[3] = gpu_xy(20, 16);
}

int main(void)
{
    build_list();
    gpu_show_list_frames(s_backdrop, 4);

    ws_store_backdrop_x(&s_backdrop_x, 0);
    mailbox_set_result(1, (uint32_t)(int32_t)s_backdrop_x);
    tty_printf("ws_2d backdrop x=%d\n", s_backdrop_x);
    tty_printf("ws_2d done\n");
    return 0;
}
