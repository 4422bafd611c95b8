// Stand-in for the cycle-accounted slow loads until that module exists:
// the load-delay switch answers the shipped default (on); the slow loads
// read nothing and charge nothing.
#include "core/psx_runtime.h"

extern "C" {

int g_psx_load_delay = -1;

int psx_load_delay_enabled(void) {
    g_psx_load_delay = 1;
    return 1;
}

uint32_t psx_cyc_load_word_slow(CPUState *, uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t psx_cyc_load_half_slow(CPUState *, uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t psx_cyc_load_byte(CPUState *, uint32_t, uint32_t, uint32_t) { return 0; }
void psx_cyc_load_word_timing_only(CPUState *, uint32_t, uint32_t, uint32_t) {}
uint32_t psx_cyc_lwc2_read(CPUState *, uint32_t) { return 0; }

}
