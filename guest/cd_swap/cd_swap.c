/* Watches the CD-ROM drive's tray through a disc swap: a Getstat at every
 * vertical blank, its status byte printed whenever it changes, and every
 * other interrupt that comes before its answer (the tray's INT5) printed
 * with its two response bytes. Once the tray has opened and closed again
 * and the status is back to motor on alone, the primary volume descriptor
 * of the disc now in the drive is read (Setloc LBA 16, ReadN, its 2,048
 * bytes through the data register) and its volume identifier printed. The
 * drive is polled through its flag register (interrupt line 2 stays
 * masked), vertical blanks in I_STAT. Lines, with the vertical blanks
 * counted since the program started:
 *
 *   cd_swap: frame F stat SS
 *   cd_swap: frame F int5 RR RR
 *   cd_swap: volume NAME
 *
 * Mailbox: result[0] the frame of the open tray's first status, result[1]
 * the frame of the first status after it closed, result[2] the frames
 * counted in all. */
#include "mailbox.h"
#include "psx.h"
#include "tty.h"

#define SECTOR 2048u
#define MODE_DOUBLE 0x80u
#define REQUEST_DATA 0x80u
#define STAT_MOTOR 0x02u
#define STAT_TRAY_OPEN 0x11u   /* shell open and error */
#define GIVE_UP_FRAMES 1200u   /* no tray cycle by then: something is wrong */
#define VOLUME_ID_AT 40u
#define VOLUME_ID_BYTES 32u

enum { INT_DATA_READY = 1, INT_ACK = 3, INT_ERROR = 5 };

static uint8_t s_sector[SECTOR];
static uint32_t s_frames;

static void fail(const char *what, uint32_t value)
{
    tty_printf("cd_swap: %s %u\n", what, value);
    psx_fail(1);
}

static void wait_vblank(void)
{
    irq_ack(1u << IRQ_VBLANK);
    while (!(I_STAT & (1u << IRQ_VBLANK))) {
    }
    s_frames++;
}

/* ---- the drive ---- */

/* The next interrupt's code, its response bytes (at most 16) read into r
 * and their count into *n, acknowledged. */
static uint8_t next_irq(uint8_t *r, uint32_t *n)
{
    uint8_t code;
    cd_select(1);
    while ((code = CD_REG3 & 7u) == 0) {
    }
    *n = 0;
    while ((CD_STATUS & CD_STATUS_RESULT_READY) && *n < 16)
        r[(*n)++] = CD_REG1;
    cd_select(1);
    CD_REG3 = 0x1F;
    return code;
}

/* A command; the first byte of its INT3 answer. Interrupts that come
 * before it are printed, but for a sector's INT1; an INT5 instead of the
 * answer (no disc) is answered as 0xFF. */
static uint8_t command(uint8_t cmd, const uint8_t *params, uint32_t count)
{
    uint8_t r[16];
    uint32_t n;
    cd_select(0);
    for (uint32_t i = 0; i < count; i++)
        CD_REG2 = params[i];
    CD_REG1 = cmd;
    for (;;) {
        const uint8_t code = next_irq(r, &n);
        if (code == INT_ACK)
            return n ? r[0] : 0;
        if (code == INT_ERROR && n >= 2 && r[1] == 0x08) {
            tty_printf("cd_swap: frame %u int5 %02x %02x\n", s_frames, r[0], r[1]);
            continue;  /* the tray's; the command's answer follows */
        }
        if (code == INT_ERROR)
            return 0xFF;
        if (code == INT_DATA_READY)
            continue;  /* a sector the stream read before this command */
        tty_printf("cd_swap: frame %u int%u %02x\n", s_frames, code, n ? r[0] : 0);
    }
}

static uint8_t bcd(uint32_t v) { return (uint8_t)(((v / 10) << 4) | (v % 10)); }

/* The user data of sector `lba` into s_sector through the data register. */
static void read_sector(uint32_t lba)
{
    uint8_t r[16];
    uint32_t n;
    const uint8_t mode = MODE_DOUBLE;
    const uint32_t at = lba + 150;
    const uint8_t msf[3] = {bcd(at / 4500), bcd(at / 75 % 60), bcd(at % 75)};
    command(CD_CMD_SETMODE, &mode, 1);
    command(CD_CMD_SETLOC, msf, 3);
    if (command(CD_CMD_READN, 0, 0) == 0xFF)
        fail("readn failed at LBA", lba);
    for (;;) {
        const uint8_t code = next_irq(r, &n);
        if (code == INT_DATA_READY)
            break;
        if (code == INT_ERROR)
            fail("read error at LBA", lba);
    }
    cd_select(0);
    CD_REG3 = REQUEST_DATA;
    for (uint32_t i = 0; i < SECTOR; i++) {
        if (!(CD_STATUS & CD_STATUS_DATA_READY))
            fail("sector ended early, bytes", i);
        s_sector[i] = CD_REG2;
    }
    cd_select(0);
    CD_REG3 = 0;
    /* Pause: INT3, then INT2 once the head has stopped. */
    command(CD_CMD_PAUSE, 0, 0);
    while (next_irq(r, &n) == INT_DATA_READY) {
    }
}

static void print_volume_id(void)
{
    read_sector(16);
    if (s_sector[0] != 1 || s_sector[1] != 'C' || s_sector[5] != '1')
        fail("no primary volume descriptor, type", s_sector[0]);
    uint32_t end = VOLUME_ID_BYTES;
    while (end > 0 && s_sector[VOLUME_ID_AT + end - 1] == ' ')
        end--;
    tty_puts("cd_swap: volume ");
    for (uint32_t i = 0; i < end; i++)
        tty_putc((char)s_sector[VOLUME_ID_AT + i]);
    tty_putc('\n');
}

int main(void)
{
    irq_disable((1u << IRQ_CDROM) | (1u << IRQ_VBLANK));
    cd_select(1);
    CD_REG2 = 0x1F;                 /* every interrupt enabled */
    CD_REG3 = 0x1F | 0x40;          /* flags clear, parameter FIFO empty */

    uint32_t last = 0x100;          /* no status seen yet */
    uint32_t opened_at = 0, closed_at = 0;
    for (;;) {
        wait_vblank();
        const uint8_t stat = command(CD_CMD_GETSTAT, 0, 0);
        if (stat != last) {
            tty_printf("cd_swap: frame %u stat %02x\n", s_frames, stat);
            last = stat;
            if (stat == STAT_TRAY_OPEN && !opened_at)
                opened_at = s_frames;
            else if (opened_at && !closed_at && stat != STAT_TRAY_OPEN)
                closed_at = s_frames;
        }
        if (closed_at && stat == STAT_MOTOR)
            break;
        if (s_frames >= GIVE_UP_FRAMES)
            fail("no tray cycle, frames", s_frames);
    }
    print_volume_id();
    mailbox_set_result(0, opened_at);
    mailbox_set_result(1, closed_at);
    mailbox_set_result(2, s_frames);
    return 0;
}
