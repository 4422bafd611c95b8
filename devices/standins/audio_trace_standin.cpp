// Stand-in for the audio trace until it exists: events are not recorded.
#include "devices/dma_neighbours.h"

extern "C" void audio_trace_event(int, int32_t, uint32_t) {}
