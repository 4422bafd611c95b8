/* Bytes exchanged with a pad or a memory card through serial port 0 by
 * polling, the device's acknowledge awaited on I_STAT. The caller selects
 * the slot (JOY_CTRL with JOY_CTRL_ACK_IRQ_ENABLE) and holds interrupts
 * off, so that the BIOS's handler does not take the acknowledge. */
#ifndef GUEST_SIO_POLLED_H
#define GUEST_SIO_POLLED_H

#include <stdint.h>

#define SIO_POLLED_SPINS 100000 /* status polls before a step counts as failed */

/* The device's acknowledge (its /ACK pulse raises interrupt 7, JOY_CTRL
 * bit 12), cleared in I_STAT and JOY_CTRL; 0 when it does not come. */
int sio_polled_wait_ack(void);

/* One byte each way once the transmitter is ready, the answer read once it
 * has been shifted; acked: the device must acknowledge it. 0 on a step
 * that did not come. */
int sio_polled_exchange(uint8_t out, uint8_t *in, int acked);

#endif
