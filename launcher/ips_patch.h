/* The ROM patch engine: IPS, its 32-bit-offset variant IPS32, and BPS
 * (version 1), applied to an image already in memory.
 *
 * The appliers take the source image and the patch as read-only byte
 * ranges (a null source is allowed with size 0) and return 1 on success,
 * storing the patched image, a new block released with free(), and its
 * length through the two out-parameters. A refusal returns 0, releases
 * what it made and leaves both out-parameters as they were. Nothing is
 * read from disk, written or printed; callers turn 0 into their own text.
 * Pure functions of their inputs: callable from any thread. */
#ifndef PSX_LAUNCHER_IPS_PATCH_H
#define PSX_LAUNCHER_IPS_PATCH_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Format codes of ips_detect_format. */
enum {
    IPS_FORMAT_NONE = 0,
    IPS_FORMAT_IPS = 1,   /* "PATCH" */
    IPS_FORMAT_IPS32 = 2, /* "IPS32" */
    IPS_FORMAT_BPS = 3    /* "BPS1" */
};

/* The patch's format from its magic: none for a null patch or fewer than
 * 4 bytes (with exactly 4 bytes only BPS can be told). */
int ips_detect_format(const uint8_t *patch, uint64_t patch_size);

/* IPS and IPS32: records of big-endian offset (3 or 4 bytes) and size
 * (2 bytes), data or a run (count and fill byte), until "EOF" / "EEOF" or
 * the end of the patch. Records past the image extend it, the gap reading
 * zero; the result is never shorter than the source. */
int ips_apply(const uint8_t *source, uint64_t source_size, const uint8_t *patch, uint64_t patch_size,
              uint8_t **out_data, uint64_t *out_size);

/* BPS: the footer's patch and source CRC-32s checked first, the actions
 * then build a target of exactly the declared size, whose CRC-32 must
 * match. A 0-byte target still gets a (1-byte) block. */
int bps_apply(const uint8_t *source, uint64_t source_size, const uint8_t *patch, uint64_t patch_size,
              uint8_t **out_data, uint64_t *out_size);

/* A patch beginning "BPS1" goes to bps_apply, every other to ips_apply
 * (which refuses what is neither IPS nor IPS32). */
int rom_patch_apply(const uint8_t *source, uint64_t source_size, const uint8_t *patch, uint64_t patch_size,
                    uint8_t **out_data, uint64_t *out_size);

/* A patched image larger than bytes is refused as a failed allocation
 * would be (0 sets no limit). The default, ROM_PATCH_IMAGE_LIMIT, is far
 * above any cartridge: a 20-byte patch from the internet may otherwise ask
 * for gigabytes. The fuzz target keeps its allocations smaller still. */
#define ROM_PATCH_IMAGE_LIMIT (512ull << 20)
void rom_patch_limit_image(uint64_t bytes);

#ifdef __cplusplus
}
#endif

#endif
