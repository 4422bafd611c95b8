/* What the machine tour shows and reads, shared with its tests: its data
 * file's layout, the test card's four rectangles and their 15-bit colours,
 * and how often it prints its checksum. */
#ifndef GUEST_MACHINE_TOUR_H
#define GUEST_MACHINE_TOUR_H

/* TOUR.BIN: a header sector, then TOUR_STREAM_SECTORS sectors the tour
 * streams. The header's little-endian words: */
#define TOUR_DATA_NAME "TOUR.BIN"
#define TOUR_MAGIC 0x52554F54u   /* word 0: the bytes "TOUR" */
                                 /* word 1: frames to run, 0 = until stopped */
#define TOUR_FLAG_TEST_CARD 1u   /* word 2: flags; bit 0 shows the test card throughout */
                                 /* word 3: sectors to stream after the header */
#define TOUR_STREAM_SECTORS 8u
#define TOUR_HEADER_WORDS 4u

#define TOUR_CHECKSUM_EVERY 30u  /* frames between checksum lines */

/* The test card: the 320x240 picture in four 160x120 quarters, top left,
 * top right, bottom left, bottom right, of these 15-bit colours
 * (bits 0-4 red, 5-9 green, 10-14 blue). Shown while SELECT is held, or
 * throughout when the data file's flag says so. */
#define TOUR_CARD_W 160u
#define TOUR_CARD_H 120u
#define TOUR_CARD_COLOUR_0 0x001Fu /* red */
#define TOUR_CARD_COLOUR_1 0x03E0u /* green */
#define TOUR_CARD_COLOUR_2 0x7C00u /* blue */
#define TOUR_CARD_COLOUR_3 0x4631u /* grey: r = g = b = 17 */

/* The memory card's sectors the tour writes, one every 60 frames in turn. */
#define TOUR_CARD_SECTOR_FIRST 1008u
#define TOUR_CARD_SECTORS 16u

#endif
