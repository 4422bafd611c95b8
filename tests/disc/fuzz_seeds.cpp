// Writes the seed sets of the disc fuzz targets:
//   disc_fuzz_seeds OUT PSX_DISC_BUILD
// OUT/cue holds cue sheets over the cue target's track files, OUT/image
// the small volume (cooked, raw, raw cut short), the crafted bad volumes,
// an audio track and the xorriso tree. OUT/.stamp is written last.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "disc_fixtures.h"

namespace fs = std::filesystem;

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: disc_fuzz_seeds OUT PSX_DISC_BUILD\n");
        return 2;
    }
    const fs::path out = argv[1];
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::create_directories(out / "cue", ec);
    fs::create_directories(out / "image", ec);
    fs::create_directories(out / "work", ec);
    if (ec) {
        std::fprintf(stderr, "disc_fuzz_seeds: %s: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }

    const std::vector<std::string> sheets = discfix::cue_fuzz_seed_sheets();
    for (size_t i = 0; i < sheets.size(); i++) {
        const fs::path p = out / "cue" / ("sheet" + std::to_string(i) + ".cue");
        if (!discfix::write_text(p, sheets[i])) {
            std::fprintf(stderr, "disc_fuzz_seeds: %s: cannot write\n", p.c_str());
            return 1;
        }
    }

    discfix::TreeDisc tree;
    std::string error;
    if (!discfix::build_tree_disc(argv[2], out / "work", tree, error)) {
        std::fprintf(stderr, "disc_fuzz_seeds: %s\n", error.c_str());
        return 1;
    }
    for (const auto &[name, bytes] : discfix::image_fuzz_seed_images(tree.iso)) {
        const fs::path p = out / "image" / name;
        if (!discfix::write_file(p, bytes)) {
            std::fprintf(stderr, "disc_fuzz_seeds: %s: cannot write\n", p.c_str());
            return 1;
        }
    }
    fs::remove_all(out / "work", ec);
    return discfix::write_text(out / ".stamp", "seeds\n") ? 0 : 1;
}
