// Writes the seed set of the identification fuzz target:
//   disc_identity_fuzz_seeds OUT
// OUT/identify holds images (first byte 0: the small volume cooked and
// raw, one with a SYSTEM.CNF of a region serial, a raw one whose own
// descriptor is damaged, cut ones) and cue sheets (first byte 1) over the
// disc tests' track files. OUT/.stamp is written last.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "disc_fixtures.h"
#include "identity_fixtures.h"

namespace fs = std::filesystem;

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: disc_identity_fuzz_seeds OUT\n");
        return 2;
    }
    const fs::path out = argv[1];
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::create_directories(out / "identify", ec);
    if (ec) {
        std::fprintf(stderr, "disc_identity_fuzz_seeds: %s: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }
    auto seed = [&](const std::string &name, uint8_t kind, const discfix::Bytes &bytes) {
        discfix::Bytes input(bytes.size() + 1, kind);
        std::copy(bytes.begin(), bytes.end(), input.begin() + 1);
        const fs::path p = out / "identify" / name;
        if (discfix::write_file(p, input)) return true;
        std::fprintf(stderr, "disc_identity_fuzz_seeds: %s: cannot write\n", p.c_str());
        return false;
    };

    const discfix::Bytes small = discfix::small_volume().bytes();
    const discfix::Bytes serial = idfix::cnf_volume(24, idfix::boot_line("SLUS_900.01"));
    discfix::Bytes damaged = discfix::wrap_raw(serial);
    damaged[37656 + 2] ^= 0xFF;
    discfix::Bytes cut = discfix::wrap_raw(small);
    cut.resize(16 * discfix::kRaw + 100);
    bool ok = seed("small.iso", 0, small) && seed("small_raw.bin", 0, discfix::wrap_raw(small)) &&
              seed("serial.iso", 0, serial) && seed("serial_raw.bin", 0, discfix::wrap_raw(serial)) &&
              seed("damaged_raw.bin", 0, damaged) && seed("cut_raw.bin", 0, cut) &&
              seed("edge.iso", 0, discfix::Bytes(serial.begin(), serial.begin() + 34816));
    const std::vector<std::string> sheets = discfix::cue_fuzz_seed_sheets();
    for (size_t i = 0; i < sheets.size() && ok; i++)
        ok = seed("sheet" + std::to_string(i) + ".cue", 1, discfix::Bytes(sheets[i].begin(), sheets[i].end()));
    return ok && discfix::write_text(out / ".stamp", "seeds\n") ? 0 : 1;
}
