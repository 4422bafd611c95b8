// Stand-in for the memory map and bus until that module exists: no guest
// RAM or scratchpad behind the pointers (the inline loads need a RAM buffer
// installed in g_psx_ram before they run), registers and counters at 0.
#include "core/memory.h"

extern "C" {

uint8_t *g_psx_ram = nullptr;
uint32_t g_psx_ram_mask = 0x1FFFFF;
uint32_t g_psx_ram_size = 0x200000;
uint32_t i_stat = 0;
uint32_t i_mask = 0;
uint64_t g_guest_store_count = 0;
uint64_t g_mmio_access_count = 0;

uint8_t *memory_get_ram_ptr(void) { return g_psx_ram; }
uint32_t memory_get_ram_bytes(void) { return g_psx_ram_size; }
uint8_t *memory_get_scratchpad_ptr(void) { return nullptr; }

}
