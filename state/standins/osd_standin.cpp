// Stand-in for the on-screen messages and volume until they exist: the
// master volume stays at its initial 100.
#include "host/audio_neighbours.h"

extern "C" int host_volume_get(void) { return 100; }
