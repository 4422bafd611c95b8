/* The host clock: the monotonic millisecond clock and two sleeps that an
 * interrupting signal does not cut short. Any thread. */
#ifndef PSX_HOST_HOST_TIME_H
#define PSX_HOST_HOST_TIME_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Milliseconds of CLOCK_MONOTONIC; wall-clock seconds x 1000 when that
 * clock cannot be read. */
int64_t psx_host_mono_ms(void);

/* Sleeps ms milliseconds (0 returns at once; more than 1,000,000 sleeps
 * 1,000,000). A signal that interrupts the sleep resumes it for the time
 * left; any other error ends it. */
void psx_host_sleep_ms(uint32_t ms);
/* The same in microseconds, without the clamp. */
void psx_host_sleep_micros(uint32_t us);

#ifdef __cplusplus
}

#include <time.h>

/* The sleep underneath both, nanosleep until a test records the requests. */
extern int (*g_host_nanosleep)(const struct timespec *request, struct timespec *remaining);
#endif

#endif
