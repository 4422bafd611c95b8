/* One perspective transform through the GTE: identity rotation,
 * translation (0, 0, 1000), projection distance H = 1000, screen offset
 * (160, 120), vertex V0 = (100, 50, 0). The projected point is close to
 * (260, 170) at depth 1000 (the GTE's division is approximate, so the
 * exact value is the GTE's to give).
 * Mailbox: result[0] SXY2, result[1] SZ3, result[2] FLAG, result[3] MAC1,
 * result[4] MAC2, result[5] MAC3, result[6] IR1, result[7] IR2, result[8] MAC0. */
#include <stdint.h>

#include "gte.h"
#include "mailbox.h"
#include "tty.h"

int main(void)
{
    gte_enable();
    gte_set_ctrl(0, gte_pair(0x1000, 0));  /* R11 R12 */
    gte_set_ctrl(1, gte_pair(0, 0));       /* R13 R21 */
    gte_set_ctrl(2, gte_pair(0x1000, 0));  /* R22 R23 */
    gte_set_ctrl(3, gte_pair(0, 0));       /* R31 R32 */
    gte_set_ctrl(4, 0x1000);               /* R33 */
    gte_set_ctrl(5, 0);                    /* TRX */
    gte_set_ctrl(6, 0);                    /* TRY */
    gte_set_ctrl(7, 1000);                 /* TRZ */
    gte_set_ctrl(24, 160u << 16);          /* OFX, 16.16 */
    gte_set_ctrl(25, 120u << 16);          /* OFY */
    gte_set_ctrl(26, 1000);                /* H */
    gte_set_data(0, gte_pair(100, 50));    /* VX0 VY0 */
    gte_set_data(1, 0);                    /* VZ0 */
    gte_command(GTE_CMD_RTPS);

    uint32_t sxy2 = gte_get_data(14);
    mailbox_set_result(0, sxy2);
    mailbox_set_result(1, gte_get_data(19));
    mailbox_set_result(2, gte_get_ctrl(31));
    mailbox_set_result(3, gte_get_data(25));
    mailbox_set_result(4, gte_get_data(26));
    mailbox_set_result(5, gte_get_data(27));
    mailbox_set_result(6, gte_get_data(9));
    mailbox_set_result(7, gte_get_data(10));
    mailbox_set_result(8, gte_get_data(24));
    tty_printf("rtps %d,%d z=%u\n", (int16_t)(sxy2 & 0xFFFF), (int16_t)(sxy2 >> 16),
               (unsigned)g_mailbox.result[1]);
    return 0;
}
