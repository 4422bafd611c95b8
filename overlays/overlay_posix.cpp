// Dynamic loading through the POSIX loader.
#include "overlays/overlay_posix.h"

#include <dlfcn.h>

#include <cstdio>

#include "core/psx_neighbours.h"

extern "C" {

void *psx_overlay_posix_library_open(const char *path, char *error_buffer, size_t size) {
    dlerror();  // a stale error must not be reported for this open
    // dlopen(NULL) would hand back the program itself.
    void *handle = path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!handle && error_buffer && size > 0) {
        const char *why = path ? dlerror() : "no library path given";
        std::snprintf(error_buffer, size, "%s", why ? why : "unknown dlopen error");
    }
    return handle;
}

void *psx_overlay_posix_library_symbol(void *handle, const char *name) {
    if (!handle || !name) return nullptr;
    return dlsym(handle, name);
}

void *psx_overlay_posix_library_entry(void *handle, uint32_t guest_address) {
    char name[16];
    std::snprintf(name, sizeof name, "func_%08X", guest_address);
    return psx_overlay_posix_library_symbol(handle, name);
}

void psx_overlay_posix_library_close(void *handle) {
    if (handle) dlclose(handle);
}

const char *overlay_loader_arch_abi(void) { return "linux-x64"; }

}  // extern "C"
