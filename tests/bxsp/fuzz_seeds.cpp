// Writes the seed set of the snapshot fuzz target:
//   bxsp_fuzz_seeds OUT
// OUT/snapshots holds compressed and raw snapshots of a small machine (a
// few RAM bytes, a filled VRAM rectangle, the draw offset, a timer mode,
// an SPU voice, the pad word) with 2 and with 8 MiB of RAM, the mod pools
// empty. OUT/.stamp is written last.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bxsp_world.h"

namespace fs = std::filesystem;
using namespace bxsp;

namespace {

void populate(CPUState &cpu) {
    for (uint32_t i = 0; i < 64; ++i) memory_get_ram_ptr()[0x10000 + i] = uint8_t(i * 7);
    memory_get_scratchpad_ptr()[3] = 0x42;
    gpu_write_gp0(0x02203040u);
    gpu_write_gp0((8u << 16) | 16u);
    gpu_write_gp0((4u << 16) | 32u);
    gpu_write_gp0(0xE5000000u | (3u << 11) | 5u);
    spu_write(0x1F801C00u, 0x1000u);
    sio_set_pad_state(0xFFF7u);
    i_mask = 0x5;
    cpu.gpr[4] = 0x80010000u;
    cpu.pc = 0x80010010u;
    psx_cycle_count += 100000;
}

bool write(const fs::path &path, const Bytes &b) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
    return !b.empty() && bool(f);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bxsp_fuzz_seeds OUT\n");
        return 2;
    }
    const fs::path out = argv[1];
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::create_directories(out / "snapshots", ec);
    if (ec) {
        std::fprintf(stderr, "bxsp_fuzz_seeds: cannot make %s\n", out.c_str());
        return 1;
    }
    for (bool ram_8mb : {false, true}) {
        CPUState cpu;
        boot(cpu, Machine{ram_8mb, 0});
        populate(cpu);
        const std::string size = ram_8mb ? "8mb" : "2mb";
        if (!write(out / "snapshots" / ("compressed_" + size + ".bxsp"), compressed_snapshot(cpu)) ||
            !write(out / "snapshots" / ("raw_" + size + ".bxsp"), raw_snapshot(cpu))) {
            std::fprintf(stderr, "bxsp_fuzz_seeds: cannot write the %s snapshots\n", size.c_str());
            return 1;
        }
    }
    std::ofstream stamp(out / ".stamp", std::ios::trunc);
    stamp << "seeds\n";
    return stamp ? 0 : 1;
}
