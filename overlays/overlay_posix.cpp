// Dynamic loading through the POSIX loader.
#include "overlays/overlay_posix.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/psx_neighbours.h"

namespace {

// Owned by us or root, and no write bit for group or others.
bool owner_and_mode_safe(const struct stat &st) {
    return (st.st_uid == geteuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

void report(char *error_buffer, size_t size, const char *path, const char *why) {
    if (!error_buffer || size == 0) return;
    if (path)
        std::snprintf(error_buffer, size, "%s: %s", path, why);
    else
        std::snprintf(error_buffer, size, "%s", why);
}

void refuse(char *error_buffer, size_t size, const char *path, const char *why) {
    if (error_buffer && size > 0) std::snprintf(error_buffer, size, "refusing %s: %s", path, why);
}

// The file that would be opened, with every link resolved, when it and the
// folder holding it pass; empty (and the reason reported) otherwise.
std::string safe_real_path(const char *path, char *error_buffer, size_t size) {
    char *resolved = realpath(path, nullptr);
    if (!resolved) {
        report(error_buffer, size, path, std::strerror(errno));
        return {};
    }
    std::string real(resolved);
    free(resolved);
    struct stat st;
    if (stat(real.c_str(), &st) != 0) {
        report(error_buffer, size, path, std::strerror(errno));
        return {};
    }
    // A FIFO would block the open; only a regular file can be a library.
    if (!S_ISREG(st.st_mode)) {
        refuse(error_buffer, size, path, "not a regular file");
        return {};
    }
    const size_t slash = real.rfind('/');
    const std::string folder = slash == 0 ? std::string("/") : real.substr(0, slash);
    struct stat folder_st;
    if (!owner_and_mode_safe(st) || stat(folder.c_str(), &folder_st) != 0 || !owner_and_mode_safe(folder_st)) {
        refuse(error_buffer, size, path, "not owned by you, or writable by others");
        return {};
    }
    return real;
}

}  // namespace

extern "C" {

void *psx_overlay_posix_library_open(const char *path, char *error_buffer, size_t size) {
    dlerror();  // a stale error must not be reported for this open
    // dlopen(NULL) would hand back the program itself.
    if (!path) {
        report(error_buffer, size, nullptr, "no library path given");
        return nullptr;
    }
    // The resolved path is what is opened: the checks hold for that file
    // even if a link on the way is changed afterwards.
    const std::string real = safe_real_path(path, error_buffer, size);
    if (real.empty()) return nullptr;
    void *handle = dlopen(real.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = dlerror();
        report(error_buffer, size, nullptr, why ? why : "unknown dlopen error");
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
