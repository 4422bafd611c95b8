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
 * The card is read and written through guest/lib/card_polled.h.
 *
 * Mailbox: result[0] the generation written, result[1] the end byte of
 * the write, result[2] 1 when the read-back matched. */
#include "card_polled.h"
#include "mailbox.h"
#include "psx.h"
#include "string.h"
#include "tty.h"

#define SECTOR 100
#define SECTOR_BYTES CARD_SECTOR_BYTES

static int read_sector(uint8_t *data) { return card_polled_read(SECTOR, data) == CARD_OK; }

/* 1 when the card went through the command (its end byte, in *end, may
 * still refuse the write). */
static int write_sector(const uint8_t *data, uint8_t *end)
{
    const int status = card_polled_write(SECTOR, data, end);
    return status == CARD_OK || (status == CARD_FAILED && *end != 0 && *end != CARD_END_GOOD);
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
    if (end != CARD_END_GOOD) fail("the write's end byte", 4);
    if (!read_sector(after)) fail("reading sector 100 back", 5);
    if (memcmp(after, pattern, SECTOR_BYTES) != 0) fail("the sector read back differs", 6);
    mailbox_set_result(2, 1);
    tty_printf("memcard: wrote generation %u\n", (unsigned)generation);
    tty_printf("memcard: OK\n");
    psx_exit(0);
}
