/* Texture banks: numbered images of 16-bit texels that a plugin defines,
 * and the packet arenas in guest memory whose shaded textured triangles
 * carry a bank number (bytes 15 and 27 of the packet, which the console
 * ignores) and may be followed by a precision record. The GPU core asks
 * for a packet's bank and record, the OpenGL renderer for a bank's texels
 * and whether its triangles may be batched. Everything lives for the whole
 * process and runs on the emulation thread; banks are never freed. Every
 * refusal is a 0 or null result without a message. */
#ifndef MODRT_MOD_TEXTURE_BANKS_H
#define MODRT_MOD_TEXTURE_BANKS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Defines a missing bank on demand (by psx_mod_define_texture_bank). */
typedef void (*PsxModTextureBankResolver)(uint32_t bank);

/* The index counts as 16 bits (0 is no bank); 1 to 1,024 by 1 to 512
 * texels, at most 256 MiB for all banks. Redefining a bank answers 1 only
 * for identical size and texels; the first content stays. */
int psx_mod_define_texture_bank(uint32_t index, uint32_t width, uint32_t height, const uint16_t *texels);
void psx_mod_set_texture_bank_resolver(PsxModTextureBankResolver resolver);
void psx_mod_set_texture_bank_batching(int on);
/* The bank's texels (asking the resolver once for a missing bank, unless
 * it is the resolver asking) with its size; null and 0 x 0 when undefined. */
const uint16_t *mod_texture_bank_pixels(uint32_t index, uint32_t *width, uint32_t *height);
/* 1 when batching is on, a bank texture is bound, the mask test is off and
 * the semi-transparency mode is 0, 1 or 3. */
int mod_texture_bank_batchable(int bank_selected, int mask_check, int mode);
/* A block of at least 40 bytes from the GPU-DMA mod pool recorded as one
 * of at most 16 arenas; 0 when refused. */
uint32_t psx_mod_alloc_texture_packet_memory(uint32_t length, uint32_t alignment);
/* The bank of a 9-word 0x34..0x37 packet lying whole in an arena, else 0. */
uint32_t mod_texture_packet_bank(uint32_t source, const uint32_t words[], int count);
/* The precision record after the packet at source: three weights in
 * (0, 1] and six positions in [-2048, 2048]; 0 at the first bad value,
 * the values before it written. */
int mod_texture_packet_precision(uint32_t source, float q[3], float pos[6]);

#ifdef __cplusplus
}
#endif

#endif
