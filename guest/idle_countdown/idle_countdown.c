/* An idle loop the clock's idle skipper takes: forever, a countdown that
 * polls a word of RAM (idle_countdown_wait in idle_wait.S, one block with
 * one register going down by 1 a pass, no store, no I/O), then one round
 * counted. The vertical blank's interrupt, which the BIOS takes, breaks
 * each wait into runs that last up to the next blank. Mailbox: result[0]
 * the rounds done. */
#include <stdint.h>

#include "mailbox.h"
#include "tty.h"

#define WAIT_PASSES 2000000u /* several frames' worth at a few cycles a pass */

uint32_t idle_countdown_wait(uint32_t passes, const volatile uint32_t *stop);

static volatile uint32_t s_stop; /* the word polled: it never changes */

int main(void)
{
    tty_puts("idle_countdown\n");
    for (uint32_t round = 1;; round++) {
        idle_countdown_wait(WAIT_PASSES, &s_stop);
        mailbox_set_result(0, round);
    }
    return 0;
}
