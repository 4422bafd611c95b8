/* A store into the BIOS's RAM kernel: the kit BIOS's fixed entry at
 * 0x80000508 (a jump into its boot shell, translated with the kernel) is
 * overwritten with `jr ra` / `li v0, 0x1234` and called. Translated kernel
 * code must stop running natively once its body changed: the call has to
 * return 0x1234 (the old code would enter the shell and never come back).
 * Prints "kernel_patch 0x1234"; mailbox result[0] is the answer. */
#include <stdint.h>

#include "bios.h"
#include "mailbox.h"
#include "tty.h"

#define KERNEL_SHELL_ENTRY 0x80000508u

int main(void)
{
    volatile uint32_t *code = (volatile uint32_t *)KERNEL_SHELL_ENTRY;
    code[0] = 0x03E00008u; /* jr ra */
    code[1] = 0x24021234u; /* li v0, 0x1234 (delay slot) */
    bios_flush_cache();
    int (*volatile fn)(void) = (int (*)(void))KERNEL_SHELL_ENTRY;
    int got = fn();
    mailbox_set_result(0, (uint32_t)got);
    tty_printf("kernel_patch 0x%x\n", got);
    return got == 0x1234 ? 0 : 1;
}
