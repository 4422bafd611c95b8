/* Reads the pad in port 1 once a frame through serial port 0 itself, with
 * no BIOS pad calls, and prints its button word: "pad 0xHHHH" (active low,
 * 0xFFFF = nothing pressed), or "pad none" when the pad does not answer.
 * Never ends.
 *
 * Each frame, after the vertical blank: the select line goes low and the
 * five bytes of a read go out through JOY_DATA (0x01 address, 0x42 read,
 * then three bytes that clock out 0x5A and the two button bytes). Every
 * byte's answer is read once the byte has been shifted; the pad
 * acknowledges every byte but the last, and its /ACK pulse raises
 * interrupt 7 (JOY_CTRL bit 12), which the program waits for on I_STAT
 * with interrupts held off (so the BIOS's handler does not take it) and
 * acknowledges in I_STAT and JOY_CTRL.
 *
 * Mailbox: result[0] the frames read, result[1] the last button word. */
#include "bios.h"
#include "mailbox.h"
#include "psx.h"
#include "sio_polled.h"
#include "tty.h"


#define PAD_ID_DIGITAL 0x41
#define PAD_TAG 0x5A

/* The vertical blank, delivered by the BIOS as an interrupt event of root
 * counter 3. */
static uint32_t s_vsync_event;

static void vsync_init(void)
{
    bios_enter_critical_section();
    s_vsync_event = bios_open_event(RCNT_COUNTER(3), EVENT_TYPE_INTR, EVENT_MODE_READY, 0);
    bios_enable_event(s_vsync_event);
    bios_start_rcnt(RCNT_COUNTER(3));
    bios_exit_critical_section();
}

/* The button word, or -1 without a digital pad's answer. */
static int pad_read(void)
{
    uint8_t address, id = 0, tag = 0, lo = 0xFF, hi = 0xFF;
    bios_enter_critical_section();
    irq_ack(1u << IRQ_SIO0);
    JOY_MODE = 0x000D; /* 8 data bits, baud factor 1 */
    JOY_BAUD = 0x0088; /* 250 kHz */
    JOY_CTRL = JOY_CTRL_TX_ENABLE | JOY_CTRL_SELECT | JOY_CTRL_ACK_IRQ_ENABLE | JOY_CTRL_ACK_IRQ;
    int ok = sio_polled_exchange(0x01, &address, 1) && sio_polled_exchange(0x42, &id, 1) &&
             sio_polled_exchange(0x00, &tag, 1) && sio_polled_exchange(0x00, &lo, 1) &&
             sio_polled_exchange(0x00, &hi, 0);
    JOY_CTRL = 0;
    bios_exit_critical_section();
    if (!ok || id != PAD_ID_DIGITAL || tag != PAD_TAG)
        return -1;
    return lo | (hi << 8);
}

int main(void)
{
    uint32_t frames = 0;
    vsync_init();
    irq_enable(1u << IRQ_SIO0);
    for (;;) {
        bios_wait_event(s_vsync_event);
        const int buttons = pad_read();
        if (buttons < 0) {
            tty_printf("pad none\n");
        } else {
            tty_printf("pad 0x%04X\n", buttons);
            mailbox_set_result(1, (uint32_t)buttons);
        }
        mailbox_set_result(0, ++frames);
    }
}
