// A package's features and options read against a selection: lookups, a
// feature's on/off state, an option's effective value, conditions, chosen
// resource paths, and the validation of option value texts.
#include <limits>

#include "modpkg/mod_package_internal.h"

namespace TolvaneV4 {

// Answers what a selection means for a package by layering the user's stored choices over the
// package's defaults. Features marked implicit_legacy take their state and values from the top
// level of the selection, while others use their own entry in selection.features. Condition
// matching and prospective values both build on effective_option_value, and value checking builds
// on the strict integer parser. Nothing here changes the package or the selection.
const ModFeature *find_feature(const ModPackage &package, const std::string &feature_id) {
    for (const ModFeature &f : package.features)
        if (f.id == feature_id) return &f;
    return nullptr;
}

// Option ids are scoped by feature, so both must match. The result points into the package and
// must not outlive it.
const ModOption *find_option(const ModPackage &package, const std::string &feature_id,
                             const std::string &option_id) {
    for (const ModOption &o : package.options)
        if (o.feature == feature_id && o.id == option_id) return &o;
    return nullptr;
}

bool is_feature_enabled(const ModPackage &package, const ModSelection &selection, const ModFeature &feature) {
    if (feature.implicit_legacy) return selection.enabled;
    auto it = selection.features.find(feature.id);
    // An entry may exist only to hold values or resources, so its enabled flag counts only when
    // is_explicit is set.
    if (it != selection.features.end() && it->second.is_explicit) return it->second.enabled;
    return feature.default_enabled;
}

// A stored value wins over the default and is returned without validation. The feature's enabled
// state plays no part.
std::string effective_option_value(const ModPackage &package, const ModSelection &selection,
                                   const std::string &feature_id, const std::string &option_id) {
    if (const ModFeature *feature = find_feature(package, feature_id)) {
        const std::map<std::string, std::string> *values = nullptr;
        if (feature->implicit_legacy) {
            values = &selection.values;
        } else {
            auto entry = selection.features.find(feature_id);
            if (entry != selection.features.end()) values = &entry->second.values;
        }
        if (values != nullptr) {
            auto it = values->find(option_id);
            if (it != values->end()) return it->second;
        }
    }
    const ModOption *option = find_option(package, feature_id, option_id);
    // An unknown option yields an empty string, which callers cannot tell apart from an empty
    // default.
    return option != nullptr ? option->default_value : std::string();
}

// All conditions must hold, and an empty set matches. Texts are compared exactly, which works for
// integers because their canonical form allows just one spelling per number.
bool conditions_match(const ModPackage &package, const ModSelection &selection, const std::string &feature_id,
                      const ModConditions &conditions) {
    for (const auto &[option_id, expected] : conditions)
        if (effective_option_value(package, selection, feature_id, option_id) != expected) return false;
    return true;
}

std::filesystem::path effective_resource_path(const ModPackage &package, const ModSelection &selection,
                                              const std::string &feature_id, const std::string &resource_id) {
    const ModFeature *feature = find_feature(package, feature_id);
    // Legacy features have no resource choices of their own, so they get the same empty path as an
    // unknown feature or an unset resource.
    if (feature == nullptr || feature->implicit_legacy) return {};
    auto entry = selection.features.find(feature_id);
    if (entry == selection.features.end()) return {};
    auto it = entry->second.resources.find(resource_id);
    if (it == entry->second.resources.end()) return {};
    return std::filesystem::path(it->second);
}

bool has_enabled_feature(const ModPackage &package, const ModSelection &selection) {
    for (const ModFeature &f : package.features)
        if (is_feature_enabled(package, selection, f)) return true;
    return false;
}

// Accepts exactly one text per number, so "+5", "05" and " 5" all fail. value is written only on
// success.
bool parse_canonical_int64(std::string_view text, int64_t &value) {
    bool negative = !text.empty() && text[0] == '-';
    std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty()) return false;
    // "0" itself, but no leading zero and no "-0".
    if (digits[0] == '0' && (digits.size() > 1 || negative)) return false;
    // The magnitude of the signed 64-bit minimum is one more than the maximum.
    uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
    uint64_t magnitude = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, so magnitude never passes limit. For the positive limit
        // 9223372036854775807, a magnitude of 922337203685477580 may take a final 7, but 8 lowers
        // the quotient to 922337203685477579 and is refused.
        if (magnitude > (limit - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    // Two's complement: the negated magnitude, computed unsigned.
    value = static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
    return true;
}

// Boolean and choice texts must match exactly, including case. A choice option with no choices
// accepts nothing.
bool valid_option_value(const ModOption &option, const std::string &text) {
    switch (option.type) {
    case ModOptionType::boolean: return text == "true" || text == "false";
    case ModOptionType::choice:
        for (const ModChoice &c : option.choices)
            if (c.value == text) return true;
        return false;
    case ModOptionType::integer: {
        int64_t v = 0;
        if (!parse_canonical_int64(text, v)) return false;
        if (v < option.min || v > option.max) return false;
        // The manifest reader guarantees a step of at least 1; a smaller one
        // admits no value rather than dividing by zero.
        if (option.step < 1) return false;
        // min <= v here, so the distance fits in 64 unsigned bits even when
        // it does not fit in a signed one.
        uint64_t distance = static_cast<uint64_t>(v) - static_cast<uint64_t>(option.min);
        // Steps count from min, not from zero. With min 5 and step 10, 25 is valid at distance 20,
        // while 20 leaves a remainder of 5 and fails.
        return distance % static_cast<uint64_t>(option.step) == 0;
    }
    }
    return false;
}

std::string prospective_option_value(const ModPackage &package, const ModSelection &selection,
                                     const std::string &feature_id, const std::string &option_id,
                                     const std::string *override_feature, const std::string *override_option,
                                     const std::string *override_value) {
    // The override applies only when all three pointers are set and both ids match, which lets a
    // caller ask about a change before storing it. The value comes back unvalidated, so check it
    // with valid_option_value first.
    if (override_feature != nullptr && override_option != nullptr && override_value != nullptr &&
        feature_id == *override_feature && option_id == *override_option)
        return *override_value;
    return effective_option_value(package, selection, feature_id, option_id);
}

}  // namespace TolvaneV4
