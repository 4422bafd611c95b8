// Stand-in for the audio trace until it exists: no frame is counted and no
// event is recorded.
#include "devices/dma_neighbours.h"
#include "devices/spu_neighbours.h"

extern "C" void audio_trace_event(int, int32_t, uint32_t) {}
extern "C" void audio_trace_pcm(int, const int16_t *, int) {}
