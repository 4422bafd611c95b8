// Writing the player's mod state file, root/"state.toml":
// ModPackageManager::save_state. The text is made whole in memory (format
// version 2: the [[package]] tables, then the [[feature]] tables, each in
// byte order of its ids) and published through the shared writer: into
// "state.toml.tmp", synced, then renamed over "state.toml". On Linux the
// rename replaces the old file in one step, so a failure at any step leaves
// the old file as it was and no temporary file behind; there is no second
// attempt that deletes the old file first.
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include "core/file_write.h"
#include "modpkg/mod_package_internal.h"

namespace TolvaneV4 {

namespace {

// A TOML basic string: line feed, carriage return, double quote and
// backslash escaped, the other control bytes but the tab (and 0x7F) as
// \uXXXX, every other byte (UTF-8 sequences too) copied.
std::string quote_toml(const std::string &text) {
    std::string out = "\"";
    for (const char c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '"') out += "\\\"";
        else if (c == '\\') out += "\\\\";
        else if ((b < 0x20 && c != '\t') || b == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04X", unsigned(b));
            out += code;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Bare when non-empty and only ASCII letters, digits, "_" and "-"; else
// quoted, so that a key holding a "." reads back as one key.
std::string s_key(const std::string &key) {
    bool bare = !key.empty();
    for (const char c : key)
        bare = bare && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                        c == '-');
    return bare ? key : quote_toml(key);
}

void s_table(std::string &out, const char *header, const std::map<std::string, std::string> &entries) {
    if (entries.empty()) return;
    out += header;
    out += '\n';
    for (const auto &[key, value] : entries) out += s_key(key) + " = " + quote_toml(value) + "\n";
}

const char *s_bool(bool on) { return on ? "true" : "false"; }

// The whole file's text.
std::string s_state_text(const ModCatalog &catalog, const std::map<std::string, ModSelection> &selections) {
    std::string out = "format_version = 2\n";
    for (const auto &[id, s] : selections) {
        out += "\n[[package]]\nid = " + quote_toml(id) + "\n";
        if (!s.version.empty()) out += "version = " + quote_toml(s.version) + "\n";
        // The package switch and values belong only to a version in the
        // catalog whose one feature is the implicit legacy one.
        const ModPackage *p = find_selected(catalog, id, s);
        if (p != nullptr && p->features.size() == 1 && p->features[0].implicit_legacy) {
            out += std::string("enabled = ") + s_bool(s.enabled) + "\n";
            s_table(out, "[package.values]", s.values);
        }
    }
    for (const auto &[id, s] : selections) {
        const ModPackage *p = find_selected(catalog, id, s);
        for (const auto &[feature_id, f] : s.features) {
            out += "\n[[feature]]\npackage_id = " + quote_toml(id) + "\nid = " + quote_toml(feature_id) + "\n";
            // A switch the player never set is pinned at the default of the
            // selected version, when that version declares the feature.
            bool on = f.enabled;
            if (!f.is_explicit && p != nullptr)
                if (const ModFeature *declared = find_feature(*p, feature_id)) on = declared->default_enabled;
            out += std::string("enabled = ") + s_bool(on) + "\n";
            s_table(out, "[feature.values]", f.values);
            s_table(out, "[feature.resources]", f.resources);
        }
    }
    return out;
}

// Whether the file at path holds exactly text (false when it cannot be read).
bool s_file_holds(const std::string &path, const std::string &text) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    std::string held(text.size() + 1, '\0');
    const size_t got = std::fread(held.data(), 1, held.size(), f);
    std::fclose(f);
    return got == text.size() && held.compare(0, got, text) == 0;
}

}  // namespace

bool ModPackageManager::save_state(std::string *error) const {
    try {
        std::error_code ec;
        std::filesystem::create_directories(root, ec);
        if (ec) {
            if (error != nullptr) *error = "cannot create mods directory: " + ec.message();
            return false;
        }
        const std::string text = s_state_text(packages, selections);
        const std::string path = (root / "state.toml").string();
        const std::string tmp = path + ".tmp";  // the shared writer's temporary name
        // A file that already holds the text stays as it is: a start that
        // changed no selection writes nothing, so programs started side by
        // side from one folder never race over the temporary file.
        if (s_file_holds(path, text)) return true;
        char reason[256] = "";
        FileWriteStep step = FILE_WRITE_STEP_NONE;
        if (file_write_all_report(path.c_str(), text.data(), text.size(), FILE_WRITE_SYNC, reason, sizeof reason,
                                  &step))
            return true;
        // Two programs started at once from one folder with no state yet
        // both write the one temporary name; the later rename then finds it
        // gone, moved into place by the other. The same text published is
        // this save done.
        if (step == FILE_WRITE_STEP_RENAME && s_file_holds(path, text)) return true;
        if (error != nullptr) {
            if (step == FILE_WRITE_STEP_RENAME) *error = std::string("cannot publish state: ") + reason;
            else if (step == FILE_WRITE_STEP_WRITE || step == FILE_WRITE_STEP_SYNC || step == FILE_WRITE_STEP_CLOSE)
                *error = "cannot finish " + tmp;
            else *error = "cannot write " + tmp;
        }
    } catch (...) {
        // Out of memory while the text was made: nothing was written.
        if (error != nullptr) *error = "out of memory";
    }
    return false;
}

}  // namespace TolvaneV4
