/* Root counters: timers 0-2 at 0x1F801100-0x1F80112F.
 *
 * Each counts system-clock cycles, dot-clock ticks (timer 0: every 5
 * cycles), horizontal blanks (timer 1: every line period) or eighths of the
 * system clock (timer 2), and raises interrupt 4, 5 or 6 at its target or on
 * overflow. The device service advances them with the elapsed cycles; the
 * bus reads and writes their registers. */
#ifndef PSX_CORE_TIMERS_H
#define PSX_CORE_TIMERS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Mode register bits. */
#define TIMER_MODE_RESET_AT_TARGET 0x0008u
#define TIMER_MODE_IRQ_AT_TARGET 0x0010u
#define TIMER_MODE_IRQ_AT_OVERFLOW 0x0020u
#define TIMER_MODE_REPEAT 0x0040u    /* clear: one-shot */
#define TIMER_MODE_TOGGLE 0x0080u    /* clear: pulse */
#define TIMER_MODE_SOURCE_1 0x0100u  /* timers 0, 1: dot clock / hblank */
#define TIMER_MODE_SOURCE_2 0x0200u  /* timer 2: system clock / 8 */
#define TIMER_MODE_IRQ_N 0x0400u     /* interrupt request, active low */
#define TIMER_MODE_REACHED_TARGET 0x0800u
#define TIMER_MODE_REACHED_OVERFLOW 0x1000u

/* IRQs fired per counter. */
extern uint64_t g_timer_irq_fired[3];

void timers_init(void);
uint32_t timers_read(uint32_t address);
void timers_write(uint32_t address, uint32_t value);
void timers_advance(uint32_t cycles);
/* Cycles until the next IRQ of a counter whose line (0x10 << i) is in the
 * mask; 0xFFFFFFFF when none. */
uint32_t timers_cycles_to_irq(uint32_t irq_mask);

void timers_get_snapshot(uint16_t counts[3], uint32_t modes[3], uint16_t targets[3], uint32_t toggles[3],
                         uint32_t fractions[3]);
void timers_set_snapshot(const uint16_t counts[3], const uint32_t modes[3], const uint16_t targets[3],
                         const uint32_t toggles[3], const uint32_t fractions[3]);

/* Snapshot section 5: 48 bytes, little-endian (u16 count[3] at 0, u32
 * mode[3] at 6, u16 target[3] at 18, u32 toggle[3] at 24, u32 fraction[3]
 * at 36). read refuses any other length and leaves the counters as they
 * were; it returns 1 on success, 0 on refusal. */
#define TIMERS_SNAPSHOT_BYTES 48u
uint32_t timers_snapshot_bytes(void);
int timers_snapshot_write(uint8_t *out, uint32_t size);
int timers_snapshot_read(const uint8_t *data, uint32_t size);

/* Diagnostics; returns 0 for an index outside 0-2. */
int timers_get_debug(int index, uint32_t *count, uint32_t *target, uint32_t *mode, uint64_t *fired);

/* Older per-frame stepping (not called in this build): timer 1 in
 * horizontal-blank mode by the lines of a frame, timers 0 and 2 by the
 * given cycles. */
void timers_tick(uint32_t cycles);

#ifdef __cplusplus
}
#endif

#endif
