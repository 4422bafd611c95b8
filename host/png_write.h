// A PNG writer for 8-bit truecolour pictures without compression: the
// image data in stored deflate blocks (at most 65,535 bytes each) inside a
// zlib stream, with the Adler-32 of the raw image and the CRC-32 of every
// chunk. Used by the screenshots. Any thread (the CRC table is built once).
#ifndef PSX_HOST_PNG_WRITE_H
#define PSX_HOST_PNG_WRITE_H

#include <cstdint>
#include <cstdio>

// Writes the PNG of width x height RGB pixels (rows top-down, tightly
// packed) to file. 1 when every byte was written and flushed; 0 for an
// empty or oversized picture, a failed allocation (nothing is written
// then) or a failed write.
int png_write_rgb(FILE *file, const uint8_t *rgb, int width, int height);

// One chunk: its length (big-endian), the type, the data and the CRC-32 of
// type and data. 1 when every byte was written; 0 for a length above
// 2^31 - 1 or a failed write.
int png_chunk(FILE *file, const char type[4], const uint8_t *data, unsigned long length);

// The checksums of the format, for callers that build their own chunks.
uint32_t png_crc32(uint32_t crc, const uint8_t *data, size_t size);
uint32_t png_adler32(uint32_t adler, const uint8_t *data, size_t size);

#endif
