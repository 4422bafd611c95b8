/* The game's own visibility tests, as a game has them, at known addresses
 * (cull_sites.S; game.toml lists them, see ../ws_game_toml.py), and one
 * perspective transform, on a 320x240 display. Waits four frames first, so
 * that widescreen has engaged at game start, then runs every test once and
 * prints its answers:
 *
 *   ws_cull cmp slti=A slti_lower=B range=C vxrange=D depth=E
 *   ws_cull add bias=A bias_lower=B left=C right=D player=0xE
 *   ws_cull keep slt=A sltiu=B negsub=C bltz=D bgez=E bne=F
 *   ws_cull load edge=A,B,C half=D plane=E xclip=F
 *   ws_cull rtps sx=X sy=Y
 *   ws_cull done
 *
 * Plain (4:3) answers: cmp 0 1 0 0 0, add 110 90 -160 160 0x01400000,
 * keep 0 1 -20 1 0 1, load 0,320,100 320 4096 200, rtps 260 170.
 * Mailbox: result[0] SXY2 of the transform, result[1] the frames waited. */
#include <stdint.h>

#include "gte.h"
#include "mailbox.h"
#include "psx.h"
#include "tty.h"

int ws_slti(int x);
int ws_slti_lower(int x);
int ws_range(unsigned x);
int ws_vxrange(int x);
int ws_depth(int z);
int ws_bias(int x);
int ws_bias_lower(int x);
int ws_left_edge(void);
int ws_right_edge(void);
int ws_player_bound(void);
int ws_keep_slt(int a, int b);
int ws_keep_sltiu(unsigned x);
int ws_negsub(int x);
int ws_bltz(int x);
int ws_bgez(int x);
int ws_keep_bne(int a, int b);
int ws_clip_edge(const volatile int *p);
int ws_clip_edge_half(const volatile short *p);
int ws_plane_nx(const volatile int *p);
int ws_xclip(const volatile int *p);

static volatile int s_edges[3] = {0, 320, 100};
static volatile short s_half_edge = 320;
static volatile int s_plane = 4096;
static volatile int s_xclip = 200;

/* Identity rotation, translation (0, 0, 1000), H = 1000, offset (160, 120),
 * V0 = (100, 50, 0): the point lands 100 pixels right of OFX. */
static uint32_t rtps(void)
{
    gte_enable();
    gte_set_ctrl(0, gte_pair(0x1000, 0));
    gte_set_ctrl(1, gte_pair(0, 0));
    gte_set_ctrl(2, gte_pair(0x1000, 0));
    gte_set_ctrl(3, gte_pair(0, 0));
    gte_set_ctrl(4, 0x1000);
    gte_set_ctrl(5, 0);
    gte_set_ctrl(6, 0);
    gte_set_ctrl(7, 1000);
    gte_set_ctrl(24, 160u << 16);
    gte_set_ctrl(25, 120u << 16);
    gte_set_ctrl(26, 1000);
    gte_set_data(0, gte_pair(100, 50));
    gte_set_data(1, 0);
    gte_command(GTE_CMD_RTPS);
    return gte_get_data(14);
}

int main(void)
{
    gpu_display_320x240();
    irq_disable(1u << IRQ_VBLANK);
    uint32_t frames = 0;
    for (; frames < 4; frames++) vblank_wait_polled();
    mailbox_set_result(1, frames);

    tty_printf("ws_cull cmp slti=%d slti_lower=%d range=%d vxrange=%d depth=%d\n", ws_slti(330),
               ws_slti_lower(-20), ws_range(340), ws_vxrange(-10), ws_depth(350));
    tty_printf("ws_cull add bias=%d bias_lower=%d left=%d right=%d player=0x%08x\n", ws_bias(100),
               ws_bias_lower(100), ws_left_edge(), ws_right_edge(), ws_player_bound());
    tty_printf("ws_cull keep slt=%d sltiu=%d negsub=%d bltz=%d bgez=%d bne=%d\n", ws_keep_slt(5, 3),
               ws_keep_sltiu(3), ws_negsub(20), ws_bltz(-40), ws_bgez(-40), ws_keep_bne(1, 2));
    tty_printf("ws_cull load edge=%d,%d,%d half=%d plane=%d xclip=%d\n", ws_clip_edge(&s_edges[0]),
               ws_clip_edge(&s_edges[1]), ws_clip_edge(&s_edges[2]), ws_clip_edge_half(&s_half_edge),
               ws_plane_nx(&s_plane), ws_xclip(&s_xclip));
    const uint32_t sxy = rtps();
    mailbox_set_result(0, sxy);
    tty_printf("ws_cull rtps sx=%d sy=%d\n", (int16_t)(sxy & 0xFFFF), (int16_t)(sxy >> 16));
    tty_printf("ws_cull done\n");
    return 0;
}
