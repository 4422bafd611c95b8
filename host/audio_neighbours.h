/* What the audio output uses of other modules: the SPU's renderer
 * (devices/spu.h), the audio trace (devices/audio_trace.h), the cycle
 * core's clock and pump registration (core/psx_runtime.h,
 * core/interrupts.h), the host volume of the on-screen messages and the
 * netplay session query (each module implements its part, a stand-in until
 * the module exists). All C linkage; main thread only. */
#ifndef PSX_HOST_AUDIO_NEIGHBOURS_H
#define PSX_HOST_AUDIO_NEIGHBOURS_H

#include "core/interrupts.h"
#include "core/psx_runtime.h"
#include "devices/audio_trace.h"
#include "devices/spu.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The master volume the output applies, 0 to 100. */
int host_volume_get(void);
/* Sets it (the launcher's volume). */
void host_volume_set(int volume);
/* 1 while a netplay session runs (never in this build). */
int psx_netplay_active(void);

#ifdef __cplusplus
}
#endif

#endif
