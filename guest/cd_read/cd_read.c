/* Reads DATA.BIN, a 100 KiB file of its disc, through the CD-ROM drive's
 * registers and DMA channel 3 alone (no BIOS CD calls), twice, and prints
 * the file's CRC-32 each time:
 *
 *   normal mode (Setmode 0x80): each sector's 2,048 bytes in one 512-word
 *   block;
 *   whole-sector mode (Setmode 0xA0): each sector as the drive gives it, a
 *   transfer of block size 0 moving the drive's own word count (2,340
 *   bytes from a raw image, 2,060 from one of 2,048-byte sectors), the
 *   user data at byte 12 after the header and subheader; the header's BCD
 *   position must be the sector's.
 *
 * The file is found through the primary volume descriptor and the root
 * directory; the drive is polled (guest/lib/cd_polled.h). Lines:
 *
 *   cd_read: DATA.BIN 102400 bytes
 *   cd_read: normal crc32=XXXXXXXX
 *   cd_read: whole-sector crc32=XXXXXXXX
 *   cd_read done
 *
 * Mailbox: result[0] and [1] the two CRC-32s, result[2] the sectors read. */
#include "cd_polled.h"
#include "crc32.h"
#include "mailbox.h"
#include "tty.h"

static uint32_t s_left, s_crc;

static void fail(const char *what, uint32_t value)
{
    tty_printf("cd_read: %s %u\n", what, value);
    psx_fail(1);
}

static void take_normal(uint32_t lba, uint32_t bytes)
{
    if (bytes != CD_SECTOR_BYTES)
        fail("normal sector bytes", bytes);
    const uint32_t n = s_left < CD_SECTOR_BYTES ? s_left : CD_SECTOR_BYTES;
    s_crc = crc32_update(s_crc, cd_polled_sector, n);
    s_left -= n;
    (void)lba;
}

static void take_whole(uint32_t lba, uint32_t bytes)
{
    if (bytes != 2340 && bytes != 2060)
        fail("whole sector bytes", bytes);
    const uint32_t at = lba + 150;
    const uint8_t *s = cd_polled_sector;
    if (s[0] != cd_bcd(at / 4500) || s[1] != cd_bcd(at / 75 % 60) || s[2] != cd_bcd(at % 75))
        fail("whole sector header wrong at LBA", lba);
    const uint32_t n = s_left < CD_SECTOR_BYTES ? s_left : CD_SECTOR_BYTES;
    s_crc = crc32_update(s_crc, s + CD_WHOLE_USER_OFFSET, n);
    s_left -= n;
}

static uint32_t file_crc(uint32_t lba, uint32_t size, int whole)
{
    s_crc = 0xFFFFFFFFu;
    s_left = size;
    if (!cd_polled_read(lba, (size + CD_SECTOR_BYTES - 1) / CD_SECTOR_BYTES, whole, whole ? take_whole : take_normal))
        fail(cd_polled_error, cd_polled_error_value);
    return ~s_crc;
}

int main(void)
{
    cd_polled_open();
    uint32_t lba = 0, size = 0;
    if (!cd_polled_find_root_file("DATA.BIN;1", &lba, &size))
        fail(cd_polled_error, cd_polled_error_value);
    tty_printf("cd_read: DATA.BIN %u bytes\n", size);
    const uint32_t normal = file_crc(lba, size, 0);
    tty_printf("cd_read: normal crc32=%08X\n", normal);
    const uint32_t whole = file_crc(lba, size, 1);
    tty_printf("cd_read: whole-sector crc32=%08X\n", whole);
    mailbox_set_result(0, normal);
    mailbox_set_result(1, whole);
    mailbox_set_result(2, cd_polled_sectors_read);
    tty_printf("cd_read done\n");
    return 0;
}
