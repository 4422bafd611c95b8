// Resolution: the catalog and the effective selections turned into one
// checked mod plan for one game image. The active package versions and
// their targets, dependencies, conflicts, constraints, stored option values
// and resolvers; the dependency order; per package the derived discs, the
// patches' writes (or a built-in resolver's), the overlays with their
// payloads read again and verified, the plugins and the chosen resources;
// then the checks over the whole plan and the fingerprint. Every problem is
// collected in the record, nothing is thrown or logged.
#include <algorithm>

#include "modpkg/mod_package_internal.h"
#include "modpkg/mod_plugin_registry.h"
#include "modpkg/mod_resolve_internal.h"

namespace TolvaneV4 {

namespace {

using s_Selections = std::map<std::string, ModSelection>;
using s_Active = std::map<std::string, const ModPackage *>;

// An id without an entry gets one shared empty selection, so callers need no null test. Otherwise
// the reference points into the given map and is valid only as long as that map is.
const ModSelection &s_selection_of(const s_Selections &selections, const std::string &package_id) {
    static const ModSelection empty;
    auto it = selections.find(package_id);
    return it != selections.end() ? it->second : empty;
}

// An id that names no feature of the package counts as switched off.
bool s_feature_on(const ModPackage &package, const ModSelection &selection, const std::string &feature_id) {
    const ModFeature *feature = find_feature(package, feature_id);
    return feature != nullptr && is_feature_enabled(package, selection, *feature);
}

std::string s_owner(const std::string &package_id, const std::string &feature_id) {
    return package_id + "/" + feature_id;
}

// The targets are alternatives, while the three fields inside one target must all match. A "*"
// game or an empty hash matches anything, so a target with game "*" and both hashes empty accepts
// every image; a package with an empty target list accepts none.
bool s_targets(const ModPackage &package, const std::string &game_id, const std::string &exe_sha256,
               const std::string &disc_sha256) {
    for (const ModTarget &t : package.targets)
        if ((t.game_id == "*" || t.game_id == game_id) && (t.exe_sha256.empty() || t.exe_sha256 == exe_sha256) &&
            (t.disc_sha256.empty() || t.disc_sha256 == disc_sha256))
            return true;
    return false;
}

// The name after "builtin:", or false for a declarative package.
bool s_builtin_name(const ModPackage &package, std::string &name) {
    static const std::string prefix = "builtin:";
    // Only the start of the string is compared, so "builtin:abc" yields "abc" and a string shorter
    // than the prefix does not match. On false the output name is left as it was.
    if (package.resolver.compare(0, prefix.size(), prefix) != 0) return false;
    name = package.resolver.substr(prefix.size());
    return true;
}

// Step 3 for one active package.
void s_check_package(const ModPackage &p, const s_Active &active, const s_Selections &effective,
                     std::vector<std::string> &errors) {
    // A dependency must be active, not merely installed: one that is switched off is reported as
    // missing. The version test uses the version that was made active.
    for (const ModRequirement &d : p.dependencies) {
        auto it = active.find(d.id);
        if (it == active.end()) errors.push_back(p.id + " requires enabled package " + d.id);
        else if (!version_satisfies(it->second->version, d.version))
            errors.push_back(p.id + " requires " + d.id + " " + d.version);
    }
    // One side declaring the conflict is enough; when both declare it, each adds its own error.
    for (const std::string &other : p.conflicts)
        if (active.count(other) != 0) errors.push_back(p.id + " conflicts with " + other);

    const ModSelection &selection = s_selection_of(effective, p.id);
    std::string failed_feature, reason;
    if (!package_constraints_satisfied(p, selection, &failed_feature, &reason))
        errors.push_back(s_owner(p.id, failed_feature) + ": " + reason);

    // Without an effective entry the selection is the shared empty one and holds no stored values
    // to check.
    if (effective.count(p.id) != 0) {
        for (const ModOption &option : p.options) {
            const ModFeature *feature = find_feature(p, option.feature);
            if (feature == nullptr) continue;
            // Stored values live in two places: an implicit legacy feature keeps them on the
            // selection itself, any other feature under its own id. The pointer stays null when
            // the feature is off or has no entry, so stale values of a disabled feature raise no
            // error.
            const std::map<std::string, std::string> *values = nullptr;
            if (feature->implicit_legacy) {
                if (selection.enabled) values = &selection.values;
            } else if (is_feature_enabled(p, selection, *feature)) {
                auto entry = selection.features.find(feature->id);
                if (entry != selection.features.end()) values = &entry->second.values;
            }
            if (values == nullptr) continue;
            auto stored = values->find(option.id);
            if (stored != values->end() && !valid_option_value(option, stored->second))
                errors.push_back(s_owner(p.id, feature->id) + ": invalid value for " + option.id);
        }
    }

    // Found missing here, the resolver stops the resolution before any package is planned.
    std::string name;
    if (s_builtin_name(p, name) && builtin_resolvers().count(name) == 0)
        errors.push_back(p.id + ": built-in resolver is unavailable: " + name);
}

// Step 4: each package after its dependencies, independent ones in id order.
struct s_DependencyWalk {
    enum Visit { kInProgress = 1, kDone = 2 };
    const s_Active &active;
    ModResolution &record;
    std::map<std::string, int> visits;

    // Depth-first walk: a package is appended only after the active packages it needs. A new id
    // starts with state 0, which is neither of the two marks.
    void visit(const std::string &id) {
        int &state = visits[id];
        if (state == kDone) return;
        // The id is still being visited further up the recursion. If a needs b and b needs a,
        // visiting a reaches b, which reaches a again and reports "dependency cycle includes a".
        // Returning ends the recursion; both ids are still appended, but resolve drops the list
        // because of the error.
        if (state == kInProgress) {
            record.errors.push_back("dependency cycle includes " + id);
            return;
        }
        state = kInProgress;
        const ModPackage *package = active.at(id);
        std::vector<std::string> needed;
        // Inactive dependencies are left out because active.at would throw for them;
        // s_check_package has already reported them.
        for (const ModRequirement &d : package->dependencies)
            if (active.count(d.id) != 0) needed.push_back(d.id);
        // Sorting makes the plan order independent of the order in which the manifest lists its
        // dependencies. An id listed twice does no harm, since its second visit finds it done.
        std::sort(needed.begin(), needed.end());
        for (const std::string &d : needed) visit(d);
        state = kDone;  // map nodes stay put while the walk inserts
        record.packages.push_back(package);
    }
};

// Stable, so entries with equal order keep their manifest sequence: orders 5, 1, 5 become 1, then
// the first 5, then the second.
template <class T>
void s_sort_by_order(std::vector<const T *> &entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const T *a, const T *b) { return a->order < b->order; });
}

// Derived discs are taken only from an enabled package whose first feature is the implicit legacy
// one, which is why the conditions are evaluated under the fixed feature id "legacy". They keep
// manifest order.
void s_derived_discs(const ModPackage &p, const ModSelection &s, ModResolution &record) {
    if (p.features.empty() || !p.features[0].implicit_legacy || !s.enabled) return;
    for (const ModDerivedDisc &d : p.derived_discs) {
        if (!conditions_match(p, s, "legacy", d.conditions)) continue;
        record.derived_discs.push_back(
            {d.kind, d.patch, d.patch_sha256, static_cast<uint64_t>(d.output_size), d.output_sha256, p.id});
    }
}

// Compares the option's effective value, on the left, with the patch's constant: a value of "7"
// with op ge and constant 5 selects the patch. Text that does not parse as an integer rejects the
// patch for every operator, ne included.
bool s_integer_predicate(const ModPackage &p, const ModSelection &s, const ModPatch &x) {
    int64_t v = 0;
    if (!parse_canonical_int64(effective_option_value(p, s, x.feature, x.when_integer_option), v)) return false;
    const int64_t c = x.when_integer_value;
    switch (x.when_integer_op) {
    case ModIntegerPredicateOp::eq: return v == c;
    case ModIntegerPredicateOp::ne: return v != c;
    case ModIntegerPredicateOp::lt: return v < c;
    case ModIntegerPredicateOp::le: return v <= c;
    case ModIntegerPredicateOp::gt: return v > c;
    case ModIntegerPredicateOp::ge: return v >= c;
    }
    return false;
}

void s_patches(const ModPackage &p, const ModSelection &s, ModResolution &record) {
    std::vector<const ModPatch *> selected;
    for (const ModPatch &x : p.patches) {
        if (!s_feature_on(p, s, x.feature) || !conditions_match(p, s, x.feature, x.conditions)) continue;
        if (x.has_when_integer && !s_integer_predicate(p, s, x)) continue;
        selected.push_back(&x);
    }
    // Sorting comes before the writes are made because they are appended to the record in this
    // order.
    s_sort_by_order(selected);
    for (const ModPatch *x : selected) {
        ModResolution::Write w;
        // A patch that yields no write does not end the loop, so the remaining patches can still
        // report their problems in the same run.
        if (mod_resolve_patch_write(p, s, *x, w, record.errors)) record.writes.push_back(std::move(w));
    }
}

// The feature a when_feature predicate names, as the active set and the
// effective selections have it.
bool s_other_feature_on(const s_Active &active, const s_Selections &effective, const ModOverlay &o) {
    auto it = active.find(o.when_feature_package);
    // A feature of an inactive package counts as off, so an overlay that asks for the feature to
    // be disabled is selected when that package is absent.
    if (it == active.end()) return false;
    return s_feature_on(*it->second, s_selection_of(effective, it->first), o.when_feature_feature);
}

void s_overlays(const ModPackage &p, const ModSelection &s, const s_Active &active, const s_Selections &effective,
                ModResolution &record) {
    std::vector<const ModOverlay *> selected;
    for (const ModOverlay &o : p.overlays) {
        if (!s_feature_on(p, s, o.feature) || !conditions_match(p, s, o.feature, o.conditions)) continue;
        // The overlay is kept when the other feature's state equals the wanted one, whether both
        // are on or both are off.
        if (o.has_when_feature && s_other_feature_on(active, effective, o) != o.when_feature_enabled) continue;
        selected.push_back(&o);
    }
    s_sort_by_order(selected);
    for (const ModOverlay *o : selected) {
        ModBytes bytes;
        std::string failure;
        if (!read_file(o->file, bytes, &failure)) {
            record.errors.push_back(s_owner(p.id, o->feature) + ": " + failure);
            continue;
        }
        const std::string_view text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
        // The size is compared first, so a payload of another length is refused without being
        // hashed. The view refers to the buffer without copying it, so the bytes may be moved into
        // the record only after this test.
        if (static_cast<int64_t>(bytes.size()) != o->payload_size || fingerprint_text(text) != o->sha256) {
            record.errors.push_back(s_owner(p.id, o->feature) + ": overlay payload changed after installation");
            continue;
        }
        record.overlays.push_back({o->target, static_cast<uint64_t>(o->offset), std::move(bytes), o->sha256,
                                   o->expected_sha256, p.id, o->feature});
    }
}

void s_plugins(const ModPackage &p, const ModSelection &s, ModResolution &record) {
    std::vector<const ModPlugin *> selected;
    for (const ModPlugin &g : p.plugins)
        if (s_feature_on(p, s, g.feature) && conditions_match(p, s, g.feature, g.conditions)) selected.push_back(&g);
    s_sort_by_order(selected);
    for (const ModPlugin *g : selected) {
        // Checked while planning, so a plan that resolves names only plugins that had a callback
        // or hook at that time.
        if (!mod_plugin_registered(g->id)) {
            record.errors.push_back(s_owner(p.id, g->feature) + ": trusted plugin is unavailable: " + g->id);
            continue;
        }
        record.plugins.push_back({g->id, p.id, g->feature});
    }
}

void s_resources(const ModPackage &p, const ModSelection &s, ModResolution &record) {
    for (const ModResource &r : p.resources) {
        if (!s_feature_on(p, s, r.feature)) continue;
        // An empty path means that nothing is selected: an error for a required resource, while an
        // optional one is just left out of the plan.
        std::filesystem::path path = effective_resource_path(p, s, r.feature, r.id);
        if (!path.empty()) record.resources.push_back({p.id, r.feature, r.id, std::move(path)});
        else if (r.required)
            record.errors.push_back(s_owner(p.id, r.feature) + ": required resource not selected: " + r.id);
    }
}

// Step 6 for one package.
void s_plan_package(const ModPackage &p, const s_Active &active, const s_Selections &effective,
                    ModResolution &record) {
    const ModSelection &s = s_selection_of(effective, p.id);
    std::string name;
    // The built-in resolver takes the place of the derived discs and patch tables only; overlays,
    // plugins and resources are planned the same way for both kinds of package.
    if (!s_builtin_name(p, name)) {
        if (p.resolver == "declarative") {
            s_derived_discs(p, s, record);
            s_patches(p, s, record);
        }
    } else {
        auto it = builtin_resolvers().find(name);
        if (it != builtin_resolvers().end()) {
            const ModBuiltinResolverContext context{&active, &effective};
            // The general message is added only when the list is still empty, because any error
            // already recorded, by this resolver or an earlier package, makes the whole plan fail.
            if (!it->second(p, s, context, record.writes, record.errors) && record.errors.empty())
                record.errors.push_back(p.id + ": built-in resolver failed");
        }
    }
    s_overlays(p, s, active, effective, record);
    s_plugins(p, s, record);
    s_resources(p, s, record);
}

// Drops the partial plan but keeps errors, diagnostics and implicit features, so the caller can
// still show why it failed.
void s_empty_plan(ModResolution &record) {
    record.packages.clear();
    record.writes.clear();
    record.overlays.clear();
    record.derived_discs.clear();
    record.plugins.clear();
    record.resources.clear();
}

}  // namespace

ModResolution ModPackageManager::resolve(const std::string &game_id, const std::string &exe_sha256,
                                         const std::string &disc_sha256) const {
    ModResolution record;
    // Computed once and used for every later step, so all packages are judged against the same
    // selections. It may already add errors to the record.
    const s_Selections effective =
        effective_selections(&record.implicit_features, &record.diagnostics, &record.errors);

    s_Active active;
    for (const auto &[id, versions] : packages) {
        const ModSelection &selection = s_selection_of(effective, id);
        const ModPackage *package = find_selected(packages, id, selection);
        if (package == nullptr) {
            // An installed package without a selected version is an error only if a selection
            // exists for it; otherwise it is simply not in use.
            if (effective.count(id) != 0) record.errors.push_back("selected package/version is not installed: " + id);
            continue;
        }
        // Tested before the targets, so a switched-off package made for another game causes no
        // error.
        if (!has_enabled_feature(*package, selection)) continue;
        if (s_targets(*package, game_id, exe_sha256, disc_sha256)) active.emplace(id, package);
        else record.errors.push_back("package does not target this game/image: " + id);
    }

    for (const auto &[id, package] : active) s_check_package(*package, active, effective, record.errors);

    // The walk runs even after failed checks, so dependency cycles are reported together with the
    // other problems.
    s_DependencyWalk walk{active, record, {}};
    for (const auto &[id, package] : active) walk.visit(id);

    // Planning relies on the checks above, so it does not start after an error. Only the package
    // list has been filled by now, hence only it is cleared.
    if (!record.errors.empty()) {
        record.packages.clear();
        return record;
    }

    // Follows the dependency order, so a dependency's writes are recorded before those of the
    // packages that need it. Planning appends to the record's other lists and must leave this one
    // alone while it is iterated.
    for (const ModPackage *package : record.packages) s_plan_package(*package, active, effective, record);

    // Counts discs, not packages: two matching discs of one package also fail, and its id is then
    // listed twice.
    if (record.derived_discs.size() > 1) {
        std::string ids;
        for (const ModResolution::DerivedDisc &d : record.derived_discs) ids += (ids.empty() ? "" : ", ") + d.package_id;
        record.errors.push_back("more than one derived-disc provider is active: " + ids);
    }

    // Has to wait until every package is planned, since writes of different packages can collide.
    mod_resolve_check_plan(record);

    if (!record.errors.empty()) {
        s_empty_plan(record);
        return record;
    }
    // Reached only without errors. The text covers the package order, selections, planned content
    // and disc hash, so a change in what it records about them gives another fingerprint.
    const std::string text = canonical_resolution(record.packages, effective, record.writes, record.overlays,
                                                  record.derived_discs, record.plugins, record.resources, disc_sha256);
    record.fingerprint = fingerprint_text(text);
    // The record takes its own copy for later option queries, which look values up there. A failed
    // resolution returns earlier and leaves selections, fingerprint and ok unset.
    record.selections = effective;
    record.ok = true;
    return record;
}

}  // namespace TolvaneV4
