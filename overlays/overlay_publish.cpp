// Publication of a shard into the running loader: a path inside the
// canonical cache root with a shard's name is opened, then loaded on
// commit unless loading is frozen or the path is loaded already.
#include "overlays/overlay_publish.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/psx_neighbours.h"
#include "overlays/overlay_cache.h"
#include "overlays/overlay_loader.h"
#include "overlays/overlay_loader_tables.h"
#include "overlays/overlay_messages.h"
#include "overlays/overlay_posix.h"

struct OverlayPublished {
    void *library;
    char path[OVERLAY_LOADED_PATH];
};

namespace {

char s_root[4096];
bool s_root_known = false;

// The canonical root without trailing separators; null (with the message)
// when it does not resolve.
const char *canonical_root() {
    if (s_root_known) return s_root;
    if (!overlay_path_canonicalize(overlay_loader_cache_root(), s_root, sizeof s_root)) {
        overlay_loader_set_message("publication rejected: cache root %s does not canonicalize",
                                   overlay_loader_cache_root());
        return nullptr;
    }
    size_t n = std::strlen(s_root);
    while (n > 1 && s_root[n - 1] == '/') s_root[--n] = 0;
    s_root_known = true;
    return s_root;
}

// Inside the root (the root, a separator, more) and named as a shard.
bool publishable(const char *root, const char *path) {
    const size_t n = std::strlen(root);
    const bool inside = std::strcmp(root, "/") == 0 ? path[0] == '/' && path[1] != 0
                                                    : std::strncmp(path, root, n) == 0 && path[n] == '/' && path[n + 1];
    if (!inside) return false;
    const char *name = std::strrchr(path, '/') + 1;
    return psx_overlay_cache_name_parse(name, nullptr, nullptr) != 0;
}

int release(OverlayPublished *handle, int result) {
    if (handle) psx_overlay_posix_library_close(handle->library);
    delete handle;
    return result;
}

} // namespace

extern "C" {

void overlay_publish_forget_root(void) { s_root_known = false; }

int overlay_path_canonicalize(const char *path, char *out, size_t size) {
    if (!path || !*path || !out || size <= 1) return 0;
    char resolved[PATH_MAX > 4096 ? PATH_MAX : 4096];
    if (!realpath(path, resolved)) return 0;
    const size_t n = std::strlen(resolved);
    if (n + 1 > size) return 0;
    std::memcpy(out, resolved, n + 1);
    return 1;
}

OverlayPublished *overlay_loader_prepare_published(const char *path) {
    if (!g_overlay_loader_active || !path || !*path) return nullptr;
    const char *root = canonical_root();
    if (!root) return nullptr;
    char canonical[OVERLAY_LOADED_PATH];
    if (!overlay_path_canonicalize(path, canonical, sizeof canonical) || !publishable(root, canonical))
        return nullptr;
    void *library = psx_overlay_posix_library_open(canonical, nullptr, 0);
    if (!library) return nullptr;
    auto *handle = new (std::nothrow) OverlayPublished{library, {}};
    if (!handle) {
        psx_overlay_posix_library_close(library);
        return nullptr;
    }
    std::memcpy(handle->path, canonical, std::strlen(canonical) + 1);
    return handle;
}

int overlay_loader_commit_published(OverlayPublished *handle) {
    if (!handle) return 0;
    if (!g_overlay_loader_active || !overlay_loader_loads_allowed()) return release(handle, 0);
    const char *root = canonical_root();
    if (!root || !publishable(root, handle->path) || overlay_loaded_path_has(handle->path)) return release(handle, 0);
    void *library = handle->library;
    handle->library = nullptr; // load_one_dll keeps or closes it
    return release(handle, load_one_dll(handle->path, library));
}

void overlay_loader_discard_prepared(OverlayPublished *handle) { release(handle, 0); }

} // extern "C"
