/* Interrupts inside a long straight-line block (slice_block.S): root counter
 * 2 is set to fire k cycles into the block, and its interrupt event's
 * handler records EPC. Translated code takes the interrupt at the block's
 * end; under precise slices (PSX_PRECISE_SLICE=1) it is taken at the
 * instruction it fell due before, block + 4k. Each probe first runs the
 * block once without an interrupt, so that its code is in the instruction
 * cache. Then a soak: 100,000 more such interrupts, k = 150. Output:
 *   soak 10000 ... soak 100000 (ten lines)
 *   slice_irq done
 * Mailbox: result[0] the block's address, result[1] its end's, result[2-5]
 * EPC of the probes k = 1, 2, 77, 200, result[6] the probes' interrupts,
 * result[7] the sum of their blocks' answers, result[8] the soak's
 * interrupts, result[9] the sum of its blocks' answers, result[10] the
 * soak's interrupts taken inside the block. */
#include <stdint.h>

#include "bios.h"
#include "mailbox.h"
#include "psx.h"
#include "tty.h"

#define MODE_QUIET 0x0000u                                               /* counts, never interrupts */
#define MODE_ONCE (TIMER_MODE_RESET_AT_TARGET | TIMER_MODE_IRQ_AT_TARGET) /* one interrupt at the target */
#define SOAK_ROUNDS 100000u
#define SOAK_K 150u

extern char slice_block[], slice_block_end[];
uint32_t slice_probe(uint32_t mode, uint32_t target);

static const uint32_t kProbes[4] = {1, 2, 77, 200};

static volatile uint32_t s_ticks;
static volatile uint32_t s_epc;

static int on_tick(void)
{
    s_epc = cop0_get_epc();
    s_ticks++;
    return 0;
}

int main(void)
{
    bios_enter_critical_section();
    uint32_t event = bios_open_event(RCNT_COUNTER(2), EVENT_TYPE_INTR, EVENT_MODE_CALLBACK, on_tick);
    bios_enable_event(event);
    bios_start_rcnt(RCNT_COUNTER(2)); /* the counter's line in I_MASK */
    bios_exit_critical_section();

    int ok = 1;
    uint32_t sums = 0;
    for (unsigned i = 0; i < 4; i++) {
        slice_probe(MODE_QUIET, 0xFFFFu);
        uint32_t before = s_ticks;
        sums += slice_probe(MODE_ONCE, kProbes[i] + 2u);
        ok &= s_ticks == before + 1u;
        mailbox_set_result(2 + i, s_epc);
    }
    mailbox_set_result(6, s_ticks);
    mailbox_set_result(7, sums);

    uint32_t soak_sums = 0, inside = 0, soak_start = s_ticks;
    for (uint32_t n = 1; n <= SOAK_ROUNDS; n++) {
        soak_sums += slice_probe(MODE_ONCE, SOAK_K + 2u);
        if (s_epc >= (uint32_t)slice_block && s_epc < (uint32_t)slice_block_end)
            inside++;
        if (n % 10000u == 0)
            tty_printf("soak %u\n", (unsigned)n);
    }
    mailbox_set_result(8, s_ticks - soak_start);
    mailbox_set_result(9, soak_sums);
    mailbox_set_result(10, inside);
    mailbox_set_result(0, (uint32_t)slice_block);
    mailbox_set_result(1, (uint32_t)slice_block_end);
    tty_puts("slice_irq done\n");
    ok &= s_ticks - soak_start == SOAK_ROUNDS;
    return ok ? 0 : 1;
}
