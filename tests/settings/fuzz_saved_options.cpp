// Fuzz target: the input as the saved values file of three armed options
// (two with ranges). A value the store filter hands out must lie in its
// option's range; addresses that are not armed are never touched.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "config/game_options.h"
#include "tests/support/scratch_dir.h"

namespace {

void require(bool ok, const char *what) {
    if (ok) return;
    std::fprintf(stderr, "saved options fuzz: %s\n", what);
    std::abort();
}

constexpr uint32_t kAddrs[3] = {0x800A1230u, 0x800A1232u, 0x800A1234u};
constexpr uint8_t kSizes[3] = {2, 1, 1};
const char *const kNames[3] = {"volume", "lang", "flag"};
constexpr int32_t kMins[3] = {0, -5, INT32_MIN};
constexpr int32_t kMaxs[3] = {100, 5, INT32_MAX};
constexpr uint32_t kUntouched = 0xDEADBEEFu;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static ScratchDir dir("saved_options_fuzz");
    const std::string path = dir.file("game.options");
    {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    }
    game_options_configure(path.c_str(), kAddrs, kSizes, kNames, kMins, kMaxs, 3);
    for (int i = 0; i < 3; i++) {
        const uint32_t got = psx_game_option_store(kAddrs[i] | 0x20000000u, kUntouched);  // the KSEG1 alias
        if (got == kUntouched) continue;  // no accepted value for it (outside every range but the last)
        const int32_t v = int32_t(got);
        require(v >= kMins[i] && v <= kMaxs[i], "a value outside its range");
    }
    require(psx_game_option_store(0x800A1236u, kUntouched) == kUntouched, "an address not armed");
    return 0;
}
