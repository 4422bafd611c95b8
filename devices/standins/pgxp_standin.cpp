// Stand-in for the precise-geometry module until it exists: tracking is
// off, so every notice is dropped and suppression changes nothing.
#include "devices/pgxp.h"

extern "C" void pgxp_gte_push_sxy(int32_t, int32_t, uint32_t, uint32_t) {}
extern "C" void pgxp_gte_reg_written(uint32_t, uint32_t) {}
extern "C" void pgxp_store_gte_reg(uint32_t, uint32_t) {}
extern "C" int pgxp_suppress_begin(void) { return 0; }
extern "C" void pgxp_suppress_end(void) {}
extern "C" void pgxp_set_enabled(int) {}
// The video settings reach no tracking: CPU mode stays off.
extern "C" int pgxp_set_cpu_mode(int) { return 0; }
extern "C" void pgxp_set_tolerance(float) {}
// No shadow is kept: no precise screen value, no precise memory word, and
// nothing to invalidate.
extern "C" int pgxp_get_gte_sxy_checked(uint32_t, uint32_t, int, int32_t *, int32_t *) { return 0; }
extern "C" int pgxp_load_precise_word(uint32_t, uint32_t, int32_t *, int32_t *, uint16_t *) { return 0; }
extern "C" void pgxp_invalidate_all(void) {}
// Every vertex answers its integer position (16.16) with no depth.
extern "C" int pgxp_get_precise_vertex(uint32_t, uint32_t, int x, int y, int32_t *px, int32_t *py,
                                       uint16_t *pz) {
    *px = int32_t(uint32_t(x) << 16);
    *py = int32_t(uint32_t(y) << 16);
    *pz = 0;
    return 0;
}

// Off: the interpreter never reports, and a report would change nothing.
extern "C" {
int g_pgxp_active = 0;
void psx_pgxp_load(CPUState *, uint32_t, uint32_t, uint32_t) {}
void psx_pgxp_store(CPUState *, uint32_t, uint32_t, uint32_t) {}
void psx_pgxp_alu(CPUState *, uint32_t, uint32_t, uint32_t, uint32_t) {}
void psx_pgxp_muldiv(CPUState *, uint32_t, uint32_t, uint32_t) {}
void psx_pgxp_cop2(CPUState *, uint32_t, uint32_t, uint32_t) {}
}
