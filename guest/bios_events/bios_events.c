/* The kernel's event calls end to end: an event marked ready on delivery
 * and an event whose handler counts its calls are opened, tested,
 * enabled, delivered, disabled and closed, and every result is printed.
 * The same lines come out whether the BIOS or the runtime answers the
 * calls. Output:
 *   open ready=f1000000 call=f1000001
 *   test disabled=0 deliver=0 test=0
 *   enable=1 1 test=0
 *   deliver=0 test=1 test=0
 *   deliver 3x calls=3 test=0
 *   disable=1 deliver=0 calls=3 test=0
 *   enable=1 deliver=0 calls=4
 *   close=1 1 reopen=f1000000
 * Mailbox: result[0] the handler's calls, result[1] the event calls made
 * (DeliverEvent, OpenEvent, CloseEvent, TestEvent, EnableEvent,
 * DisableEvent). */
#include <stdint.h>

#include "bios.h"
#include "mailbox.h"
#include "tty.h"

#define EVENT_CLASS 0xF4000001u /* a class of this program's own */
#define TYPE_READY 0x0010u
#define TYPE_CALL 0x0020u

static volatile uint32_t s_calls;
static uint32_t s_event_calls;

static int count_call(void)
{
    s_calls++;
    return 0;
}

/* Each wrapper counts the call it makes. */
static uint32_t open_event(uint32_t type, uint32_t mode, bios_event_handler handler)
{
    s_event_calls++;
    return bios_open_event(EVENT_CLASS, type, mode, handler);
}
static int deliver(uint32_t type)
{
    s_event_calls++;
    return bios_deliver_event(EVENT_CLASS, type);
}
static int test_event(uint32_t event)
{
    s_event_calls++;
    return bios_test_event(event);
}
static int enable_event(uint32_t event)
{
    s_event_calls++;
    return bios_enable_event(event);
}
static int disable_event(uint32_t event)
{
    s_event_calls++;
    return bios_disable_event(event);
}
static int close_event(uint32_t event)
{
    s_event_calls++;
    return bios_close_event(event);
}

int main(void)
{
    uint32_t ready = open_event(TYPE_READY, EVENT_MODE_READY, 0);
    uint32_t call = open_event(TYPE_CALL, EVENT_MODE_CALLBACK, count_call);
    tty_printf("open ready=%x call=%x\n", (unsigned)ready, (unsigned)call);

    /* Disabled: a delivery does nothing. */
    int t0 = test_event(ready);
    int d0 = deliver(TYPE_READY);
    tty_printf("test disabled=%d deliver=%d test=%d\n", t0, d0, test_event(ready));

    int e0 = enable_event(ready);
    int e1 = enable_event(call);
    tty_printf("enable=%d %d test=%d\n", e0, e1, test_event(ready));

    /* Ready once per delivery. */
    int d1 = deliver(TYPE_READY);
    int t1 = test_event(ready);
    tty_printf("deliver=%d test=%d test=%d\n", d1, t1, test_event(ready));

    /* The handler runs at each delivery; the ready event is not touched. */
    for (int i = 0; i < 3; i++)
        deliver(TYPE_CALL);
    tty_printf("deliver 3x calls=%u test=%d\n", (unsigned)s_calls, test_event(ready));

    int x0 = disable_event(call);
    int d2 = deliver(TYPE_CALL);
    tty_printf("disable=%d deliver=%d calls=%u test=%d\n", x0, d2, (unsigned)s_calls, test_event(call));

    int e2 = enable_event(call);
    int d3 = deliver(TYPE_CALL);
    tty_printf("enable=%d deliver=%d calls=%u\n", e2, d3, (unsigned)s_calls);

    int c0 = close_event(ready);
    int c1 = close_event(call);
    uint32_t again = open_event(TYPE_READY, EVENT_MODE_READY, 0);
    tty_printf("close=%d %d reopen=%x\n", c0, c1, (unsigned)again);
    close_event(again);

    mailbox_set_result(0, s_calls);
    mailbox_set_result(1, s_event_calls);
    return s_calls == 4 ? 0 : 1;
}
