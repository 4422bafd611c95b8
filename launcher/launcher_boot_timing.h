/* Boot-timing marks: with PSX_LAUNCHER_BOOT_TIMING (else LNG_BOOT_TIMING)
 * set, non-empty and not starting with "0", each mark prints one line to
 * stderr with the milliseconds since the previous mark and since the
 * first; otherwise nothing. Decided once per process; UI thread only. */
#ifndef PSX_LAUNCHER_LAUNCHER_BOOT_TIMING_H
#define PSX_LAUNCHER_LAUNCHER_BOOT_TIMING_H

#ifdef __cplusplus
extern "C" {
#endif

void launcher_boot_timing_mark(const char *label); /* null or empty: "?" */

#ifdef __cplusplus
}
#endif

#endif
