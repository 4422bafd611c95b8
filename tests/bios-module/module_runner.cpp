// bios_module_runner: the headless runner on a BIOS backend module.
//
//   bios_module_runner --module-root ROOT <psx-headless arguments>
//
// Registers a bundled test backend, acquires the backend of the --bios
// image from the module cache under ROOT (building it with the overlay
// toolchain there when it is not cached), prints every progress report as
// "progress F.FF TEXT", and runs the machine on that backend as psx-headless
// would. Exit status 3 when no backend was had, with its reason.
#include <cstdio>
#include <cstring>
#include <vector>

#include "bundled_backend.h"
#include "core/psx_bios_backend.h"
#include "core/psx_bios_module.h"
#include "tools/headless/headless_options.h"
#include "tools/headless/headless_run.h"

namespace {

constexpr uint32_t kRamBytes = 2u * 1024u * 1024u;

void print_progress(void *, const char *text, float fraction) {
    std::printf("progress %.2f %s\n", fraction, text);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    setvbuf(stderr, nullptr, _IOLBF, 0);
    if (argc < 3 || std::strcmp(argv[1], "--module-root") != 0) {
        std::fprintf(stderr, "usage: bios_module_runner --module-root ROOT --bios IMAGE [psx-headless arguments]\n");
        return 2;
    }
    const char *root = argv[2];
    std::vector<char *> rest = {argv[0]};
    rest.insert(rest.end(), argv + 3, argv + argc);
    HeadlessOptions options;
    std::string error;
    bool usage = true;
    if (!headless_parse_args(int(rest.size()), rest.data(), options, error, usage) || options.bios.empty()) {
        std::fprintf(stderr, "bios_module_runner: %s\n", error.empty() ? "--bios is required" : error.c_str());
        return 2;
    }
    std::optional<Tolvane::PS1Executable> exe;
    if (!options.exe.empty()) {
        std::string warning;
        exe = headless_read_exe(options.exe, kRamBytes, error, warning);
        if (!exe) {
            std::fprintf(stderr, "bios_module_runner: %s\n", error.c_str());
            return 2;
        }
    }

    psx_bios_register(bmtest::bundled_backend());
    psx_bios_module_set_progress(print_progress, nullptr);
    char reason[512];
    const PsxBiosBackend *backend = psx_bios_module_acquire(options.bios.c_str(), root, 1, reason, sizeof reason);
    if (!backend) {
        std::printf("acquire failed: %s\n", reason);
        return 3;
    }
    std::printf("backend: %s\n", backend->image->image_id);
    headless_run(options, options.bios, backend, exe);
}
