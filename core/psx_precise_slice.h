/* Precise slices and lockstep checks: the switches that the clock and the
 * idle skipper read (the ones translated code reads are declared in
 * core/psx_runtime.h). */
#ifndef PSX_CORE_PSX_PRECISE_SLICE_H
#define PSX_CORE_PSX_PRECISE_SLICE_H

#ifdef __cplusplus
extern "C" {
#endif

/* 1 while a precise slice runs. */
extern int g_precise_mode;

/* Reads PSX_PRECISE_SLICE once into g_psx_precise_slice. */
void psx_precise_slice_init_from_env(void);

#ifdef __cplusplus
}
#endif

#endif
