/* A 3D-looking scene with a group of icons over it, on a 320x240 15-bit
 * display at (0,0) with the drawing area (0,0)-(319,239) and offset (0,0).
 * Waits four frames first, so that widescreen has engaged at game start,
 * then for four frames draws, over a black fill, an ordering table by a
 * linked-list DMA on channel 2: slot 0, two shaded triangles (the world),
 * slot 1, and in that last slot three yellow 12x12 icons at x 272, 288 and
 * 304, y 20, drawn over everything. With the automatic UI squash the icons
 * are found ahead of the list's execution and squeezed towards the right
 * edge; the world stays as it is.
 *
 * Prints "ws_ui done". Mailbox: result[0] the frames drawn. */
#include <stdint.h>

#include "list_frames.h"
#include "mailbox.h"
#include "psx.h"
#include "tty.h"

/* Nodes: a tag word (word count << 24 | next address) and the commands. */
static uint32_t s_slot0[1], s_world[13], s_slot1[1], s_icons[10];

static uint32_t link(const uint32_t *next) { return (uint32_t)next & 0x00FFFFFFu; }

static void build_list(void)
{
    s_slot0[0] = link(s_world);
    s_world[0] = (12u << 24) | link(s_slot1);
    const uint32_t world[12] = {
        0x30000000 | gpu_rgb(200, 0, 0), gpu_xy(20, 220),  gpu_rgb(0, 200, 0), gpu_xy(160, 60),
        gpu_rgb(0, 0, 200),              gpu_xy(300, 220), 0x30000000 | gpu_rgb(0, 80, 160),
        gpu_xy(60, 230),                 gpu_rgb(80, 0, 160), gpu_xy(160, 120), gpu_rgb(160, 80, 0),
        gpu_xy(260, 230),
    };
    for (uint32_t i = 0; i < 12; i++) s_world[1 + i] = world[i];
    s_slot1[0] = link(s_icons);
    s_icons[0] = (9u << 24) | 0x00FFFFFFu;
    for (uint32_t i = 0; i < 3; i++) {
        s_icons[1 + 3 * i] = 0x60000000 | gpu_rgb(248, 248, 0);
        s_icons[2 + 3 * i] = gpu_xy(272 + 16 * i, 20);
        s_icons[3 + 3 * i] = gpu_xy(12, 12);
    }
}

int main(void)
{
    build_list();
    gpu_show_list_frames(s_slot0, 4);
    tty_printf("ws_ui done\n");
    return 0;
}
