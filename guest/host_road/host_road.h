/* What the host frame's road program draws and plays, shared with its
 * tests: the two fill colours (GP0 24-bit, 0xBBGGRR), the tone's voice
 * pitch (4096 = one sample of the voice per 44,100 Hz output frame) and its
 * period in samples, and how many frames it runs. */
#ifndef GUEST_HOST_ROAD_H
#define GUEST_HOST_ROAD_H

#define ROAD_COLOUR_IDLE  0x00C04020u /* r 0x20, g 0x40, b 0xC0 */
#define ROAD_COLOUR_CROSS 0x0020D0F0u /* r 0xF0, g 0xD0, b 0x20 */
#define ROAD_TONE_PITCH   0x0800u     /* half a sample per output frame */
#define ROAD_TONE_PERIOD  28u         /* samples of the looped square wave */
#define ROAD_FRAMES       240u

#endif
