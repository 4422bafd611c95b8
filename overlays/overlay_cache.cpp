// The overlay shard cache on disk (see overlays/overlay_cache.h).
#include "overlays/overlay_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/psx_overlay_abi.h"

namespace {

constexpr char kResidentMarker[] = "tolvane bios resident shard v1";
// Only this many leading bytes of the companion file are searched, so a marker that starts later,
// or is cut off by the end of the window, does not count.
constexpr size_t kResidentWindow = 255;
// Leaves room for the longest path the scan hands on: 767 characters less ".so" plus ".resident"
// is 773, and the terminator makes 774.
constexpr size_t kResidentPathBytes = 800;

bool is_sep(char c) { return c == '/' || c == '\\'; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Eight hex digits at p into *out; false on any other character.
bool hex_group(const char *p, uint32_t *out) {
    uint32_t v = 0;
    // Stops at the first character that is not a hex digit, the terminator included, so a short
    // string is never read past its end.
    for (int i = 0; i < 8; i++) {
        const int d = hex_value(p[i]);
        if (d < 0) return false;
        v = v << 4 | uint32_t(d);
    }
    *out = v;
    return true;
}

// The regular file's modification time; false for anything else.
bool regular_file(const char *path, uint64_t *mtime) {
    struct stat st;
    // stat follows symbolic links, so a link to a regular file passes and the time is that of its
    // target.
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    *mtime = uint64_t(st.st_mtime);
    return true;
}

}  // namespace

extern "C" {

const char *overlay_cache_flavour_word(int flavour) {
    switch (flavour) {
    case OVERLAY_CACHE_FLAVOUR_GCC: return "gcc";
    case OVERLAY_CACHE_FLAVOUR_TCC: return "tcc";
    default: return nullptr;
    }
}

int overlay_cache_flavour_of_path(const char *path) {
    if (path_component_eq(path, "gcc")) return OVERLAY_CACHE_FLAVOUR_GCC;
    if (path_component_eq(path, "tcc")) return OVERLAY_CACHE_FLAVOUR_TCC;
    return OVERLAY_CACHE_FLAVOUR_NONE;
}

int overlay_cache_config_folder_name(uint32_t config_hash, char *out, size_t size) {
    if (!out || size == 0) return 0;
    const int n = std::snprintf(out, size, "cg%d_%08x_gc%08x_f%u", PSX_OVERLAY_CODEGEN_VERSION,
                                PSX_OVERLAY_CODEGEN_HASH, config_hash, 0u);
    // snprintf returns the length without the terminator, so a result equal to size already means
    // a cut name.
    return n >= 0 && size_t(n) < size;
}

int overlay_cache_abi_stamp_path(const char *folder, char *out, size_t size) {
    if (!folder || !out || size == 0) return 0;
    const int n = std::snprintf(out, size, "%s/.abi_%08x.ok", folder, PSX_OVERLAY_ABI_VERSION);
    return n >= 0 && size_t(n) < size;
}

int psx_overlay_cache_name_parse(const char *name, uint32_t *out_region, uint32_t *out_tag) {
    if (!name) return 0;
    const size_t len = std::strlen(name);
    // 8 + 1 + 8 + 3 = 20 characters for two groups and ".so"; a third group adds "_" and 8 digits,
    // giving 29. Fixing the length first keeps every index below inside the name.
    if (len != 20 && len != 29) return 0;
    uint32_t region, tag, extra;
    if (!hex_group(name, &region) || name[8] != '_' || !hex_group(name + 9, &tag)) return 0;
    if (len == 29 && (name[17] != '_' || !hex_group(name + 18, &extra))) return 0;
    // Compared exactly, so ".SO" is refused although the hex digits may be in either case.
    if (std::strcmp(name + len - 3, ".so") != 0) return 0;
    // Written only once the whole name has passed; a refused name leaves both outputs untouched.
    if (out_region) *out_region = region;
    if (out_tag) *out_tag = tag;
    return 1;
}

int psx_overlay_posix_scan_cache_dir(const char *folder, PsxOverlayScanCallback callback, void *user) {
    if (!folder) return 0;
    DIR *dir = opendir(folder);
    if (!dir) return 0;
    int count = 0;
    while (const struct dirent *de = readdir(dir)) {
        PsxOverlayScanEntry entry;
        std::memset(&entry, 0, sizeof entry);
        // Decided on the text alone, so other files, "." and ".." cost no stat call.
        if (!psx_overlay_cache_name_parse(de->d_name, &entry.region, &entry.tag)) continue;
        const int n = std::snprintf(entry.path, sizeof entry.path, "%s/%s", folder, de->d_name);
        // A longer path was cut by snprintf and could name a different file, so it is skipped and
        // not counted.
        if (n < 0 || n > OVERLAY_CACHE_PATH_MAX) continue;
        // A folder or a FIFO may carry a shard's name; stat never opens it.
        if (!regular_file(entry.path, &entry.mtime)) continue;
        std::memcpy(entry.name, de->d_name, std::strlen(de->d_name) + 1);  // a shard name is 20 or 29 long
        count++;
        // The count is raised before the callback runs, so the shard that stops the scan is
        // included.
        if (callback && callback(&entry, user)) break;
    }
    closedir(dir);
    return count;
}

int note_first_cache_file(const PsxOverlayScanEntry *, void *user) {
    if (user) *static_cast<int *>(user) = 1;
    return 1;
}

int psx_overlay_posix_find_other_cache_tag(const char *platform_folder, const char *own_name, char *out_name,
                                           size_t size) {
    if (!platform_folder) return 0;
    DIR *dir = opendir(platform_folder);
    if (!dir) return 0;
    int found = 0;
    while (const struct dirent *de = readdir(dir)) {
        if (std::strncmp(de->d_name, "cg", 2) != 0) continue;
        if (own_name && std::strcmp(de->d_name, own_name) == 0) continue;
        char sub[OVERLAY_CACHE_PATH_MAX + 1];
        const int n = std::snprintf(sub, sizeof sub, "%s/%s", platform_folder, de->d_name);
        if (n < 0 || size_t(n) >= sizeof sub) continue;
        int any = 0;
        // The scan does not descend, so shards lying only in segment folders are not noticed. A
        // plain file named "cg..." fails to open as a folder and leaves any at 0.
        psx_overlay_posix_scan_cache_dir(sub, note_first_cache_file, &any);
        if (!any) continue;
        // de is still valid here because the inner scan read from a directory stream of its own. A
        // short buffer cuts the name, yet the result stays 1.
        if (out_name && size > 0) std::snprintf(out_name, size, "%s", de->d_name);
        found = 1;
        break;
    }
    closedir(dir);
    return found;
}

uint32_t cache_seg_from_path(const char *path) {
    if (!path) return 0x80000000u;
    const char *end = path + std::strlen(path);
    while (end > path && !is_sep(end[-1])) end--;  // drop the file name
    while (end > path && is_sep(end[-1])) end--;   // and the separators before it
    // For "c/seg-kuseg//x.so", end now stands just after "seg-kuseg", and start walks back to its
    // first letter.
    const char *start = end;
    while (start > path && !is_sep(start[-1])) start--;
    // Both folder names are 9 characters long; testing the length first makes the bounded compares
    // match whole names, not prefixes.
    if (end - start == 9) {
        if (strncasecmp(start, OVERLAY_CACHE_SEG_KUSEG_DIR, 9) == 0) return 0x00000000u;
        if (strncasecmp(start, OVERLAY_CACHE_SEG_KSEG1_DIR, 9) == 0) return 0xA0000000u;
    }
    return 0x80000000u;
}

int overlay_cache_companion_path(const char *shard_path, const char *suffix, char *out, size_t size) {
    if (!shard_path || !suffix || !out) return 0;
    size_t len = std::strlen(shard_path);
    if (len >= 3 && std::strcmp(shard_path + len - 3, ".so") == 0) len -= 3;
    // With size 0 nothing is written and the test below gives 0, so size needs no check of its
    // own.
    const int n = std::snprintf(out, size, "%.*s%s", int(len), shard_path, suffix);
    return n >= 0 && size_t(n) < size;
}

int cache_path_is_bios_resident(const char *path) {
    if (!path) return 0;
    const size_t len = std::strlen(path);
    if (len < 3 || std::strcmp(path + len - 3, ".so") != 0) return 0;
    char marker_path[kResidentPathBytes];
    if (!overlay_cache_companion_path(path, ".resident", marker_path, sizeof marker_path)) return 0;
    // Non-blocking, and only a regular file is read: a FIFO would wait for a writer.
    const int fd = open(marker_path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st;
    char head[kResidentWindow];
    size_t got = 0;
    // Checks the descriptor already open, so the file tested is the very one read.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // read may deliver less than asked, hence the loop; an error ends it like the end of the
        // file, and the bytes so far are still searched.
        while (got < sizeof head) {
            const ssize_t r = read(fd, head + got, sizeof head - got);
            if (r <= 0) break;
            got += size_t(r);
        }
    }
    close(fd);
    // The search is bounded by got because head has no terminator and is unset beyond it; the
    // marker's own terminator is left out of the match.
    return memmem(head, got, kResidentMarker, sizeof kResidentMarker - 1) != nullptr;
}

int path_component_eq(const char *path, const char *name) {
    if (!path || !name || !*name) return 0;
    const size_t want = std::strlen(name);
    const char *p = path;
    while (*p) {
        while (is_sep(*p)) p++;
        const char *start = p;
        while (*p && !is_sep(*p)) p++;
        // Equal length is required, so "gcc" matches "/c/GCC/x.so" but not "/c/gcc-old/x.so". A
        // trailing separator yields an empty component, which cannot match since an empty name was
        // refused above.
        if (size_t(p - start) == want && strncasecmp(start, name, want) == 0) return 1;
    }
    return 0;
}

}  // extern "C"
