// The post-load probe: with PSX_POST_LOAD_PROBE starting with "1", every
// state load arms it for the next 300 host frames, and each of them prints
// one "post_load_probe #n:" line on standard error with the guest's
// execution position, interrupt, GPU, CD-ROM and clock activity since the
// last probe, to find out where a game hangs after a state load.
//
// A probe with no GP0 command since the last one is a stall: it always
// prints and tallies the stall PCs (the interrupt-check PC, else the
// compiled resume PC, and the current function) and the live PC, at most
// 8 distinct PCs each. Outside a stall only probes 1 to 32, every 15th and
// the last print; the first probe with drawing again prints STALL_END and
// both tallies. The last probe prints the DONE line with the totals.
//
// While armed, the cycle core counts its advances and device services
// (g_plp_cycle_diag). Emulation thread only.
#ifndef PSX_HOST_POST_LOAD_PROBE_H
#define PSX_HOST_POST_LOAD_PROBE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Probes the host frames after a state load: reads PSX_POST_LOAD_PROBE
 * once; when it is on, takes the baselines and starts again at probe 1
 * (with its "armed" line), else disarms. */
void post_load_probe_arm(void);

/* One probe step, at the end of every host frame: turbo ran this frame,
 * the frame was presented. */
void post_load_probe_on_vblank(int turbo, int presented);

#ifdef __cplusplus
}
#endif

#endif
