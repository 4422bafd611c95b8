// The mod runtime's lifecycle: the catalog opened for the game at start-up,
// the selections committed into the plan in force for the chosen disc, and
// every plan dropped for a netplay game.
#include <cstdio>

#include "modrt/mod_disc_images.h"
#include "modrt/mod_runtime.h"
#include "modrt/mod_runtime_plan.h"

namespace TolvaneV4 {

namespace {

// A null error only drops the caller's copy; the text stays in the record's error.
void s_give(const std::string &text, std::string *error) {
    if (error) *error = text;
}

// Leaves the flags and the effective disc path to the callers, which must refresh the plan gate
// after resetting them.
void s_drop_plans(RuntimeMods &m) {
    mod_function_entry_hooks_clear();
    m.committed = ModResolution();
    m.pending = ModResolution();
    m.raw_write_sectors.clear();
    m.user_write_sectors.clear();
    m.raw_overlay_sectors.clear();
    m.user_overlay_sectors.clear();
}

// Each overlay with an expected stock digest must find it on the disc.
bool s_check_overlay_ranges(RuntimeMods &m, const ModResolution &r) {
    for (const ModResolution::Overlay &o : r.overlays) {
        // An overlay without an expected digest is accepted unchecked.
        if (o.expected_sha256.empty()) continue;
        std::string digest;
        // Only the bytes the overlay would cover are hashed, from its offset over its payload's
        // length.
        if (!sha256_disc_range(m.disc_path, o.target, o.offset, o.bytes.size(), digest, m.error)) return false;
        if (digest != o.expected_sha256) {
            m.error = o.package_id + "/" + o.feature_id + ": stock overlay range checksum failed";
            return false;
        }
    }
    return true;
}

}  // namespace

bool mod_runtime_initialize(const std::filesystem::path &mods_root, const std::string &game_id, uint32_t entry_pc,
                            const std::filesystem::path &exe_path, std::string *error) {
    RuntimeMods &m = mod_runtime_state();
    m.catalog.set_root(std::filesystem::path());
    s_drop_plans(m);
    m.game_id.clear();
    m.error.clear();
    m.exe_sha256.clear();
    m.disc_sha256.clear();
    m.disc_path.clear();
    m.effective_disc_path.clear();
    m.entry_pc = 0;
    m.initialized = m.plan_applied = m.disc_patches_enabled = m.disc_patches_disabled = false;
    m.current_plugin = nullptr;
    // Needed before the scan: its early return would otherwise leave the gate raised by an earlier
    // plan.
    mod_runtime_plan_gate_refresh();

    m.catalog.set_root(mods_root);
    m.game_id = game_id;
    // The dispatch hook masks pc the same way, so 0x80010000 and 0xA0010000 both match a stored
    // 0x00010000.
    m.entry_pc = entry_pc & 0x1FFFFFFFu;
    // The state is loaded only after a successful scan; failure of either leaves initialized
    // false.
    if (!m.catalog.scan(&m.error) || !m.catalog.load_state(&m.error)) {
        s_give(m.error, error);
        return false;
    }
    for (const std::string &problem : m.catalog.problems)
        std::fprintf(stderr, "tolvane: mod manifest ignored: %s\n", problem.c_str());
    for (const std::string &id : m.catalog.dormant_selections())
        std::printf("tolvane: mod selection kept but inactive: %s is not in this build's mod catalog\n", id.c_str());
    std::fflush(stdout);
    // An executable that cannot be hashed does not stop start-up; resolve then receives an empty
    // digest.
    if (!sha256_file(exe_path, m.exe_sha256, m.error)) {
        m.exe_sha256.clear();
        m.error.clear();
    }
    m.initialized = true;
    mod_runtime_plan_gate_refresh();
    return true;
}

bool mod_runtime_commit(const std::filesystem::path &disc_path, std::string *error) {
    RuntimeMods &m = mod_runtime_state();
    if (!m.initialized) return true;
    // The disc is hashed again only when its path changes. A failed hash is no error here and
    // leaves the digest empty.
    if (disc_path != m.disc_path) {
        std::string digest, ignored;
        if (!sha256_file(disc_path, digest, ignored)) digest.clear();
        m.disc_path = disc_path;
        m.disc_sha256 = digest;
    }
    ModResolution r = m.catalog.resolve(m.game_id, m.exe_sha256, m.disc_sha256);
    // Copied before any check, so pending shows a failed result too, while r stays whole for the
    // move below.
    m.pending = r;
    for (const ModResolution::ImplicitFeature &f : r.implicit_features)
        std::printf("tolvane: mod feature %s/%s activated implicitly (required by %s/%s)\n", f.package_id.c_str(),
                    f.feature_id.c_str(), f.required_by_package_id.c_str(), f.required_by_feature_id.c_str());
    std::fflush(stdout);
    if (!r.ok) {
        m.error.clear();
        // Joins the reasons with line breaks between them, none before the first.
        for (size_t i = 0; i < r.errors.size(); ++i) m.error += (i ? "\n" : "") + r.errors[i];
        s_give(m.error, error);
        return false;
    }
    std::filesystem::path derived;
    // The three steps run in this order and stop at the first failure, so the selections are saved
    // only once the overlays match and the derived disc is ready. The committed plan is still
    // untouched here, and derived is a local path, so a failure keeps the old plan in force.
    if (!s_check_overlay_ranges(m, r) || !materialize_derived_disc(m.catalog.root, m.disc_path, r, derived, m.error) ||
        !m.catalog.save_state(&m.error)) {
        s_give(m.error, error);
        return false;
    }
    // No step from here on can answer false. The old plan's hooks go before its replacement
    // arrives.
    mod_function_entry_hooks_clear();
    m.committed = std::move(r);
    // Must follow the move: the maps hold indices into the committed plan's own lists.
    mod_runtime_rebuild_sector_maps(m);
    m.effective_disc_path = derived;
    m.error.clear();
    // Cleared before the refresh, so the gate rises again and the new plan waits for the entry
    // point even if the previous one was already applied.
    m.plan_applied = false;
    mod_runtime_plan_gate_refresh();
    return true;
}

// The catalog, its selections and the disc's digest are kept, and initialized stays true, so a
// later commit can build a plan again.
bool mod_runtime_clear_for_netplay(std::string *error) {
    RuntimeMods &m = mod_runtime_state();
    if (error) error->clear();
    if (!m.initialized) return true;
    s_drop_plans(m);
    m.effective_disc_path.clear();
    m.plan_applied = m.disc_patches_enabled = m.disc_patches_disabled = false;
    mod_runtime_plan_gate_refresh();
    m.error.clear();
    std::printf("tolvane: mods cleared for netplay (vanilla session)\n");
    std::fflush(stdout);
    return true;
}

// The reference points into the record, so its text changes with the next commit or clear; copy it
// to keep it.
const std::string &mod_runtime_fingerprint() { return mod_runtime_state().committed.fingerprint; }

std::filesystem::path mod_runtime_effective_disc_path() { return mod_runtime_state().effective_disc_path; }

}  // namespace TolvaneV4
