/* Writes a pattern to sector 100 of the memory card in port 1 and reads it
 * back through serial port 0 itself, with no BIOS card calls, then prints
 * "memcard: OK" and exits.
 *
 * First it reads what sector 100 holds and prints it: "before: empty" for
 * an erased sector (all 0xFF), else "before: generation N" and the
 * sector's first 16 bytes in hex. A run writes the pattern of the next
 * generation (1 after an erased sector): "MCRW", the generation, then
 * byte i = generation * 29 + i * 7 (mod 256) for i = 5-127. Failures print
 * "memcard: FAIL ..." and exit through psx_fail.
 *
 * Each byte goes out through JOY_DATA once the transmitter is ready; its
 * answer is read once it has been shifted, and every byte but a command's
 * last is acknowledged by the card, whose /ACK pulse raises interrupt 7
 * (JOY_CTRL bit 12). The program waits for it on I_STAT with interrupts
 * held off (so the BIOS's handler does not take it) and acknowledges it in
 * I_STAT and JOY_CTRL.
 *
 * Mailbox: result[0] the generation written, result[1] the end byte of
 * the write, result[2] 1 when the read-back matched. */
#include "bios.h"
#include "mailbox.h"
#include "psx.h"
#include "string.h"
#include "tty.h"

#define SPINS 100000 /* status polls before a step counts as failed */
#define SECTOR 100
#define SECTOR_BYTES 128

#define CARD_ADDRESS 0x81
#define CMD_READ 'R'
#define CMD_WRITE 'W'
#define END_GOOD 'G'

/* The card's acknowledge interrupt; 0 when it does not come. */
static int wait_ack(void)
{
    for (int spins = 0; spins < SPINS; spins++) {
        if (I_STAT & (1u << IRQ_SIO0)) {
            irq_ack(1u << IRQ_SIO0);
            JOY_CTRL |= JOY_CTRL_ACK_IRQ; /* clears JOY_STAT bits 7 and 9 */
            return 1;
        }
    }
    return 0;
}

/* One byte each way; acked: the card must acknowledge it. */
static int exchange(uint8_t out, uint8_t *in, int acked)
{
    int spins = 0;
    while (!(JOY_STAT & JOY_STAT_TX_READY))
        if (++spins > SPINS) return 0;
    JOY_DATA = out;
    spins = 0;
    while (!(JOY_STAT & JOY_STAT_RX_READY))
        if (++spins > SPINS) return 0;
    *in = JOY_DATA;
    return acked ? wait_ack() : 1;
}

/* One command to the card in port 1: n bytes out, their answers in in[]. */
static int card_command(const uint8_t *out, uint8_t *in, int n)
{
    bios_enter_critical_section();
    irq_ack(1u << IRQ_SIO0);
    JOY_MODE = 0x000D; /* 8 data bits, baud factor 1 */
    JOY_BAUD = 0x0088; /* 250 kHz */
    JOY_CTRL = JOY_CTRL_TX_ENABLE | JOY_CTRL_SELECT | JOY_CTRL_ACK_IRQ_ENABLE | JOY_CTRL_ACK_IRQ;
    int ok = 1;
    for (int i = 0; i < n && ok; i++)
        ok = exchange(out[i], &in[i], i != n - 1);
    JOY_CTRL = 0;
    bios_exit_critical_section();
    return ok;
}

static uint8_t checksum(const uint8_t *data)
{
    uint8_t x = (uint8_t)(SECTOR >> 8) ^ (uint8_t)SECTOR;
    for (int i = 0; i < SECTOR_BYTES; i++)
        x ^= data[i];
    return x;
}

/* 81 52 00 00 MSB LSB 00 00 00 00 [128 x 00] 00 00; the card answers
 * FF FLAG 5A 5D 00 00 5C 5D MSB LSB [data] CHK END. */
static int read_sector(uint8_t *data)
{
    static uint8_t out[140], in[140];
    memset(out, 0, sizeof out);
    out[0] = CARD_ADDRESS;
    out[1] = CMD_READ;
    out[4] = SECTOR >> 8;
    out[5] = SECTOR & 0xFF;
    if (!card_command(out, in, sizeof out)) return 0;
    if (in[2] != 0x5A || in[3] != 0x5D || in[6] != 0x5C || in[7] != 0x5D || in[8] != (SECTOR >> 8) ||
        in[9] != (SECTOR & 0xFF))
        return 0;
    memcpy(data, in + 10, SECTOR_BYTES);
    return in[138] == checksum(data) && in[139] == END_GOOD;
}

/* 81 57 00 00 MSB LSB [128 data] CHK 00 00 00; the card's last answer is
 * the end byte. */
static int write_sector(const uint8_t *data, uint8_t *end)
{
    static uint8_t out[138], in[138];
    memset(out, 0, sizeof out);
    out[0] = CARD_ADDRESS;
    out[1] = CMD_WRITE;
    out[4] = SECTOR >> 8;
    out[5] = SECTOR & 0xFF;
    memcpy(out + 6, data, SECTOR_BYTES);
    out[134] = checksum(data);
    if (!card_command(out, in, sizeof out)) return 0;
    *end = in[137];
    return in[2] == 0x5A && in[3] == 0x5D;
}

static void make_pattern(uint8_t *data, uint32_t generation)
{
    data[0] = 'M';
    data[1] = 'C';
    data[2] = 'R';
    data[3] = 'W';
    data[4] = (uint8_t)generation;
    for (int i = 5; i < SECTOR_BYTES; i++)
        data[i] = (uint8_t)(generation * 29u + (uint32_t)i * 7u);
}

static int is_erased(const uint8_t *data)
{
    for (int i = 0; i < SECTOR_BYTES; i++)
        if (data[i] != 0xFF) return 0;
    return 1;
}

static void fail(const char *what, int code)
{
    tty_printf("memcard: FAIL %s\n", what);
    psx_fail(code);
}

int main(void)
{
    static uint8_t before[SECTOR_BYTES], pattern[SECTOR_BYTES], after[SECTOR_BYTES];
    if (!read_sector(before)) fail("reading sector 100", 1);

    uint32_t generation = 1;
    if (is_erased(before)) {
        tty_printf("before: empty\n");
    } else {
        if (memcmp(before, "MCRW", 4) != 0) fail("sector 100 holds something else", 2);
        tty_printf("before: generation %u\n", (unsigned)before[4]);
        tty_printf("before:");
        for (int i = 0; i < 16; i++)
            tty_printf(" %02X", (unsigned)before[i]);
        tty_printf("\n");
        generation = before[4] + 1u;
    }

    make_pattern(pattern, generation);
    uint8_t end = 0;
    if (!write_sector(pattern, &end)) fail("writing sector 100", 3);
    mailbox_set_result(0, generation);
    mailbox_set_result(1, end);
    if (end != END_GOOD) fail("the write's end byte", 4);
    if (!read_sector(after)) fail("reading sector 100 back", 5);
    if (memcmp(after, pattern, SECTOR_BYTES) != 0) fail("the sector read back differs", 6);
    mailbox_set_result(2, 1);
    tty_printf("memcard: wrote generation %u\n", (unsigned)generation);
    tty_printf("memcard: OK\n");
    psx_exit(0);
}
