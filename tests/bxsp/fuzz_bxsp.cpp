// Fuzz target: a snapshot loaded into a live machine (2 MiB, or 8 MiB when
// the input's layout cookie says so; the mod pools empty). A refused input
// must leave the machine as it was (its raw snapshot unchanged); after an
// accepted one the machine must save again into a snapshot that loads.
#include <cstdint>
#include <cstdio>

#include "bxsp_world.h"
#include "tests/disc/fuzz_scratch.h"

using namespace bxsp;

namespace {

CPUState g_cpu;
int g_ram_8mb = -1;  // the booted machine's RAM size, -1 before the first boot
Bytes g_current;     // the machine's raw snapshot

bool wants_8mb(const uint8_t *data, size_t size) {
    if (size < 36) return false;
    const uint32_t cookie = uint32_t(data[32]) | uint32_t(data[33]) << 8 | uint32_t(data[34]) << 16 |
                            uint32_t(data[35]) << 24;
    return cookie == 0x384D4252u;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const int ram_8mb = wants_8mb(data, size) ? 1 : 0;
    if (ram_8mb != g_ram_8mb) {
        boot(g_cpu, Machine{ram_8mb != 0, 0});
        g_ram_8mb = ram_8mb;
        g_current = raw_snapshot(g_cpu);
        if (g_current.empty()) discfuzz::broken("no raw snapshot of the booted machine");
    }
    if (!boot_state_load_buffer(data, size, kBios, kEntry, &g_cpu)) {
        if (raw_snapshot(g_cpu) != g_current) discfuzz::broken("a refused snapshot changed the machine");
        return 0;
    }
    g_current = raw_snapshot(g_cpu);
    if (g_current.empty()) discfuzz::broken("no raw snapshot after an accepted load");
    if (!boot_state_load_buffer(g_current.data(), g_current.size(), kBios, kEntry, &g_cpu))
        discfuzz::broken("a snapshot saved after an accepted load does not load");
    if (raw_snapshot(g_cpu) != g_current) discfuzz::broken("a snapshot loaded back saves other bytes");
    return 0;
}
