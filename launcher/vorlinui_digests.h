/* The launcher's one-shot digests of whole buffers: CRC-32 (IEEE 802.3,
 * reflected 0xEDB88320, inverted on entry and exit), SHA-256 and SHA-1
 * (FIPS 180-4), and SHA-1's lower-case hex text. A null data address is
 * allowed with length 0. Callable from any thread: nothing is kept between
 * calls (the CRC tables are built at compile time). */
#ifndef PSX_LAUNCHER_VORLINUI_DIGESTS_H
#define PSX_LAUNCHER_VORLINUI_DIGESTS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 0 for an empty range. */
uint32_t vorlinui_crc32_compute(const void *data, uint64_t length);
void vorlinui_sha256_compute(const void *data, uint64_t length, uint8_t out[32]);
void vorlinui_sha1_compute(const void *data, uint64_t length, uint8_t out[20]);
/* 40 lower-case hex digits, high nibble first, then a NUL. */
void vorlinui_sha1_hex(const uint8_t digest[20], char out[41]);

#ifdef __cplusplus
}
#endif

#endif
