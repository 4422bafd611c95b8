/* The demo's music (demo_music.h). */
#include "demo_music.h"

#include "cd_polled.h"
#include "demo_tune.h"
#include "psx.h"
#include "trig.h"
#include "tty.h"

/* ---- Instruments. ----------------------------------------------------------------- */

/* One ADPCM block a waveform: a header byte (shift 0, filter 0: each
 * sample is its signed nibble << 12), a flag byte (loop start, repeat,
 * loop end: the block loops on itself) and 28 nibbles, low nibble first. */
#define BLOCK_BYTES 16
#define FLAGS_LOOP_HERE 0x07u

enum { LEAD, BASS, ARP, VOICES };

/* Harmonic amplitudes of each instrument (fundamental, 2nd, 3rd), in 1/8. */
static const uint8_t s_harmonics[VOICES][3] = {
    {8, 2, 0}, /* lead: a sine with a little octave */
    {8, 4, 3}, /* bass: towards a saw */
    {8, 0, 0}, /* arpeggio: a sine */
};

static uint8_t s_blocks[VOICES][BLOCK_BYTES] __attribute__((aligned(4)));

/* Sound RAM: the instruments after the capture buffers; the reverb's work
 * area at the end (the "room" preset needs 0x26C0 bytes). */
#define SOUND_ADDR 0x1000u
#define REVERB_BYTES 0x26C0u
#define REVERB_BASE (0x80000u - REVERB_BYTES)

static void instrument_make(uint8_t *block, const uint8_t *harmonics)
{
    int32_t wave[DEMO_WAVE_PERIOD], peak = 1;
    for (uint32_t k = 0; k < DEMO_WAVE_PERIOD; k++) {
        int32_t v = 0;
        for (uint32_t h = 0; h < 3; h++)
            v += harmonics[h] * isin((h + 1) * k * 4096u / DEMO_WAVE_PERIOD);
        wave[k] = v;
        if (v > peak) peak = v;
        if (-v > peak) peak = -v;
    }
    block[0] = 0x00;
    block[1] = FLAGS_LOOP_HERE;
    for (uint32_t k = 0; k < DEMO_WAVE_PERIOD; k++) {
        /* -7..7, rounded to the nearest */
        const int32_t scaled = wave[k] * 14 / peak;
        const int32_t nibble = (scaled + (scaled < 0 ? -1 : 1)) / 2;
        const uint32_t bits = (uint32_t)nibble & 0xFu;
        block[2 + k / 2] |= (uint8_t)(k & 1 ? bits << 4 : bits);
    }
}

/* ---- Voices and the reverb. ------------------------------------------------------- */

/* Voice volume and ADSR of each instrument. ADSR_LO: attack linear (shift
 * in bits 10-14, step 8-9), decay shift in 4-7, sustain level in 0-3;
 * ADSR_HI: sustain exponential and decreasing (bits 15, 14), its shift in
 * 8-12, release linear with its shift in 0-4. */
static const struct {
    uint16_t volume, adsr_lo, adsr_hi;
} s_voice[VOICES] = {
    {0x2400, 0x245B, 0xCD0C}, /* lead: quick attack, a slow fade */
    {0x2400, 0x2069, 0xCE0A}, /* bass */
    {0x0C00, 0x2847, 0xCC0C}, /* arpeggio: soft */
};

/* The reverb's "room": its 32 registers from 0x1F801DC0 (distances,
 * volumes and the work area's cells), the work area at mBASE * 8. */
#define SPU_REVERB_BASE PSX_REG16(0x1F801DA2)
#define SPU_REVERB_REG(i) PSX_REG16(0x1F801DC0u + 2u * (i))
#define SPU_CTRL_REVERB 0x0080u
static const uint16_t s_room[32] = {
    0x007D, 0x005B, 0x6D80, 0x54B8, 0xBED0, 0x0000, 0x0000, 0xBA80,
    0x5800, 0x5300, 0x04D6, 0x0333, 0x03F0, 0x0227, 0x0374, 0x01EF,
    0x0334, 0x01B5, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0000, 0x0000, 0x01B4, 0x0136, 0x00B8, 0x005C, 0x8000, 0x8000,
};

/* Zeros for the reverb's work area, which holds what was there before. */
static uint8_t s_zeros[1024] __attribute__((aligned(4)));

/* ---- The tune. -------------------------------------------------------------------- */

/* A step: 0 holds what sounds, OFF keys the voice off, else a new note. */
#define OFF 1
#define ____ 0

static const uint16_t s_tune[VOICES][DEMO_TUNE_STEPS] = {
    /* lead: A minor, F, C, G */
    {DEMO_FIRST_PITCH, ____, ____, OFF, PITCH_C5, ____, PITCH_D5, PITCH_E5,
     PITCH_D5, ____, PITCH_C5, PITCH_A4, PITCH_C5, ____, ____, OFF,
     PITCH_G4, ____, PITCH_A4, PITCH_C5, PITCH_D5, ____, PITCH_E5, ____,
     PITCH_C5, PITCH_A4, PITCH_G4, PITCH_E4, PITCH_A4, ____, ____, OFF},
    /* bass, from step 4 */
    {OFF, ____, ____, ____, PITCH_A2, ____, PITCH_E3, ____,
     PITCH_F2, ____, PITCH_C3, ____, PITCH_F2, ____, PITCH_C3, ____,
     PITCH_C3, ____, PITCH_G3, ____, PITCH_C3, ____, PITCH_G3, ____,
     PITCH_G2, ____, PITCH_D3, ____, PITCH_A2, ____, PITCH_E3, ____},
    /* arpeggio, from the second bar */
    {OFF, ____, ____, ____, ____, ____, ____, ____,
     PITCH_A3, PITCH_C4, PITCH_F4, PITCH_C4, PITCH_A3, PITCH_C4, PITCH_F4, PITCH_C4,
     PITCH_C4, PITCH_E4, PITCH_G4, PITCH_E4, PITCH_C4, PITCH_E4, PITCH_G4, PITCH_E4,
     PITCH_B3, PITCH_D4, PITCH_G4, PITCH_D4, PITCH_A3, PITCH_C4, PITCH_E4, PITCH_C4},
};

static uint32_t s_frame, s_step, s_pass;

/* ---- The CD. ---------------------------------------------------------------------- */

/* Answers the drive still owes (the end of a track that played out). */
static void cd_drain(void)
{
    uint8_t stat;
    cd_select(1);
    while (CD_REG3 & 7u)
        cd_polled_next_irq(&stat);
}

void demo_music_play_cd(void)
{
    const uint8_t track = cd_bcd(DEMO_CD_TRACK);
    cd_drain();
    if (cd_polled_command(CD_CMD_PLAY, &track, 1) == CD_INT_ACK)
        tty_printf("demo: cd track %u\n", DEMO_CD_TRACK);
    else
        tty_printf("demo: cd track %u refused\n", DEMO_CD_TRACK);
}

/* ---- Start-up and steps. ---------------------------------------------------------- */

void demo_music_init(void)
{
    for (uint32_t v = 0; v < VOICES; v++)
        instrument_make(s_blocks[v], s_harmonics[v]);
    spu_dma_upload(SOUND_ADDR, s_blocks, VOICES);
    for (uint32_t at = REVERB_BASE; at < 0x80000u; at += sizeof s_zeros)
        spu_dma_upload(at, s_zeros, sizeof s_zeros / BLOCK_BYTES);

    SPU_MAIN_VOL_L = 0x3FFF;
    SPU_MAIN_VOL_R = 0x3FFF;
    for (uint32_t v = 0; v < VOICES; v++) {
        SPU_VOICE_VOL_L(v) = s_voice[v].volume;
        SPU_VOICE_VOL_R(v) = s_voice[v].volume;
        SPU_VOICE_START(v) = (uint16_t)((SOUND_ADDR + v * BLOCK_BYTES) / 8u);
        SPU_VOICE_REPEAT(v) = (uint16_t)((SOUND_ADDR + v * BLOCK_BYTES) / 8u);
        SPU_VOICE_ADSR_LO(v) = s_voice[v].adsr_lo;
        SPU_VOICE_ADSR_HI(v) = s_voice[v].adsr_hi;
    }
    SPU_REVERB_BASE = (uint16_t)(REVERB_BASE / 8u);
    for (uint32_t i = 0; i < 32; i++)
        SPU_REVERB_REG(i) = s_room[i];
    SPU_REVERB_VOL_L = 0x1400;
    SPU_REVERB_VOL_R = 0x1400;
    SPU_REVERB_ON_LO = (1u << LEAD) | (1u << ARP);
    SPU_CD_VOL_L = 0x2000;
    SPU_CD_VOL_R = 0x2000;
    SPU_CTRL = SPU_CTRL_ENABLE | SPU_CTRL_UNMUTE | SPU_CTRL_REVERB | SPU_CTRL_CD_AUDIO;

    cd_polled_open();
    const uint8_t normal_speed = 0;
    cd_drain();
    cd_polled_command(CD_CMD_SETMODE, &normal_speed, 1);
    cd_polled_set_volumes(0x80, 0x00, 0x00, 0x80);
}

void demo_music_frame(void)
{
    if (s_frame++ % DEMO_STEP_FRAMES != 0)
        return;
    uint16_t on = 0, off = 0;
    for (uint32_t v = 0; v < VOICES; v++) {
        const uint16_t note = s_tune[v][s_step];
        if (note == OFF) {
            off |= (uint16_t)(1u << v);
        } else if (note != ____) {
            SPU_VOICE_PITCH(v) = note;
            on |= (uint16_t)(1u << v);
        }
    }
    if (off)
        SPU_KEY_OFF_LO = off;
    if (on)
        SPU_KEY_ON_LO = on;
    if (s_pass == 0 && s_step == DEMO_CD_STEP)
        demo_music_play_cd();
    if (++s_step == DEMO_TUNE_STEPS) {
        s_step = 0;
        s_pass++;
    }
}
