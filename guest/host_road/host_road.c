/* The host frame's road: what a game does with the host at every frame.
 *   - The display: 320x240 NTSC, 15-bit, filled every frame with
 *     ROAD_COLOUR_IDLE, or ROAD_COLOUR_CROSS while cross is held on the pad
 *     in port 1 (read through serial port 0 after each vertical blank).
 *   - The sound: voice 0 plays a looped square wave (one ADPCM block of
 *     ROAD_TONE_PERIOD samples, half high, half low) at ROAD_TONE_PITCH from
 *     the first frame on.
 *   - The end: after ROAD_FRAMES vertical blanks (the BIOS's vblank event)
 *     it jumps to address 0, which ends the runtime's run.
 * TTY: "host_road: running", then "host_road: cross" the first frame cross
 * is seen. Mailbox: result[0] the frames run, result[1] the frames with
 * cross held. */
#include <stdint.h>

#include "bios.h"
#include "host_road.h"
#include "mailbox.h"
#include "psx.h"
#include "tty.h"

#define SOUND_ADDR 0x1000u
#define FULL_VOLUME 0x3FFFu
#define PAD_CROSS 0x4000u /* 1 = pressed (the pad sends it inverted) */
#define PAD_SPINS 2000    /* status polls before a byte counts as unanswered */

/* Shift 0, filter 0; flags: loop start, repeat, loop end. 14 samples of +7
 * then 14 of -7 (nibbles low first). */
static const uint8_t s_block[16] __attribute__((aligned(4))) = {
    0x00, 0x07, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99,
};

static uint32_t s_vsync_event;

/* The fill rectangle is in VRAM coordinates: no drawing area or offset. */
static void fill(uint32_t colour)
{
    gpu_gp0_ready(0x02000000 | colour);
    gpu_gp0(gpu_xy(0, 0));
    gpu_gp0(gpu_xy(320, 240));
}

static void tone_start(void)
{
    SPU_CTRL = SPU_CTRL_ENABLE | SPU_CTRL_UNMUTE | SPU_CTRL_DMA_WRITE;
    SPU_XFER_CTRL = 0x0004;
    SPU_XFER_ADDR = SOUND_ADDR / 8u;
    dma_channel_enable(DMA_SPU);
    DMA_MADR(DMA_SPU) = (uint32_t)s_block;
    DMA_BCR(DMA_SPU) = (1u << 16) | 4u; /* one block of four words */
    DMA_CHCR(DMA_SPU) = DMA_CHCR_START | DMA_CHCR_SYNC_BLOCK | DMA_CHCR_FROM_RAM;
    dma_wait(DMA_SPU);
    SPU_CTRL = SPU_CTRL_ENABLE | SPU_CTRL_UNMUTE;

    SPU_MAIN_VOL_L = FULL_VOLUME;
    SPU_MAIN_VOL_R = FULL_VOLUME;
    SPU_VOICE_VOL_L(0) = FULL_VOLUME;
    SPU_VOICE_VOL_R(0) = FULL_VOLUME;
    SPU_VOICE_PITCH(0) = ROAD_TONE_PITCH;
    SPU_VOICE_START(0) = SOUND_ADDR / 8u;
    SPU_VOICE_REPEAT(0) = SOUND_ADDR / 8u;
    /* Attack linear at rate 0, sustain level 15 held at rate 127. */
    SPU_VOICE_ADSR_LO(0) = 0x00FF;
    SPU_VOICE_ADSR_HI(0) = 0x1FC0;
    SPU_KEY_ON_LO = 1;
}

static int pad_exchange(uint8_t out, uint8_t *in)
{
    int spins = 0;
    while (!(JOY_STAT & JOY_STAT_TX_READY))
        if (++spins > PAD_SPINS) return 0;
    JOY_DATA = out;
    spins = 0;
    while (!(JOY_STAT & JOY_STAT_RX_READY))
        if (++spins > PAD_SPINS) return 0;
    *in = JOY_DATA;
    return 1;
}

/* The pad's buttons, 1 = pressed; 0 without an answer. */
static uint16_t pad_buttons(void)
{
    uint8_t id = 0, tag = 0, lo = 0xFF, hi = 0xFF, dummy;
    JOY_MODE = 0x000D; /* 8 data bits, baud factor 1 */
    JOY_BAUD = 0x0088; /* 250 kHz */
    JOY_CTRL = JOY_CTRL_TX_ENABLE | JOY_CTRL_SELECT;
    int ok = pad_exchange(0x01, &dummy) && pad_exchange(0x42, &id) && pad_exchange(0x00, &tag) &&
             pad_exchange(0x00, &lo) && pad_exchange(0x00, &hi);
    JOY_CTRL = 0;
    if (!ok || tag != 0x5A) return 0;
    return (uint16_t)~(lo | (hi << 8));
}

int main(void)
{
    uint32_t crossed = 0;
    tty_printf("host_road: running\n");
    gpu_display_320x240();
    fill(ROAD_COLOUR_IDLE);
    tone_start();

    bios_enter_critical_section();
    s_vsync_event = bios_open_event(RCNT_COUNTER(3), EVENT_TYPE_INTR, EVENT_MODE_READY, 0);
    bios_enable_event(s_vsync_event);
    bios_start_rcnt(RCNT_COUNTER(3));
    bios_exit_critical_section();

    for (uint32_t frame = 1; frame <= ROAD_FRAMES; frame++) {
        bios_wait_event(s_vsync_event);
        const int cross = (pad_buttons() & PAD_CROSS) != 0;
        if (cross && crossed++ == 0) tty_printf("host_road: cross\n");
        fill(cross ? ROAD_COLOUR_CROSS : ROAD_COLOUR_IDLE);
        mailbox_set_result(0, frame);
        mailbox_set_result(1, crossed);
    }
    psx_end_run(0);
}
