/* A store into the BIOS's RAM kernel: the entry of its C0h call table
 * (found through the trampoline at 0xC0, `lui t0, hi` / `addiu t0, t0, lo`
 * / `jr t0` / `nop`, translated with the kernel) is overwritten with
 * `jr ra` / `li v0, 0x1234`. C0h:1Fh has no function and answers 0 before;
 * after the store the translated entry must not run any more: the call has
 * to answer 0x1234.
 * Prints "kernel_patch 0 0x1234"; mailbox result[0] and [1] are the two
 * answers. */
#include <stdint.h>

#include "bios.h"
#include "mailbox.h"
#include "tty.h"

int bios_c0_unused(void); /* c0_call.S: C0h:1Fh */

static volatile uint32_t *c0_entry(void)
{
    const volatile uint32_t *t = (const volatile uint32_t *)0x800000C0u;
    return (volatile uint32_t *)((t[0] << 16) + (uint32_t)(int32_t)(int16_t)t[1]);
}

int main(void)
{
    int before = bios_c0_unused();
    volatile uint32_t *code = c0_entry();
    code[0] = 0x03E00008u; /* jr ra */
    code[1] = 0x24021234u; /* li v0, 0x1234 (delay slot) */
    bios_flush_cache();
    int after = bios_c0_unused();
    mailbox_set_result(0, (uint32_t)before);
    mailbox_set_result(1, (uint32_t)after);
    tty_printf("kernel_patch %d 0x%x\n", before, after);
    return before == 0 && after == 0x1234 ? 0 : 1;
}
