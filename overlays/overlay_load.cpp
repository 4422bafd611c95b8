// Loading one shard: its manifest, ABI, pair id and exports checked, the
// callback table handed over, a candidate registered per function; the
// loaded paths, the owner table and the pair registry.
#include <cstdlib>
#include <cstring>

#include "core/psx_overlay_abi.h"
#include "overlays/overlay_cache.h"
#include "overlays/overlay_cache_index.h"
#include "overlays/overlay_callbacks.h"
#include "overlays/overlay_loader.h"
#include "overlays/overlay_loader_tables.h"
#include "overlays/overlay_manifest.h"
#include "overlays/overlay_messages.h"
#include "overlays/overlay_posix.h"

namespace {

// Paths of finished loads, duplicates included. Entries are only appended, which lets
// overlay_cache_entry_loaded look at just the tail.
char s_loaded[OVERLAY_LOADED_CAP][OVERLAY_LOADED_PATH];
int s_nloaded = 0;

// Indexed by the owner number that load_one_dll passes to overlay_cand_register.
OverlayFlushFn s_owner_flush[OVERLAY_OWNER_CAP];
// An alias of the public counter, which is also the next owner number. Changing shards_loaded
// elsewhere would make later shards take wrong owner slots.
int &s_ndlls = g_overlay_counters.shards_loaded;

// Each pair holds its own copy of the records, because the Load that parsed them frees them when
// load_one_dll returns.
PsxOverlayLoadedPair s_pairs[OVERLAY_PAIR_CAP];
int s_npairs = 0;

using AbiFn = uint32_t (*)(void);
using PairFn = uint64_t (*)(void);
using InitFn = void (*)(const PsxOverlayCallbacks *);

// Records equal as the duplicate rule compares them: range starts on their
// low 29 bits.
bool records_equal(const PsxOverlayManifestFunc *a, const PsxOverlayManifestFunc *b, int count) {
    for (int i = 0; i < count; ++i) {
        if (a[i].entry != b[i].entry || a[i].crc != b[i].crc || a[i].present != b[i].present ||
            a[i].range_count != b[i].range_count)
            return false;
        // The range counts are known to be equal here, so a's count bounds b's arrays too. Entry
        // addresses, unlike range starts, were compared with all their bits.
        for (int r = 0; r < a[i].range_count; ++r)
            if ((a[i].range_start[r] & 0x1FFFFFFFu) != (b[i].range_start[r] & 0x1FFFFFFFu) ||
                a[i].range_len[r] != b[i].range_len[r])
                return false;
    }
    return true;
}

// A registered pair with this flavour, provenance, id and records.
bool pair_registered(uint64_t id, int flavor, int provenance, const PsxOverlayManifestFunc *funcs, int count) {
    for (int i = 0; i < s_npairs; ++i) {
        const PsxOverlayLoadedPair &p = s_pairs[i];
        // The counts must be compared before records_equal, which reads count records from both
        // arrays.
        if (p.pair_id == id && p.flavor == flavor && p.provenance == provenance && p.func_count == count &&
            records_equal(p.funcs, funcs, count))
            return true;
    }
    return false;
}

// A full table or a failed allocation is passed over silently. The shard still works; a later
// duplicate of it is just not recognised and takes candidate slots of its own.
void pair_register(uint64_t id, int flavor, int provenance, const PsxOverlayManifestFunc *funcs, int count) {
    if (s_npairs >= OVERLAY_PAIR_CAP) return;
    auto *copy = static_cast<PsxOverlayManifestFunc *>(std::malloc(sizeof *funcs * size_t(count)));
    if (!copy) return;
    std::memcpy(copy, funcs, sizeof *funcs * size_t(count));
    s_pairs[s_npairs++] = PsxOverlayLoadedPair{id, copy, count, flavor, provenance};
}

void loaded_add(const char *path) {
    if (s_nloaded >= OVERLAY_LOADED_CAP) return;
    std::strncpy(s_loaded[s_nloaded], path, OVERLAY_LOADED_PATH - 1);
    // strncpy writes no terminator when the path fills the field.
    s_loaded[s_nloaded][OVERLAY_LOADED_PATH - 1] = 0;
    ++s_nloaded;
}

// What one load works with; rejecting frees the records and closes the
// library.
struct Load {
    const char *path;
    // A handle passed to load_one_dll belongs to the load and is closed on rejection. After a
    // successful load it stays open, because the candidates point into its code; the destructor
    // therefore frees the records alone.
    void *library = nullptr;
    PsxOverlayManifestFunc *funcs = nullptr;
    int count = 0;

    // Returns 0 so that a failing check can return it directly. Clearing funcs keeps the
    // destructor from freeing the records a second time.
    int reject() {
        std::free(funcs);
        funcs = nullptr;
        psx_overlay_posix_library_close(library);
        library = nullptr;
        return 0;
    }
    ~Load() { std::free(funcs); }
};

// Step 16: the miss cache looks again, the path is loaded, the owner count
// rises with candidates.
int finish(const char *path, int result) {
    overlay_lazy_loader_gen_raise();
    loaded_add(path);
    // A duplicate arrives with -1: its path is recorded as loaded, but it takes no owner number.
    if (result > 0) ++s_ndlls;
    return result;
}

} // namespace

extern "C" {

int overlay_loaded_path_count(void) { return s_nloaded; }

int overlay_loaded_path_has(const char *path) {
    for (int i = 0; i < s_nloaded; ++i)
        if (std::strcmp(s_loaded[i], path) == 0) return 1;
    return 0;
}

int overlay_owner_count(void) { return s_ndlls; }
OverlayFlushFn overlay_owner_flush(int owner) {
    // Also null for an owner slot that no load has filled.
    return owner >= 0 && owner < OVERLAY_OWNER_CAP ? s_owner_flush[owner] : nullptr;
}

int overlay_cache_find_path(const char *path) {
    const int n = overlay_cache_index_count();
    for (int i = 0; i < n; ++i)
        if (std::strcmp(overlay_cache_index_entry(i)->path, path) == 0) return i;
    return -1;
}

int overlay_cache_entry_loaded(int index) {
    PsxOverlayCacheEntry *e = overlay_cache_index_entry(index);
    if (!e) return 0;
    // loaded_seen is the number of loaded paths already compared with this entry. With 5 seen and
    // 7 loaded, only indices 5 and 6 are compared; a fresh entry's -1 starts at 0.
    if (e->loaded_seen != s_nloaded) {
        // Only the paths loaded since the last look can be new.
        for (int i = e->loaded_seen < 0 ? 0 : e->loaded_seen; !e->loaded && i < s_nloaded; ++i)
            if (std::strcmp(s_loaded[i], e->path) == 0) e->loaded = 1;
        e->loaded_seen = s_nloaded;
    }
    return e->loaded;
}

// Returns the number of candidates registered, 0 when the shard is rejected, or -1 when it is a
// valid duplicate of a registered pair. The manifest is judged before the library is opened, and
// the exports are judged before init hands over the callbacks, so a shard that fails those checks
// never receives them.
int load_one_dll(const char *path, void *handle) {
    Load load{path, handle};
    if (!path || !*path) return load.reject();
    // Without a free slot finish could not record the path, and the shard would go on being
    // reported as not loaded.
    if (s_nloaded >= OVERLAY_LOADED_CAP) {
        overlay_loader_set_message(
            "*** LOADED-DLL TABLE FULL (%d): refusing %s -- its region stays interpreted. Raise MAX_LOADED_DLLS.",
            OVERLAY_LOADED_CAP, path);
        return load.reject();
    }

    const int cache_index = overlay_cache_find_path(path);
    // Null when the path is not in the index. The flavour then comes from the path, and the
    // suppression test further down is skipped.
    PsxOverlayCacheEntry *entry = overlay_cache_index_entry(cache_index);
    const int flavor = entry ? entry->flavor : overlay_cache_flavour_of_path(path);

    char manifest[OVERLAY_LOADED_PATH + 8];
    uint64_t pair_id = 0;
    int has_pair = 0, provenance = 0;
    uint32_t segment = 0;
    if (overlay_cache_companion_path(path, ".ranges", manifest, sizeof manifest))
        load.funcs = parse_manifest(manifest, &load.count, &pair_id, &has_pair, &provenance, &segment);
    else
        manifest[0] = 0;
    // When no companion path could be built the name was set to an empty text, since the message
    // prints it.
    if (!load.funcs || load.count <= 0) {
        overlay_loader_set_message("no/empty manifest %s \xE2\x80\x94 DLL left to interpreter", manifest);
        return load.reject();
    }
    const uint32_t folder_segment = cache_seg_from_path(path);
    if (segment != folder_segment) {
        overlay_loader_set_message("manifest %s names segment 0x%08X, not its directory's 0x%08X -- DLL left to "
                                   "interpreter",
                                   manifest, segment, folder_segment);
        return load.reject();
    }

    // The pair id is optional. Without one, or with an invalid provenance, the shard is neither
    // recognised as a duplicate nor remembered for later ones.
    const bool pair_valid = has_pair && provenance != OVERLAY_MANIFEST_PROVENANCE_INVALID;
    const bool duplicate = pair_valid && pair_registered(pair_id, flavor, provenance, load.funcs, load.count);
    const int free_slots = OVERLAY_CAND_CAP - g_overlay_cand_count;
    // A duplicate registers no candidates, so it needs no free slots and passes this test by.
    if (!duplicate && entry) {
        if (entry->suppressed) return load.reject();
        // A shard is refused whole rather than loaded in part: with 10 slots free and 12 records
        // it is suppressed and 12 are counted as lost. The suppressed mark also keeps the lazy
        // lookup and the preload from trying it again.
        if (free_slots <= 0 || free_slots < load.count) {
            entry->suppressed = 1;
            uint64_t lost = uint64_t(load.count);
            // With no slot left at all, the loss is the number of indexed rows, or else the
            // manifest's function count, or else 1.
            if (free_slots <= 0)
                lost = entry->indexed_count ? entry->indexed_count : entry->func_count ? entry->func_count : 1;
            g_overlay_counters.cand_overflow += lost;
            overlay_loader_set_message("*** CANDIDATE TABLE SHORTFALL (%d): suppressing %s (%d manifest candidates, "
                                       "%d slots remain); native coverage is falling back to the interpreter",
                                       OVERLAY_CAND_CAP, path, load.count, free_slots);
            return load.reject();
        }
    }

    // Opening a library runs its constructors, so it comes after the manifest checks. A handle
    // supplied by the caller is used as it is.
    if (!load.library) {
        char why[512];
        load.library = psx_overlay_posix_library_open(path, why, sizeof why);
        if (!load.library) {
            overlay_loader_set_message("dlopen(%s) failed: %s", path, why);
            return load.reject();
        }
    }
    const auto abi = reinterpret_cast<AbiFn>(psx_overlay_posix_library_symbol(load.library, "overlay_abi"));
    // A library without the export is treated as version 0.
    const uint32_t abi_value = abi ? abi() : 0;
    if (abi_value != PSX_OVERLAY_ABI_VERSION) {
        overlay_loader_set_message("ABI/flavor mismatch in %s: dll=0x%X runtime=0x%X \xE2\x80\x94 rejecting without "
                                   "pathname deletion",
                                   path, abi_value, PSX_OVERLAY_ABI_VERSION);
        return load.reject();
    }
    const auto pair_fn = reinterpret_cast<PairFn>(psx_overlay_posix_library_symbol(load.library, "overlay_pair_id"));
    // Both sides must agree on having an id at all, not just on its value: an id in the library
    // beside a manifest without one is refused, and so is the reverse.
    if (bool(pair_fn) != bool(has_pair) || (pair_fn && pair_fn() != pair_id)) {
        overlay_loader_set_message(
            "DLL/manifest pair mismatch in %s -- rejecting without deleting (publication may be in progress)", path);
        return load.reject();
    }
    const auto init = reinterpret_cast<InitFn>(psx_overlay_posix_library_symbol(load.library, "overlay_init"));
    if (!init) {
        overlay_loader_set_message("no overlay_init in %s", path);
        return load.reject();
    }
    // Checked for the whole manifest before init, so one missing export refuses the shard while
    // nothing has been registered.
    for (int i = 0; i < load.count; ++i) {
        if (!load.funcs[i].present) continue;
        if (!psx_overlay_posix_library_entry(load.library, load.funcs[i].entry)) {
            overlay_loader_set_message("manifest/export mismatch in %s: missing func_%08X -- rejecting whole DLL",
                                       path, load.funcs[i].entry);
            return load.reject();
        }
    }
    const auto flush =
        reinterpret_cast<OverlayFlushFn>(psx_overlay_posix_library_symbol(load.library, "overlay_flush_cycles"));
    if (!flush) {
        overlay_loader_set_message("no ABI-v11 cycle flush export in %s", path);
        return load.reject();
    }

    // Settled only after the library has passed the same export checks as a new shard. The bundle
    // registered earlier keeps serving the code.
    if (duplicate) {
        ++g_overlay_counters.pair_aliases;
        overlay_loader_set_message("validated duplicate overlay pair in %s -- reusing canonical candidate bundle",
                                   path);
        load.reject(); // closes the library; the copy is not kept
        return finish(path, -1);
    }
    if (s_ndlls >= OVERLAY_OWNER_CAP) {
        overlay_loader_set_message("overlay DLL owner table full for %s", path);
        return load.reject();
    }
    // This also covers a path with no index entry, which skipped the earlier space test.
    if (OVERLAY_CAND_CAP - g_overlay_cand_count < load.count) {
        g_overlay_counters.cand_overflow += uint64_t(load.count);
        overlay_loader_set_message("*** CANDIDATE TABLE SHORTFALL (%d): rejecting complete %s pair (%d manifest "
                                   "candidates); native coverage is falling back to the interpreter",
                                   OVERLAY_CAND_CAP, path, load.count);
        return load.reject();
    }

    // The counter itself rises only in finish, so a load that registers nothing leaves this number
    // for the next shard.
    const int owner = s_ndlls;
    init(overlay_loader_callbacks());
    s_owner_flush[owner] = flush;

    int registered = 0;
    uint64_t dropped = 0;
    for (int i = 0; i < load.count; ++i) {
        const PsxOverlayManifestFunc &record = load.funcs[i];
        if (record.entry == 0 || record.range_count <= 0) continue;
        void *fn = psx_overlay_posix_library_entry(load.library, record.entry);
        // The export check passed over records that are not marked present, so their function may
        // be missing here.
        if (!fn) continue;
        if (g_overlay_cand_count >= OVERLAY_CAND_CAP) {
            ++dropped;
            continue;
        }
        if (!man_structurally_valid(&record)) continue;
        overlay_cand_register(&record, reinterpret_cast<OverlayNativeFn>(fn), owner, flavor);
        ++registered;
    }
    g_overlay_counters.cand_overflow += dropped;

    // Only a bundle registered in full is remembered. A later duplicate relies on these
    // candidates, so a partial bundle would leave some of its functions without native code.
    if (registered == load.count && pair_valid && s_npairs < OVERLAY_PAIR_CAP &&
        !pair_registered(pair_id, flavor, provenance, load.funcs, load.count))
        pair_register(pair_id, flavor, provenance, load.funcs, load.count);
    if (dropped == 0)
        overlay_loader_set_message("loaded %s -> %d manifest candidates", path, registered);
    else
        overlay_loader_set_message("*** CANDIDATE TABLE FULL (%d): loaded %s -> %d registered, %llu dropped; native "
                                   "coverage is falling back to the interpreter. Raise CAND_CAP.",
                                   OVERLAY_CAND_CAP, path, registered, (unsigned long long)dropped);
    // The slot is cleared before the library is closed; otherwise overlay_owner_flush would hand
    // out a pointer into unloaded code.
    if (registered == 0) {
        s_owner_flush[owner] = nullptr;
        return load.reject();
    }
    return finish(path, registered);
}

} // extern "C"
