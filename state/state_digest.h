/* State digests: the machine condensed into CRC-32 values (the standard
 * reflected CRC-32 of core/crc32.h), so that two runs of the same guest
 * frames compare cheaply. Devices are digested through their own snapshot
 * writers, so a digest covers the bytes of the matching snapshot section;
 * the memories are digested in place. A value made of other digests CRCs
 * them as 4-byte little-endian words, not the bytes beneath them.
 *
 * Device snapshots go into file-scope scratch buffers that grow to the
 * largest snapshot seen and are never freed; a digest whose buffer cannot
 * grow is 0. With PSX_RB_SPU_DIG_REGS_ONLY exactly "1" (read once) sound
 * RAM stays out of the SPU digest and so of the aux digest.
 *
 * Main thread only, at the safe points where snapshots are taken; nothing
 * here advances the clock or changes the machine. C linkage. */
#ifndef PSX_STATE_STATE_DIGEST_H
#define PSX_STATE_STATE_DIGEST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CPUState CPUState;

/* The core record, CRC-32 each:
 *   cpu    r0-r31, pc, HI, LO, COP0 12-14 (SR, Cause, EPC), the 32 GTE data
 *          and 32 GTE control registers of the given CPU record
 *   clk    the clock (8 bytes), I_STAT, I_MASK, the cycles since the last
 *          vblank, the 1024 instruction-cache tags
 *   tim    the root counters as their snapshot section holds them
 *   ram    main RAM (0 with no RAM)
 *   dirty  the dirty-RAM page bitmap words (0 with none)
 *   core   the five above as words, in this order */
typedef struct NetplayCoreDigest {
    uint32_t cpu;
    uint32_t clk;
    uint32_t tim;
    uint32_t ram;
    uint32_t dirty;
    uint32_t core;
} NetplayCoreDigest;

/* Zeroes the record, then fills it; it stays zero for a null cpu (a null
 * record is ignored). */
void netplay_core_digest_parts(const CPUState *cpu, NetplayCoreDigest *out);
/* The record's core value; 0 for a null cpu. */
uint32_t netplay_core_digest(const CPUState *cpu);
/* core, then the CD-ROM digest; 0 for a null cpu. */
uint32_t netplay_master_digest(const CPUState *cpu);

/* The CD-ROM controller's snapshot; 0 when it is empty. */
uint32_t netplay_cdrom_digest(void);
/* The GPU's snapshot followed by the 1 MiB CPU copy of VRAM; an empty
 * snapshot or a missing VRAM copy is left out. */
uint32_t netplay_av_digest(void);
/* The SPU's snapshot (registers and voices); 0 when it is empty. */
uint32_t netplay_spu_regs_digest(void);
/* The register digest as a word, then the 512 KiB of sound RAM (the word
 * alone while PSX_RB_SPU_DIG_REGS_ONLY is "1"). */
uint32_t netplay_spu_digest(void);
/* The MDEC's snapshot; 0 when it is empty. */
uint32_t netplay_mdec_digest(void);
/* The SPU digest and the MDEC digest, as words. */
uint32_t netplay_aux_digest(void);
/* The 1 KiB scratchpad; 0 when there is none. */
uint32_t netplay_spad_digest(void);
/* The DMA controller's snapshot; 0 when it is empty. */
uint32_t netplay_dma_digest(void);
/* The serial port's snapshot up to the end of its fourth sub-section (the
 * fifth, the next interrupt's bookkeeping and the rumble, left out); the
 * whole snapshot when the sub-section ends do not fit it; 0 when it is
 * empty. */
uint32_t netplay_sio_digest(void);
/* One CRC-32 per sub-section of the serial port's snapshot; all five 0
 * when it is empty, its buffer cannot grow or the ends do not fit it (the
 * last end not its size, or ends out of order). A null out is ignored. */
void netplay_sio_digest_parts(uint32_t out[5]);
/* The aux, CD-ROM, scratchpad, DMA and serial-port digests, as words. */
uint32_t netplay_baseline_ext_digest(void);

#ifdef __cplusplus
}
#endif

#endif
