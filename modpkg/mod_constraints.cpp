// The constraints a package declares between its options and features,
// tested against a selection, and the propagation that switches required
// features on and features whose requirement fails off.
#include "modpkg/mod_package_internal.h"

namespace TolvaneV4 {

namespace {

// Always returns false, so a caller can record the message and fail in one return statement; with
// a null error the text is dropped.
bool s_fail(std::string *error, std::string text) {
    if (error != nullptr) *error = std::move(text);
    return false;
}

// Changes only the two flags, creating the entry if there is none, so option values already stored
// for the feature survive being switched on or off.
void s_set_feature(ModSelection &selection, const std::string &feature_id, bool enabled) {
    ModFeatureSelection &entry = selection.features[feature_id];
    entry.enabled = enabled;
    entry.is_explicit = true;
}

// The option's label for an ordered_integer message, or its id when the
// package declares no such option.
std::string s_order_label(const ModPackage &package, const std::string &feature_id, const std::string &option_id) {
    const ModOption *option = find_option(package, feature_id, option_id);
    return option != nullptr ? option->label : option_id;
}

}  // namespace

// Compares each option only with its neighbour, which is enough to order the whole list. With
// nondecreasing and values 2, 5, 4, the pair 2 and 5 passes and 5 and 4 fails, naming those two
// options. Fewer than two options always pass.
bool constraint_satisfied(const ModPackage &package, const ModConstraint &constraint, const ModValueSource &value_of,
                          std::string *error) {
    const std::vector<std::string> &ids = constraint.options;
    for (size_t i = 1; i < ids.size(); ++i) {
        int64_t earlier = 0, later = 0;
        // A value that does not parse fails the constraint instead of being skipped.
        if (!parse_canonical_int64(value_of(ids[i - 1]), earlier) || !parse_canonical_int64(value_of(ids[i]), later))
            return s_fail(error, "constraint references a non-integer value");
        bool nondecreasing = constraint.direction == ModOrderDirection::nondecreasing;
        // Equal neighbours pass in both directions.
        if (nondecreasing ? later >= earlier : later <= earlier) continue;
        const char *relation = nondecreasing ? " must be less than or equal to " : " must be greater than or equal to ";
        return s_fail(error, s_order_label(package, constraint.feature, ids[i - 1]) + relation +
                                 s_order_label(package, constraint.feature, ids[i]));
    }
    return true;
}

// A constraint binds only while its own feature exists and is enabled; otherwise it counts as met.
// A kind other than the two handled here also counts as met.
bool runtime_constraint_satisfied(const ModPackage &package, const ModSelection &selection,
                                  const ModConstraint &constraint, std::string *error) {
    const ModFeature *feature = find_feature(package, constraint.feature);
    if (feature == nullptr || !is_feature_enabled(package, selection, *feature)) return true;
    if (constraint.kind == ModConstraintKind::ordered_integer) {
        return constraint_satisfied(
            package, constraint,
            [&](const std::string &option_id) {
                return prospective_option_value(package, selection, constraint.feature, option_id);
            },
            error);
    }
    if (constraint.kind != ModConstraintKind::requires_feature) return true;

    const ModFeature *required = find_feature(package, constraint.requires_feature);
    const std::string &display =
        required != nullptr && !required->name.empty() ? required->name : constraint.requires_feature;
    if (required == nullptr || !is_feature_enabled(package, selection, *required))
        return s_fail(error, "requires " + display + " to be enabled");
    // The option's value is compared exactly as stored, without being parsed as a number.
    if (!constraint.requires_option.empty() &&
        prospective_option_value(package, selection, constraint.requires_feature, constraint.requires_option) !=
            constraint.requires_value) {
        const ModOption *option = find_option(package, constraint.requires_feature, constraint.requires_option);
        const std::string &label =
            option != nullptr && !option->label.empty() ? option->label : constraint.requires_option;
        return s_fail(error, "requires " + display + " " + label + " = " + constraint.requires_value);
    }
    return true;
}

// Stops at the first unmet constraint in declaration order. Both outputs are written only on
// failure, so on success they keep what they held.
bool package_constraints_satisfied(const ModPackage &package, const ModSelection &selection,
                                   std::string *failed_feature, std::string *error) {
    for (const ModConstraint &constraint : package.constraints) {
        std::string message;
        if (runtime_constraint_satisfied(package, selection, constraint, &message)) continue;
        if (failed_feature != nullptr) *failed_feature = constraint.feature;
        return s_fail(error, std::move(message));
    }
    return true;
}

// Follows requirements depth first and switches on what feature_id needs; feature_id itself is
// left to the caller. On failure the changes made so far stay in selection, which is why s_meet
// works on a copy. in_progress holds just the current chain, so a feature reached by two separate
// paths is followed twice.
bool apply_feature_requirements(const ModPackage &package, ModSelection &selection, const std::string &feature_id,
                                std::set<std::string> &in_progress, std::string *error) {
    // Already on the chain being followed: the cycle closes here.
    if (!in_progress.insert(feature_id).second) return true;
    for (const ModConstraint &constraint : package.constraints) {
        if (constraint.kind != ModConstraintKind::requires_feature || constraint.feature != feature_id) continue;
        if (find_feature(package, constraint.requires_feature) == nullptr) {
            in_progress.erase(feature_id);
            return s_fail(error, feature_id + ": has an invalid feature requirement");
        }
        s_set_feature(selection, constraint.requires_feature, true);
        // Overwrites any value already selected, including one set by an earlier requirement.
        if (!constraint.requires_option.empty())
            selection.features[constraint.requires_feature].values[constraint.requires_option] =
                constraint.requires_value;
        if (!apply_feature_requirements(package, selection, constraint.requires_feature, in_progress, error)) {
            in_progress.erase(feature_id);
            return false;
        }
    }
    in_progress.erase(feature_id);
    return true;
}

// Repeats until a pass changes nothing, because switching one feature off can break a requirement
// already checked. If A needs B, B needs C, C is off and A's constraint comes first, pass one
// disables B, pass two disables A and pass three ends the loop.
void cascade_unsatisfied_feature_requirements(const ModPackage &package, ModSelection &selection) {
    bool changed = true;
    while (changed) {
        changed = false;
        for (const ModConstraint &constraint : package.constraints) {
            if (constraint.kind != ModConstraintKind::requires_feature) continue;
            const ModFeature *feature = find_feature(package, constraint.feature);
            // An implicit_legacy feature is never switched off here, even when its requirement
            // fails.
            if (feature == nullptr || feature->implicit_legacy || !is_feature_enabled(package, selection, *feature))
                continue;
            // Covers the required option value too, so a wrong value disables the feature just as
            // a disabled requirement does.
            if (runtime_constraint_satisfied(package, selection, constraint)) continue;
            s_set_feature(selection, constraint.feature, false);
            changed = true;
        }
    }
}

}  // namespace TolvaneV4
