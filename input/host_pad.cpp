// The host player's pad.
#include "input/host_pad.h"

// A tenth of an axis' travel.
int32_t controller_deadzone = 3277;
