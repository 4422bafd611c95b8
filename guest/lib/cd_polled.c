/* The CD-ROM drive, polled (cd_polled.h). */
#include "cd_polled.h"

#include "crc32.h"
#include "psx.h"

/* Commands go out and interrupt codes come back by polling; each sector the drive announces is
   moved by DMA into one shared buffer, then passed to a callback. The file search and the checksum
   sit on that read loop and exchange state with their callbacks through file statics, so calls
   must not overlap. cd_polled_open comes first, as it enables the DMA channel and the drive
   interrupts the polling relies on. The next sector overwrites the buffer, so a callback uses or
   copies its data before returning. */
#define REQUEST_DATA 0x80u
#define ROOT_RECORD 156u /* the root directory's record in the volume descriptor */

uint8_t cd_polled_sector[CD_WHOLE_SECTOR_MAX] __attribute__((aligned(4)));
uint32_t cd_polled_sectors_read;
const char *cd_polled_error;
uint32_t cd_polled_error_value;

static int failed(const char *what, uint32_t value)
{
    cd_polled_error = what;
    cd_polled_error_value = value;
    return 0;
}

void cd_polled_open(void)
{
    /* With the line masked, no interrupt handler can acknowledge a flag before cd_polled_next_irq
       sees it. */
    irq_disable(1u << IRQ_CDROM);
    dma_channel_enable(DMA_CDROM);
    cd_select(1);
    CD_REG2 = 0x1F;        /* every interrupt enabled */
    CD_REG3 = 0x1F | 0x40; /* flags clear, parameter FIFO empty */
}

/* Spins without a time limit until the drive raises a code, so call it only when an interrupt is
   due. */
uint8_t cd_polled_next_irq(uint8_t *stat)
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

/* Sectors announced while the answer is awaited are acknowledged and dropped, not fetched. */
uint8_t cd_polled_command(uint8_t command, const uint8_t *params, int count)
{
    uint8_t stat, code;
    cd_select(0);
    for (int i = 0; i < count; i++)
        CD_REG2 = params[i];
    CD_REG1 = command;
    while ((code = cd_polled_next_irq(&stat)) == CD_INT_DATA_READY) {
    }
    /* Taking Pause's second answer here keeps it from being mistaken for the next command's. An
       error as first answer skips the wait. */
    if (command == CD_CMD_PAUSE && code == CD_INT_ACK)
        while ((code = cd_polled_next_irq(&stat)) == CD_INT_DATA_READY) {
        }
    return code;
}

void cd_polled_set_volumes(uint8_t ll, uint8_t lr, uint8_t rl, uint8_t rr)
{
    cd_select(2);
    CD_REG2 = ll;
    CD_REG3 = lr;
    cd_select(3);
    CD_REG1 = rr;
    CD_REG2 = rl;
    CD_REG3 = 0x20; /* apply */
}

uint8_t cd_bcd(uint32_t value) { return (uint8_t)(((value / 10) << 4) | (value % 10)); }

uint32_t cd_le32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* The current sector into cd_polled_sector by DMA; block size 0 moves the
 * drive's word count. Answers the bytes moved (MADR, a 24-bit address, has
 * moved on by them). */
static uint32_t dma_sector(uint32_t words)
{
    cd_select(0);
    CD_REG3 = REQUEST_DATA;
    const uint32_t start = (uint32_t)cd_polled_sector;
    DMA_MADR(DMA_CDROM) = start;
    DMA_BCR(DMA_CDROM) = words;
    DMA_CHCR(DMA_CDROM) = DMA_CHCR_START | DMA_CHCR_TRIGGER;
    dma_wait(DMA_CDROM);
    /* The mask drops the buffer address's top byte, which MADR lacks: from 0x80012000 to
       0x00012800 gives 0x800, 2,048 bytes. */
    return (DMA_MADR(DMA_CDROM) - start) & 0xFFFFFFu;
}

int cd_polled_setloc(uint32_t lba)
{
    const uint32_t at = lba + 150;
    /* LBA 16 becomes 166, which is 0 minutes, 2 seconds, frame 16, sent as 00 02 16. */
    const uint8_t msf[3] = {cd_bcd(at / 4500), cd_bcd(at / 75 % 60), cd_bcd(at % 75)};
    if (cd_polled_command(CD_CMD_SETLOC, msf, 3) != CD_INT_ACK)
        return failed("setloc failed at LBA", lba);
    return 1;
}

int cd_polled_read(uint32_t lba, uint32_t count, int whole, CdSectorTake take)
{
    uint8_t stat;
    uint8_t mode = (uint8_t)(CD_MODE_DOUBLE | (whole ? CD_MODE_WHOLE : 0));
    if (cd_polled_command(CD_CMD_SETMODE, &mode, 1) != CD_INT_ACK)
        return failed("setmode failed, mode", mode);
    if (!cd_polled_setloc(lba))
        return 0;
    if (cd_polled_command(CD_CMD_READN, 0, 0) != CD_INT_ACK)
        return failed("readn failed at LBA", lba);
    for (uint32_t i = 0; i < count;) {
        const uint8_t code = cd_polled_next_irq(&stat);
        if (code == CD_INT_ERROR)
            return failed("read error at LBA", lba + i);
        /* Other codes do not advance i, so count is of sectors delivered. */
        if (code != CD_INT_DATA_READY)
            continue;
        take(lba + i, dma_sector(whole ? 0 : CD_SECTOR_BYTES / 4));
        cd_polled_sectors_read++;
        i++;
    }
    cd_polled_command(CD_CMD_PAUSE, 0, 0);
    return 1;
}

/* ---- the root directory ---- */

static uint32_t s_bytes; /* what the DMA moved of the last sector */

static void take_sector(uint32_t lba, uint32_t bytes)
{
    (void)lba;
    s_bytes = bytes;
}

int cd_polled_find_root_file(const char *name, uint32_t *lba, uint32_t *size)
{
    if (!cd_polled_read(16, 1, 0, take_sector))
        return 0;
    const uint8_t *d = cd_polled_sector;
    if (s_bytes != CD_SECTOR_BYTES || d[0] != 1 || d[1] != 'C' || d[5] != '1')
        return failed("no volume descriptor, bytes", s_bytes);
    /* The extent is taken from the descriptor before this read overwrites it; d then points at
       directory data. */
    if (!cd_polled_read(cd_le32(d + ROOT_RECORD + 2), 1, 0, take_sector))
        return 0;
    uint32_t length = 0;
    while (name[length])
        length++;
    /* A record with a one-character name takes 34 bytes, so a smaller length, such as the zero
       padding, ends the scan and off always advances. */
    for (uint32_t off = 0; off < CD_SECTOR_BYTES && cd_polled_sector[off] >= 34;) {
        const uint8_t *r = cd_polled_sector + off;
        int same = r[32] == length;
        for (uint32_t i = 0; same && i < length; i++)
            same = r[33 + i] == (uint8_t)name[i];
        if (same) {
            *lba = cd_le32(r + 2);
            *size = cd_le32(r + 10);
            return 1;
        }
        off += r[0];
    }
    return failed("file not in the root directory, sectors read", cd_polled_sectors_read);
}

static uint32_t s_file_left, s_file_crc, s_bad_bytes;

static void take_file_sector(uint32_t lba, uint32_t bytes)
{
    (void)lba;
    if (bytes != CD_SECTOR_BYTES) {
        /* Only the first bad count is kept; ~0u stands for an empty transfer, since 0 means no
           fault so far. */
        if (s_bad_bytes == 0)
            s_bad_bytes = bytes ? bytes : ~0u;
        return;
    }
    /* The last sector's padding stays out of the CRC: 5,000 bytes are taken as 2,048, 2,048 and
       904. */
    const uint32_t n = s_file_left < CD_SECTOR_BYTES ? s_file_left : CD_SECTOR_BYTES;
    s_file_crc = crc32_update(s_file_crc, cd_polled_sector, n);
    s_file_left -= n;
}

int cd_polled_file_crc32(const char *name, uint32_t *size, uint32_t *crc)
{
    uint32_t lba = 0;
    if (!cd_polled_find_root_file(name, &lba, size))
        return 0;
    s_file_left = *size;
    s_file_crc = 0xFFFFFFFFu;
    s_bad_bytes = 0;
    /* Rounds up, so 5,000 bytes need 3 sectors; an empty file needs none and its CRC is 0. */
    if (!cd_polled_read(lba, (*size + CD_SECTOR_BYTES - 1) / CD_SECTOR_BYTES, 0, take_file_sector))
        return 0;
    if (s_bad_bytes != 0)
        return failed("sector bytes", s_bad_bytes == ~0u ? 0 : s_bad_bytes);
    *crc = ~s_file_crc;
    return 1;
}
