// TEMPORARY until the bring-up lands.
#include "host/host_speedups_neighbours.h"
int g_turbo_loads_enabled = 0;
int g_turbo_load_wall_multiplier = 0;
int g_turbo_load_release_frames = 6;
