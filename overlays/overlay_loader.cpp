// The overlay loader's settings and start, the environment, the scan of
// the cache tree with its inventory, the BIOS-resident preload, the
// rescan, the native blocklist and the diagnostics getters.
#include "overlays/overlay_loader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include "core/data_shards.h"
#include "core/psx_neighbours.h"
#include "overlays/overlay_cache.h"
#include "overlays/overlay_cache_index.h"
#include "overlays/overlay_callbacks.h"
#include "overlays/overlay_ci.h"
#include "overlays/overlay_loader_tables.h"
#include "overlays/overlay_messages.h"
#include "overlays/overlay_posix.h"
#include "overlays/overlay_preflight.h"
#include "overlays/overlay_publish.h"

namespace {

// Set by overlay_loader_init before the first scan. It selects the configuration folder, and
// rescans use the same value again.
uint32_t s_config_hash = 0;

// Set, non-empty and not starting with "0".
bool env_on(const char *name) {
    // The first character alone decides: "01" is off as well, while "off" or "no" switches the
    // setting on.
    const char *v = std::getenv(name);
    return v && *v && *v != '0';
}

const char *env_text(const char *name) {
    const char *v = std::getenv(name);
    return v && *v ? v : nullptr;
}

// Base 0 accepts decimal, 0x for hexadecimal and a leading 0 for octal: "0x10" gives 16 and "010"
// gives 8. Text that starts with no number gives 0.
uint32_t parse_number(const char *text) { return uint32_t(std::strtoul(text, nullptr, 0)); }

// ------------------------------------------------------------------ scan

std::string flavour_platform_folder(int flavour) {
    // Gives root/game/flavour/arch. The configuration folder follows below it, and the segment
    // folders below that.
    return std::string(overlay_loader_cache_root()) + "/" + overlay_loader_game_id() + "/" + overlay_cache_flavour_word(flavour) + "/" +
           overlay_loader_arch_abi();
}

std::string config_folder_name() {
    char name[64];
    overlay_cache_config_folder_name(s_config_hash, name, sizeof name);
    return name;
}

struct ScanContext {
    int flavour;
    // Paths now in the index. The set belongs to scan_cache_dir and is shared by the folders of
    // one scan.
    std::unordered_set<std::string> *known;
};

int add_cache_file(const PsxOverlayScanEntry *found, void *user) {
    auto *ctx = static_cast<ScanContext *>(user);
    if (overlay_cache_index_count() >= PSX_OVERLAY_CACHE_CAP) {
        overlay_loader_set_message("*** CACHE INDEX FULL (%d): further DLLs near %s are being IGNORED \xE2\x80\x94 "
                                   "their regions will run interpreted. Raise CACHE_IDX_CAP.",
                                   PSX_OVERLAY_CACHE_CAP, found->path);
        return 1;
    }
    if (ctx->known->count(found->path)) return 0; // indexed already: its marks stay
    PsxOverlayCacheEntry e{};
    e.region = found->region;
    e.tag = found->tag;
    e.segment = cache_seg_from_path(found->path);
    e.mtime = found->mtime;
    e.flavor = uint8_t(ctx->flavour);
    e.resident = uint32_t(cache_path_is_bios_resident(found->path));
    // Below any possible count, so the first overlay_cache_entry_loaded compares this path with
    // all loaded paths.
    e.loaded_seen = -1;
    std::snprintf(e.path, sizeof e.path, "%s", found->path);
    overlay_cache_index_append(&e);
    ctx->known->insert(found->path);
    return 0;
}

void scan_folder(const std::string &folder, ScanContext &ctx) {
    psx_overlay_posix_scan_cache_dir(folder.c_str(), add_cache_file, &ctx);
    abi_preflight_sweep(folder.c_str());
    // The preflight may have taken entries out of the index.
    ctx.known->clear();
    // A path left in the set after its entry was removed would be taken for indexed if the scan
    // met it again.
    for (int i = 0, n = overlay_cache_index_count(); i < n; ++i) ctx.known->insert(overlay_cache_index_entry(i)->path);
}

void print_inventory() {
    if (!env_on("PSX_OVERLAY_CACHE_INVENTORY")) return;
    const int n = overlay_cache_index_count();
    std::fprintf(stderr, "overlay cache scan: %d shared library file(s) indexed [arch=%s]\n", n,
                 overlay_loader_arch_abi());
    for (int i = 0; i < n; ++i) {
        const PsxOverlayCacheEntry *e = overlay_cache_index_entry(i);
        const char *slash = std::strrchr(e->path, '/');
        std::fprintf(stderr, "  [%d] %s (region=0x%08X, functions=%d%s)\n", i, slash ? slash + 1 : e->path,
                     e->region, e->func_count, e->resident ? ", BIOS-resident" : "");
    }
    std::fflush(stderr);
}

// The game id names a folder of the cache root: one plain component, never
// a way out of the root (it comes from the game's configuration).
bool game_id_is_folder_name(const char *id) {
    return id && *id && std::strcmp(id, ".") != 0 && std::strcmp(id, "..") != 0 && !std::strchr(id, '/') &&
           !std::strchr(id, '\\');
}

void scan_cache_dir() {
    if (!game_id_is_folder_name(overlay_loader_game_id())) {
        overlay_loader_set_message("overlay cache: game id '%s' is not a folder name -- overlays run interpreted",
                                   overlay_loader_game_id());
        // No folder is read, but the rebuild still resets the list heads and the counts, so
        // lookups walk valid lists.
        rebuild_lazy_manifest_index();
        return;
    }
    std::unordered_set<std::string> known;
    // On a rescan the index is already filled. Seeding the set keeps known shards from being added
    // twice, with fresh marks beside their old ones.
    for (int i = 0, n = overlay_cache_index_count(); i < n; ++i) known.insert(overlay_cache_index_entry(i)->path);
    const std::string own = config_folder_name();
    // GCC folders are read before TCC folders, so when the index fills up it is the later TCC
    // files that are left out.
    for (int flavour : {OVERLAY_CACHE_FLAVOUR_GCC, OVERLAY_CACHE_FLAVOUR_TCC}) {
        ScanContext ctx{flavour, &known};
        const std::string folder = flavour_platform_folder(flavour) + "/" + own;
        scan_folder(folder, ctx);
        // Shards for two of the segments have folders of their own below the configuration folder.
        // add_cache_file reads the segment back from the path.
        scan_folder(folder + "/" OVERLAY_CACHE_SEG_KUSEG_DIR, ctx);
        scan_folder(folder + "/" OVERLAY_CACHE_SEG_KSEG1_DIR, ctx);
    }
    for (int i = 0, n = overlay_cache_index_count(); i < n; ++i) {
        PsxOverlayCacheEntry *e = overlay_cache_index_entry(i);
        e->resident = uint32_t(cache_path_is_bios_resident(e->path));
    }
    // Must follow the last folder scan: rows store positions in the cache index, and the preflight
    // may still remove entries during a scan.
    rebuild_lazy_manifest_index();
    // An empty index can mean that the shards were built under another configuration hash. The
    // search serves the message alone; nothing is loaded from the folder it finds.
    if (overlay_cache_index_count() == 0) {
        for (int flavour : {OVERLAY_CACHE_FLAVOUR_GCC, OVERLAY_CACHE_FLAVOUR_TCC}) {
            char other[256];
            if (!psx_overlay_posix_find_other_cache_tag(flavour_platform_folder(flavour).c_str(), own.c_str(), other,
                                                        sizeof other))
                continue;
            const char *word = overlay_cache_flavour_word(flavour);
            overlay_loader_set_message(
                "*** OVERLAY CACHE HASH MISMATCH: this build reads %s/%s but shards exist under %s/%s. The "
                "autocompile is writing to a DIFFERENT codegen/config hash than this runtime reads -> ALL overlays "
                "run INTERPRETED (slow). Fix overlay_autocompile_cmd's --recompiler/--runtime-include to match THIS "
                "build's framework.",
                word, own.c_str(), word, other);
        }
    }
    // Printed after the rebuild, because that is what fills in the function counts.
    print_inventory();
}

void load_bios_resident_shards() {
    int shards = 0, candidates = 0;
    for (int i = 0; i < overlay_cache_index_count(); ++i) {
        const PsxOverlayCacheEntry *e = overlay_cache_index_entry(i);
        // The counts must agree, so a shard with skipped records or one cut short by an index
        // overflow is not preloaded.
        if (!e->resident || e->func_count <= 0 || e->func_count != e->indexed_count || e->suppressed ||
            overlay_loaded_path_has(e->path))
            continue;
        // A copy, so the name stays valid whatever the load does to the index.
        const std::string path = e->path;
        // Nothing is compared with RAM here, unlike in try_load_region. A failed load does not set
        // load_failed either, so a rescan can try the shard again unless it was suppressed.
        const int n = load_one_dll(path.c_str(), nullptr);
        if (n > 0) {
            ++shards;
            candidates += n;
        }
    }
    if (shards > 0)
        overlay_loader_set_message("preloaded %d exact-guarded BIOS resident shard(s), %d candidates", shards,
                                   candidates);
}

// ----------------------------------------------------------- environment

void read_native_block() {
    const char *text = env_text("PSX_NATIVE_BLOCK");
    if (!text) return;
    const char *p = text;
    while (*p) {
        while (*p == ' ' || *p == '\t' || *p == ',') ++p;
        if (!*p) break;
        char *end = nullptr;
        // Parses addresses separated by blanks, tabs or commas. "0x80012340,foo 16" adds
        // 0x80012340 and 16 and skips foo.
        const uint32_t value = uint32_t(std::strtoul(p, &end, 0));
        // strtoul leaves end at p when it reads no digits. Without this skip the loop would stay
        // on the same word for good.
        if (end == p) { // not a number: skip the word
            while (*p && *p != ' ' && *p != '\t' && *p != ',') ++p;
            continue;
        }
        p = end;
        if (value != 0) overlay_loader_native_block_add(value);
    }
    const int n = overlay_loader_native_block_list(nullptr, 0);
    overlay_loader_set_message("PSX_NATIVE_BLOCK seeded %d native-block entr%s from '%s'", n, n == 1 ? "y" : "ies",
                               text);
}

void read_environment() {
    read_native_block();
    if (env_on("PSX_OVERLAY_NATIVE_OFF")) {
        // Turns off execution alone: by this time the scan and the preload have already run.
        g_overlay_native_exec = 0;
        overlay_loader_set_message("PSX_OVERLAY_NATIVE_OFF set: native overlay exec OFF from boot");
    }
    OverlayCiSuppression ci;
    // Starts from the settings in force. Each variable changes its own fields and hands over the
    // whole struct, so the choices add up from one step to the next.
    overlay_ci_get_suppression(&ci);
    bool suppressed = false;
    if (env_on("PSX_OVERLAY_IRQ_SUPPRESS")) {
        ci.suppress_irq = 1;
        ci.rate_limit = 0;
        overlay_ci_set_suppression(&ci);
        suppressed = true;
        overlay_loader_set_message("PSX_OVERLAY_IRQ_SUPPRESS set: native overlay IRQ checks suppressed from boot");
    }
    // Full suppression wins: when PSX_OVERLAY_IRQ_SUPPRESS is on, the rate limit is ignored.
    if (const char *v = env_text("PSX_OVERLAY_IRQ_RATELIMIT"); v && !suppressed) {
        ci.suppress_irq = 1;
        ci.rate_limit = parse_number(v);
        // Full suppression is stored as a rate of 0, so a 0 given here is raised to 1 to remain a
        // rate.
        if (ci.rate_limit == 0) ci.rate_limit = 1;
        overlay_ci_set_suppression(&ci);
        overlay_loader_set_message("PSX_OVERLAY_IRQ_RATELIMIT set: native overlay IRQ checks every %u call(s)",
                                   ci.rate_limit);
    }
    if (const char *v = env_text("PSX_OVERLAY_IRQ_BUDGET")) {
        ci.budget_cycles = parse_number(v);
        overlay_ci_set_suppression(&ci);
        overlay_loader_set_message("PSX_OVERLAY_IRQ_BUDGET set: native overlay IRQ checks every %u guest cycle(s)",
                                   ci.budget_cycles);
    }
    if (env_on("PSX_OVERLAY_IRQ_NO_CDROM")) {
        ci.cdrom_only = 1;
        overlay_ci_set_suppression(&ci);
        overlay_loader_set_message("PSX_OVERLAY_IRQ_NO_CDROM set: native overlay CDROM-only IRQ checks suppressed");
    }
    if (env_on("PSX_OVERLAY_IRQ_DEFER_CDROM")) {
        ci.defer_cdrom = 1;
        overlay_ci_set_suppression(&ci);
        overlay_loader_set_message("PSX_OVERLAY_IRQ_DEFER_CDROM set: native overlay CDROM IRQ delivery deferred");
    }
    if (env_on("PSX_OVERLAY_IRQ_POST_PUMP")) {
        g_overlay_irq_post_pump = 1;
        overlay_ci_set_suppression(&ci); // no check remembered
        overlay_loader_set_message("PSX_OVERLAY_IRQ_POST_PUMP set: native overlay dispatch-return IRQ pump enabled");
    }
    if (env_on("PSX_OVERLAY_DIFF")) {
        g_overlay_diff_mode = 1;
        overlay_loader_set_message("PSX_OVERLAY_DIFF set: native/interp shadow diff ON from boot");
    }
    if (const char *v = env_text("PSX_OVERLAY_DIFF_ADDR")) {
        // Sets the address filter alone; the diff itself is switched on by PSX_OVERLAY_DIFF or
        // through g_overlay_diff_mode.
        g_overlay_diff_addr = parse_number(v);
        overlay_loader_set_message("PSX_OVERLAY_DIFF_ADDR set: shadow diff restricted to 0x%08X", g_overlay_diff_addr);
    }
}

} // namespace

extern "C" {

// The order matters. The scan reads the stored root, game id and hash, and the preload walks the
// index that the scan built. The active flag is raised last, so try_load_region and
// overlay_loader_rescan do nothing during a first start; the preload calls load_one_dll directly
// and does not depend on it.
void overlay_loader_init(const char *cache_dir, const char *game_id, uint32_t config_hash) {
    g_overlay_native_hot_enabled = env_on("PSX_RUNTIME_PERF_DIAG") ? 1 : 0;
    overlay_cands_reset_range_index();
    overlay_loader_store_settings(cache_dir, game_id);
    s_config_hash = config_hash;
    overlay_publish_forget_root();
    ds_init(cache_dir, game_id);
    overlay_loader_callbacks();
    scan_cache_dir();
    load_bios_resident_shards();
    read_environment();
    g_overlay_loader_active = 1;
}

void overlay_loader_rescan(void) {
    if (!g_overlay_loader_active || !overlay_loader_loads_allowed()) return;
    scan_cache_dir();
    load_bios_resident_shards();
    // Addresses that found no shard before may find one now, so remembered misses are dropped once
    // the new index stands.
    overlay_lazy_loader_gen_raise();
    overlay_lazy_checked_clear();
}

void overlay_loader_check_cache(void) {}


} // extern "C"
