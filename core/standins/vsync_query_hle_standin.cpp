// Stand-in for the vsync-query replacement until it exists: no query
// function is configured, so every translated function runs.
#include "core/psx_vsync_query_hle.h"

extern "C" int psx_vsync_query_hle_try(CPUState *, uint32_t) { return 0; }
