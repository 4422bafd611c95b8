// Writes the seeds of fuzz_rom_patch into the folder given first: every
// patch of the IPS table (ips_cases.h) over its source, and every BPS patch
// of the folder given second (bps_cases.py's <name>.src and <name>.bps),
// each as the four-byte source length, the source and the patch.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ips_cases.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool write_seed(const fs::path &path, const std::string &source, const std::string &patch) {
    const uint32_t n = uint32_t(source.size());
    std::string bytes{char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
    bytes += source;
    bytes += patch;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <seed folder> <bps case folder>\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::create_directories(out / "rom_patch");
    const std::vector<uint8_t> source = ips_cases::source();
    const std::string ips_source(source.begin(), source.end());
    for (const ips_cases::Case &c : ips_cases::table())
        if (!write_seed(out / "rom_patch" / (std::string("ips_") + c.name), ips_source, c.patch)) return 1;
    for (const auto &e : fs::directory_iterator(argv[2])) {
        if (e.path().extension() != ".bps") continue;
        fs::path src = e.path();
        src.replace_extension(".src");
        const std::string name = "bps_" + e.path().stem().string();
        if (!write_seed(out / "rom_patch" / name, read_file(src), read_file(e.path()))) return 1;
    }
    std::ofstream(out / ".stamp").put('\n');
    return 0;
}
