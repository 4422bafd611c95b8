// The ABI preflight over one cache folder.
#include "overlays/overlay_preflight.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/psx_overlay_abi.h"
#include "overlays/overlay_cache_index.h"
#include "overlays/overlay_messages.h"
#include "overlays/overlay_posix.h"

namespace {

// Whether the file of path lies directly in folder (given without a
// trailing "/").
bool path_in_folder(const char *path, const std::string &folder) {
    const char *slash = std::strrchr(path, '/');
    if (!slash) return false;
    // The length up to the last slash is compared whole, so subfolders do not match: for the
    // folder "/c", "/c/a.so" gives 2 and matches, "/c/sub/a.so" gives 6 and does not.
    const size_t len = size_t(slash - path);
    // A file in the root has its slash at offset 0, so its length is 0 while "/" has size 1; the
    // general test would miss it.
    if (folder == "/") return len == 0;
    return len == folder.size() && std::memcmp(path, folder.data(), len) == 0;
}

// 1 when the shard answers the runtime's ABI; 0 with the reason set as the
// loader message otherwise.
bool shard_abi_ok(const char *path) {
    char why[512];
    void *library = psx_overlay_posix_library_open(path, why, sizeof why);
    if (!library) {
        overlay_loader_set_message("ABI preflight rejecting unloadable %s: %s", path, why);
        return false;
    }
    using AbiFn = uint32_t (*)(void);
    const auto abi = reinterpret_cast<AbiFn>(psx_overlay_posix_library_symbol(library, "overlay_abi"));
    // A library without the symbol counts as ABI 0. The call comes before the close, which may
    // unmap the code that abi points to.
    const uint32_t value = abi ? abi() : 0;
    psx_overlay_posix_library_close(library);
    if (value == PSX_OVERLAY_ABI_VERSION) return true;
    overlay_loader_set_message("ABI preflight rejecting %s: dll=0x%X runtime=0x%X", path, value,
                               PSX_OVERLAY_ABI_VERSION);
    return false;
}

}  // namespace

extern "C" {

void abi_preflight_sweep(const char *folder) {
    if (!folder || !*folder) return;
    std::string dir(folder);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    char stamp[1024];
    // The ABI version is part of the name, so a stamp written under another version does not match
    // and the folder is swept again.
    std::snprintf(stamp, sizeof stamp, "%s/.abi_%08x.ok", dir.c_str(), PSX_OVERLAY_ABI_VERSION);
    struct stat st;
    if (stat(stamp, &st) == 0) return;

    int kept = 0, rejected = 0;
    for (int i = 0; i < overlay_cache_index_count();) {
        const PsxOverlayCacheEntry *e = overlay_cache_index_entry(i);
        if (!path_in_folder(e->path, dir)) {
            ++i;
        } else if (shard_abi_ok(e->path)) {
            ++kept;
            ++i;
        } else {
            ++rejected;
            overlay_cache_index_remove(i);  // the last entry, not yet seen, now sits at i
        }
    }
    // With a rejection no stamp is written, so the next sweep opens the folder's remaining shards
    // again.
    if (rejected > 0) {
        overlay_loader_set_message("abi preflight: rejected %d stale DLL(s), kept %d in %s", rejected, kept,
                                   dir.c_str());
        return;
    }
    // Only the file's existence counts, so nothing is written into it. A folder without indexed
    // shards is stamped as well, which is why the scan must come first.
    const int fd = open(stamp, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        overlay_loader_set_message("abi preflight: cannot write %s: %s", stamp, std::strerror(errno));
        return;
    }
    close(fd);
}

}  // extern "C"
