/* Guest registers live across the calls that leave translated code
 * (live_block.S): each probe seeds nineteen registers, reads and writes I/O
 * registers, makes two system calls and runs a long block that root counter
 * 2 interrupts k cycles in, then folds the registers into its answer. The
 * answers cannot depend on where the interrupt is taken. Output: one line
 * per probe, "probe k: answer", then "live_regs done". Mailbox: result[0]
 * to result[5] the answers of the probes k = 1, 2, 77, 150, 199, 250,
 * result[6] the interrupts taken (one per probe), result[7] the answers'
 * sum over 2,000 more probes, k = 150. */
#include <stdint.h>

#include "bios.h"
#include "mailbox.h"
#include "psx.h"
#include "tty.h"

#define MODE_ONCE (TIMER_MODE_RESET_AT_TARGET | TIMER_MODE_IRQ_AT_TARGET) /* one interrupt at the target */
#define SOAK_ROUNDS 2000u

uint32_t live_probe(uint32_t seed, uint32_t mode, uint32_t target);

static const uint32_t kProbes[6] = {1, 2, 77, 150, 199, 250};

static volatile uint32_t s_ticks;

static int on_tick(void)
{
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

    for (unsigned i = 0; i < 6; i++) {
        uint32_t answer = live_probe(0x1234567u * (i + 1u), MODE_ONCE, kProbes[i] + 2u);
        mailbox_set_result(i, answer);
        tty_printf("probe %u: %08x\n", (unsigned)kProbes[i], (unsigned)answer);
    }
    mailbox_set_result(6, s_ticks);
    uint32_t sum = 0;
    for (uint32_t n = 0; n < SOAK_ROUNDS; n++)
        sum += live_probe(n * 0x9E3779B9u, MODE_ONCE, 152u);
    mailbox_set_result(7, sum);
    tty_printf("soak: %08x\n", (unsigned)sum);
    tty_puts("live_regs done\n");
    return s_ticks == 6u + SOAK_ROUNDS ? 0 : 1;
}
