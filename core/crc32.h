/* CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320), slicing by 8.
 * Callable from any thread: the tables are built at compile time. */
#ifndef PSX_CORE_CRC32_H
#define PSX_CORE_CRC32_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The CRC register after feeding the bytes, starting from crc, with no
 * inversion on entry or exit; chained calls over consecutive pieces equal
 * one call over the whole. */
uint32_t crc32_update(uint32_t crc, const void *data, size_t length);

/* The standard CRC-32: NOT crc32_update(0xFFFFFFFF, data, length). */
uint32_t crc32_compute(const void *data, size_t length);

#ifdef __cplusplus
}
#endif

#endif
