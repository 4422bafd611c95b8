/* The program that the runtime's bring-up boots in its tests: it reads
 * DATA.TXT from its disc through the drive's registers and DMA alone (no
 * BIOS CD calls, guest/lib/cd_polled.h), prints
 *
 *   disc_run: DATA.TXT <bytes> bytes crc32=XXXXXXXX
 *
 * then leaves known words on a stack of its own and ends the run by
 * jumping to address 0 (end_words.S): sp = 0x801FFE00 and the 16 words
 * from sp up, word i = 0x5AFE0000 + i except word 1, the bytes read, and
 * word 2, their CRC-32. A failed read prints "disc_run: <what> <value>"
 * and ends the same way with 0 bytes and the failure's value as the CRC.
 *
 * Mailbox: result[0] the bytes read, result[1] their CRC-32. */
#include <stdint.h>

#include "cd_polled.h"
#include "crc32.h"
#include "mailbox.h"
#include "tty.h"

void disc_run_end(uint32_t bytes, uint32_t crc) __attribute__((noreturn));

static uint32_t s_left, s_crc;

static void fail(const char *what, uint32_t value)
{
    tty_printf("disc_run: %s %u\n", what, value);
    disc_run_end(0, value);
}

static void take(uint32_t lba, uint32_t bytes)
{
    (void)lba;
    if (bytes != CD_SECTOR_BYTES)
        fail("sector bytes", bytes);
    const uint32_t n = s_left < CD_SECTOR_BYTES ? s_left : CD_SECTOR_BYTES;
    s_crc = crc32_update(s_crc, cd_polled_sector, n);
    s_left -= n;
}

int main(void)
{
    cd_polled_open();
    uint32_t lba = 0, size = 0;
    if (!cd_polled_find_root_file("DATA.TXT;1", &lba, &size))
        fail(cd_polled_error, cd_polled_error_value);
    s_crc = 0xFFFFFFFFu;
    s_left = size;
    if (!cd_polled_read(lba, (size + CD_SECTOR_BYTES - 1) / CD_SECTOR_BYTES, 0, take))
        fail(cd_polled_error, cd_polled_error_value);
    const uint32_t crc = ~s_crc;
    tty_printf("disc_run: DATA.TXT %u bytes crc32=%08X\n", size, crc);
    mailbox_set_result(0, size);
    mailbox_set_result(1, crc);
    disc_run_end(size, crc);
}
