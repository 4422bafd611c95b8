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
 * directory. The drive is polled through its flag register (interrupt line
 * 2 stays masked). Lines:
 *
 *   cd_read: DATA.BIN 102400 bytes
 *   cd_read: normal crc32=XXXXXXXX
 *   cd_read: whole-sector crc32=XXXXXXXX
 *   cd_read done
 *
 * Mailbox: result[0] and [1] the two CRC-32s, result[2] the sectors read. */
#include "mailbox.h"
#include "psx.h"
#include "tty.h"

#define SECTOR 2048u
#define WHOLE_MAX 2340u
#define USER_OFFSET 12u         /* header (4) and subheader (8) in a whole sector */
#define MODE_DOUBLE 0x80u
#define MODE_WHOLE 0x20u
#define REQUEST_DATA 0x80u

enum { INT_DATA_READY = 1, INT_ACK = 3, INT_ERROR = 5 };

static uint8_t s_sector[WHOLE_MAX] __attribute__((aligned(4)));
static uint32_t s_crc_table[256];
static uint32_t s_sectors;

/* ---- CRC-32 (reflected 0xEDB88320, as zlib computes it) ---- */

static void crc_init(void)
{
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        s_crc_table[i] = c;
    }
}

static uint32_t crc_update(uint32_t crc, const uint8_t *p, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        crc = s_crc_table[(crc ^ p[i]) & 0xFFu] ^ (crc >> 8);
    return crc;
}

/* ---- the drive ---- */

static void fail(const char *what, uint32_t value)
{
    tty_printf("cd_read: %s %u\n", what, value);
    psx_fail(1);
}

/* The next interrupt's code, its first response byte in *stat, acknowledged. */
static uint8_t next_irq(uint8_t *stat)
{
    uint8_t code;
    cd_select(1);
    while ((code = CD_REG3 & 7u) == 0) {
    }
    *stat = (CD_STATUS & CD_STATUS_RESULT_READY) ? CD_REG1 : 0;
    while (CD_STATUS & CD_STATUS_RESULT_READY)
        (void)CD_REG1;
    cd_select(1);
    CD_REG3 = 0x1F;
    return code;
}

/* A command; its answer other than a sector's INT1. Pause waits for its
 * second answer too. */
static uint8_t command(uint8_t cmd, const uint8_t *params, int count)
{
    uint8_t stat, code;
    cd_select(0);
    for (int i = 0; i < count; i++)
        CD_REG2 = params[i];
    CD_REG1 = cmd;
    while ((code = next_irq(&stat)) == INT_DATA_READY) {
    }
    if (cmd == CD_CMD_PAUSE && code == INT_ACK)
        while ((code = next_irq(&stat)) == INT_DATA_READY) {
        }
    return code;
}

static uint8_t bcd(uint32_t v) { return (uint8_t)(((v / 10) << 4) | (v % 10)); }

static void setloc(uint32_t lba)
{
    const uint32_t at = lba + 150;
    const uint8_t msf[3] = {bcd(at / 4500), bcd(at / 75 % 60), bcd(at % 75)};
    if (command(CD_CMD_SETLOC, msf, 3) != INT_ACK)
        fail("setloc failed at LBA", lba);
}

static void set_mode(uint8_t mode)
{
    if (command(CD_CMD_SETMODE, &mode, 1) != INT_ACK)
        fail("setmode failed, mode", mode);
}

/* The current sector into s_sector by DMA; block size 0 moves the drive's
 * word count. Answers the bytes moved (MADR, a 24-bit address, has moved on
 * by them). */
static uint32_t dma_sector(uint32_t words)
{
    cd_select(0);
    CD_REG3 = REQUEST_DATA;
    const uint32_t start = (uint32_t)s_sector;
    DMA_MADR(DMA_CDROM) = start;
    DMA_BCR(DMA_CDROM) = words;
    DMA_CHCR(DMA_CDROM) = DMA_CHCR_START | DMA_CHCR_TRIGGER;
    dma_wait(DMA_CDROM);
    return (DMA_MADR(DMA_CDROM) - start) & 0xFFFFFFu;
}

/* Reads `count` sectors from `lba` on, handing each to `take`. */
static void read_sectors(uint32_t lba, uint32_t count, int whole, void (*take)(uint32_t lba, uint32_t bytes))
{
    uint8_t stat;
    set_mode(MODE_DOUBLE | (whole ? MODE_WHOLE : 0));
    setloc(lba);
    if (command(CD_CMD_READN, 0, 0) != INT_ACK)
        fail("readn failed at LBA", lba);
    for (uint32_t i = 0; i < count;) {
        const uint8_t code = next_irq(&stat);
        if (code == INT_ERROR)
            fail("read error at LBA", lba + i);
        if (code != INT_DATA_READY)
            continue;
        take(lba + i, dma_sector(whole ? 0 : SECTOR / 4));
        s_sectors++;
        i++;
    }
    command(CD_CMD_PAUSE, 0, 0);
}

/* ---- the file ---- */

static uint32_t le32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint32_t s_found_lba, s_found_size, s_left, s_crc;

static void take_descriptor(uint32_t lba, uint32_t bytes)
{
    (void)lba;
    if (bytes != SECTOR || s_sector[0] != 1 || s_sector[1] != 'C' || s_sector[5] != '1')
        fail("no volume descriptor, bytes", bytes);
    s_found_lba = le32(s_sector + 156 + 2);
    s_found_size = le32(s_sector + 156 + 10);
}

/* DATA.BIN in the root directory's first sector. */
static void take_root(uint32_t lba, uint32_t bytes)
{
    static const char name[] = "DATA.BIN;1";
    (void)lba;
    (void)bytes;
    s_found_size = 0;
    for (uint32_t off = 0; off < SECTOR && s_sector[off] >= 34;) {
        const uint8_t *r = s_sector + off;
        int same = r[32] == sizeof name - 1;
        for (uint32_t i = 0; same && i < sizeof name - 1; i++)
            same = r[33 + i] == (uint8_t)name[i];
        if (same) {
            s_found_lba = le32(r + 2);
            s_found_size = le32(r + 10);
            return;
        }
        off += r[0];
    }
}

static void take_normal(uint32_t lba, uint32_t bytes)
{
    if (bytes != SECTOR)
        fail("normal sector bytes", bytes);
    const uint32_t n = s_left < SECTOR ? s_left : SECTOR;
    s_crc = crc_update(s_crc, s_sector, n);
    s_left -= n;
    (void)lba;
}

static void take_whole(uint32_t lba, uint32_t bytes)
{
    if (bytes != 2340 && bytes != 2060)
        fail("whole sector bytes", bytes);
    const uint32_t at = lba + 150;
    if (s_sector[0] != bcd(at / 4500) || s_sector[1] != bcd(at / 75 % 60) || s_sector[2] != bcd(at % 75))
        fail("whole sector header wrong at LBA", lba);
    const uint32_t n = s_left < SECTOR ? s_left : SECTOR;
    s_crc = crc_update(s_crc, s_sector + USER_OFFSET, n);
    s_left -= n;
}

static uint32_t file_crc(int whole)
{
    s_crc = 0xFFFFFFFFu;
    s_left = s_found_size;
    read_sectors(s_found_lba, (s_found_size + SECTOR - 1) / SECTOR, whole, whole ? take_whole : take_normal);
    return ~s_crc;
}

int main(void)
{
    irq_disable(1u << IRQ_CDROM);
    dma_channel_enable(DMA_CDROM);
    cd_select(1);
    CD_REG2 = 0x1F;                 /* every interrupt enabled */
    CD_REG3 = 0x1F | 0x40;          /* flags clear, parameter FIFO empty */
    crc_init();

    read_sectors(16, 1, 0, take_descriptor);
    read_sectors(s_found_lba, 1, 0, take_root);
    if (s_found_size == 0)
        fail("no DATA.BIN in the root, sectors read", s_sectors);
    const uint32_t size = s_found_size;
    tty_printf("cd_read: DATA.BIN %u bytes\n", size);
    const uint32_t normal = file_crc(0);
    tty_printf("cd_read: normal crc32=%08X\n", normal);
    const uint32_t whole = file_crc(1);
    tty_printf("cd_read: whole-sector crc32=%08X\n", whole);
    mailbox_set_result(0, normal);
    mailbox_set_result(1, whole);
    mailbox_set_result(2, s_sectors);
    tty_printf("cd_read done\n");
    return 0;
}
