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
#include "pad_polled.h"
#include "psx.h"
#include "tty.h"

#define SOUND_ADDR 0x1000u
#define FULL_VOLUME 0x3FFFu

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
    spu_dma_upload(SOUND_ADDR, s_block, 1);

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

int main(void)
{
    uint32_t crossed = 0;
    int present;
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
        const int cross = (pad_polled_read(&present) & PAD_CROSS) != 0;
        if (cross && crossed++ == 0) tty_printf("host_road: cross\n");
        fill(cross ? ROAD_COLOUR_CROSS : ROAD_COLOUR_IDLE);
        mailbox_set_result(0, frame);
        mailbox_set_result(1, crossed);
    }
    psx_end_run(0);
}
