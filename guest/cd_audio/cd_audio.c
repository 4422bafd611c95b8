/* CD audio through the drive's registers into the SPU's CD-audio input:
 *
 *   the SPU on, unmuted, with its CD-audio input enabled (CD volume
 *   0x7FFF, main volume 0x3FFF); the drive's CD-audio volumes set to pass
 *   left to left and right to right (0x80, 0, 0, 0x80) and applied;
 *   CD-DA: Play of track 2 for 60 vertical blanks (about a second), then
 *   Pause;
 *   XA: MUSIC.XA, found through the volume descriptor and the root
 *   directory, read with Setmode 0xC0 (XA-ADPCM, double speed), Setloc
 *   and ReadS; its audio sectors play, the data sectors between them
 *   raise INT1, and the end of the file raises INT4; then Pause.
 *
 * The drive is polled through its flag register (interrupt line 2 stays
 * masked), vertical blanks in I_STAT. Lines:
 *
 *   cd_audio: MUSIC.XA at LBA N, S sectors
 *   cd_audio: track 2 played
 *   cd_audio: MUSIC.XA played, D data sectors
 *   cd_audio done
 *
 * Mailbox: result[0] MUSIC.XA's LBA, result[1] the data sectors seen while
 * it played. */
#include "mailbox.h"
#include "psx.h"
#include "tty.h"

#define SECTOR 2048u
#define MODE_DOUBLE 0x80u
#define MODE_XA_ADPCM 0x40u
#define REQUEST_DATA 0x80u
#define APPLY_VOLUMES 0x20u
#define CD_TRACK 2u
#define PLAY_VBLANKS 60

enum { INT_DATA_READY = 1, INT_ACK = 3, INT_DATA_END = 4, INT_ERROR = 5 };

static uint8_t s_sector[SECTOR] __attribute__((aligned(4)));
static uint32_t s_found_lba, s_found_size;

static void fail(const char *what, uint32_t value)
{
    tty_printf("cd_audio: %s %u\n", what, value);
    psx_fail(1);
}

static void wait_vblanks(int n)
{
    while (n-- > 0) {
        irq_ack(1u << IRQ_VBLANK);
        while (!(I_STAT & (1u << IRQ_VBLANK))) {
        }
    }
}

/* ---- the drive ---- */

/* The next interrupt's code, its response read and acknowledged. */
static uint8_t next_irq(void)
{
    uint8_t code;
    cd_select(1);
    while ((code = CD_REG3 & 7u) == 0) {
    }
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
    uint8_t code;
    cd_select(0);
    for (int i = 0; i < count; i++)
        CD_REG2 = params[i];
    CD_REG1 = cmd;
    while ((code = next_irq()) == INT_DATA_READY) {
    }
    if (cmd == CD_CMD_PAUSE && code == INT_ACK)
        while ((code = next_irq()) == INT_DATA_READY) {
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

/* One sector's 2,048 bytes into s_sector by ReadN and DMA, then Pause. */
static void read_sector(uint32_t lba)
{
    set_mode(MODE_DOUBLE);
    setloc(lba);
    if (command(CD_CMD_READN, 0, 0) != INT_ACK)
        fail("readn failed at LBA", lba);
    for (;;) {
        const uint8_t code = next_irq();
        if (code == INT_ERROR)
            fail("read error at LBA", lba);
        if (code == INT_DATA_READY)
            break;
    }
    cd_select(0);
    CD_REG3 = REQUEST_DATA;
    DMA_MADR(DMA_CDROM) = (uint32_t)s_sector;
    DMA_BCR(DMA_CDROM) = SECTOR / 4;
    DMA_CHCR(DMA_CDROM) = DMA_CHCR_START | DMA_CHCR_TRIGGER;
    dma_wait(DMA_CDROM);
    command(CD_CMD_PAUSE, 0, 0);
}

/* The drive's CD-audio volumes: bank 2 takes left-to-left (register 2) and
 * left-to-right (register 3), bank 3 right-to-right (register 1) and
 * right-to-left (register 2); bank 3's register 3 with bit 5 applies them. */
static void set_cd_volumes(uint8_t ll, uint8_t lr, uint8_t rl, uint8_t rr)
{
    cd_select(2);
    CD_REG2 = ll;
    CD_REG3 = lr;
    cd_select(3);
    CD_REG1 = rr;
    CD_REG2 = rl;
    CD_REG3 = APPLY_VOLUMES;
}

/* ---- the file ---- */

static uint32_t le32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* MUSIC.XA in the root directory's first sector. */
static void find_music(void)
{
    static const char name[] = "MUSIC.XA;1";
    read_sector(16);
    if (s_sector[0] != 1 || s_sector[1] != 'C' || s_sector[5] != '1')
        fail("no volume descriptor, first byte", s_sector[0]);
    read_sector(le32(s_sector + 156 + 2));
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
    fail("no MUSIC.XA in the root, root bytes", SECTOR);
}

int main(void)
{
    irq_disable((1u << IRQ_CDROM) | (1u << IRQ_VBLANK));
    dma_channel_enable(DMA_CDROM);
    cd_select(1);
    CD_REG2 = 0x1F;        /* every interrupt enabled */
    CD_REG3 = 0x1F | 0x40; /* flags clear, parameter FIFO empty */

    SPU_MAIN_VOL_L = 0x3FFF;
    SPU_MAIN_VOL_R = 0x3FFF;
    SPU_CD_VOL_L = 0x7FFF;
    SPU_CD_VOL_R = 0x7FFF;
    SPU_CTRL = SPU_CTRL_ENABLE | SPU_CTRL_UNMUTE | SPU_CTRL_CD_AUDIO;
    set_cd_volumes(0x80, 0x00, 0x00, 0x80);

    find_music();
    const uint32_t sectors = s_found_size / SECTOR;
    tty_printf("cd_audio: MUSIC.XA at LBA %u, %u sectors\n", s_found_lba, sectors);

    const uint8_t track = bcd(CD_TRACK);
    if (command(CD_CMD_PLAY, &track, 1) != INT_ACK)
        fail("play failed, track", CD_TRACK);
    wait_vblanks(PLAY_VBLANKS);
    command(CD_CMD_PAUSE, 0, 0);
    tty_printf("cd_audio: track %u played\n", CD_TRACK);

    set_mode(MODE_XA_ADPCM | MODE_DOUBLE);
    setloc(s_found_lba);
    if (command(CD_CMD_READS, 0, 0) != INT_ACK)
        fail("reads failed at LBA", s_found_lba);
    uint32_t data_sectors = 0;
    for (;;) {
        const uint8_t code = next_irq();
        if (code == INT_ERROR)
            fail("XA read error after data sectors", data_sectors);
        if (code == INT_DATA_END)
            break;
        if (code == INT_DATA_READY)
            data_sectors++;
    }
    command(CD_CMD_PAUSE, 0, 0);
    tty_printf("cd_audio: MUSIC.XA played, %u data sectors\n", data_sectors);

    mailbox_set_result(0, s_found_lba);
    mailbox_set_result(1, data_sectors);
    tty_printf("cd_audio done\n");
    return 0;
}
