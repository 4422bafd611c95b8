/* A call with no code behind it: stores the address it will call in
 * mailbox result 0, then calls it through a pointer with a0 = 0x11 and
 * a1 = 0x22 (dispatch_miss.h). The runtime's unknown-dispatch handling
 * takes it from there; should the call ever return, the program fails
 * with code 1. */
#include <stdint.h>

#include "dispatch_miss.h"
#include "mailbox.h"
#include "tty.h"

typedef void (*Target)(uint32_t a0, uint32_t a1);

int main(void)
{
    /* volatile: the compiler may not turn the call into anything else */
    volatile uint32_t target = DISPATCH_MISS_TARGET;
    mailbox_set_result(0, target);
    tty_printf("dispatch_miss: calling 0x%08X\n", (unsigned)target);
    ((Target)target)(DISPATCH_MISS_A0, DISPATCH_MISS_A1);
    psx_fail(1);
    return 1;
}
