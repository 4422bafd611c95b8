// Whether a gcc-class compiler is on PATH, asked once per process. Kept
// apart from the compiler itself: the BIOS module support asks it without
// linking the rest.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "overlays/autocompile.h"

namespace {

int s_toolchain = -1;  // -1 not yet known

int probe_path() {
    const char *path = std::getenv("PATH");
    if (!path) return 0;
    static const char *const kNames[] = {"gcc", "cc", "clang"};
    const char *p = path;
    while (true) {
        const char *end = std::strchr(p, ':');
        const size_t len = end ? (size_t)(end - p) : std::strlen(p);
        if (len > 0 && len < 480) {
            for (const char *name : kNames) {
                char candidate[512];
                std::snprintf(candidate, sizeof candidate, "%.*s/%s", (int)len, p, name);
                if (FILE *f = std::fopen(candidate, "r")) {
                    std::fclose(f);
                    return 1;
                }
            }
        }
        if (!end) break;
        p = end + 1;
    }
    return 0;
}

}  // namespace

extern "C" {

int autocompile_toolchain_available(void) {
    if (s_toolchain < 0) s_toolchain = probe_path();
    return s_toolchain;
}

void autocompile_toolchain_forget_for_tests(void) { s_toolchain = -1; }

}  // extern "C"
