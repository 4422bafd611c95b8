// Writes the seed set of the CHD fuzz target:
//   chd_fuzz_seeds OUT PSX_DISC_BUILD
// OUT/chd holds the tests' CHDs: the three-track disc, the small volume as
// a raw Mode 2 track and as a Mode 1 track made from its .iso, and a hard
// disk image (no CD). OUT/.stamp is written last.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "chd_fixtures.h"

namespace fs = std::filesystem;

namespace {

bool keep(const fs::path &chd, const fs::path &out, const std::string &name) {
    std::error_code ec;
    fs::copy_file(chd, out / "chd" / name, fs::copy_options::overwrite_existing, ec);
    if (ec) std::fprintf(stderr, "chd_fuzz_seeds: %s: %s\n", chd.c_str(), ec.message().c_str());
    return !ec;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: chd_fuzz_seeds OUT PSX_DISC_BUILD\n");
        return 2;
    }
    const fs::path out = argv[1], work = out / "work";
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::create_directories(out / "chd", ec);
    fs::create_directories(work, ec);
    if (ec) {
        std::fprintf(stderr, "chd_fuzz_seeds: %s: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }

    std::string error;
    chdfix::ThreeTrackDisc disc;
    fs::path small;
    // chdman writes images of only a few hunks that do not open; 400
    // sectors are 50 hunks.
    discfix::Bytes volume = discfix::small_volume().bytes();
    discfix::pad_to_sectors(volume, 400, discfix::kCooked);
    const fs::path iso = work / "small.iso";
    bool ok = chdfix::build_three_track_disc(argv[2], work, disc, error) && keep(disc.chd, out, "three.chd") &&
              chdfix::build_small_chd(work, 400, small, error) && keep(small, out, "small_mode2.chd") &&
              discfix::write_file(iso, volume) && chdfix::make_cd_chd(iso, work / "iso.chd", work, error) &&
              keep(work / "iso.chd", out, "small_mode1.chd") &&
              chdfix::run_chdman({"createhd", "-s", "65536", "-o", (work / "hd.chd").string(), "-f"}, work, error) &&
              keep(work / "hd.chd", out, "hard_disk.chd");
    if (!ok) {
        std::fprintf(stderr, "chd_fuzz_seeds: %s\n", error.empty() ? "cannot write the seeds" : error.c_str());
        return 1;
    }
    fs::remove_all(work, ec);
    return discfix::write_text(out / ".stamp", "seeds\n") ? 0 : 1;
}
