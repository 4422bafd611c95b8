// Stand-in for the GPU core's ports until it exists: GPUREAD and GPUSTAT
// read 0, GP0 and GP1 words are ignored.
#include "core/psx_neighbours.h"

extern "C" {

uint32_t gpu_read_gpuread(void) { return 0; }
uint32_t gpu_read_gpustat(void) { return 0; }
void gpu_set_gp0_source(uint32_t) {}
void gpu_write_gp0(uint32_t) {}
void gpu_write_gp1(uint32_t) {}

}
