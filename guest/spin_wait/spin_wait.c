/* Spin loops that wait for an interrupt: root counter 2 interrupts every
 * TICK_CYCLES cycles and its handler counts the ticks in a word of RAM; the
 * loops of spin_loops.S poll that word until the next tick, each many
 * hundred passes a tick. Output: a line per 100 ticks, then
 *   spin_wait done
 * Mailbox: result[0] the ticks waited for, result[1] the sum of the values
 * the loops answered, result[2] the timer's count read after each wait,
 * summed (where in the tick the wait ended). */
#include <stdint.h>

#include "bios.h"
#include "mailbox.h"
#include "psx.h"
#include "tty.h"

#define TICK_CYCLES 20000u
#define WAITS 600u

uint32_t spin_one_block(const volatile uint32_t *word, uint32_t seen);
uint32_t spin_two_blocks(const volatile uint32_t *word, uint32_t seen);

static volatile uint32_t s_ticks;

static int on_tick(void)
{
    s_ticks++;
    return 0;
}

int main(void)
{
    tty_puts("spin_wait\n");
    bios_enter_critical_section();
    uint32_t event = bios_open_event(RCNT_COUNTER(2), EVENT_TYPE_INTR, EVENT_MODE_CALLBACK, on_tick);
    bios_enable_event(event);
    bios_start_rcnt(RCNT_COUNTER(2)); /* the counter's line in I_MASK */
    bios_exit_critical_section();
    TIMER_TARGET(2) = TICK_CYCLES;
    TIMER_MODE(2) = TIMER_MODE_RESET_AT_TARGET | TIMER_MODE_IRQ_AT_TARGET | TIMER_MODE_IRQ_REPEAT;

    uint32_t sum = 0, where = 0;
    for (uint32_t n = 1; n <= WAITS; n++) {
        const uint32_t seen = s_ticks;
        sum += (n & 1) ? spin_one_block(&s_ticks, seen) : spin_two_blocks(&s_ticks, seen);
        where += TIMER_COUNT(2);
        if (n % 100u == 0)
            tty_printf("waits %u\n", (unsigned)n);
    }
    TIMER_MODE(2) = 0;
    mailbox_set_result(0, WAITS);
    mailbox_set_result(1, sum);
    mailbox_set_result(2, where);
    tty_puts("spin_wait done\n");
    return s_ticks >= WAITS ? 0 : 1;
}
