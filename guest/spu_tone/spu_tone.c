/* A tone from the SPU: one ADPCM block of 28 samples, 14 high and 14 low
 * (a square wave), whose flags loop it on itself, uploaded to sound RAM at
 * 0x1000 by DMA channel 4 and played by voice 0. Vertical blanks, polled in
 * I_STAT with every interrupt masked, time it:
 *   20 frames at pitch 0x1000 (a sample an output frame: 44,100 / 28 =
 *             1,575 Hz),
 *   20 frames at pitch 0x0800 (787.5 Hz),
 *   20 frames at half the voice volume,
 *   20 frames at the full volume again,
 * each change made right after a vertical blank. Then it prints
 * "spu_tone done"; mailbox result[0] is ENDX (bit 0: the voice started its
 * looping block), result[1] the envelope level of voice 0. */
#include <stdint.h>

#include "mailbox.h"
#include "psx.h"
#include "tty.h"

#define SOUND_ADDR 0x1000u
#define FULL_VOLUME 0x3FFFu

/* Shift 0, filter 0; flags: loop start, repeat, loop end. Nibbles 7 and
 * 9 (-7), low nibble first. */
static const uint8_t s_block[16] __attribute__((aligned(4))) = {
    0x00, 0x07, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99,
};

static void wait_vblanks(int n)
{
    while (n-- > 0) {
        irq_ack(1u << IRQ_VBLANK);
        while (!(I_STAT & (1u << IRQ_VBLANK))) {}
    }
}

int main(void)
{
    spu_dma_upload(SOUND_ADDR, s_block, 1);

    SPU_MAIN_VOL_L = FULL_VOLUME;
    SPU_MAIN_VOL_R = FULL_VOLUME;
    SPU_VOICE_VOL_L(0) = FULL_VOLUME;
    SPU_VOICE_VOL_R(0) = FULL_VOLUME;
    SPU_VOICE_PITCH(0) = 0x1000;
    SPU_VOICE_START(0) = SOUND_ADDR / 8u;
    SPU_VOICE_REPEAT(0) = SOUND_ADDR / 8u;
    /* Attack linear at rate 0, decay shift 15 into sustain level 15, the
     * sustain at rate 127 (it holds), release shift 0. */
    SPU_VOICE_ADSR_LO(0) = 0x00FF;
    SPU_VOICE_ADSR_HI(0) = 0x1FC0;

    wait_vblanks(1);
    SPU_KEY_ON_LO = 1;
    wait_vblanks(20);
    SPU_VOICE_PITCH(0) = 0x0800;
    wait_vblanks(20);
    SPU_VOICE_VOL_L(0) = FULL_VOLUME / 2;
    SPU_VOICE_VOL_R(0) = FULL_VOLUME / 2;
    wait_vblanks(20);
    SPU_VOICE_VOL_L(0) = FULL_VOLUME;
    SPU_VOICE_VOL_R(0) = FULL_VOLUME;
    wait_vblanks(20);

    mailbox_set_result(0, SPU_ENDX_LO);
    mailbox_set_result(1, SPU_VOICE_ADSR_VOL(0));
    tty_printf("spu_tone done\n");
    return 0;
}
