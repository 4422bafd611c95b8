// Test seam of the freeze dumps: the wall clock that names the dump file
// (a test fixes it to know the name before the dump is written). It starts
// as the real clock.
#ifndef PSX_HOST_FREEZE_HEARTBEAT_SEAMS_H
#define PSX_HOST_FREEZE_HEARTBEAT_SEAMS_H

#include <cstdint>

struct FreezeDumpSeams {
    int64_t (*epoch_seconds)();  // time(): seconds since the epoch
};

extern FreezeDumpSeams g_freeze_dump_seams;

#endif
