/* The host's turbo loads at work: reads BIG.BIN, a 2 MiB file of its disc,
 * through the drive's registers and DMA alone (no BIOS CD calls,
 * guest/lib/cd_polled.h), prints
 *
 *   turbo_load: BIG.BIN <bytes> bytes crc32=XXXXXXXX
 *
 * then waits 120 vertical blanks (polled), so that the host sees the load
 * end and its turbo release, and ends the run (psx_end_run). A failed read
 * prints "turbo_load: <what> <value>" and ends the run with code 1.
 *
 * Mailbox: result[0] the bytes read, result[1] their CRC-32. */
#include <stdint.h>

#include "cd_polled.h"
#include "mailbox.h"
#include "psx.h"
#include "tty.h"

#define SETTLE_VBLANKS 120

static void fail(const char *what, uint32_t value)
{
    tty_printf("turbo_load: %s %u\n", what, value);
    psx_end_run(1);
}

int main(void)
{
    cd_polled_open();
    uint32_t size = 0, crc = 0;
    if (!cd_polled_file_crc32("BIG.BIN;1", &size, &crc))
        fail(cd_polled_error, cd_polled_error_value);
    tty_printf("turbo_load: BIG.BIN %u bytes crc32=%08X\n", size, crc);
    mailbox_set_result(0, size);
    mailbox_set_result(1, crc);
    irq_disable(1u << IRQ_VBLANK);
    for (int i = 0; i < SETTLE_VBLANKS; i++)
        vblank_wait_polled();
    psx_end_run(0);
}
