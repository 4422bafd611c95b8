/* Kernel services end to end: critical sections, a root-counter interrupt
 * delivered as an event to a handler, and ChangeThread between two threads.
 *
 * Root counter 2 counts the system clock and interrupts at its target
 * (0x4000 cycles); the BIOS delivers each interrupt as event
 * (RCNT_COUNTER(2), EVENT_TYPE_INTR) to tick(), until 100 ticks are counted.
 * Then a second thread and the main thread hand over to each other ten times
 * each. Output:
 *   ticks=100
 *   threads main=10 worker=10
 * Mailbox: result[0] ticks, result[1] main turns, result[2] worker turns,
 * result[3] loop iterations spent waiting for the ticks (the same on every
 * run of one build), result[4] Enter's result inside a critical section (0). */
#include <stdint.h>

#include "bios.h"
#include "mailbox.h"
#include "tty.h"

#define TICKS 100u
#define TURNS 10u

extern char _gp[]; /* the global pointer crt0 sets (exe.ld) */

static volatile uint32_t s_ticks;
static volatile uint32_t s_worker_turns;
static uint32_t s_worker_stack[1024] __attribute__((aligned(8)));

static int tick(void)
{
    if (s_ticks < TICKS)
        s_ticks++;
    return 0;
}

static void worker(void)
{
    for (;;) {
        s_worker_turns++;
        bios_change_thread(BIOS_MAIN_THREAD);
    }
}

int main(void)
{
    uint32_t event = bios_rcnt_event_start(RCNT_COUNTER(2), 0x4000, tick);

    uint32_t spins = 0;
    while (s_ticks < TICKS)
        spins++;

    bios_enter_critical_section();
    int nested = bios_enter_critical_section(); /* already inside: 0 */
    bios_stop_rcnt(RCNT_COUNTER(2));
    bios_disable_event(event);
    bios_close_event(event);
    bios_exit_critical_section();
    tty_printf("ticks=%u\n", (unsigned)s_ticks);

    uint32_t thread = bios_open_thread(worker, &s_worker_stack[1024 - 4], _gp);
    uint32_t main_turns = 0;
    for (unsigned i = 0; i < TURNS; i++) {
        main_turns++;
        bios_change_thread(thread);
    }
    bios_close_thread(thread);
    tty_printf("threads main=%u worker=%u\n", (unsigned)main_turns, (unsigned)s_worker_turns);

    mailbox_set_result(0, s_ticks);
    mailbox_set_result(1, main_turns);
    mailbox_set_result(2, s_worker_turns);
    mailbox_set_result(3, spins);
    mailbox_set_result(4, (uint32_t)nested);
    return (s_ticks == TICKS && main_turns == TURNS && s_worker_turns == TURNS) ? 0 : 1;
}
