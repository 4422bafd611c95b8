// Effective selections: the stored selections with every feature switched on
// that a requirement table of an enabled feature of another package needs,
// together with what that feature needs inside its own package, and the
// reports of the features switched on and of the requirements that cannot be
// met. Computed afresh on every call.
#include <array>
#include <set>
#include <utility>

#include "modpkg/mod_package_internal.h"

namespace TolvaneV4 {

namespace {

using s_Selections = std::map<std::string, ModSelection>;

const ModSelection &s_selection_of(const s_Selections &selections, const std::string &package_id) {
    static const ModSelection empty;
    auto it = selections.find(package_id);
    return it != selections.end() ? it->second : empty;
}

// The reports of one call, each kind only when it is wanted.
struct s_Reports {
    std::vector<ModResolution::ImplicitFeature> *implicit_features;
    std::vector<ModResolution::Diagnostic> *diagnostics;
    std::vector<std::string> *errors;

    void unmet(const std::string &package_id, const ModFeatureRequirement &r, const std::string &reason) const {
        ModResolution::Diagnostic d;
        d.message =
            package_id + "/" + r.feature + " requires " + r.package + "/" + r.requires_feature + ", but " + reason;
        d.resource = "requirement:" + r.package + "/" + r.requires_feature;
        d.package_id = package_id;
        d.feature_id = r.feature;
        d.other_package_id = r.package;
        d.other_feature_id = r.requires_feature;
        if (errors != nullptr) errors->push_back(d.message);
        if (diagnostics != nullptr) diagnostics->push_back(std::move(d));
    }
};

// One requirement of package_id whose requiring feature is on and whose
// conditions match; true when it switched a feature on.
bool s_meet(const ModCatalog &catalog, s_Selections &result, const std::string &package_id,
            const ModFeatureRequirement &r, const s_Reports &reports) {
    const std::string &x = r.package;
    if (catalog.find(x) == catalog.end()) {
        reports.unmet(package_id, r, "package " + x + " is not in this build's mod catalog");
        return false;
    }
    const ModSelection &current = s_selection_of(result, x);
    const ModPackage *target = find_selected(catalog, x, current);
    if (target == nullptr) {
        reports.unmet(package_id, r, "the selected version of " + x + " is not installed");
        return false;
    }
    if (!version_satisfies(target->version, r.version)) {
        reports.unmet(package_id, r, x + " " + target->version + " does not satisfy " + r.version);
        return false;
    }
    const ModFeature *required = find_feature(*target, r.requires_feature);
    if (required == nullptr || required->implicit_legacy) {
        reports.unmet(package_id, r, x + " " + target->version + " has no feature " + r.requires_feature);
        return false;
    }
    if (is_feature_enabled(*target, current, *required)) return false;

    ModSelection copy = current;
    ModFeatureSelection &entry = copy.features[required->id];
    entry.enabled = true;
    entry.is_explicit = true;
    std::set<std::string> in_progress;
    std::string reason;
    if (!apply_feature_requirements(*target, copy, required->id, in_progress, &reason)) {
        reports.unmet(package_id, r, reason);
        return false;
    }
    result[x] = std::move(copy);
    if (reports.implicit_features != nullptr)
        reports.implicit_features->push_back({x, required->id, package_id, r.feature});
    return true;
}

}  // namespace

std::map<std::string, ModSelection> ModPackageManager::effective_selections(
    std::vector<ModResolution::ImplicitFeature> *implicit_features, std::vector<ModResolution::Diagnostic> *diagnostics,
    std::vector<std::string> *errors) const {
    const s_Reports reports{implicit_features, diagnostics, errors};
    s_Selections result = selections;
    // Requiring package, requiring feature, required package, required
    // feature: each combination is handled once per call.
    std::set<std::array<std::string, 4>> handled;
    bool changed = true;
    while (changed) {
        changed = false;
        for (const auto &[package_id, versions] : packages) {
            const ModPackage *package = find_selected(packages, package_id, s_selection_of(result, package_id));
            if (package == nullptr) continue;
            for (const ModFeatureRequirement &r : package->requirements) {
                // Looked up afresh: a change earlier in this pass counts at once.
                const ModSelection &selection = s_selection_of(result, package_id);
                const ModFeature *feature = find_feature(*package, r.feature);
                if (feature == nullptr || !is_feature_enabled(*package, selection, *feature)) continue;
                if (!conditions_match(*package, selection, r.feature, r.conditions)) continue;
                if (!handled.insert({package_id, r.feature, r.package, r.requires_feature}).second) continue;
                if (s_meet(packages, result, package_id, r, reports)) changed = true;
            }
        }
    }
    return result;
}

bool ModPackageManager::feature_implicitly_enabled(const std::string &package_id,
                                                   const std::string &feature_id) const {
    if (feature_enabled(package_id, feature_id)) return false;
    std::vector<ModResolution::ImplicitFeature> implicit;
    effective_selections(&implicit, nullptr, nullptr);
    for (const ModResolution::ImplicitFeature &f : implicit)
        if (f.package_id == package_id && f.feature_id == feature_id) return true;
    return false;
}

}  // namespace TolvaneV4
