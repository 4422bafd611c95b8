/* The frame pacer: holds each host frame to the guest's frame period
 * (20.0 ms PAL, 1000 / 59.94 ms NTSC, shorter under turbo) against an
 * absolute deadline on SDL's performance counter, so frames neither drift
 * nor gather the jitter of sleep granularity. While two or more whole
 * milliseconds remain it sleeps one millisecond short, then it spins on
 * the counter. Main thread only; the deadline is the caller's. */
#ifndef PSX_HOST_FRAME_PACING_H
#define PSX_HOST_FRAME_PACING_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Waits until *deadline (performance-counter ticks; 0: none set yet) and
 * moves it on by one period from its old value. The first call, and a
 * call more than twelve periods late, re-anchor to now + period without
 * waiting; a call less late returns at once, so the frames after it run
 * back to back until the deadline has caught up with the clock. */
void frame_pacer_wait(uint64_t *deadline, double period_ms);

/* The pacer's sleep rule: 0 when now >= deadline or frequency is 0;
 * otherwise ms = min(deadline - now, cap) * 1000 / frequency, and ms - 1
 * when ms >= 2, else 0. */
uint32_t frame_pacing_sleep_ms(uint64_t now, uint64_t deadline, uint64_t frequency, uint64_t cap);

#ifdef __cplusplus
}

/* The pacer's clock: the counter, its frequency and the sleep, SDL's
 * counter and psx_host_sleep_ms until a test drives them. */
struct FramePacerClock {
    uint64_t (*counter)();
    uint64_t (*frequency)();
    void (*sleep_ms)(uint32_t ms);
};
extern FramePacerClock g_frame_pacer_clock;
/* The real clock again. */
void frame_pacer_clock_reset();
#endif

#endif
