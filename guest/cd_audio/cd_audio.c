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
#include "cd_polled.h"
#include "mailbox.h"
#include "psx.h"
#include "tty.h"

#define MODE_XA_ADPCM 0x40u
#define CD_TRACK 2u
#define PLAY_VBLANKS 60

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

static void set_mode(uint8_t mode)
{
    if (cd_polled_command(CD_CMD_SETMODE, &mode, 1) != CD_INT_ACK)
        fail("setmode failed, mode", mode);
}

int main(void)
{
    irq_disable(1u << IRQ_VBLANK);
    cd_polled_open();

    SPU_MAIN_VOL_L = 0x3FFF;
    SPU_MAIN_VOL_R = 0x3FFF;
    SPU_CD_VOL_L = 0x7FFF;
    SPU_CD_VOL_R = 0x7FFF;
    SPU_CTRL = SPU_CTRL_ENABLE | SPU_CTRL_UNMUTE | SPU_CTRL_CD_AUDIO;
    cd_polled_set_volumes(0x80, 0x00, 0x00, 0x80);

    if (!cd_polled_find_root_file("MUSIC.XA;1", &s_found_lba, &s_found_size))
        fail(cd_polled_error, cd_polled_error_value);
    const uint32_t sectors = s_found_size / CD_SECTOR_BYTES;
    tty_printf("cd_audio: MUSIC.XA at LBA %u, %u sectors\n", s_found_lba, sectors);

    const uint8_t track = cd_bcd(CD_TRACK);
    if (cd_polled_command(CD_CMD_PLAY, &track, 1) != CD_INT_ACK)
        fail("play failed, track", CD_TRACK);
    wait_vblanks(PLAY_VBLANKS);
    cd_polled_command(CD_CMD_PAUSE, 0, 0);
    tty_printf("cd_audio: track %u played\n", CD_TRACK);

    set_mode(MODE_XA_ADPCM | CD_MODE_DOUBLE);
    if (!cd_polled_setloc(s_found_lba))
        fail(cd_polled_error, cd_polled_error_value);
    if (cd_polled_command(CD_CMD_READS, 0, 0) != CD_INT_ACK)
        fail("reads failed at LBA", s_found_lba);
    uint32_t data_sectors = 0;
    for (;;) {
        uint8_t stat;
        const uint8_t code = cd_polled_next_irq(&stat);
        if (code == CD_INT_ERROR)
            fail("XA read error after data sectors", data_sectors);
        if (code == CD_INT_DATA_END)
            break;
        if (code == CD_INT_DATA_READY)
            data_sectors++;
    }
    cd_polled_command(CD_CMD_PAUSE, 0, 0);
    tty_printf("cd_audio: MUSIC.XA played, %u data sectors\n", data_sectors);

    mailbox_set_result(0, s_found_lba);
    mailbox_set_result(1, data_sectors);
    tty_printf("cd_audio done\n");
    return 0;
}
