/* Fixed-point trigonometry: angles in 1/4096 of a turn, sines in 4.12
 * fixed point (0x1000 = 1), from a 256-entry table. */
#ifndef GUEST_DEMO_TRIG_H
#define GUEST_DEMO_TRIG_H

#include <stdint.h>

/* Fills the table; once, before the first isin or icos. */
void trig_init(void);
int32_t isin(uint32_t angle);
int32_t icos(uint32_t angle);

#endif
