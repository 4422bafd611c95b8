/* A fatal end at a known machine state, for the crash and freeze reports:
 * the scratchpad filled with a pattern, interrupts off, then a call to a
 * routine that loads known values into the registers and executes BREAK.
 *
 *   scratchpad byte i (0..1023): (i * 7 + 0x3C + (i >> 8)) & 0xFF
 *   registers: see known_registers.S */
#include <stdint.h>

#include "bios.h"
#include "tty.h"

void break_with_known_registers(void); /* never returns */

int main(void)
{
    volatile uint8_t *pad = (volatile uint8_t *)0x1F800000;
    for (unsigned int i = 0; i < 1024; i++)
        pad[i] = (uint8_t)(i * 7 + 0x3C + (i >> 8));
    tty_puts("fatal_break: BREAK\n");
    bios_enter_critical_section();
    break_with_known_registers();
    return 1;
}
