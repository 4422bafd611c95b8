/* A program that rewrites one of its own functions: answer() returns 1
 * until the program stores new code over its first two instructions
 * (`jr ra` and, in its delay slot, `li v0, 2`), flushes the instruction
 * cache and calls it again. Both calls are direct, so answer() is one of the
 * program's translated functions; once its code changed the translation
 * must not run: the second call has to give 2.
 * Prints "selfmod 1 2"; mailbox result[0] and [1] are the two answers. */
#include <stdint.h>

#include "bios.h"
#include "mailbox.h"
#include "tty.h"

/* noipa: the compiler must not fold the calls into their answer. */
__attribute__((noipa, aligned(16))) int answer(void)
{
    return 1;
}

int main(void)
{
    int first = answer();
    volatile uint32_t *code = (volatile uint32_t *)(uintptr_t)answer;
    code[0] = 0x03E00008u; /* jr ra */
    code[1] = 0x24020002u; /* li v0, 2 (delay slot) */
    bios_flush_cache();
    int second = answer();
    mailbox_set_result(0, (uint32_t)first);
    mailbox_set_result(1, (uint32_t)second);
    tty_printf("selfmod %d %d\n", first, second);
    return first == 1 && second == 2 ? 0 : 1;
}
