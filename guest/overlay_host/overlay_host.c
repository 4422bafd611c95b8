/* The overlay host: two overlay images of its disc, OVLA.BIN and OVLB.BIN
 * (ovl_a.c, ovl_b.c, linked at OVL_BASE, 0x80100000), placed at OVL_BASE
 * in turn and called through their entry tables, in rounds of three
 * phases (overlay_phases.c): A's functions called many times, B loaded
 * over A and called, A loaded again and called, then A's function that
 * rewrites another of A's instructions.
 *
 * The disc's MODE.TXT picks the variant by its first word:
 *
 *   fixed    one round, each image read from the disc with the drive's
 *            registers and DMA channel 3 straight into OVL_BASE, a
 *            vertical blank waited for (polled) before each phase;
 *   endless  the same rounds until stopped, a line per round, each round
 *            followed by DWELL_FRAMES frames of A's code run with the disc
 *            quiet (as a game runs a level's code once it is loaded);
 *   quiet    both images read from the disc into staging buffers first,
 *            then, interrupts off (SR IEc clear) and no device touched,
 *            one round with the images copied into OVL_BASE by CPU stores
 *            and no waits; the lines are printed afterwards.
 *
 * The instruction cache is flushed (BIOS A0h:44h) after every image is
 * placed and after every patch. Files are found through the volume
 * descriptor and the root directory (guest/lib/cd_polled.h). Lines:
 *
 *   overlay_host: mode fixed|quiet|endless
 *   overlay_host: phase N checksum XXXXXXXX          (N = 1, 2, 3)
 *   overlay_host done                                (then psx_end_run)
 *   overlay_host: round R XXXXXXXX XXXXXXXX XXXXXXXX (endless, every round)
 *
 * Mailbox: result[0]-[2] the phase checksums of the last round, 3 rounds
 * run, 4 the mode (0 fixed, 1 endless, 2 quiet), 5-11 the calls of A's
 * entries (A_MIX ... A_VARIANT), 12-14 the calls of B's (B_SCALE, B_REVERSE,
 * B_FOLD), 15 images placed at OVL_BASE. */
#include <stdint.h>

#include "bios.h"
#include "cd_polled.h"
#include "mailbox.h"
#include "overlay_host.h"
#include "psx.h"
#include "string.h"
#include "tty.h"

enum { MODE_FIXED, MODE_ENDLESS, MODE_QUIET };
static const char *const s_mode_names[] = {"fixed", "endless", "quiet"};

enum { RESULT_SUMS = 0, RESULT_ROUNDS = 3, RESULT_MODE = 4, RESULT_CALLS = 5, RESULT_LOADS = 15 };

/* The endless variant's quiet spell after a round: longer than the half
 * second after the last sector in which the runtime counts a load as still
 * going on, so that overlay code runs with no load in progress. */
#define DWELL_FRAMES 90u

static uint32_t s_stage_a[OVL_MAX_BYTES / 4], s_stage_b[OVL_MAX_BYTES / 4];
static uint32_t s_size_a, s_size_b;
static uint32_t s_loads;
static int s_mode;
static OvlA s_a;
static OvlB s_b;

static void fail(const char *what, uint32_t value)
{
    tty_printf("overlay_host: %s %u\n", what, (unsigned)value);
    psx_fail(1);
}

/* A file of the root directory read into dest (word-aligned, room for its
 * whole sectors): normal sectors, each moved by DMA channel 3 to its place. */
static uint32_t read_file(const char *name, uint32_t *dest, uint32_t room)
{
    uint32_t lba = 0, size = 0;
    uint8_t stat;
    if (!cd_polled_find_root_file(name, &lba, &size))
        fail(cd_polled_error, cd_polled_error_value);
    const uint32_t sectors = (size + CD_SECTOR_BYTES - 1) / CD_SECTOR_BYTES;
    if (size == 0 || sectors * CD_SECTOR_BYTES > room)
        fail("file too large for its room, bytes", size);
    uint8_t mode = CD_MODE_DOUBLE;
    if (cd_polled_command(CD_CMD_SETMODE, &mode, 1) != CD_INT_ACK)
        fail("setmode failed, mode", mode);
    if (!cd_polled_setloc(lba))
        fail(cd_polled_error, cd_polled_error_value);
    if (cd_polled_command(CD_CMD_READN, 0, 0) != CD_INT_ACK)
        fail("readn failed at LBA", lba);
    for (uint32_t i = 0; i < sectors;) {
        const uint8_t code = cd_polled_next_irq(&stat);
        if (code == CD_INT_ERROR)
            fail("read error at LBA", lba + i);
        if (code != CD_INT_DATA_READY)
            continue;
        const uint32_t start = (uint32_t)(uintptr_t)(dest + i * (CD_SECTOR_BYTES / 4));
        cd_select(0);
        CD_REG3 = 0x80; /* want data */
        DMA_MADR(DMA_CDROM) = start;
        DMA_BCR(DMA_CDROM) = CD_SECTOR_BYTES / 4;
        DMA_CHCR(DMA_CDROM) = DMA_CHCR_START | DMA_CHCR_TRIGGER;
        dma_wait(DMA_CDROM);
        if (((DMA_MADR(DMA_CDROM) - start) & 0xFFFFFFu) != CD_SECTOR_BYTES)
            fail("sector bytes short at LBA", lba + i);
        i++;
    }
    cd_polled_command(CD_CMD_PAUSE, 0, 0);
    return size;
}

/* The image now at OVL_BASE: its entry table checked, the cache flushed. */
static const uint32_t *placed(uint32_t entries)
{
    s_loads++;
    bios_flush_cache();
    const uint32_t *t = (const uint32_t *)OVL_BASE;
    if (t[0] != entries)
        fail("entry table count", t[0]);
    return t + 1;
}

static void place(const char *name, const uint32_t *stage, uint32_t size)
{
    if (s_mode == MODE_QUIET) {
        volatile uint32_t *to = (volatile uint32_t *)OVL_BASE;
        for (uint32_t i = 0; i < (size + 3) / 4; i++)
            to[i] = stage[i];
    } else {
        read_file(name, (uint32_t *)OVL_BASE, OVL_MAX_BYTES);
    }
}

static const OvlA *load_a(OvlHost *h)
{
    (void)h;
    place("OVLA.BIN;1", s_stage_a, s_size_a);
    const uint32_t *e = placed(A_COUNT);
    s_a.mix = (uint32_t (*)(uint32_t, uint32_t))e[A_MIX];
    s_a.sum = (uint32_t (*)(const uint32_t *, uint32_t))e[A_SUM];
    s_a.fill = (void (*)(uint32_t *, uint32_t, uint32_t))e[A_FILL];
    s_a.call_back = (uint32_t (*)(OvlCallback, uint32_t))e[A_CALL_BACK];
    s_a.dispatch = (uint32_t (*)(uint32_t, uint32_t))e[A_DISPATCH];
    s_a.patch = (uint32_t (*)(uint32_t))e[A_PATCH];
    s_a.variant = (uint32_t (*)(uint32_t))e[A_VARIANT];
    return &s_a;
}

static const OvlB *load_b(OvlHost *h)
{
    (void)h;
    place("OVLB.BIN;1", s_stage_b, s_size_b);
    const uint32_t *e = placed(B_COUNT);
    s_b.scale = (uint32_t (*)(uint32_t, uint32_t))e[B_SCALE];
    s_b.reverse = (void (*)(uint32_t *, uint32_t))e[B_REVERSE];
    s_b.fold = (uint32_t (*)(const uint8_t *, uint32_t))e[B_FOLD];
    return &s_b;
}

static void after_patch(OvlHost *h)
{
    (void)h;
    bios_flush_cache();
}

static void between_phases(OvlHost *h)
{
    (void)h;
    if (s_mode != MODE_QUIET)
        vblank_wait_polled();
}

volatile uint32_t g_overlay_host_dwell; /* the spell's result, kept so it runs */

/* The quiet spell: A (placed by the round's last phase) called every
 * frame, outside the rounds' call counts and checksums. */
static void dwell(void)
{
    static uint32_t words[64];
    uint32_t x = s_loads;
    for (uint32_t f = 0; f < DWELL_FRAMES; f++) {
        vblank_wait_polled();
        x = s_a.dispatch(64, x);
        s_a.fill(words, 64, x);
        x ^= s_a.sum(words, 64);
    }
    g_overlay_host_dwell = x;
}

/* MODE.TXT's first word. */
static int read_mode(void)
{
    static uint32_t text[CD_SECTOR_BYTES / 4];
    const uint32_t size = read_file("MODE.TXT;1", text, sizeof text);
    const char *t = (const char *)text;
    uint32_t n = 0;
    while (n < size && t[n] >= 'a' && t[n] <= 'z')
        n++;
    for (int m = MODE_FIXED; m <= MODE_QUIET; m++)
        if (strlen(s_mode_names[m]) == n && memcmp(t, s_mode_names[m], n) == 0)
            return m;
    fail("MODE.TXT names no mode, letters", n);
    return MODE_FIXED;
}

static void publish(const OvlHost *h, const uint32_t sums[3], uint32_t rounds)
{
    for (unsigned i = 0; i < 3; i++)
        mailbox_set_result(RESULT_SUMS + i, sums[i]);
    mailbox_set_result(RESULT_ROUNDS, rounds);
    mailbox_set_result(RESULT_MODE, (uint32_t)s_mode);
    for (unsigned i = 0; i < OVL_CALLS; i++)
        mailbox_set_result(RESULT_CALLS + i, h->calls[i]);
    mailbox_set_result(RESULT_LOADS, s_loads);
}

int main(void)
{
    static OvlHost host = {load_a, load_b, after_patch, between_phases, {0}};
    uint32_t sums[3] = {0, 0, 0};
    cd_polled_open();
    s_mode = read_mode();
    tty_printf("overlay_host: mode %s\n", s_mode_names[s_mode]);
    if (s_mode == MODE_QUIET) {
        s_size_a = read_file("OVLA.BIN;1", s_stage_a, sizeof s_stage_a);
        s_size_b = read_file("OVLB.BIN;1", s_stage_b, sizeof s_stage_b);
        const uint32_t sr = cop0_get_sr();
        cop0_set_sr(sr & ~COP0_SR_IEC);
        ovl_round(&host, sums);
        cop0_set_sr(sr);
    } else if (s_mode == MODE_FIXED) {
        vblank_wait_polled();
        ovl_round(&host, sums);
    } else {
        for (uint32_t round = 1;; round++) {
            vblank_wait_polled();
            ovl_round(&host, sums);
            publish(&host, sums, round);
            tty_printf("overlay_host: round %u %08X %08X %08X\n", (unsigned)round, (unsigned)sums[0],
                       (unsigned)sums[1], (unsigned)sums[2]);
            dwell();
        }
    }
    publish(&host, sums, 1);
    for (unsigned i = 0; i < 3; i++)
        tty_printf("overlay_host: phase %u checksum %08X\n", i + 1, (unsigned)sums[i]);
    tty_printf("overlay_host done\n");
    psx_end_run(0);
}
