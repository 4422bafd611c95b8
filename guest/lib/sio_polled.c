/* Serial port 0, polled (sio_polled.h). */
#include "sio_polled.h"

#include "psx.h"

int sio_polled_wait_ack(void)
{
    for (int spins = 0; spins < SIO_POLLED_SPINS; spins++) {
        if (I_STAT & (1u << IRQ_SIO0)) {
            irq_ack(1u << IRQ_SIO0);
            JOY_CTRL |= JOY_CTRL_ACK_IRQ; /* clears JOY_STAT bits 7 and 9 */
            return 1;
        }
    }
    return 0;
}

int sio_polled_exchange(uint8_t out, uint8_t *in, int acked)
{
    int spins = 0;
    while (!(JOY_STAT & JOY_STAT_TX_READY))
        if (++spins > SIO_POLLED_SPINS) return 0;
    JOY_DATA = out;
    /* The count restarts, so the wait for the answer has its own full allowance of polls. */
    spins = 0;
    while (!(JOY_STAT & JOY_STAT_RX_READY))
        if (++spins > SIO_POLLED_SPINS) return 0;
    *in = JOY_DATA;
    /* The answer is stored before the acknowledge is awaited, so a 0 from here can come with a new
       byte in *in. */
    return acked ? sio_polled_wait_ack() : 1;
}
