// Stand-in for the GTE's enhancements (widescreen X scaling, precise NCLIP,
// geometry-correction cache) until they exist: projections keep their X,
// the correction stays off, nothing is recorded, there is no precise history to invalidate and no
// dome call site is kept.
#include "devices/gte.h"

extern "C" int64_t gte_ws_project_x(int64_t x, uint32_t, uint32_t, int) { return x; }
extern "C" void gte_geometry_correction_record(int32_t, int32_t, uint32_t) {}
extern "C" void gte_nclip_precise(int32_t, uint32_t, uint32_t, uint32_t, int) {}
extern "C" void gte_precision_timeline_invalidate(void) {}
extern "C" int gte_geometry_correction_enabled(void) { return 0; }
// The correction stays off whatever the settings ask.
extern "C" void gte_geometry_correction_set(int) {}
// No precise value of a memory word is recorded.
extern "C" int gte_precision_load_word(uint32_t, uint32_t, int32_t *, int32_t *, uint16_t *) {
    return 0;
}
extern "C" void gte_ws_configure_dome_sites(const uint32_t *, int) {}
