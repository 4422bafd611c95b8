/* Sums 1..1000 in a loop the compiler cannot fold and prints "500500".
 * Mailbox: result[0] = the sum, result[1] = the number of additions. */
#include "mailbox.h"
#include "tty.h"

int main(void)
{
    volatile unsigned int limit = 1000;
    unsigned int sum = 0, steps = 0;
    for (unsigned int i = 1; i <= limit; i++) {
        sum += i;
        steps++;
    }
    mailbox_set_result(0, sum);
    mailbox_set_result(1, steps);
    tty_printf("%u\n", sum);
    return sum == 500500 ? 0 : 1;
}
