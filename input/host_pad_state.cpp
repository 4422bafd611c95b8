// The host player's pad record and its settings. Kept apart from the pad
// code, which drives the serial port, so the binding-file readers that set
// the dead zones link without the emulated console.
#include "input/host_pad.h"

PlayerInput g_players;
// A tenth of an axis' travel.
int32_t controller_deadzone = 3277;
int32_t controller_anti_deadzone = 0;
