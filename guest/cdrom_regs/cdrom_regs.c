/* Drives the CD-ROM drive through its four registers alone, with no BIOS CD
 * calls, and prints every response byte in hex, one line per interrupt:
 * "<command> int<code> <bytes>". The commands: Getstat, Setloc 00:02:16,
 * SeekL, GetTN, GetTD without a track and for track 1, GetID, Test 0x20 and
 * the unknown command 0x1F. SeekL and GetID answer twice when their first
 * answer is INT3.
 *
 * Interrupt line 2 stays masked in I_MASK, so the BIOS's handler leaves it
 * alone: the program polls I_STAT bit 2 and the drive's flag register, and
 * takes an answer once both show it (the drive presents an interrupt to
 * I_STAT some time after setting its flag). It acknowledges the drive first
 * (a second response may be set inside that write) and I_STAT then.
 *
 * For Getstat it also measures, with root counter 2 at the system clock,
 * whether the response was readable before I_STAT bit 2 appeared and how
 * many cycles after the command write the bit appeared, and prints the
 * length of one pass of its polling loop (the bit appeared within the last
 * pass):
 *   getstat readable before interrupt: yes
 *   getstat interrupt after N cycles (poll pass P)
 * then "cdrom_regs done" and exits.
 *
 * Mailbox: result[0] the answers printed, result[1] the Getstat interrupt's
 * cycles, result[2] the poll pass. */
#include "bios.h"
#include "mailbox.h"
#include "psx.h"
#include "tty.h"

#define SPINS 4000000 /* polls before an answer counts as lost */

#define CD_CMD_UNKNOWN 0x1F
#define CD_IRQ 0x04u          /* I_STAT bit 2 */
#define CD_ACK_FLAGS 0x07u    /* clears INT1-INT5 */

struct answer {
    uint8_t code;
    uint8_t count;
    uint8_t bytes[16];
};

static uint32_t s_answers;

static uint16_t clock_now(void) { return (uint16_t)TIMER_COUNT(2); }

/* Takes the drive's answer once its flag and I_STAT bit 2 are both set;
 * 0 when they do not come. */
static int take_answer(struct answer *a)
{
    uint8_t flags = 0;
    int spins = 0;
    cd_select(1);
    for (;;) {
        flags = CD_REG3 & 7u;
        if (flags && (I_STAT & CD_IRQ))
            break;
        if (++spins > SPINS)
            return 0;
    }
    a->code = flags;
    a->count = 0;
    while ((CD_STATUS & CD_STATUS_RESULT_READY) && a->count < sizeof a->bytes)
        a->bytes[a->count++] = CD_REG1;
    CD_REG3 = CD_ACK_FLAGS;
    irq_ack(CD_IRQ);
    return 1;
}

static void print_answer(const char *name, const struct answer *a)
{
    tty_printf("%s int%d", name, a->code);
    for (int i = 0; i < a->count; i++)
        tty_printf(" %02x", a->bytes[i]);
    tty_printf("\n");
    mailbox_set_result(0, ++s_answers);
}

static void lost(const char *name)
{
    tty_printf("%s: no answer\n", name);
    psx_fail(1);
}

static void send(uint8_t command, const uint8_t *params, int count)
{
    cd_select(0);
    for (int i = 0; i < count; i++)
        CD_REG2 = params[i];
    CD_REG1 = command;
}

/* One command; with `twice`, a second answer follows an INT3. */
static void command(const char *name, uint8_t cmd, const uint8_t *params, int count, int twice)
{
    struct answer a;
    send(cmd, params, count);
    if (!take_answer(&a))
        lost(name);
    print_answer(name, &a);
    if (!twice || a.code != 3)
        return;
    if (!take_answer(&a))
        lost(name);
    print_answer(name, &a);
}

/* Getstat, timed from the command write to I_STAT bit 2. */
static void timed_getstat(void)
{
    struct answer a;
    int readable = 0, spins = 0;
    cd_select(0);
    const uint16_t written = clock_now();
    CD_REG1 = CD_CMD_GETSTAT;
    uint16_t seen = written, before = written;
    for (;;) {
        const uint32_t stat = I_STAT;
        seen = clock_now();
        if (stat & CD_IRQ)
            break;
        if (CD_STATUS & CD_STATUS_RESULT_READY)
            readable = 1;
        before = seen;
        if (++spins > SPINS)
            lost("getstat");
    }
    const uint16_t after = (uint16_t)(seen - written);
    const uint16_t pass = (uint16_t)(seen - before);
    if (!take_answer(&a))
        lost("getstat");
    print_answer("getstat", &a);
    tty_printf("getstat readable before interrupt: %s\n", readable ? "yes" : "no");
    tty_printf("getstat interrupt after %u cycles (poll pass %u)\n", after, pass);
    mailbox_set_result(1, after);
    mailbox_set_result(2, pass);
}

int main(void)
{
    static const uint8_t position[3] = {0x00, 0x02, 0x16}; /* 00:02:16, LBA 16 */
    static const uint8_t track1[1] = {0x01};
    static const uint8_t version[1] = {0x20};

    irq_disable(CD_IRQ);
    TIMER_MODE(2) = 0; /* system clock, free running from 0 */
    cd_select(1);
    CD_REG2 = 0x1F;    /* every interrupt enabled */
    CD_REG3 = CD_ACK_FLAGS | 0x40u;
    irq_ack(CD_IRQ);

    timed_getstat();
    command("setloc", CD_CMD_SETLOC, position, 3, 0);
    command("seekl", CD_CMD_SEEKL, 0, 0, 1);
    command("gettn", CD_CMD_GETTN, 0, 0, 0);
    command("gettd", CD_CMD_GETTD, 0, 0, 0);
    command("gettd 01", CD_CMD_GETTD, track1, 1, 0);
    command("getid", CD_CMD_GETID, 0, 0, 1);
    command("test 20", CD_CMD_TEST, version, 1, 0);
    command("unknown 1f", CD_CMD_UNKNOWN, 0, 0, 0);
    tty_printf("cdrom_regs done\n");
    return 0;
}
