// The package manager's own state, its queries over the catalog and the
// stored selections, and the six setters through which every edit of the
// player passes: each validates, changes the stored selection only on
// success and explains a refusal in one line.
#include <system_error>
#include <utility>

#include "modpkg/mod_package_internal.h"

namespace TolvaneV4 {

namespace {

// The result is false on every path, so a setter can refuse in one return statement; a null error
// only drops the text.
bool s_fail(std::string *error, const char *text) {
    if (error != nullptr) *error = text;
    return false;
}

// The stored selection of a package, or an empty one when none is stored.
const ModSelection &s_stored(const std::map<std::string, ModSelection> &selections, const std::string &package_id) {
    // One shared empty object lets a reference be returned when nothing is stored, and looking up
    // with find rather than operator[] keeps queries from adding entries.
    static const ModSelection empty;
    auto it = selections.find(package_id);
    return it != selections.end() ? it->second : empty;
}

// A package without feature tables: its one feature is the legacy one.
bool s_legacy_only(const ModPackage &package) {
    return package.features.size() == 1 && package.features[0].implicit_legacy;
}

// A declared feature that has its own entry in the selection's features.
const ModFeature *s_feature_style(const ModPackage *package, const std::string &feature_id) {
    // A null package is accepted, so setters can pass the result of selected_package unchecked; a
    // non-null answer then also proves that the package exists.
    if (package == nullptr) return nullptr;
    const ModFeature *feature = find_feature(*package, feature_id);
    return feature != nullptr && !feature->implicit_legacy ? feature : nullptr;
}

// state.toml carries only UTF-8 text, so a stored path must be UTF-8:
// well-formed sequences, no overlong forms, surrogates or code points past
// U+10FFFF.
bool s_utf8_valid(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        unsigned char b0 = static_cast<unsigned char>(text[i]);
        size_t length;
        uint32_t lowest;
        if (b0 < 0x80) {
            ++i;
            continue;
        } else if ((b0 & 0xE0) == 0xC0) {
            // lowest is the smallest code point that needs this length. The bytes C0 80 decode to
            // 0, which is below 0x80, so the range check at the end refuses them as overlong.
            length = 2;
            lowest = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            length = 3;
            lowest = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            length = 4;
            lowest = 0x10000;
        } else {
            // Reached by a continuation byte (0x80 to 0xBF) where a sequence should start, and by
            // lead bytes from 0xF8 up.
            return false;
        }
        // A sequence cut short by the end of the text is refused before its missing bytes are
        // read; i is below the size here, so the subtraction cannot wrap.
        if (text.size() - i < length) return false;
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3
        // and 4. For E2 82 AC the code goes from 0x2 to 0x82 to 0x20AC, six bits per continuation
        // byte.
        uint32_t code = b0 & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            unsigned char b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            code = (code << 6) | (b & 0x3F);
        }
        // Surrogates fit the three-byte pattern and four bytes can carry values up to 0x1FFFFF, so
        // both need a test beyond the length.
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

// The package's constraints over the edited copy: the copy replaces the
// stored selection only when every one of them holds.
bool s_commit(const ModPackage &package, const std::string &package_id, ModSelection &stored, ModSelection &copy,
              std::string *error) {
    std::string failed_feature, message;
    if (!package_constraints_satisfied(package, copy, &failed_feature, &message)) {
        if (error != nullptr) *error = package_id + "/" + failed_feature + ": " + message;
        return false;
    }
    // stored refers to the entry in the manager's map, so this assignment is the moment the edit
    // takes effect; copy is moved from and must not be used afterwards.
    stored = std::move(copy);
    return true;
}

}  // namespace

// Inside the initialiser the argument root is the parameter, not the member. Nothing is read from
// disk here: catalog and selections start empty.
ModPackageManager::ModPackageManager(std::filesystem::path root) : root(std::move(root)) {}

void ModPackageManager::set_root(std::filesystem::path new_root) {
    root = std::move(new_root);
    // Clearing the catalog ends the life of every package pointer that selected_package or a kept
    // plan handed out.
    packages.clear();
    selections.clear();
}

std::filesystem::path ModPackageManager::installed_root() const { return root / "installed"; }

// A stored version that is not installed gives null even while other versions are, so the queries
// below answer false or empty and most setters refuse until select_version names an installed one.
const ModPackage *ModPackageManager::selected_package(const std::string &package_id) const {
    return find_selected(packages, package_id, s_stored(selections, package_id));
}

const ModFeature *ModPackageManager::selected_feature(const std::string &package_id,
                                                      const std::string &feature_id) const {
    const ModPackage *package = selected_package(package_id);
    return package != nullptr ? find_feature(*package, feature_id) : nullptr;
}

bool ModPackageManager::feature_enabled(const std::string &package_id, const std::string &feature_id) const {
    const ModPackage *package = selected_package(package_id);
    if (package == nullptr) return false;
    const ModFeature *feature = find_feature(*package, feature_id);
    return feature != nullptr && is_feature_enabled(*package, s_stored(selections, package_id), *feature);
}

std::string ModPackageManager::feature_option_value(const std::string &package_id, const std::string &feature_id,
                                                    const std::string &option_id) const {
    // An unknown package and an undeclared option with no stored value both give the empty text,
    // so a caller cannot tell them apart.
    const ModPackage *package = selected_package(package_id);
    if (package == nullptr) return {};
    return effective_option_value(*package, s_stored(selections, package_id), feature_id, option_id);
}

std::filesystem::path ModPackageManager::feature_resource_path(const std::string &package_id,
                                                               const std::string &feature_id,
                                                               const std::string &resource_id) const {
    const ModPackage *package = selected_package(package_id);
    if (package == nullptr) return {};
    return effective_resource_path(*package, s_stored(selections, package_id), feature_id, resource_id);
}

std::vector<std::string> ModPackageManager::dormant_selections() const {
    std::vector<std::string> ids;
    // An id counts as dormant only when no version of it is installed; one whose stored version is
    // gone while another remains is not listed.
    for (const auto &[id, selection] : selections)
        if (packages.find(id) == packages.end()) ids.push_back(id);
    return ids;
}

bool ModPackageManager::set_enabled(const std::string &package_id, bool enabled, std::string *error) {
    if (packages.find(package_id) == packages.end()) return s_fail(error, "package is not installed");
    const ModPackage *package = selected_package(package_id);
    // The id is known at this point, so null means that the stored version is not among the
    // installed ones.
    if (package == nullptr) return s_fail(error, "package/version is not installed");
    if (!s_legacy_only(*package)) return s_fail(error, "feature-style packages must be enabled per feature");
    // operator[] creates the selection on the first edit; it runs after the checks, so a refusal
    // adds no entry.
    selections[package_id].enabled = enabled;
    return true;
}

bool ModPackageManager::select_version(const std::string &package_id, const std::string &version,
                                       std::string *error) {
    // The catalog is searched directly instead of through selected_package, so this setter still
    // works when the stored version is no longer installed.
    auto versions = packages.find(package_id);
    if (versions == packages.end() || versions->second.find(version) == versions->second.end())
        return s_fail(error, "package version is not installed");
    // Only the version text changes. Feature choices, option values and paths stay stored and are
    // read against the new version from then on.
    selections[package_id].version = version;
    return true;
}

bool ModPackageManager::set_option(const std::string &package_id, const std::string &option_id,
                                   const std::string &value, std::string *error) {
    const ModPackage *package = selected_package(package_id);
    if (package == nullptr) return s_fail(error, "package/version is not installed");
    if (!s_legacy_only(*package)) return s_fail(error, "feature-style package options must name a feature");
    const ModOption *option = find_option(*package, "legacy", option_id);
    if (option == nullptr) return s_fail(error, "unknown package option");
    if (!valid_option_value(*option, value)) return s_fail(error, "invalid option value");
    // Legacy values live in the selection's own map, not under features, and no package
    // constraints are evaluated on this path.
    selections[package_id].values[option_id] = value;
    return true;
}

bool ModPackageManager::set_feature_enabled(const std::string &package_id, const std::string &feature_id,
                                            bool enabled, std::string *error) {
    const ModPackage *package = selected_package(package_id);
    if (s_feature_style(package, feature_id) == nullptr) return s_fail(error, "unknown package feature");
    // This may add an empty entry that remains after a refusal, which means the same as no entry.
    ModSelection &stored = selections[package_id];
    // Following requirements can change several features before one fails, so the work is done on
    // a copy that a refusal simply discards.
    ModSelection copy = stored;
    if (enabled) {
        std::set<std::string> in_progress;
        // Required features are switched on in the copy before the feature itself; s_commit then
        // tests the combined result.
        if (!apply_feature_requirements(*package, copy, feature_id, in_progress, error)) return false;
        ModFeatureSelection &entry = copy.features[feature_id];
        entry.enabled = true;
        entry.is_explicit = true;
    } else {
        ModFeatureSelection &entry = copy.features[feature_id];
        entry.enabled = false;
        // An explicit off is stored instead of erasing the entry, since otherwise a feature that
        // is on by default would come back on.
        entry.is_explicit = true;
        // Must follow the switch-off, because it tests the copy as it now stands. If C requires B
        // and B requires this feature, B goes off and then C.
        cascade_unsatisfied_feature_requirements(*package, copy);
    }
    return s_commit(*package, package_id, stored, copy, error);
}

bool ModPackageManager::set_feature_option(const std::string &package_id, const std::string &feature_id,
                                           const std::string &option_id, const std::string &value,
                                           std::string *error) {
    const ModPackage *package = selected_package(package_id);
    // The style check comes first because it also guards the dereference of a null package.
    const ModOption *option =
        s_feature_style(package, feature_id) != nullptr ? find_option(*package, feature_id, option_id) : nullptr;
    if (option == nullptr) return s_fail(error, "unknown feature option");
    if (!valid_option_value(*option, value)) return s_fail(error, "invalid feature option value");
    ModSelection &stored = selections[package_id];
    ModSelection copy = stored;
    // A new entry is not explicit: the feature keeps its default state.
    copy.features[feature_id].values[option_id] = value;
    // A requirement can name an option value, so this edit may switch off features that relied on
    // the old one. An ordering constraint is not cured this way: with nondecreasing options at 3
    // and 5, setting the first to 7 is refused by s_commit while the feature is on.
    cascade_unsatisfied_feature_requirements(*package, copy);
    return s_commit(*package, package_id, stored, copy, error);
}

bool ModPackageManager::set_feature_resource_path(const std::string &package_id, const std::string &feature_id,
                                                  const std::string &resource_id, const std::filesystem::path &path,
                                                  std::string *error) {
    const ModPackage *package = selected_package(package_id);
    const ModResource *resource = nullptr;
    if (s_feature_style(package, feature_id) != nullptr) {
        for (const ModResource &r : package->resources) {
            // Resource ids are unique only within a feature, so both texts must match.
            if (r.feature == feature_id && r.id == resource_id) {
                resource = &r;
                break;
            }
        }
    }
    if (resource == nullptr) return s_fail(error, "unknown feature resource");
    if (path.empty()) return s_fail(error, "resource path is empty");
    if (!s_utf8_valid(path.native())) return s_fail(error, "selected resource path is not valid UTF-8");
    // Symbolic links are followed; a status that cannot be read counts as
    // nothing there.
    std::error_code ec;
    // Any format other than these two is treated as a file. The error_code overloads keep a
    // failing status call from throwing out of a setter.
    if (resource->format == "directory" || resource->format == "folder") {
        if (!std::filesystem::is_directory(path, ec)) return s_fail(error, "selected resource path is not a directory");
    } else if (!std::filesystem::is_regular_file(path, ec)) {
        return s_fail(error, "selected resource path is not a file");
    }
    // The path is stored as given, without being made absolute. A new feature entry stays
    // non-explicit, so choosing a path does not switch the feature on.
    selections[package_id].features[feature_id].resources[resource_id] = path.native();
    return true;
}

}  // namespace TolvaneV4
