// Program entry point.
#include <cstdio>

#include "core/psx_tables.h"

int main(int argc, char **argv) {
    (void)argc;
    (void)argv;
    setvbuf(stdout, nullptr, _IOLBF, 0);
    setvbuf(stderr, nullptr, _IOLBF, 0);

    if (psx_bios_builtin_registry_count == 0) {
        std::fprintf(stderr,
                     "tolvane: this build holds no translated BIOS backend and cannot run a guest yet\n");
        return 1;
    }
    std::fprintf(stderr, "tolvane: the console emulation is not part of this build yet\n");
    return 1;
}
