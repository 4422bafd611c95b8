/* SHA-256 as FIPS 180-4 defines it. */
#ifndef PSX_CORE_PSX_SHA256_H
#define PSX_CORE_PSX_SHA256_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PSX_SHA256_DIGEST_BYTES 32

typedef struct PsxSha256Ctx {
    uint32_t state[8];
    uint64_t total;     /* bytes fed so far */
    uint8_t block[64];
    uint64_t buffered;  /* bytes waiting in block */
} PsxSha256Ctx;

void psx_sha256_init(PsxSha256Ctx *ctx);
void psx_sha256_update(PsxSha256Ctx *ctx, const void *data, size_t length);
/* The digest, 32 bytes (big-endian words). The context must be
 * initialised again before it is reused. */
void psx_sha256_final(PsxSha256Ctx *ctx, uint8_t out[PSX_SHA256_DIGEST_BYTES]);
void psx_sha256_compute(const void *data, size_t length, uint8_t out[PSX_SHA256_DIGEST_BYTES]);

#ifdef __cplusplus
}
#endif

#endif
