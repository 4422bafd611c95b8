// Stand-in for the game dispatch tables until they exist: no translated
// game function is known, so direct calls between game functions always
// leave through the dispatcher.
#include "core/psx_runtime.h"

extern "C" int psx_game_text_native_ok(uint32_t) { return 0; }
