/* The sound processor: 512 KiB of sound RAM, the register file at
 * 0x1F801C00-0x1F801DFF (and the read-only voice volumes at
 * 0x1F801E00-0x1F801E5F), 24 voices playing 4-bit ADPCM blocks with
 * Gaussian interpolation, ADSR envelopes and volume sweeps, the noise
 * generator, the transfer port and DMA channel 4, the address interrupt
 * (interrupt 9), the reverb unit in its work area, the four capture
 * buffers, the CD-audio input ring, the snapshot (machine snapshot sections
 * 9 and 10) and the records the debug server reads.
 *
 * The SPU has no clock of its own: the host's audio pump calls spu_render
 * with the 44,100 Hz frames the elapsed guest time is worth (768 guest
 * cycles a frame). Emulation thread only; no locks. */
#ifndef PSX_DEVICES_SPU_H
#define PSX_DEVICES_SPU_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SPU_RAM_BYTES 0x80000u
#define SPU_VOICES 24
#define SPU_REG_BASE 0x1F801C00u
#define SPU_CD_RING_FRAMES 352800u /* eight seconds at 44,100 Hz */
#define SPU_EVENT_RING 1048576u
#define SPU_SNAPSHOT_BYTES 3120u

/* ---- life cycle, registers, transfers ------------------------------------------- */

/* Clears sound RAM, registers, voices, sweeps, latches, noise, the interrupt
 * flag, the transfer address, reverb and capture state, the statistics, the
 * event ring and the CD-audio ring with its counters, and resets the float
 * shadow. */
void spu_init(void);
/* 16-bit register read; 0 outside the two windows. */
uint32_t spu_read(uint32_t address);
/* 16-bit register write (the low 16 bits of value); ignored outside the
 * 512 bytes from 0x1F801C00. Each write is noted as audio event kind 1. */
void spu_write(uint32_t address, uint32_t value);
/* SPUCNT without side effects. */
uint32_t spu_ctrl_read(void);

/* DMA channel 4: one word at the transfer address, which advances by 4.
 * There is no FIFO and no delay. */
void spu_dma_write(uint32_t word);
uint32_t spu_dma_read(void);
int spu_dma_ready(void); /* always 1 */

/* Renders count stereo frames (left, right) at 44,100 Hz into frames;
 * nothing for a null buffer or a count of 0 or less. */
void spu_render(int16_t *frames, int count);

/* Sound RAM (0x80000 bytes), for snapshots and digests. */
uint8_t *spu_get_ram_ptr(void);
const uint8_t *spu_get_ram(void);
uint32_t spu_get_ram_bytes(void);
/* Copies up to length bytes from address, cut at the end of sound RAM;
 * answers the bytes copied (0 for an address above 0x7FFFF or no buffer). */
uint32_t spu_ram_peek(uint32_t address, uint8_t *out, uint32_t length);

/* ---- CD audio: 44,100 Hz stereo frames from the CD-ROM -------------------------- */

/* Appends count frames (left, right); the oldest frames make room when the
 * ring would hold more than SPU_CD_RING_FRAMES (counted as overflow). */
void spu_cd_audio_push(const int16_t *frames, int count);
/* Empties the ring (contents zeroed) and zeroes its positions and counters. */
void spu_cd_audio_reset(void);

/* ---- snapshot (machine snapshot section 9; sound RAM is section 10) ------------- */

uint32_t spu_snapshot_bytes(void); /* SPU_SNAPSHOT_BYTES */
/* The 3,120-byte little-endian record; nothing without a buffer. */
void spu_snapshot_write(uint8_t *out);
/* 1 after restoring every field; 0 for a null buffer, another length or a
 * record the SPU can never hold (a voice's sample index outside 0-28 or its
 * envelope phase above 3, a capture position that is odd or above 0x3FE),
 * with the live state unchanged. */
int spu_snapshot_read(const uint8_t *data, uint32_t length);
/* Why the last spu_snapshot_read returned 0: one line without a final full
 * stop, for the caller to print; NULL before any refusal and after a read
 * that restored. Valid until the next read. */
const char *spu_snapshot_refusal(void);
/* CRC-32 of the record's register bytes (0-511), voice bytes (512-3055) and
 * global bytes (3056-3119). */
void spu_snapshot_part_digests(uint32_t out[3]);

/* ---- debug records and the SPU event ring ------------------------------------- */

typedef struct SpuDebugInfo {
    uint32_t spucnt;
    uint32_t active_mask;
    int16_t main_vol_l, main_vol_r; /* register units: sweep level / 2 while sweeping */
    uint16_t cd_vol_l, cd_vol_r;
    uint32_t key_on_count;
    uint64_t frames_rendered;
    uint64_t frames_with_sound;
    uint32_t last_peak;
    uint32_t peak;
    uint32_t cd_ring_frames;
    uint64_t cd_pushed, cd_overflow, cd_underflow;
} SpuDebugInfo;

typedef struct SpuVoiceState {
    uint32_t active;
    uint16_t vol_l, vol_r, pitch, start, adsr_lo, adsr_hi, repeat; /* registers */
    uint32_t current_addr;                                         /* bytes */
    uint32_t repeat_addr;
    uint16_t index_flags; /* sample index * 256 + block flags */
    uint16_t pitch_counter;
    uint16_t envelope;
    uint8_t phase; /* 0 attack, 1 decay, 2 sustain, 3 release */
    int16_t vol_l_now, vol_r_now;
} SpuVoiceState;

typedef struct SpuGlobalState {
    uint16_t spucnt, main_vol_l, main_vol_r;
    uint32_t kon_latch, koff_latch;
    uint32_t pitch_mod, noise_mask, reverb_mask;
    uint32_t endx;
    uint32_t active_mask;
    uint8_t irq_flag;
    uint8_t reverb_enable;
    uint32_t irq_addr;    /* bytes */
    uint32_t reverb_base; /* bytes */
    uint32_t reverb_pos;
    uint32_t capture_pos;
    uint16_t noise;
    uint32_t sweep_l_mask, sweep_r_mask;
    uint8_t main_sweep; /* bit 0 left, bit 1 right */
} SpuGlobalState;

/* Nothing for a null pointer; an all-zero voice record for a voice above 23. */
void spu_debug_info(SpuDebugInfo *out);
void spu_get_voice_state(int voice, SpuVoiceState *out);
void spu_get_global_state(SpuGlobalState *out);

enum {
    SPU_EVENT_KEY_ON = 1,    /* value: start address */
    SPU_EVENT_KEY_OFF = 2,   /* value: current address */
    SPU_EVENT_BLOCK_END = 3, /* end without repeat; value: the block's address */
    SPU_EVENT_LOOP = 4,      /* value: the repeat address */
    SPU_EVENT_IRQ = 5        /* voice 0xFF; value: the address of the access */
};

typedef struct SpuEvent {
    uint64_t seq;
    uint32_t frame; /* low 32 bits of the host frame count */
    uint8_t kind;
    uint8_t voice; /* 0xFF for the interrupt */
    uint16_t pitch;
    uint32_t value;
    uint32_t adsr; /* low register in bits 0-15 */
    uint16_t vol_l, vol_r;
} SpuEvent;

uint64_t spu_event_total(void);
/* Copies the newest min(count, recorded, ring size) events, oldest first;
 * answers the number copied. */
uint32_t spu_event_get(SpuEvent *out, uint32_t count);
void spu_event_reset(void);

#ifdef __cplusplus
}
#endif

#endif
