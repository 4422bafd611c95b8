// Stand-in for the precise-geometry module until it exists: tracking is
// off, so every notice is dropped and suppression changes nothing.
#include "devices/pgxp.h"

extern "C" void pgxp_gte_push_sxy(int32_t, int32_t, uint32_t, uint32_t) {}
extern "C" void pgxp_gte_reg_written(uint32_t, uint32_t) {}
extern "C" void pgxp_store_gte_reg(uint32_t, uint32_t) {}
extern "C" int pgxp_suppress_begin(void) { return 0; }
extern "C" void pgxp_suppress_end(void) {}
extern "C" void pgxp_set_enabled(int) {}
