/* The game's angular visibility tests at known addresses (cone_sites.S;
 * game.toml lists them, see ../ws_game_toml.py), and a screen-bounds cull
 * that game.toml does not list, on a 320x240 display. Waits four frames
 * first, so that widescreen has engaged at game start, then runs each once
 * and prints its answers:
 *
 *   ws_cone angle=A cone=B,C auto=D
 *   ws_cone done
 *
 * A: the view's half-angle, 512 (45 degrees in Q12 units). B and C: whether
 * the aspect cone culls an object at x 120, depth 100 whose cosine 707 the
 * game rejects against 724, and one behind the camera (depth -100); the
 * camera looks along +z (ws_cone_forward). D: whether (330, 100) lies on
 * the 320x224 screen.
 *
 * Plain (4:3) answers: angle=512 cone=1,1 auto=0. Mailbox: result[0] the
 * frames waited, result[1] the forward vector's address. */
#include <stdint.h>

#include "mailbox.h"
#include "psx.h"
#include "tty.h"

struct cone_probe {
    int32_t cos, threshold;
    uint32_t object;
    int16_t x, z, y, pad;
};

int ws_view_angle(void);
int ws_cone_cull(const struct cone_probe *p);
int ws_auto_cull(int x, int y);

/* The camera's forward vector (F0, F1 horizontal, F2 vertical; 4096 long)
 * and the objects (their type byte first), at addresses game.toml names. */
volatile int16_t ws_cone_forward[3] = {0, 4096, 0};
volatile uint8_t ws_cone_objects[2][16] = {{1}, {1}};

int main(void)
{
    gpu_display_320x240();
    irq_disable(1u << IRQ_VBLANK);
    uint32_t frames = 0;
    for (; frames < 4; frames++) vblank_wait_polled();
    mailbox_set_result(0, frames);
    mailbox_set_result(1, (uint32_t)ws_cone_forward);

    const struct cone_probe ahead = {707, 724, (uint32_t)ws_cone_objects[0], 120, 100, 0, 0};
    const struct cone_probe behind = {707, 724, (uint32_t)ws_cone_objects[1], 120, -100, 0, 0};
    tty_printf("ws_cone angle=%d cone=%d,%d auto=%d\n", ws_view_angle(), ws_cone_cull(&ahead),
               ws_cone_cull(&behind), ws_auto_cull(330, 100));
    tty_printf("ws_cone done\n");
    return 0;
}
