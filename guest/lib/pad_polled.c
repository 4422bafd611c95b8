#include "pad_polled.h"

#include "psx.h"

#define PAD_SPINS 2000 /* status polls before a byte counts as unanswered */

/* One byte each way; 0 when the port does not get ready or nothing comes
 * back in time. */
static int pad_exchange(uint8_t out, uint8_t *in)
{
    int spins = 0;
    while (!(JOY_STAT & JOY_STAT_TX_READY))
        if (++spins > PAD_SPINS) return 0;
    JOY_DATA = out;
    spins = 0;
    while (!(JOY_STAT & JOY_STAT_RX_READY))
        if (++spins > PAD_SPINS) return 0;
    *in = JOY_DATA;
    return 1;
}

uint16_t pad_polled_read(int *present)
{
    uint8_t id = 0, tag = 0, lo = 0xFF, hi = 0xFF, dummy;
    *present = 0;
    JOY_MODE = 0x000D; /* 8 data bits, baud factor 1 */
    JOY_BAUD = 0x0088; /* 250 kHz */
    JOY_CTRL = JOY_CTRL_TX_ENABLE | JOY_CTRL_SELECT;
    int ok = pad_exchange(0x01, &dummy) && pad_exchange(0x42, &id) && pad_exchange(0x00, &tag) &&
             pad_exchange(0x00, &lo) && pad_exchange(0x00, &hi);
    JOY_CTRL = 0;
    if (!ok || tag != 0x5A || ((id >> 4) != 0x4 && (id >> 4) != 0x7)) return 0;
    *present = 1;
    return (uint16_t)~(lo | (hi << 8));
}
