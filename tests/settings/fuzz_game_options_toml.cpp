// Fuzz target: the input as game_options.toml. A refusal is any exception;
// the records that come back must hold what the reader promises.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "config/config_loader.h"
#include "tests/support/scratch_dir.h"

namespace {

void require(bool ok, const char *what) {
    if (ok) return;
    std::fprintf(stderr, "game_options.toml fuzz: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static ScratchDir dir("game_options_fuzz");
    const std::string path = dir.file("game_options.toml");
    {
        std::error_code ec;
        std::filesystem::remove(path, ec);  // a new file each time: no write-back of the old one at close
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    }
    std::vector<TolvaneV4::GameOption> options;
    try {
        options = TolvaneV4::load_game_options(path);
    } catch (const std::exception &) {
        return 0;  // refused
    }
    for (const TolvaneV4::GameOption &o : options) {
        require(o.size == 1 || o.size == 2, "size");
        require(o.has_range ? o.min <= o.max : (o.min == 0 && o.max == 0), "range");
    }
    return 0;
}
