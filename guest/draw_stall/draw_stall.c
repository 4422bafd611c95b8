/* A game that draws every frame, then hangs for a while, then draws again,
 * for the post-load probe: on a 320x240 display, a fill of the picture
 * each frame (three GP0 words, its colour moving on); during frames
 * DRAW_STALL_FROM to DRAW_STALL_TO - 1 no GP0 command at all, each of the
 * first DRAW_STALL_WAITS of those frames waited for in a function of its
 * own, the rest in the first of them; then drawing again until
 * DRAW_STALL_FRAMES, and the run ends (psx_end_run).
 *
 * Vertical blank polled on I_STAT with its interrupt masked. Mailbox:
 * result[0] the frames run, result[1] the frames drawn. */
#include <stdint.h>

#include "draw_stall.h"
#include "mailbox.h"
#include "psx.h"

/* The stall's waits: one frame each, a different code address each (their
 * marks keep the compiler from folding them into one). */
#define STALL_WAIT(n)                                                   \
    static void __attribute__((noinline)) stall_wait_##n(void)          \
    {                                                                   \
        mailbox_set_result(2, 0x100u + (n));                            \
        vblank_wait_polled();                                           \
    }
STALL_WAIT(0)
STALL_WAIT(1)
STALL_WAIT(2)
STALL_WAIT(3)
STALL_WAIT(4)
STALL_WAIT(5)
STALL_WAIT(6)
STALL_WAIT(7)
STALL_WAIT(8)
STALL_WAIT(9)

static void (*const s_waits[DRAW_STALL_WAITS])(void) = {
    stall_wait_0, stall_wait_1, stall_wait_2, stall_wait_3, stall_wait_4,
    stall_wait_5, stall_wait_6, stall_wait_7, stall_wait_8, stall_wait_9,
};

static void fill(uint32_t frame)
{
    gpu_gp0_ready(0x02000000 | gpu_rgb(frame & 0xFFu, 0x40, 0x80));
    gpu_gp0_ready(gpu_xy(0, 0));
    gpu_gp0_ready(gpu_xy(320, 240));
}

int main(void)
{
    uint32_t drawn = 0;
    gpu_display_320x240();
    irq_disable(1u << IRQ_VBLANK);

    for (uint32_t frame = 1; frame <= DRAW_STALL_FRAMES; frame++) {
        if (frame >= DRAW_STALL_FROM && frame < DRAW_STALL_TO) {
            const uint32_t k = frame - DRAW_STALL_FROM;
            s_waits[k < DRAW_STALL_WAITS ? k : 0]();
        } else {
            fill(frame);
            drawn++;
            vblank_wait_polled();
        }
        mailbox_set_result(0, frame);
        mailbox_set_result(1, drawn);
    }
    psx_end_run(0);
}
