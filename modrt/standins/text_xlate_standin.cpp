// Stand-in for live text translation until it exists: no translation table
// is loaded (initialising loads none), so a dispatch changes nothing and no
// VRAM patch exists.
#include "core/psx_neighbours.h"
#include "host/bringup_neighbours.h"
#include "host/host_neighbours.h"

extern "C" {
int g_text_xlate_active = 0;
}
extern "C" void text_xlate_on_dispatch(CPUState *, uint32_t) {}
extern "C" void text_xlate_vram_upload(int, int, int, int) {}
extern "C" void text_xlate_init(const char *, const char *) {}
extern "C" void text_xlate_set_language(const char *) {}
