/* A tour of the machine: every device kept busy, a frame at a time, from
 * its disc booted by our BIOS.
 *
 * At the start the drive (guest/lib/cd_polled.h) reads the header sector
 * of TOUR.BIN (machine_tour.h): the frames to run (0: until stopped), the
 * flags and the sectors to stream. Root counter 2 interrupts every 0x4000
 * cycles, delivered by the BIOS as an event to a handler that counts
 * ticks; a second BIOS thread is opened; voice 0 of the SPU is keyed on
 * with its envelope (a looping square-wave block uploaded by DMA); the
 * MDEC gets its tables by DMA. Then, frame after frame (vertical blank
 * polled with its interrupt masked):
 *
 *   the pad in slot 1 is read (pad_polled.h);
 *   the worker thread gets a turn (ChangeThread both ways) and folds the
 *   last frame's GTE results into its CRC-32;
 *   the GTE projects a quad turned about 0.05 radians further about the Y
 *   axis (RTPT, NCLIP, RTPS, AVSZ4);
 *   the ordering table is cleared by DMA channel 6, a fill, the GTE's
 *   Gouraud quad, a triangle and a moving rectangle are linked into it and
 *   sent by linked-list DMA on channel 2;
 *   one column of the build's MDEC test frame (15 macroblocks, column
 *   frame % 20) is decoded by DMA channels 0 and 1 and uploaded to VRAM at
 *   x = 304 (the right edge of the picture);
 *   every eighth frame the next sector of the data file's stream is read;
 *   the voice's pitch steps; two ticks of root counter 2 are waited for;
 *   frames 91-93 of every 120 are shown in 24-bit display mode;
 *   frame 15 of every 60 writes a memory-card sector (slot 1, sectors
 *   TOUR_CARD_SECTOR_FIRST on in turn) with bytes made from the tour's
 *   state alone, then reads it back;
 *   every 30 frames: "machine_tour: frame N checksum XXXXXXXX", the CRC-32
 *   of the state words (TourState below).
 *
 * While SELECT is held, or throughout when the data file's flag is set, the
 * picture is the test card instead (machine_tour.h), and the first such
 * frame prints "machine_tour: test card C0 C1 C2 C3", one pixel of each
 * quarter read back from VRAM. After the data file's frame count it writes
 * its result words, prints "machine_tour done" and ends with psx_end_run.
 *
 * Mailbox: result[0] frames run, 1 the last checksum, 2 stream sectors
 * read, 3 their CRC-32, 4 card sectors read back equal, 5 the last card
 * call's answer (CARD_OK, CARD_NONE, CARD_FAILED), 6 the worker's turns,
 * 7 its CRC-32, 8 timer ticks waited for, 9 voice 0's envelope level,
 * 10 MDEC columns decoded, 11 frames in 24-bit mode, 12 test-card frames. */
#include <stddef.h>
#include <stdint.h>

#include "bios.h"
#include "card_polled.h"
#include "cd_polled.h"
#include "crc32.h"
#include "gte.h"
#include "machine_tour.h"
#include "mailbox.h"
#include "mdec_dma.h"
#include "pad_polled.h"
#include "psx.h"
#include "tty.h"

extern char _gp[]; /* the global pointer crt0 sets (exe.ld) */

/* The build's MDEC test frame (mdec-frame-encode), 20 columns of 15
 * macroblocks. */
#define MDEC_COLUMNS 20u
#define MDEC_ROWS 15u
extern const uint32_t mdec_video_quant[32];
extern const uint32_t mdec_video_matrix[32];
extern const uint32_t mdec_video_column_words[MDEC_COLUMNS];
extern const uint32_t mdec_video_stream[];

#define OT_LEN 16u
#define TICKS_A_FRAME 2u
#define SOUND_ADDR 0x1000u
#define FULL_VOLUME 0x3FFFu

/* The words the checksum covers; nothing here depends on the host. */
typedef struct {
    uint32_t frame;
    uint32_t pad;
    uint32_t sxy[4];   /* the quad's screen corners */
    uint32_t nclip;    /* MAC0 of NCLIP */
    uint32_t otz;      /* AVSZ4 */
    uint32_t flag;     /* GTE FLAG after RTPS */
    uint32_t ot_end;   /* the cleared table's entry 0 */
    uint32_t worker_turns, worker_crc;
    uint32_t stream_sectors, stream_crc;
    uint32_t spu_envelope, spu_endx;
    uint32_t mdec_columns, mdec_crc;
    uint32_t ticks_waited;
    uint32_t depth24;  /* GPUSTAT bit 21 this frame */
    uint32_t card_good, card_status;
    uint32_t card_frames;
} TourState;

static TourState s;

static volatile uint32_t s_ticks;
static uint32_t s_worker_stack[1024] __attribute__((aligned(8)));
static uint32_t s_ot[OT_LEN];
static uint32_t s_fill[4], s_quad[9], s_tri[5], s_rect[4];
static uint32_t s_column[MDEC_ROWS * MDEC_MACROBLOCK_WORDS];
static uint32_t s_column_at[MDEC_COLUMNS];
static uint32_t s_header[TOUR_HEADER_WORDS];
static uint32_t s_stream_lba, s_stream_count, s_stream_next, s_stream_crc = 0xFFFFFFFFu;
static uint32_t s_frames_24;
static uint32_t s_checksum;
static uint8_t s_card_out[CARD_SECTOR_BYTES], s_card_in[CARD_SECTOR_BYTES];

/* A looping ADPCM block of 14 high and 14 low samples (spu_tone's). */
static const uint8_t s_block[16] __attribute__((aligned(4))) = {
    0x00, 0x07, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99,
};

static const uint16_t s_card_colours[4] = {TOUR_CARD_COLOUR_0, TOUR_CARD_COLOUR_1, TOUR_CARD_COLOUR_2,
                                           TOUR_CARD_COLOUR_3};

static void fail(const char *what, uint32_t value)
{
    tty_printf("machine_tour: %s %u\n", what, (unsigned)value);
    psx_fail(1);
}

static int tick(void)
{
    s_ticks++;
    return 0;
}

static void worker(void)
{
    for (;;) {
        s.worker_turns++;
        s.worker_crc = crc32_update(s.worker_crc, (const uint8_t *)&s + offsetof(TourState, sxy),
                                    offsetof(TourState, ot_end) - offsetof(TourState, sxy));
        bios_change_thread(BIOS_MAIN_THREAD);
    }
}

static void take_header(uint32_t lba, uint32_t bytes)
{
    (void)lba;
    if (bytes != CD_SECTOR_BYTES)
        fail("header sector bytes", bytes);
    for (uint32_t i = 0; i < TOUR_HEADER_WORDS; i++)
        s_header[i] = cd_le32(cd_polled_sector + 4 * i);
}

static void take_stream(uint32_t lba, uint32_t bytes)
{
    (void)lba;
    if (bytes != CD_SECTOR_BYTES)
        fail("stream sector bytes", bytes);
    s_stream_crc = crc32_update(s_stream_crc, cd_polled_sector, CD_SECTOR_BYTES);
    s.stream_sectors++;
}

static void read_header(void)
{
    uint32_t lba = 0, size = 0;
    cd_polled_open();
    if (!cd_polled_find_root_file(TOUR_DATA_NAME ";1", &lba, &size) || !cd_polled_read(lba, 1, 0, take_header))
        fail(cd_polled_error, cd_polled_error_value);
    if (s_header[0] != TOUR_MAGIC)
        fail("no tour header, word", s_header[0]);
    s_stream_lba = lba + 1;
    s_stream_count = s_header[3];
    if (s_stream_count == 0 || size < (1 + s_stream_count) * CD_SECTOR_BYTES)
        fail("stream sectors", s_stream_count);
}

static void start_sound(void)
{
    spu_dma_upload(SOUND_ADDR, s_block, 1);
    SPU_MAIN_VOL_L = FULL_VOLUME;
    SPU_MAIN_VOL_R = FULL_VOLUME;
    SPU_VOICE_VOL_L(0) = FULL_VOLUME / 2;
    SPU_VOICE_VOL_R(0) = FULL_VOLUME / 2;
    SPU_VOICE_PITCH(0) = 0x0800;
    SPU_VOICE_START(0) = SOUND_ADDR / 8u;
    SPU_VOICE_REPEAT(0) = SOUND_ADDR / 8u;
    /* Attack linear at the fastest rate, decay into sustain level 15, the
     * sustain held (rate 127). */
    SPU_VOICE_ADSR_LO(0) = 0x00FF;
    SPU_VOICE_ADSR_HI(0) = 0x1FC0;
    SPU_KEY_ON_LO = 1;
}

static void start_gte(void)
{
    gte_enable();
    gte_set_ctrl(5, 0);             /* TRX */
    gte_set_ctrl(6, 0);             /* TRY */
    gte_set_ctrl(7, 600);           /* TRZ */
    gte_set_ctrl(24, 140u << 16);   /* OFX, 16.16 */
    gte_set_ctrl(25, 120u << 16);   /* OFY */
    gte_set_ctrl(26, 300);          /* H */
    gte_set_ctrl(30, 0x400);        /* ZSF4; OTZ: a quarter of the four depths' sum */
}

/* The quad turned about the Y axis by (c, s) in 4.12. */
static void project(int32_t c, int32_t sn)
{
    gte_set_ctrl(0, gte_pair((int16_t)c, 0));   /* R11 R12 */
    gte_set_ctrl(1, gte_pair((int16_t)sn, 0));  /* R13 R21 */
    gte_set_ctrl(2, gte_pair(0x1000, 0));       /* R22 R23 */
    gte_set_ctrl(3, gte_pair((int16_t)-sn, 0)); /* R31 R32 */
    gte_set_ctrl(4, (uint32_t)(int16_t)c);      /* R33 */
    gte_set_data(0, gte_pair(-70, -60)); /* VXY0, VZ0 ... VXY2, VZ2 */
    gte_set_data(1, 0);
    gte_set_data(2, gte_pair(70, -60));
    gte_set_data(3, 0);
    gte_set_data(4, gte_pair(-70, 60));
    gte_set_data(5, 0);
    gte_command(GTE_CMD_RTPT);
    gte_command(GTE_CMD_NCLIP);
    s.nclip = gte_get_data(24);        /* MAC0 */
    gte_store_data(12, &s.sxy[0]);     /* SXY0-SXY2 */
    gte_store_data(13, &s.sxy[1]);
    gte_store_data(14, &s.sxy[2]);
    gte_set_data(0, gte_pair(70, 60));
    gte_set_data(1, 0);
    gte_command(GTE_CMD_RTPS);
    gte_store_data(14, &s.sxy[3]);     /* SXY2 */
    s.flag = gte_get_ctrl(31);         /* FLAG */
    gte_command(GTE_CMD_AVSZ4);
    s.otz = gte_get_data(7);           /* OTZ */
}

static void link_packet(uint32_t *p, uint32_t words, uint32_t entry)
{
    p[0] = (words << 24) | (s_ot[entry] & 0x00FFFFFFu);
    s_ot[entry] = (uint32_t)p & 0x00FFFFFFu;
}

static void draw_scene(uint32_t frame)
{
    gpu_gp0_ready(0xE1000400);                       /* drawing to the display allowed */
    gpu_gp0_ready(0xE3000000);                       /* drawing area (0,0) */
    gpu_gp0_ready(0xE4000000 | (239u << 10) | 319u); /* to (319,239) */
    gpu_gp0_ready(0xE5000000);                       /* offset (0,0) */

    dma_ot_clear(s_ot, OT_LEN);
    s.ot_end = s_ot[0];
    s_fill[1] = 0x02000000 | gpu_rgb(16, 24, 64);
    s_fill[2] = gpu_xy(0, 0);
    s_fill[3] = gpu_xy(304, 240);
    link_packet(s_fill, 3, OT_LEN - 1);

    s_quad[1] = 0x38000000 | gpu_rgb(248, 64, 32);
    s_quad[2] = s.sxy[0];
    s_quad[3] = gpu_rgb(32, 248, 64);
    s_quad[4] = s.sxy[1];
    s_quad[5] = gpu_rgb(64, 32, 248);
    s_quad[6] = s.sxy[2];
    s_quad[7] = gpu_rgb(248, 248, 64);
    s_quad[8] = s.sxy[3];
    uint32_t entry = 3 + (s.otz >> 5);
    link_packet(s_quad, 8, entry > OT_LEN - 2 ? OT_LEN - 2 : entry);

    s_tri[1] = 0x20000000 | gpu_rgb(200, 200, 200);
    s_tri[2] = gpu_xy(10, 200);
    s_tri[3] = gpu_xy(60, 230);
    s_tri[4] = gpu_xy(10, 236);
    link_packet(s_tri, 4, 2);

    s_rect[1] = 0x60000000 | gpu_rgb(248, 200, 0);
    s_rect[2] = gpu_xy(8 + (frame * 3) % 270, 8);
    s_rect[3] = gpu_xy(24, 12);
    link_packet(s_rect, 3, 1);

    gpu_dma_list(&s_ot[OT_LEN - 1]);
}

/* The four quarters by fill commands (VRAM colours exactly the 15-bit
 * ones: each 8-bit channel is the 5-bit one shifted up by 3). */
static void draw_test_card(void)
{
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t c = s_card_colours[i];
        gpu_gp0_ready(0x02000000 | gpu_rgb((c & 31u) << 3, ((c >> 5) & 31u) << 3, ((c >> 10) & 31u) << 3));
        gpu_gp0_ready(gpu_xy((i & 1u) * TOUR_CARD_W, (i >> 1) * TOUR_CARD_H));
        gpu_gp0_ready(gpu_xy(TOUR_CARD_W, TOUR_CARD_H));
    }
}

/* One pixel of VRAM read back (GP0 0xC0). */
static uint32_t vram_pixel(uint32_t x, uint32_t y)
{
    gpu_gp0_ready(0xC0000000);
    gpu_gp0_ready(gpu_xy(x, y));
    gpu_gp0_ready(gpu_xy(1, 1));
    while (!(gpu_status() & GPUSTAT_READ_READY)) {}
    return gpu_read() & 0xFFFFu;
}

static void decode_column(uint32_t column, int upload)
{
    const uint32_t words = mdec_video_column_words[column];
    mdec_decode_15bit(mdec_video_stream + s_column_at[column], words, s_column, MDEC_ROWS * MDEC_MACROBLOCK_WORDS);
    s.mdec_crc = crc32_update(s.mdec_crc, (const uint8_t *)s_column, sizeof s_column);
    s.mdec_columns++;
    if (upload)
        for (uint32_t row = 0; row < MDEC_ROWS; row++)
            gpu_vram_upload(s_column + row * MDEC_MACROBLOCK_WORDS, 304, row * 16, 16, 16);
}

/* The sector's bytes from the tour's state alone; written, then read back. */
static void card_round(uint32_t frame)
{
    const uint32_t sector = TOUR_CARD_SECTOR_FIRST + (frame / 60u) % TOUR_CARD_SECTORS;
    for (uint32_t i = 0; i < CARD_SECTOR_BYTES; i++)
        s_card_out[i] = (uint8_t)((s_checksum >> (8 * (i & 3u))) ^ (frame * 7u) ^ (i * 13u));
    uint8_t end = 0;
    int status = card_polled_write(sector, s_card_out, &end);
    if (status == CARD_OK)
        status = card_polled_read(sector, s_card_in);
    if (status == CARD_OK) {
        int same = 1;
        for (uint32_t i = 0; i < CARD_SECTOR_BYTES; i++)
            same &= s_card_in[i] == s_card_out[i];
        s.card_good += (uint32_t)same;
    }
    s.card_status = (uint32_t)status;
}

static void finish(void)
{
    bios_enter_critical_section();
    bios_stop_rcnt(RCNT_COUNTER(2));
    bios_exit_critical_section();
    const uint32_t results[] = {s.frame, s_checksum, s.stream_sectors, s.stream_crc, s.card_good,
                                s.card_status, s.worker_turns, s.worker_crc, s.ticks_waited,
                                s.spu_envelope, s.mdec_columns, s_frames_24, s.card_frames};
    for (uint32_t i = 0; i < sizeof results / sizeof results[0]; i++)
        mailbox_set_result(i, results[i]);
    tty_printf("machine_tour done\n");
    psx_end_run(0);
}

int main(void)
{
    gpu_display_320x240();
    irq_disable(1u << IRQ_VBLANK);
    dma_channel_enable(DMA_GPU);
    dma_channel_enable(DMA_OTC);

    read_header();
    const uint32_t frames = s_header[1];
    const int card_always = (s_header[2] & TOUR_FLAG_TEST_CARD) != 0;
    tty_printf("machine_tour: frames %u flags %u stream %u\n", (unsigned)frames, (unsigned)s_header[2],
               (unsigned)s_stream_count);

    start_sound();
    start_gte();
    mdec_dma_setup(mdec_video_quant, mdec_video_matrix);
    for (uint32_t c = 1; c < MDEC_COLUMNS; c++)
        s_column_at[c] = s_column_at[c - 1] + mdec_video_column_words[c - 1];
    bios_rcnt_event_start(RCNT_COUNTER(2), 0x4000, tick);
    const uint32_t thread = bios_open_thread(worker, &s_worker_stack[1024 - 4], _gp);
    s.card_status = CARD_NONE;
    vblank_wait_polled();
    vblank_wait_polled(); /* the voice's attack is over by now */

    int32_t c = 0x1000, sn = 0;
    int card_shown = 0;
    for (uint32_t frame = 1;; frame++) {
        s.frame = frame;
        int present = 0;
        s.pad = pad_polled_read(&present);
        const int card = card_always || (s.pad & PAD_SELECT);

        bios_change_thread(thread);

        project(c, sn);
        /* About 0.05 radians further: cos 0.05 = 4091/4096, sin 0.05 = 205/4096. */
        const int32_t nc = (c * 4091 - sn * 205) >> 12;
        const int32_t ns = (sn * 4091 + c * 205) >> 12;
        c = nc;
        sn = ns;

        if (card) {
            draw_test_card();
            s.card_frames++;
            if (!card_shown) {
                tty_printf("machine_tour: test card %04X %04X %04X %04X\n", (unsigned)vram_pixel(80, 60),
                           (unsigned)vram_pixel(240, 60), (unsigned)vram_pixel(80, 180),
                           (unsigned)vram_pixel(240, 180));
                card_shown = 1;
            }
        } else {
            draw_scene(frame);
        }
        decode_column(frame % MDEC_COLUMNS, !card);

        if (frame % 8u == 0) {
            if (!cd_polled_read(s_stream_lba + s_stream_next, 1, 0, take_stream))
                fail(cd_polled_error, cd_polled_error_value);
            s_stream_next = (s_stream_next + 1) % s_stream_count;
            s.stream_crc = ~s_stream_crc;
        }

        SPU_VOICE_PITCH(0) = (uint16_t)(0x0800 + (frame & 15u) * 0x40);
        s.spu_envelope = SPU_VOICE_ADSR_VOL(0);
        s.spu_endx = SPU_ENDX_LO & 1u;

        const uint32_t t0 = s_ticks;
        while (s_ticks - t0 < TICKS_A_FRAME) {}
        s.ticks_waited += TICKS_A_FRAME;

        const uint32_t phase = frame % 120u;
        const int depth24 = !card && phase >= 91 && phase < 94;
        gpu_gp1(depth24 ? 0x08000011 : 0x08000001); /* 320 wide, bit 4: 24-bit colour */
        s.depth24 = (gpu_status() >> 21) & 1u;
        s_frames_24 += s.depth24;

        if (frame % 60u == 15)
            card_round(frame);

        if (frame % TOUR_CHECKSUM_EVERY == 0) {
            s_checksum = ~crc32_update(0xFFFFFFFFu, (const uint8_t *)&s, sizeof s);
            tty_printf("machine_tour: frame %u checksum %08X\n", (unsigned)frame, (unsigned)s_checksum);
        }
        if (frames != 0 && frame == frames)
            finish();
        vblank_wait_polled();
    }
}
