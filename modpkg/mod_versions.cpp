// Package version texts: parsing, ordering, constraint terms and the
// version in force for a package id.
#include <cstdint>
#include <limits>

#include "modpkg/mod_package_internal.h"

namespace TolvaneV4 {

namespace {

// One run of digits at text[at] into out; false for no digit or a value
// above the signed 64-bit maximum.
bool s_read_number(std::string_view text, size_t &at, int64_t &out) {
    constexpr uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    size_t start = at;
    uint64_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        uint64_t digit = static_cast<uint64_t>(text[at] - '0');
        // Tested before the multiplication so that value never passes the limit. With value
        // 922337203685477580, a next digit 7 gives exactly the signed maximum and is taken, while
        // 8 lowers the quotient to 922337203685477579 and is refused.
        if (value > (limit - digit) / 10) return false;
        value = value * 10 + digit;
        ++at;
    }
    if (at == start) return false;
    out = static_cast<int64_t>(value);
    return true;
}

int s_sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

}  // namespace

// The text is split at its first "-", so "1.2.3-beta-1" has the core "1.2.3" and the pre-release
// "beta-1". All three numbers are required: "1.2" returns early, before valid is set, with major
// and minor already filled in, so callers must check valid before using the parts.
SemanticVersion parse_semver(std::string_view text) {
    SemanticVersion v;
    size_t dash = text.find('-');
    std::string_view core = text.substr(0, dash);
    if (dash != std::string_view::npos) v.prerelease = std::string(text.substr(dash + 1));

    size_t at = 0;
    int64_t *parts[3] = {&v.major, &v.minor, &v.patch};
    for (int i = 0; i < 3; ++i) {
        if (!s_read_number(core, at, *parts[i])) return v;
        if (i < 2) {
            if (at >= core.size() || core[at] != '.') return v;
            ++at;
        }
    }
    // One "." after the third number is accepted.
    if (at < core.size() && core[at] == '.') ++at;
    v.valid = at == core.size();
    return v;
}

int compare_semver(std::string_view a, std::string_view b) {
    SemanticVersion va = parse_semver(a);
    SemanticVersion vb = parse_semver(b);
    // If either text does not parse, both are compared as plain text: "1.10" sorts before "1.9",
    // whereas "1.10.0" sorts after "1.9.0".
    if (!va.valid || !vb.valid) return s_sign(a.compare(b));
    if (va.major != vb.major) return va.major < vb.major ? -1 : 1;
    if (va.minor != vb.minor) return va.minor < vb.minor ? -1 : 1;
    if (va.patch != vb.patch) return va.patch < vb.patch ? -1 : 1;
    if (va.prerelease.empty() && vb.prerelease.empty()) return 0;
    // A pre-release sorts before its release.
    if (va.prerelease.empty()) return 1;
    if (vb.prerelease.empty()) return -1;
    return s_sign(va.prerelease.compare(vb.prerelease));
}

bool version_satisfies(std::string_view version, std::string_view constraint) {
    if (constraint.empty() || constraint == "*") return true;
    // The two-character operators must be tested before ">" and "<", or ">=1.0.0" would be read as
    // ">" with the operand "=1.0.0".
    if (constraint.starts_with(">=")) return compare_semver(version, constraint.substr(2)) >= 0;
    if (constraint.starts_with("<=")) return compare_semver(version, constraint.substr(2)) <= 0;
    if (constraint.starts_with(">")) return compare_semver(version, constraint.substr(1)) > 0;
    if (constraint.starts_with("<")) return compare_semver(version, constraint.substr(1)) < 0;
    if (constraint.starts_with("^")) {
        std::string_view operand = constraint.substr(1);
        SemanticVersion have = parse_semver(version);
        SemanticVersion want = parse_semver(operand);
        // Same major number and not below the operand: "^1.2.0" takes 1.9.3 but neither 1.1.9 nor
        // 2.0.0. Unlike the operators above, an unparsable text on either side fails here instead
        // of being compared as text.
        return have.valid && want.valid && have.major == want.major && compare_semver(version, operand) >= 0;
    }
    // Without an operator the texts must match exactly, so "1.2.3." does not satisfy "1.2.3"
    // although compare_semver calls them equal.
    return version == constraint;
}

// The result points into the catalog and must not be used once that entry is erased. A chosen
// version that is not installed gives null, with no fallback to another; only an empty choice
// takes the highest version.
const ModPackage *find_selected(const ModCatalog &catalog, const std::string &package_id,
                                const ModSelection &selection) {
    auto versions = catalog.find(package_id);
    if (versions == catalog.end()) return nullptr;
    if (!selection.version.empty()) {
        auto it = versions->second.find(selection.version);
        return it == versions->second.end() ? nullptr : &it->second;
    }
    const ModPackage *best = nullptr;
    const std::string *best_text = nullptr;
    for (const auto &[text, package] : versions->second) {
        // The strict comparison keeps the first of two versions that compare equal.
        if (best == nullptr || compare_semver(text, *best_text) > 0) {
            best = &package;
            best_text = &text;
        }
    }
    return best;
}

}  // namespace TolvaneV4
