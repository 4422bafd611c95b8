/* Exercises the guest printer. The expected output, line by line:
 *   [42] [-42] [4294967254] [2a] [2A] [ffffffd6]
 *   [   42] [42   ] [00042] [-0042] [  -42]
 *   [deadbeef] [0000beef] [BEEF]
 *   [abc] [  abc] [abc  ] [x] [%] [(null)]
 *   [0] [-2147483648] [4294967295]
 *   [%q] done
 * Mailbox: result[0] = the character count tty_printf reported in total. */
#include "mailbox.h"
#include "tty.h"

int main(void)
{
    int n = 0;
    n += tty_printf("[%d] [%i] [%u] [%x] [%X] [%x]\n", 42, -42, (unsigned)-42, 42u, 42u,
                    (unsigned)-42);
    n += tty_printf("[%5d] [%-5d] [%05d] [%05d] [%5d]\n", 42, 42, 42, -42, -42);
    n += tty_printf("[%x] [%08x] [%X]\n", 0xDEADBEEFu, 0xBEEFu, 0xBEEFu);
    const char *volatile none = 0; /* hidden from the format checker */
    n += tty_printf("[%s] [%5s] [%-5s] [%c] [%%] [%s]\n", "abc", "abc", "abc", 'x', none);
    n += tty_printf("[%d] [%d] [%u]\n", 0, (int)0x80000000u, 0xFFFFFFFFu);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
    n += tty_printf("[%q] done\n");
#pragma GCC diagnostic pop
    mailbox_set_result(0, (unsigned)n);
    return 0;
}
