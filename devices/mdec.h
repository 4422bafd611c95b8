/* The MDEC, the console's macroblock decoder for full-motion video: the
 * guest feeds it run-length coded DCT blocks (normally by DMA channel 0),
 * it dequantises them, runs an 8x8 inverse DCT and turns YUV 4:2:0
 * macroblocks into 15-bit or 24-bit pixels (or monochrome 8-bit samples),
 * which the guest collects by DMA channel 1 or through the data register.
 *
 * Registers (reached through the bus): 0x1F801820, write the command and
 * its parameters, read the output data; 0x1F801824, write the control
 * word, read the status. A command runs whole when its last parameter
 * arrives; its output waits in a buffer that the reads drain.
 *
 * Also: whether video is playing (mdec_recently_active), a decode count,
 * a debug record and trace ring for the debug server, and the machine
 * snapshot's section 15. Emulation thread only; no locks. */
#ifndef PSX_DEVICES_MDEC_H
#define PSX_DEVICES_MDEC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MDEC_REG_DATA 0x1F801820u
#define MDEC_REG_STATUS 0x1F801824u

/* ---- life cycle and registers ------------------------------------------------ */

/* Once at start-up, after the DMA controller: checks the vector paths
 * against the plain rules (a mismatch ends the run through psx_fatal_halt)
 * and puts the decoder at rest (status 0x8604FFFF). */
void mdec_init(void);
/* address & 7 = 0: the command/parameter register, otherwise control. */
void mdec_write(uint32_t address, uint32_t value);
/* address & 7 = 0: the next output word, otherwise the status. */
uint32_t mdec_read(uint32_t address);

/* ---- DMA: channel 0 feeds it, channel 1 drains it ------------------------------- */

int mdec_dma_write_ready(void);
void mdec_dma_write_word(uint32_t word);
/* Takes words until all are used or output is pending; returns how many. */
uint32_t mdec_dma_write_words(const uint32_t *words, uint32_t count);
int mdec_dma_read_ready(void);
uint32_t mdec_dma_read_word(void);
/* Reads pending output words into out (at most count); returns how many. */
uint32_t mdec_dma_read_words(uint32_t *out, uint32_t count);

/* Around the DMA controller's transfers; the in-end hook counts the words
 * delivered, the others do nothing. */
void mdec_debug_dma_in_start(uint32_t address);
void mdec_debug_dma_out_start(uint32_t address);
void mdec_debug_dma_in_end(uint32_t address, uint32_t words);
void mdec_debug_dma_out_end(uint32_t address);

/* ---- activity ---------------------------------------------------------------- */

/* Decode commands run. */
extern uint32_t g_mdec_decode_count;
/* psx_cycle_count at the end of the last colour decode; -1000 means never. */
extern int64_t mdec_last_color_decode_cycle;

uint32_t mdec_get_decode_count(void);
/* 1 when the last colour decode ended at most n x 338,688 + 169,344
 * cycles ago (n hundredths of a second and half of one); never before the
 * first one. */
int mdec_recently_active(uint32_t n);
/* Cycles since the last colour decode; -1 before any or when the clock is
 * behind it. */
int64_t mdec_color_age_cycles(void);

/* ---- snapshot (machine snapshot section 15) ------------------------------------ */

/* 340 + 2 x received parameter halfwords + output bytes; 0 when that does
 * not fit 32 bits. */
uint32_t mdec_snapshot_bytes(void);
/* Writes exactly mdec_snapshot_bytes() bytes; nothing without a buffer. */
void mdec_snapshot_write(uint8_t *out);
/* 1 when the section can be restored; 0 otherwise, with the reason. */
int mdec_snapshot_validate(const uint8_t *data, uint32_t size);
/* 1 after a restore; 0 for a section that fails validation or whose
 * buffers cannot be allocated, with the live decoder unchanged. */
int mdec_snapshot_read(const uint8_t *data, uint32_t size);
/* Why the last validation or read failed: one line without a final full
 * stop; NULL before any failure and after one that passed. */
const char *mdec_snapshot_refusal(void);

/* ---- diagnostics (the debug server) --------------------------------------------- */

typedef struct MdecDebugState {
    uint32_t command, expected, received, out_len, out_pos;
    uint32_t depth, is_signed, bit15, busy, reserved;
    uint32_t dma_in_enable, dma_out_enable, last_status;
    uint32_t macroblocks, blocks, end_reason, end_position, input_halfwords;
    uint32_t dma_in_words, out_words_read, out_underruns;
} MdecDebugState;

/* One trace record (nothing in this build writes one): its sequence, the
 * frame, the event kind (1 reset, 2 control write, 3 command begun, 4
 * command done, 5 decode done, 6/7 DMA in start/end, 8/9 DMA out
 * start/end, 10 output drained, 11 read underflow) with its value, and the
 * decoder's command word, parameter counts, output position and decode
 * progress at that moment. */
typedef struct MdecTraceEvent {
    uint64_t seq;
    uint32_t frame;
    uint32_t kind;
    uint32_t value;
    uint32_t command;
    uint32_t input_count;
    uint32_t expected_halfwords;
    uint32_t output_size;
    uint32_t output_pos;
    uint32_t macroblocks;
    uint32_t blocks;
    uint32_t stop_reason;
    uint32_t underruns;
} MdecTraceEvent;

#define MDEC_TRACE_ENTRIES 4096u
/* The ring (index = sequence & 4095) and the records ever written. */
extern MdecTraceEvent mdec_trace[MDEC_TRACE_ENTRIES];
extern uint64_t mdec_trace_seq;

/* Nothing for a null pointer. */
void mdec_debug_get_state(MdecDebugState *out);
uint64_t mdec_debug_get_event_total(void);
/* Copies the held records with sequence numbers in [from, to), oldest
 * first, at most max; returns how many (0 for a null buffer or max 0). */
uint32_t mdec_debug_copy_events(uint64_t from, uint64_t to, MdecTraceEvent *out, uint32_t max);
void mdec_debug_clear(void);
/* Tests only: appends a copy of *event as the next record (its seq taken
 * from the count of records written); nothing for a null pointer. */
void mdec_debug_append_event(const MdecTraceEvent *event);

#ifdef __cplusplus
}
#endif

#endif
