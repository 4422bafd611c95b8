// Reading the player's mod state file, root/"state.toml":
// ModPackageManager::load_state. Format version 1 holds [[package]] tables;
// version 2 adds [[feature]] tables. The first broken rule ends the read;
// what was stored before it stays. Unknown keys are ignored, and entries
// for packages, versions, features and options the catalog lacks are kept.
#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "config/toml_access.h"
#include "modpkg/mod_manifest_internal.h"
#include "modpkg/mod_package_manager.h"

namespace TolvaneV4 {

namespace {

// Largest state file read: a hand-edited file is a few kilobytes, and the
// TOML library's tree takes many times the file's size.
constexpr size_t kModStateLimit = 4 * 1048576;

// A rule of the state file that does not hold; what() is the message.
class ModStateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void s_fail(const char *message) { throw ModStateError(message); }

// The entries of an array-of-tables key, none when the key is absent (the
// library's type error when it is not an array).
size_t s_entries(const TomlValue &root, const char *key, std::optional<TomlValue> &array) {
    array = root.find(key);
    return array ? array->size() : 0;
}

// The value texts of an optional "values" table: strings as they stand,
// booleans as "true"/"false", integers in decimal; any other type refused
// with message.
void s_read_values(const TomlValue &table, std::map<std::string, std::string> &out, const char *message) {
    const std::optional<TomlValue> values = table.find("values");
    if (!values) return;
    for (const std::string &key : values->keys()) {
        const TomlValue v = values->at(key);
        if (v.is_string()) out[key] = v.as_string();
        else if (v.is_boolean()) out[key] = v.as_boolean() ? "true" : "false";
        else if (v.is_integer()) out[key] = std::to_string(v.as_integer());
        else s_fail(message);
    }
}

void s_read_packages(const TomlValue &root, std::map<std::string, ModSelection> &selections) {
    std::optional<TomlValue> array;
    for (size_t i = 0, n = s_entries(root, "package", array); i < n; i++) {
        const TomlValue entry = (*array)[i];
        const std::string id = toml_find<std::string>(entry, "id");
        if (!valid_id(id)) s_fail("invalid state package id");
        ModSelection s;
        s.enabled = toml_find_lenient<bool>(entry, "enabled", false);
        s.version = toml_find_lenient<std::string>(entry, "version", "");
        s_read_values(entry, s.values, "state option values must be scalar");
        selections[id] = std::move(s);  // a later table replaces an earlier one whole
    }
}

void s_read_features(const TomlValue &root, std::map<std::string, ModSelection> &selections) {
    std::optional<TomlValue> array;
    for (size_t i = 0, n = s_entries(root, "feature", array); i < n; i++) {
        const TomlValue entry = (*array)[i];
        const std::string package_id = toml_find<std::string>(entry, "package_id");
        const std::string id = toml_find<std::string>(entry, "id");
        if (!valid_id(package_id) || !valid_id(id)) s_fail("invalid state feature identity");
        ModFeatureSelection f;
        f.enabled = toml_find<bool>(entry, "enabled");
        f.is_explicit = true;
        s_read_values(entry, f.values, "state feature option values must be scalar");
        if (const std::optional<TomlValue> resources = entry.find("resources")) {
            for (const std::string &key : resources->keys()) {
                if (!valid_id(key)) s_fail("invalid state feature resource id");
                const TomlValue path = resources->at(key);
                if (!path.is_string()) s_fail("state feature resource paths must be strings");
                f.resources[key] = path.as_string();
            }
        }
        // The package's selection is made (disabled, no version) when the
        // file has no [[package]] table for it.
        selections[package_id].features[id] = std::move(f);
    }
}

// The path, ": " and the message, unless the message begins with them
// already (the access layer's file errors name the file).
std::string s_error_text(const std::string &path_text, const std::string &message) {
    const std::string lead = path_text + ": ";
    if (message.compare(0, lead.size(), lead) == 0) return message;
    return lead + message;
}

}  // namespace

bool ModPackageManager::load_state(std::string *error) {
    selections.clear();
    try {
        const std::filesystem::path path = root / "state.toml";
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return true;
        std::string message;
        try {
            const TomlDocument doc = TomlDocument::parse_file(path, kModStateLimit);
            const TomlValue top = doc.root();
            const int64_t format_version = toml_find<int64_t>(top, "format_version");
            if (format_version != 1 && format_version != 2) s_fail("unsupported state format_version");
            s_read_packages(top, selections);
            if (format_version == 2) s_read_features(top, selections);
            return true;
        } catch (const ModStateError &e) {
            message = e.what();
        } catch (const TomlFileTooLarge &) {
            message = "state file is too large";
        } catch (const std::bad_alloc &) {
            message = "out of memory";
        } catch (const std::exception &e) {
            message = toml_message_line(e.what());  // the library's text, or the access layer's
        }
        if (error != nullptr) *error = s_error_text(path.string(), message);
    } catch (...) {
        // Out of memory while the path or the message was made: the
        // refusal stands.
    }
    return false;
}

}  // namespace TolvaneV4
