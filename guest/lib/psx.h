/* Console registers for guest programs: interrupts, DMA, GPU, root counters,
 * the pad/memory-card serial port, SPU, CD-ROM, MDEC and a few COP0 helpers.
 * Addresses are the KSEG1-less I/O addresses the hardware decodes
 * (0x1F80xxxx); every access is volatile. */
#ifndef GUEST_PSX_H
#define GUEST_PSX_H

#include <stdint.h>

#define PSX_REG8(a)  (*(volatile uint8_t *)(a))
#define PSX_REG16(a) (*(volatile uint16_t *)(a))
#define PSX_REG32(a) (*(volatile uint32_t *)(a))

/* Memory. */
#define PSX_RAM_BASE        0x80000000u /* KSEG0 view of the 2 MiB main RAM */
#define PSX_SCRATCHPAD      0x1F800000u /* 1 KiB data cache used as RAM */

/* ---- Interrupt controller. A bit of I_STAT is acknowledged by writing 0 to
 * it (1 leaves it alone); I_MASK selects the lines that reach COP0 IP2. */
#define I_STAT PSX_REG32(0x1F801070)
#define I_MASK PSX_REG32(0x1F801074)

enum {
    IRQ_VBLANK = 0, IRQ_GPU = 1, IRQ_CDROM = 2, IRQ_DMA = 3,
    IRQ_TIMER0 = 4, IRQ_TIMER1 = 5, IRQ_TIMER2 = 6, IRQ_SIO0 = 7,
    IRQ_SIO1 = 8, IRQ_SPU = 9, IRQ_LIGHTPEN = 10
};

static inline void irq_ack(uint32_t bits) { I_STAT = ~bits; }
static inline void irq_enable(uint32_t bits) { I_MASK |= bits; }
static inline void irq_disable(uint32_t bits) { I_MASK &= ~bits; }
static inline uint32_t irq_pending(void) { return I_STAT & I_MASK; }
/* The next vertical blank, polled on I_STAT (mask its interrupt first). */
static inline void vblank_wait_polled(void)
{
    irq_ack(1u << IRQ_VBLANK);
    while (!(I_STAT & (1u << IRQ_VBLANK))) {}
}

/* ---- DMA. Channel n's registers are at 0x1F801080 + 16 n. */
enum {
    DMA_MDEC_IN = 0, DMA_MDEC_OUT = 1, DMA_GPU = 2, DMA_CDROM = 3,
    DMA_SPU = 4, DMA_PIO = 5, DMA_OTC = 6
};
#define DMA_MADR(ch) PSX_REG32(0x1F801080u + 16u * (ch))
#define DMA_BCR(ch)  PSX_REG32(0x1F801084u + 16u * (ch))
#define DMA_CHCR(ch) PSX_REG32(0x1F801088u + 16u * (ch))
#define DMA_DPCR     PSX_REG32(0x1F8010F0)
#define DMA_DICR     PSX_REG32(0x1F8010F4)

#define DMA_CHCR_FROM_RAM   0x00000001u /* direction: RAM to device */
#define DMA_CHCR_STEP_BACK  0x00000002u /* address decrements */
#define DMA_CHCR_SYNC_BLOCK 0x00000200u /* sync mode 1: blocks on request */
#define DMA_CHCR_SYNC_LIST  0x00000400u /* sync mode 2: linked list (GPU) */
#define DMA_CHCR_START      0x01000000u /* busy / start */
#define DMA_CHCR_TRIGGER    0x10000000u /* manual start for sync mode 0 */

/* Enables channel ch in DPCR with priority 3. */
static inline void dma_channel_enable(unsigned ch) { DMA_DPCR |= 0x8u << (4u * ch); }
static inline void dma_wait(unsigned ch) { while (DMA_CHCR(ch) & DMA_CHCR_START) {} }

/* ---- GPU. GP0 takes drawing commands and VRAM data, GP1 display control;
 * reads return GPUREAD and GPUSTAT. */
#define GPU_GP0     PSX_REG32(0x1F801810)
#define GPU_GP1     PSX_REG32(0x1F801814)
#define GPU_READ    PSX_REG32(0x1F801810)
#define GPU_STAT    PSX_REG32(0x1F801814)

#define GPUSTAT_CMD_READY   0x04000000u /* bit 26: ready for a command word */
#define GPUSTAT_READ_READY  0x08000000u /* bit 27: VRAM word ready to read */
#define GPUSTAT_DMA_READY   0x10000000u /* bit 28: ready for a DMA block */

static inline uint32_t gpu_status(void) { return GPU_STAT; }
static inline void gpu_wait_cmd_ready(void) { while (!(GPU_STAT & GPUSTAT_CMD_READY)) {} }
static inline void gpu_gp0(uint32_t word) { GPU_GP0 = word; }
static inline void gpu_gp1(uint32_t word) { GPU_GP1 = word; }
static inline uint32_t gpu_read(void) { return GPU_READ; }
/* A command word once the GPU is ready for one. */
static inline void gpu_gp0_ready(uint32_t word) { gpu_wait_cmd_ready(); gpu_gp0(word); }
/* The display of most test programs: reset, 320x240 NTSC 15-bit from VRAM
 * (0,0), horizontal range 0x260-0xC60, vertical 16-256, display on. */
static inline void gpu_display_320x240(void)
{
    gpu_gp1(0x00000000);
    gpu_gp1(0x08000001);
    gpu_gp1(0x05000000);
    gpu_gp1(0x06C60260);
    gpu_gp1(0x07040010);
    gpu_gp1(0x03000000);
}
/* Command words: 24-bit colour as B:G:R, vertices as Y:X (signed 11 bits). */
static inline uint32_t gpu_rgb(uint32_t r, uint32_t g, uint32_t b) { return (b << 16) | (g << 8) | r; }
static inline uint32_t gpu_xy(uint32_t x, uint32_t y) { return ((y & 0xFFFFu) << 16) | (x & 0xFFFFu); }
/* Drawing into that display: area (0,0)-(319,239), offset (0,0), the
 * picture cleared to black. */
static inline void gpu_draw_320x240_black(void)
{
    gpu_gp0_ready(0xE1000400);                       /* drawing to the display allowed */
    gpu_gp0_ready(0xE3000000);                       /* drawing area (0,0) */
    gpu_gp0_ready(0xE4000000 | (239u << 10) | 319u); /* to (319,239) */
    gpu_gp0_ready(0xE5000000);                       /* offset (0,0) */
    gpu_gp0_ready(0x02000000);                       /* fill black */
    gpu_gp0_ready(gpu_xy(0, 0));
    gpu_gp0_ready(gpu_xy(320, 240));
}

/* CPU-to-VRAM copy of a w x h rectangle at (x, y): GP0 0xA0, the corner,
 * the size, then the pixels two to a word. */
static inline void gpu_vram_upload(const uint32_t *pixels, uint32_t x, uint32_t y, uint32_t w, uint32_t h)
{
    gpu_wait_cmd_ready();
    gpu_gp0(0xA0000000);
    gpu_gp0(gpu_xy(x, y));
    gpu_gp0(gpu_xy(w, h));
    for (uint32_t i = 0; i < (w * h + 1) / 2; i++)
        gpu_gp0(pixels[i]);
}

/* Ordering-table clear by DMA channel 6 (enabled by the caller): entry n
 * links to entry n - 1, entry 0 holds the end marker 0x00FFFFFF. */
static inline void dma_ot_clear(uint32_t *ot, uint32_t len)
{
    DMA_MADR(DMA_OTC) = (uint32_t)&ot[len - 1];
    DMA_BCR(DMA_OTC) = len;
    DMA_CHCR(DMA_OTC) = DMA_CHCR_TRIGGER | DMA_CHCR_START | DMA_CHCR_STEP_BACK;
    dma_wait(DMA_OTC);
}

/* Sends the linked list starting at head to GP0 by DMA channel 2 (enabled
 * by the caller) and waits for its end. */
static inline void gpu_dma_list(const uint32_t *head)
{
    gpu_gp1(0x04000002);                        /* DMA direction: CPU to GP0 */
    DMA_MADR(2) = (uint32_t)head;
    DMA_BCR(2) = 0;
    DMA_CHCR(2) = DMA_CHCR_START | DMA_CHCR_SYNC_LIST | DMA_CHCR_FROM_RAM;
    dma_wait(2);
    gpu_gp1(0x04000000);
}

/* ---- Root counters (timers) 0-2 at 0x1F801100 + 16 n. */
#define TIMER_COUNT(n)  PSX_REG32(0x1F801100u + 16u * (n))
#define TIMER_MODE(n)   PSX_REG32(0x1F801104u + 16u * (n))
#define TIMER_TARGET(n) PSX_REG32(0x1F801108u + 16u * (n))

#define TIMER_MODE_RESET_AT_TARGET 0x0008u
#define TIMER_MODE_IRQ_AT_TARGET   0x0010u
#define TIMER_MODE_IRQ_AT_WRAP     0x0020u
#define TIMER_MODE_IRQ_REPEAT      0x0040u
#define TIMER_MODE_IRQ_TOGGLE      0x0080u

/* ---- Serial port 0: pads and memory cards. */
#define JOY_DATA PSX_REG8(0x1F801040)
#define JOY_STAT PSX_REG32(0x1F801044)
#define JOY_MODE PSX_REG16(0x1F801048)
#define JOY_CTRL PSX_REG16(0x1F80104A)
#define JOY_BAUD PSX_REG16(0x1F80104E)

#define JOY_STAT_TX_READY 0x0001u
#define JOY_STAT_RX_READY 0x0002u
#define JOY_STAT_TX_DONE  0x0004u
#define JOY_STAT_ACK      0x0080u /* /ACK input low */
#define JOY_STAT_IRQ      0x0200u

#define JOY_CTRL_TX_ENABLE 0x0001u
#define JOY_CTRL_SELECT    0x0002u /* /JOYn output low */
#define JOY_CTRL_RX_ENABLE 0x0004u
#define JOY_CTRL_ACK_IRQ   0x0010u /* acknowledge the interrupt */
#define JOY_CTRL_RESET     0x0040u
#define JOY_CTRL_ACK_IRQ_ENABLE 0x1000u
#define JOY_CTRL_PORT2     0x2000u /* select the second slot */

/* Sends one byte and returns the byte received with it. */
static inline uint8_t joy_exchange(uint8_t byte) {
    while (!(JOY_STAT & JOY_STAT_TX_READY)) {}
    JOY_DATA = byte;
    while (!(JOY_STAT & JOY_STAT_RX_READY)) {}
    return JOY_DATA;
}

/* ---- SPU. 24 voices of 16 bytes from 0x1F801C00, then the control block. */
#define SPU_VOICE_VOL_L(v)   PSX_REG16(0x1F801C00u + 16u * (v))
#define SPU_VOICE_VOL_R(v)   PSX_REG16(0x1F801C02u + 16u * (v))
#define SPU_VOICE_PITCH(v)   PSX_REG16(0x1F801C04u + 16u * (v))
#define SPU_VOICE_START(v)   PSX_REG16(0x1F801C06u + 16u * (v)) /* SPU RAM address / 8 */
#define SPU_VOICE_ADSR_LO(v) PSX_REG16(0x1F801C08u + 16u * (v))
#define SPU_VOICE_ADSR_HI(v) PSX_REG16(0x1F801C0Au + 16u * (v))
#define SPU_VOICE_ADSR_VOL(v) PSX_REG16(0x1F801C0Cu + 16u * (v))
#define SPU_VOICE_REPEAT(v)  PSX_REG16(0x1F801C0Eu + 16u * (v))
#define SPU_MAIN_VOL_L  PSX_REG16(0x1F801D80)
#define SPU_MAIN_VOL_R  PSX_REG16(0x1F801D82)
#define SPU_REVERB_VOL_L PSX_REG16(0x1F801D84)
#define SPU_REVERB_VOL_R PSX_REG16(0x1F801D86)
/* Voice masks in two 16-bit registers each: voices 0-15, then 16-23 (the
 * SPU's registers are halfwords; store them as such). */
#define SPU_KEY_ON_LO    PSX_REG16(0x1F801D88)
#define SPU_KEY_ON_HI    PSX_REG16(0x1F801D8A)
#define SPU_KEY_OFF_LO   PSX_REG16(0x1F801D8C)
#define SPU_KEY_OFF_HI   PSX_REG16(0x1F801D8E)
#define SPU_PITCH_MOD_LO PSX_REG16(0x1F801D90)
#define SPU_PITCH_MOD_HI PSX_REG16(0x1F801D92)
#define SPU_NOISE_ON_LO  PSX_REG16(0x1F801D94)
#define SPU_NOISE_ON_HI  PSX_REG16(0x1F801D96)
#define SPU_REVERB_ON_LO PSX_REG16(0x1F801D98)
#define SPU_REVERB_ON_HI PSX_REG16(0x1F801D9A)
#define SPU_ENDX_LO      PSX_REG16(0x1F801D9C)
#define SPU_ENDX_HI      PSX_REG16(0x1F801D9E)
#define SPU_IRQ_ADDR    PSX_REG16(0x1F801DA4)
#define SPU_XFER_ADDR   PSX_REG16(0x1F801DA6) /* SPU RAM address / 8 */
#define SPU_XFER_FIFO   PSX_REG16(0x1F801DA8)
#define SPU_CTRL        PSX_REG16(0x1F801DAA) /* SPUCNT */
#define SPU_XFER_CTRL   PSX_REG16(0x1F801DAC)
#define SPU_STAT        PSX_REG16(0x1F801DAE)
#define SPU_CD_VOL_L    PSX_REG16(0x1F801DB0)
#define SPU_CD_VOL_R    PSX_REG16(0x1F801DB2)

#define SPU_CTRL_ENABLE   0x8000u
#define SPU_CTRL_UNMUTE   0x4000u
#define SPU_CTRL_DMA_WRITE 0x0020u /* transfer mode 2: DMA towards sound RAM */
#define SPU_CTRL_IRQ      0x0040u /* the address interrupt */
#define SPU_CTRL_CD_AUDIO 0x0001u

/* Uploads `blocks` 16-byte blocks (ADPCM blocks) to sound RAM at
 * sound_addr by DMA channel 4, four words a DMA block; the SPU is left
 * enabled and unmuted with its transfers stopped. */
static inline void spu_dma_upload(uint32_t sound_addr, const void *blocks, uint32_t block_count)
{
    SPU_CTRL = SPU_CTRL_ENABLE | SPU_CTRL_UNMUTE | SPU_CTRL_DMA_WRITE;
    SPU_XFER_CTRL = 0x0004; /* normal transfer */
    SPU_XFER_ADDR = sound_addr / 8u;
    dma_channel_enable(DMA_SPU);
    DMA_MADR(DMA_SPU) = (uint32_t)blocks;
    DMA_BCR(DMA_SPU) = (block_count << 16) | 4u;
    DMA_CHCR(DMA_SPU) = DMA_CHCR_START | DMA_CHCR_SYNC_BLOCK | DMA_CHCR_FROM_RAM;
    dma_wait(DMA_SPU);
    SPU_CTRL = SPU_CTRL_ENABLE | SPU_CTRL_UNMUTE;
}

/* ---- CD-ROM. Four byte registers; what registers 1-3 mean depends on the
 * index (bits 0-1) written to register 0. */
#define CD_STATUS PSX_REG8(0x1F801800) /* read: index, FIFO and busy bits */
#define CD_INDEX  PSX_REG8(0x1F801800) /* write: index */
#define CD_REG1   PSX_REG8(0x1F801801)
#define CD_REG2   PSX_REG8(0x1F801802)
#define CD_REG3   PSX_REG8(0x1F801803)

#define CD_STATUS_PARAM_EMPTY 0x08u
#define CD_STATUS_PARAM_READY 0x10u /* parameter FIFO not full */
#define CD_STATUS_RESULT_READY 0x20u
#define CD_STATUS_DATA_READY  0x40u
#define CD_STATUS_BUSY        0x80u

enum {
    CD_CMD_GETSTAT = 0x01, CD_CMD_SETLOC = 0x02, CD_CMD_PLAY = 0x03,
    CD_CMD_READN = 0x06, CD_CMD_STOP = 0x08, CD_CMD_PAUSE = 0x09,
    CD_CMD_INIT = 0x0A, CD_CMD_MUTE = 0x0B, CD_CMD_DEMUTE = 0x0C,
    CD_CMD_SETFILTER = 0x0D, CD_CMD_SETMODE = 0x0E, CD_CMD_GETLOCL = 0x10,
    CD_CMD_GETLOCP = 0x11, CD_CMD_GETTN = 0x13, CD_CMD_GETTD = 0x14,
    CD_CMD_SEEKL = 0x15, CD_CMD_SEEKP = 0x16, CD_CMD_TEST = 0x19,
    CD_CMD_GETID = 0x1A, CD_CMD_READS = 0x1B
};

/* Index 0: register 1 takes the command, 2 the parameters; register 1 reads
 * the response FIFO and 2 the data FIFO. Index 1: register 2 enables and
 * register 3 acknowledges the interrupt flags (INT1-INT5 in bits 0-2). */
static inline void cd_select(uint8_t index) { CD_INDEX = index; }
static inline void cd_param(uint8_t byte) { cd_select(0); CD_REG2 = byte; }
static inline void cd_command(uint8_t command) { cd_select(0); CD_REG1 = command; }
static inline uint8_t cd_response(void) { cd_select(1); return CD_REG1; }
static inline uint8_t cd_irq_flags(void) { cd_select(1); return CD_REG3 & 7u; }
static inline void cd_irq_ack(void) { cd_select(1); CD_REG3 = 0x1F; }

/* ---- MDEC. */
#define MDEC_CMD  PSX_REG32(0x1F801820) /* write: command/parameter; read: data */
#define MDEC_CTRL PSX_REG32(0x1F801824) /* write: control; read: status */

/* ---- COP0. */
#define COP0_SR_IEC 0x00000001u /* interrupts enabled (current) */
#define COP0_SR_IM2 0x00000400u /* hardware interrupt line (I_STAT & I_MASK) */
#define COP0_SR_CU2 0x40000000u /* GTE usable */
#define COP0_SR_BEV 0x00400000u /* exception vectors in ROM */

static inline uint32_t cop0_get_sr(void) {
    uint32_t v;
    __asm__ volatile("mfc0 %0, $12" : "=r"(v));
    return v;
}
static inline void cop0_set_sr(uint32_t v) { __asm__ volatile("mtc0 %0, $12\n\tnop" :: "r"(v)); }
static inline uint32_t cop0_get_cause(void) {
    uint32_t v;
    __asm__ volatile("mfc0 %0, $13" : "=r"(v));
    return v;
}
static inline uint32_t cop0_get_epc(void) {
    uint32_t v;
    __asm__ volatile("mfc0 %0, $14" : "=r"(v));
    return v;
}

#endif
