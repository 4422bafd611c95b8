/* What the SPU uses of other modules besides the interrupt controller and
 * the clock: the audio trace's taps and events (devices/audio_trace.h) and
 * the float shadow mix that may replace the SPU's output, with the records
 * the SPU writes for it (devices/spu_shadow.h). All C linkage; emulation
 * thread only. */
#ifndef PSX_DEVICES_SPU_NEIGHBOURS_H
#define PSX_DEVICES_SPU_NEIGHBOURS_H

#include "devices/audio_trace.h"
#include "devices/spu_shadow.h"

#endif
