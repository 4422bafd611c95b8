/* CRC-32 (crc32.h), its table built at the first use. */
#include "crc32.h"

/* Folds bytes into a running CRC through a lookup table; the caller does both inversions, so data
   can be fed in pieces. */
static uint32_t s_table[256];
static int s_ready;

uint32_t crc32_update(uint32_t crc, const uint8_t *bytes, uint32_t count)
{
    if (!s_ready) {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            /* Entry i is the effect of shifting out byte i. */
            s_table[i] = c;
        }
        s_ready = 1;
    }
    for (uint32_t i = 0; i < count; i++)
        crc = s_table[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    return crc;
}
