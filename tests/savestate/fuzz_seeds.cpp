// Writes the seed set of the slot-file fuzz target:
//   savestate_fuzz_seeds OUT
// OUT/files holds a thumbnail that the slot module wrote from a display of
// four coloured quarters, and the first bytes of machine snapshots of both
// BIOS kinds (the OpenBIOS word sum as the checksum, and another). OUT/.stamp
// is written last.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/psx_runtime.h"
#include "gpu/gpu.h"
#include "state/savestate.h"
#include "tests/support/device_world.h"

namespace fs = std::filesystem;

namespace {

bool copy_over(const fs::path &from, const fs::path &to) {
    std::error_code ec;
    return fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
}

bool write(const fs::path &path, const std::vector<uint8_t> &b) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
    return bool(f);
}

std::vector<uint8_t> header(uint32_t version, uint32_t checksum, size_t size) {
    std::vector<uint8_t> b(size, 0);
    const uint32_t words[] = {0x50535842u, version, checksum};
    for (size_t i = 0; i < 12 && i < size; ++i) b[i] = uint8_t(words[i / 4] >> (8 * (i % 4)));
    return b;
}

// A fill of the quarter (x, y) of a 320x240 display.
void fill(uint32_t colour, uint32_t x, uint32_t y) {
    gpu_write_gp0(0x02000000u | colour);
    gpu_write_gp0((y << 16) | x);
    gpu_write_gp0((120u << 16) | 160u);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: savestate_fuzz_seeds OUT\n");
        return 2;
    }
    const fs::path out = fs::path(argv[1]) / "files";
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::create_directories(out);

    CPUState cpu;
    device_world_init(&cpu, 0);
    gpu_write_gp1(0x03000000u);  // display on
    fill(0x0000FFu, 0, 0);
    fill(0x00FF00u, 160, 0);
    fill(0xFF0000u, 0, 120);
    fill(0x808080u, 160, 120);
    const fs::path root = fs::path(argv[1]) / "root";
    fs::remove_all(root, ec);
    savestate_configure(root.c_str(), 0x1234ABCDu, 0x80010000u, "scph1001", 0x0BADF00D);
    char thumb[600];
    if (!savestate_capture_thumb(1) || !savestate_slot_path(1, thumb, sizeof thumb)) return 1;
    std::string thumb_path = thumb;
    thumb_path.replace(thumb_path.size() - 3, 3, "thumb");
    bool ok = copy_over(thumb_path, out / "thumbnail");
    ok = ok && write(out / "openbios_v7", header(7, 0x0BADF00Du, 64));
    ok = ok && write(out / "openbios_v8", header(8, 0x0BADF00Du, 12));
    ok = ok && write(out / "retail_v7", header(7, 0x1234ABCDu, 40));
    ok = ok && write(out / "short", header(7, 0x0BADF00Du, 5));
    fs::remove_all(root, ec);
    if (!ok) return 1;
    std::ofstream(fs::path(argv[1]) / ".stamp") << "seeds\n";
    return 0;
}
