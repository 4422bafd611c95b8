/* CRC-32 as zlib computes it (reflected polynomial 0xEDB88320): start from
 * 0xFFFFFFFF, update, and invert at the end. */
#ifndef GUEST_CRC32_H
#define GUEST_CRC32_H

#include <stdint.h>

uint32_t crc32_update(uint32_t crc, const uint8_t *bytes, uint32_t count);

#endif
