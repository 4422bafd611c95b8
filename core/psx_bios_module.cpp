// BIOS backend modules: the known images, the cache path, loading a module
// with its checks, and acquiring the backend for a dump (from the registry,
// the cache, or a build now).
#include "core/psx_bios_module.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/bios_hle.h"
#include "core/crc32.h"
#include "core/dirty_ram_interp.h"
#include "core/fntrace.h"
#include "core/interrupts.h"
#include "core/psx_bios_backend.h"
#include "core/psx_bios_module_build.h"
#include "core/psx_game_dispatch.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "core/psx_segment_miss.h"

namespace {

// The exact size a dump must have: known_image and registered_for both require it beside the CRC.
constexpr uint32_t kBiosImageBytes = 0x80000u;    // 512 KiB
// Upper limit for read_identity, inclusive. It is far above the image size, so a file of, say, 1
// MiB still gets an identity and is then turned away by known_image.
constexpr uint32_t kIdentityMaxBytes = 0x800000u;  // 8 MiB
// Ends the cache folder name as "_f0"; another value makes psx_bios_module_cache_path look in a
// different folder, leaving modules cached under the old one unused.
constexpr int kFlavor = 0;

// The id is what psx_bios_module_known_id hands out; the stem names the cached module file and is
// passed to the builder.
struct KnownImage {
    uint32_t crc;
    const char *id;
    const char *stem;
};
constexpr KnownImage kKnownImages[] = {
    {0x37157331u, "SCPH-1001", "SCPH1001"},
    {0xD786F0B9u, "SCPH-5552", "SCPH5552"},
};

// Overwritten by each bios_module_note and cut to 511 characters plus the terminator.
char s_last_message[512];
PsxBiosModuleProgressFn s_progress_fn = nullptr;
void *s_progress_ctx = nullptr;

// The host table handed to modules; they may keep its address.
PsxBiosModuleCallbacks s_callbacks;

// Size and CRC must both match. The result points into the constant table, so it stays valid for
// the life of the process.
const KnownImage *known_image(uint32_t crc, uint32_t size) {
    if (size != kBiosImageBytes) return nullptr;
    for (const KnownImage &k : kKnownImages) {
        if (k.crc == crc) return &k;
    }
    return nullptr;
}

// An image's identity: the CRC-32 of all its bytes and its size, for a
// regular file of 1 byte to 8 MiB.
bool read_identity(const char *path, uint32_t &crc, uint32_t &size) {
    // crc and size are written only on success; after a false return they hold what the caller put
    // there.
    if (!path || !*path) return false;
    // Non-blocking: opening a FIFO must not wait for a writer (it is then
    // refused as no regular file).
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 1 && st.st_size <= kIdentityMaxBytes;
    // The CRC register starts as all ones and is inverted at the end, as the usual CRC-32
    // requires; crc32_update only carries it from block to block.
    uint32_t reg = 0xFFFFFFFFu;
    off_t left = ok ? st.st_size : 0;
    std::vector<unsigned char> buf(64 * 1024);
    while (ok && left > 0) {
        // Never reads past the size fstat reported, so a file that grows meanwhile still yields a
        // CRC and a size covering the same bytes.
        const ssize_t n = read(fd, buf.data(), buf.size() < (size_t)left ? buf.size() : (size_t)left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;  // shorter than it said, or unreadable
            break;
        }
        reg = crc32_update(reg, buf.data(), (size_t)n);
        left -= n;
    }
    close(fd);
    if (!ok) return false;
    crc = ~reg;
    size = (uint32_t)st.st_size;
    return true;
}

// Looks up by content rather than by image id, and skips slots without a backend or an image.
const PsxBiosBackend *registered_for(uint32_t crc) {
    psx_bios_registry_seeded_count();  // seeds the registry when nothing has yet
    for (uint32_t i = 0; i < psx_bios_registry_count; ++i) {
        const PsxBiosBackend *b = psx_bios_registry[i];
        if (b && b->image && b->image->crc32 == crc && b->image->size == kBiosImageBytes) return b;
    }
    return nullptr;
}

// Refills the one static table on each load and returns the same address, so modules loaded
// earlier, which may have kept it, see no change of place.
const PsxBiosModuleCallbacks *fill_callbacks() {
    PsxBiosModuleCallbacks &c = s_callbacks;
    c.size = sizeof(PsxBiosModuleCallbacks);
    c.reserved = 0;
    c.arith_overflow = psx_arith_overflow;
    c.brk = psx_break;
    c.unaligned_access = psx_unaligned_access;
    c.rfe_escape_check = psx_rfe_escape_check;
    c.dirty_ram_dispatch = dirty_ram_dispatch;
    c.dirty_ram_is_dirty = dirty_ram_is_dirty;
    c.dirty_ram_text_native_ok = dirty_ram_text_native_ok;
    c.kernel_bless_dispatchable = psx_kernel_bless_dispatchable;
    c.game_address_in_text = psx_game_address_in_text;
    c.game_started = fntrace_is_game_started;
    c.fntrace_record = fntrace_record;
    c.trace_dispatch = debug_server_trace_dispatch;
    c.log_probe = debug_server_log_probe;
    c.segment_miss_record_kind = psx_segment_miss_record_kind;
    // From here on the table carries addresses of host variables, not their values: a module
    // reading through them sees later changes, such as a hook installed after it was loaded.
    c.bios_hle_hook = &g_psx_bios_hle_hook;
    c.dispatch_depth = &g_psx_dispatch_depth;
    c.dispatch_static_hits = &g_dispatch_static_hits;
    c.debug_current_func_addr = &g_debug_current_func_addr;
    c.bail_flattened = &g_psx_bail_flattened;
    c.ram_mask = &g_psx_ram_mask;
    c.frame_count = &s_frame_count;
    return &c;
}

// Nothing checks the signature: Fn must match what the module really exports under that name. A
// symbol that is not found comes out as a null function pointer, which accept_module tests for.
template <typename Fn>
Fn export_of(void *library, const char *name) {
    return reinterpret_cast<Fn>(psx_overlay_posix_library_symbol(library, name));
}

// The checks after opening: exports, versions, init, the descriptor and its
// registration. Null with the reason; the caller closes the library then.
const PsxBiosBackend *accept_module(void *library, std::string &reason) {
    // The order matters: both version tags are compared before init receives the callback tables,
    // so a module built for other table layouts never gets to use them, and the descriptor is
    // asked for only after init has accepted.
    auto abi = export_of<PsxBiosModuleAbiFn>(library, "psx_bios_module_abi");
    auto hash = export_of<PsxBiosModuleCodegenHashFn>(library, "psx_bios_module_codegen_hash");
    auto init = export_of<PsxBiosModuleInitFn>(library, "psx_bios_module_init");
    auto backend_of = export_of<PsxBiosModuleBackendFn>(library, "psx_bios_module_backend");
    if (!abi || !hash || !init || !backend_of) {
        reason = "not a BIOS module (exports missing)";
        return nullptr;
    }
    char text[96];
    const uint32_t tag = abi();
    if (tag != PSX_BIOS_MODULE_ABI) {
        std::snprintf(text, sizeof text, "ABI tag %08x != host %08x", tag, PSX_BIOS_MODULE_ABI);
        reason = text;
        return nullptr;
    }
    const uint32_t generator = hash();
    if (generator != PSX_BIOS_MODULE_CODEGEN_HASH) {
        std::snprintf(text, sizeof text, "codegen hash %08x != host %08x", generator, PSX_BIOS_MODULE_CODEGEN_HASH);
        reason = text;
        return nullptr;
    }
    if (init(overlay_loader_callbacks(), fill_callbacks()) == 0) {
        reason = "module init refused the callback tables";
        return nullptr;
    }
    const PsxBiosBackend *b = backend_of();
    if (!b || !b->image || !b->dispatch || !b->dispatch_call) {
        reason = "module descriptor incomplete";
        return nullptr;
    }
    // Registration comes last because the registry then keeps a pointer into the library: a check
    // that failed after it would make the caller close a library still in use. A backend already
    // registered also counts as success, and null ones were ruled out above, so a refusal here
    // means no free slot.
    if (!psx_bios_register(b)) {
        reason = "backend registry full";
        return nullptr;
    }
    return b;
}

const PsxBiosBackend *load_module(const char *path, std::string &reason) {
    struct stat st;
    // lstat looks at the path itself without following a link, which is what lets the next test
    // recognise a symbolic link.
    if (!path || lstat(path, &st) != 0) {
        reason = "module file missing";
        return nullptr;
    }
    // Opening a library runs its constructors before any export is checked:
    // a file someone else could have put or changed there is never opened.
    if (S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && (st.st_mode & (S_IWGRP | S_IWOTH)))) {
        reason = "module file is a symbolic link or writable by others";
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = "module file missing";
        return nullptr;
    }
    // By its absolute path: a bare file name would be searched for in the
    // loader's library folders instead.
    char why[512];
    void *library = psx_overlay_posix_library_open(bios_module_absolute(path).c_str(), why, sizeof why);
    if (!library) {
        reason = why;
        return nullptr;
    }
    const PsxBiosBackend *b = accept_module(library, reason);
    if (!b) {
        // No registry entry can point into the library here, since accept_module registers only as
        // its final step.
        psx_overlay_posix_library_close(library);
        return nullptr;
    }
    // The library stays open for the life of the process.
    bios_module_note("loaded %s (%s, CRC %08X)", path, b->image->image_id ? b->image->image_id : "?",
                     b->image->crc32);
    return b;
}

// A null or zero-length buffer is allowed; a long reason is cut to fit and still terminated.
void copy_reason(char *err, size_t err_len, const std::string &reason) {
    if (err && err_len > 0) std::snprintf(err, err_len, "%s", reason.c_str());
}

// Logs the reason, copies it to the caller and returns null, so that an error exit is a single
// return statement.
const PsxBiosBackend *fail(char *err, size_t err_len, const std::string &reason) {
    bios_module_note("%s", reason.c_str());
    copy_reason(err, err_len, reason);
    return nullptr;
}

// Creates every missing folder above path with mode 0755.
bool make_parents(const std::string &path, std::string &reason) {
    // Starts at index 1 to pass over a leading slash, and stops at the last one, so the file name
    // itself is never made a folder: "/a/b/c.so" creates "/a", then "/a/b". A folder that exists
    // already is no error.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
            reason = "cannot create " + folder + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

}  // namespace

// Takes printf-style arguments. None of them may point into s_last_message, which is being written
// while they are read.
void bios_module_note(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(s_last_message, sizeof s_last_message, format, args);
    va_end(args);
    std::printf("psx_bios_module: %s\n", s_last_message);
    std::fflush(stdout);
}

// Does nothing while no callback is set; otherwise the callback runs inside this call, before the
// build goes on.
void bios_module_progress(const char *text, float fraction) {
    if (s_progress_fn) s_progress_fn(s_progress_ctx, text, fraction);
}

extern "C" {

const char *psx_bios_module_known_id(uint32_t crc, uint32_t size) {
    const KnownImage *k = known_image(crc, size);
    return k ? k->id : nullptr;
}

// Returns 1 only when the whole path fits. snprintf reports the length without the terminator, so
// 99 characters fit a size of 100 while 100 do not. ABI tag, codegen hash and flavor are part of
// the folder, so a host with different ones looks elsewhere instead of finding modules it would
// reject. For the first known image the file is SCPH1001_37157331.so.
int psx_bios_module_cache_path(const char *root, const char *stem, uint32_t crc, char *buf, size_t size) {
    if (!root || !stem || !buf || size == 0) return 0;
    const int n = std::snprintf(buf, size, "%s/cache/bios/%s/bm%d_%08x_f%d/%s_%08X.so", root, overlay_loader_arch_abi(),
                                (int)PSX_BIOS_MODULE_ABI, PSX_BIOS_MODULE_CODEGEN_HASH, kFlavor, stem, crc);
    return n >= 0 && (size_t)n < size;
}

// Tests the two things a build needs whatever the dump: a bundled backend and a toolchain. It says
// nothing about a particular image, and the toolchain is not probed without a bundled backend.
int psx_bios_module_supported(const char *root) {
    BiosModuleToolchain tc;
    return psx_bios_bundled() != nullptr && bios_module_probe_toolchain(root, tc);
}

// Reads and checksums the whole dump on each call, but only looks whether the module file exists.
// The module is not opened, so psx_bios_module_acquire may still reject it and need a build.
int psx_bios_module_is_cached(const char *bios_path, const char *root) {
    uint32_t crc = 0, size = 0;
    if (!root || !*root || !read_identity(bios_path, crc, size)) return 0;
    const KnownImage *k = known_image(crc, size);
    char module[PSX_BIOS_MODULE_PATH_MAX];
    if (!k || !psx_bios_module_cache_path(root, k->stem, crc, module, sizeof module)) return 0;
    struct stat st;
    return lstat(module, &st) == 0 && S_ISREG(st.st_mode);
}

// The context is handed back as it is, so it must stay valid until another callback or null is
// set.
void psx_bios_module_set_progress(PsxBiosModuleProgressFn fn, void *ctx) {
    s_progress_fn = fn;
    s_progress_ctx = ctx;
}

// Returns the shared buffer itself: copy the text to keep it past the next note. It is empty until
// the first one.
const char *psx_bios_module_last_message(void) { return s_last_message; }

// Loads and registers a module from a given path, with no cache lookup and no build. Writes err
// only on failure; psx_bios_activate is a separate step.
const PsxBiosBackend *psx_bios_module_load(const char *path, char *err, size_t err_len) {
    std::string reason;
    const PsxBiosBackend *b = load_module(path, reason);
    if (!b) return fail(err, err_len, reason);
    return b;
}

// Tries the cheapest source first: a registered backend, then the cached module, then a build
// whose result goes through load_module like any other. The dump must be a known image even when
// its backend is already registered. The backend returned is registered but not made active here.
const PsxBiosBackend *psx_bios_module_acquire(const char *bios_path, const char *root, int allow_build, char *err,
                                              size_t err_len) {
    if (!psx_bios_bundled()) return fail(err, err_len, "no bundled backend (setup host)");
    uint32_t crc = 0, size = 0;
    if (!read_identity(bios_path, crc, size)) return fail(err, err_len, "cannot read the BIOS file");
    const KnownImage *known = known_image(crc, size);
    if (!known) return fail(err, err_len, "no shipped profile matches this image (size/CRC)");

    // Translated already (compiled in, or a module loaded earlier).
    if (const PsxBiosBackend *b = registered_for(crc)) return b;

    char module[PSX_BIOS_MODULE_PATH_MAX];
    if (!root || !*root || !psx_bios_module_cache_path(root, known->stem, crc, module, sizeof module))
        return fail(err, err_len, "cache path too long");

    struct stat st;
    // Links are let in on purpose: load_module refuses them, and the unlink below then removes the
    // link itself, clearing the path for the builder.
    if (lstat(module, &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) {
        std::string why;
        if (const PsxBiosBackend *b = load_module(module, why)) return b;
        bios_module_note("cached module %s rejected: %s (rebuilding)", module, why.c_str());
        // A file already gone is fine. Any other failure is only noted, and the build still goes
        // ahead.
        if (unlink(module) != 0 && errno != ENOENT)
            bios_module_note("cannot delete %s: %s", module, std::strerror(errno));
    }

    // Comes after the cache check, so a rejected module may already have been deleted even when
    // building is not allowed.
    if (!allow_build) return fail(err, err_len, "not built yet");
    BiosModuleToolchain tc;
    if (!bios_module_probe_toolchain(root, tc))
        return fail(err, err_len, "no overlay toolchain beside the executable (or no compiler)");

    std::string reason;
    const std::string module_path = bios_module_absolute(module);
    if (!make_parents(module_path, reason)) return fail(err, err_len, reason);
    std::vector<std::string> argv;
    if (!bios_module_builder_argv(tc, bios_path, known->stem, module_path, argv, reason))
        return fail(err, err_len, reason);

    bios_module_note("building %s backend from %s with %s (one-time; this can take a while)", known->stem,
                     bios_module_absolute(bios_path).c_str(), tc.have_gcc ? "gcc" : "tcc");
    bios_module_progress("Starting the BIOS build\u2026", 0.02f);
    std::string command;
    // The joined text is only for the log and quotes nothing; the builder gets the separate
    // arguments, so paths with spaces stay whole.
    for (const std::string &a : argv) command += (command.empty() ? "" : " ") + a;
    std::printf("psx_bios_module: running %s\n", command.c_str());
    std::fflush(stdout);

    const int status = bios_module_run_builder(argv);
    if (status != 0) {
        char text[96];
        std::snprintf(text, sizeof text, "bios_module_build.py exited %d (see log above)", status);
        return fail(err, err_len, text);
    }
    // Exit status 0 alone is not taken as proof that the file was written.
    if (lstat(module, &st) != 0) return fail(err, err_len, "builder reported success but wrote no module");
    std::string why;
    if (const PsxBiosBackend *b = load_module(module, why)) return b;
    // The rejected file stays in place here; the next acquire finds it, rejects it again if
    // nothing changed, and deletes it before building.
    return fail(err, err_len, "freshly built module rejected: " + why);
}

}  // extern "C"
