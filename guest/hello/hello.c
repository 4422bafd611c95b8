/* The smallest guest program: greets through the BIOS putchar and sums
 * 1..1000 into a word the host can read. */
#include "mailbox.h"
#include "tty.h"

volatile unsigned int g_result;

int main(void)
{
    unsigned int sum = 0;
    for (unsigned int i = 1; i <= 1000; i++)
        sum += i;
    g_result = sum;
    mailbox_set_result(0, sum);
    tty_puts("hello, world\n");
    return 0;
}
