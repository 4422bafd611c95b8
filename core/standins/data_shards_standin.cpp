// Stand-in for data shards until they exist: no capture runs.
#include "core/psx_runtime.h"

extern "C" {
int g_ds_recording = 0;
}
