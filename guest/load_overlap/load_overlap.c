/* The load-timing model's cases (overlap_block.S) run in rounds over a
 * buffer whose words change each round, with a cache line evicted between
 * rounds so that one block's second fetch misses. Each round reads root
 * counter 2, which counts the clock, so that a cycle charged differently
 * shows in the results. Output: "load_overlap: answer timers", then
 * "load_overlap done". Mailbox: result[0] the answers' sum, result[1] the
 * counts' sum, result[2] the rounds. */
#include <stdint.h>

#include "mailbox.h"
#include "psx.h"
#include "tty.h"

#define ROUNDS 300u

uint32_t overlap_loads(const uint32_t *buf);
uint32_t overlap_io(uint32_t *buf);
uint32_t overlap_lines(uint32_t *buf);
uint32_t overlap_evict(uint32_t x);

static uint32_t s_buf[8];

int main(void)
{
    uint32_t answers = 0, counts = 0;
    for (uint32_t r = 0; r < ROUNDS; r++) {
        for (uint32_t k = 0; k < 8; k++) s_buf[k] = (r + 1u) * 0x9E3779B1u ^ (k * 0x85EBCA77u) ^ (r & 1u ? 0u : 0x8080u);
        answers += overlap_loads(s_buf);
        answers ^= overlap_io(s_buf);
        answers += overlap_lines(s_buf);
        if (r & 1u) answers += overlap_evict(r);
        counts += TIMER_COUNT(2) & 0xFFFFu;
    }
    mailbox_set_result(0, answers);
    mailbox_set_result(1, counts);
    mailbox_set_result(2, ROUNDS);
    tty_printf("load_overlap: %08x %08x\n", (unsigned)answers, (unsigned)counts);
    tty_puts("load_overlap done\n");
    return 0;
}
