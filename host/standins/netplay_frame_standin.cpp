// Stand-in for the netplay frame barrier until it exists: no session runs,
// so no present is held back and none needs noting.
#include "host/present_neighbours.h"

extern "C" void netplay_note_present(void) {}
