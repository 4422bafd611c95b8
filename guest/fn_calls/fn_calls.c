/* Calls a function of its own, kept out of line, through a function
 * pointer (so the call is a register jump) with a0 = 1 to 5 in a loop,
 * then exits through the BIOS. Before the calls it waits, at most
 * FN_CALLS_GATE_FRAMES vertical blanks (polled, their interrupt masked),
 * for a debugger to store a non-zero word in fn_calls_gate. Mailbox:
 * result[0] = the sum of the answers (fn_calls_step(i) = 3 i + 1, 50),
 * result[1] = the calls made (5), result[2] = the vertical blanks waited. */
#include <stdint.h>

#include "mailbox.h"
#include "psx.h"
#include "tty.h"

#define FN_CALLS_GATE_FRAMES 600u

volatile uint32_t fn_calls_gate;

__attribute__((noinline)) uint32_t fn_calls_step(uint32_t n)
{
    __asm__ volatile("" ::: "memory");
    return 3u * n + 1u;
}

typedef uint32_t (*Step)(uint32_t n);

int main(void)
{
    uint32_t waited = 0;
    irq_disable(1u << IRQ_VBLANK);
    while (!fn_calls_gate && waited < FN_CALLS_GATE_FRAMES) {
        vblank_wait_polled();
        waited++;
    }
    /* volatile: the compiler may not turn the call into a direct one */
    Step volatile step = fn_calls_step;
    uint32_t sum = 0, calls = 0;
    for (uint32_t i = 1; i <= 5; i++) {
        sum += step(i);
        calls++;
    }
    mailbox_set_result(0, sum);
    mailbox_set_result(1, calls);
    mailbox_set_result(2, waited);
    tty_printf("fn_calls %u\n", (unsigned)sum);
    return 0;
}
