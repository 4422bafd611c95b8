// The manifest reader: ModPackageManager::read_manifest parses manifest.toml
// and reads it in a fixed order, the package keys, [[target]],
// [[dependency]], conflicts, [[feature]] (or the implicit feature "legacy")
// and [[option]] here, the tables after the options in
// mod_manifest_tables.cpp. The first broken rule ends the read with its
// message after the path.
#include <exception>
#include <new>
#include <utility>

#include "modpkg/mod_manifest_internal.h"
#include "modpkg/mod_package_internal.h"

namespace TolvaneV4 {

namespace {

// Calling rfind with position 0 can match only at the very start, so this is a prefix test that
// never scans the rest of the text. It is case-sensitive, so an upper-case scheme is refused, and
// what follows the scheme is not examined.
bool s_http_url(const std::string &url) { return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0; }

// The entries of an array-of-tables key, none when the key is absent (the
// library's type error when it is not an array).
size_t s_entries(const TomlValue &root, const char *key, std::optional<TomlValue> &array) {
    // The caller holds the array because it indexes it after this returns. An absent key leaves it
    // empty with a count of 0, so a loop bounded by the count never dereferences it.
    array = root.find(key);
    return array ? array->size() : 0;
}

// The version comes back through its own 64-bit parameter because p.format_version is narrower;
// s_check_package_keys narrows it after testing the range. All keys are read before that check, so
// a key of the wrong type is reported ahead of an unsupported version.
void s_read_package_keys(const TomlValue &root, ModPackage &p, int64_t &format_version) {
    format_version = toml_find<int64_t>(root, "format_version");
    p.id = toml_find<std::string>(root, "id");
    p.version = toml_find<std::string>(root, "version");
    p.name = toml_find<std::string>(root, "name");
    p.author = toml_find_or<std::string>(root, "author", "");
    std::optional<TomlValue> links;
    for (size_t i = 0, n = s_entries(root, "author_link", links); i < n; i++) {
        const TomlValue entry = (*links)[i];
        ModAuthorLink link;
        link.name = toml_find<std::string>(entry, "name");
        link.url = toml_find<std::string>(entry, "url");
        bool duplicate = false;
        // Only links already accepted are compared, by exact name; two links may share a URL.
        for (const ModAuthorLink &earlier : p.author_links) duplicate = duplicate || earlier.name == link.name;
        if (link.name.empty() || duplicate) mod_manifest_fail("empty or duplicate author link name");
        if (!s_http_url(link.url)) mod_manifest_fail("author link URL must use http or https");
        p.author_links.push_back(std::move(link));
    }
    p.description = toml_find_or<std::string>(root, "description", "");
    p.license = toml_find_or<std::string>(root, "license", "");
    p.source_name = toml_find_or<std::string>(root, "source_name", "");
    p.source_url = toml_find_or<std::string>(root, "source_url", "");
    // A manifest without a source URL skips both steps, and its source_name is kept as given. A
    // URL without a name gets the fixed label, so a non-empty source_url always ends up with a
    // non-empty source_name.
    if (!p.source_url.empty()) {
        if (!s_http_url(p.source_url)) mod_manifest_fail("source URL must use http or https");
        if (p.source_name.empty()) p.source_name = "Project page";
    }
    // The defaults here are values that s_check_package_keys accepts, so a manifest that leaves
    // the keys out passes its tests.
    p.resolver = toml_find_or<std::string>(root, "resolver", "declarative");
    p.save_compatibility = toml_find_or<std::string>(root, "save_compatibility", "shared");
    const std::string channel = toml_find_or<std::string>(root, "channel", "stable");
    // The channel must be settled before s_read_features runs, because each feature starts from a
    // copy of p.channel.
    if (!mod_channel_from_name(channel, p.channel)) mod_manifest_fail("channel must be stable, experimental or developer");
}

void s_check_package_keys(ModPackage &p, int64_t format_version) {
    if (format_version < 1 || format_version > 7) mod_manifest_fail("unsupported format_version");
    // The cast loses nothing because the value is between 1 and 7. Every later version gate
    // compares p.format_version, so it has to be set before features and the other tables are
    // read.
    p.format_version = static_cast<int32_t>(format_version);
    if (!valid_id(p.id)) mod_manifest_fail("invalid package id");
    if (!parse_semver(p.version).valid) mod_manifest_fail("invalid semantic version");
    if (p.name.empty()) mod_manifest_fail("package name is empty");
    if (p.resolver != "declarative" && p.resolver.rfind("builtin:", 0) != 0)
        mod_manifest_fail("resolver must be declarative or builtin:<id>");
    if (p.save_compatibility != "shared" && p.save_compatibility != "isolated")
        mod_manifest_fail("save_compatibility must be shared or isolated");
}

// One optional serves all three arrays, and each s_entries call replaces its content, so each loop
// must be finished before the next call. The target hashes are stored as read; s_read_overlays
// tests the form of disc_sha256 when the package has overlays.
void s_read_targets_and_links(const TomlValue &root, ModPackage &p) {
    std::optional<TomlValue> array;
    for (size_t i = 0, n = s_entries(root, "target", array); i < n; i++) {
        const TomlValue entry = (*array)[i];
        ModTarget t;
        t.game_id = toml_find<std::string>(entry, "game_id");
        t.exe_sha256 = toml_find_or<std::string>(entry, "exe_sha256", "");
        t.disc_sha256 = toml_find_or<std::string>(entry, "disc_sha256", "");
        if (t.game_id.empty()) mod_manifest_fail("target game_id is empty");
        p.targets.push_back(std::move(t));
    }
    // An absent target key and an empty array both end here.
    if (p.targets.empty()) mod_manifest_fail("package has no [[target]] entries");

    for (size_t i = 0, n = s_entries(root, "dependency", array); i < n; i++) {
        const TomlValue entry = (*array)[i];
        ModRequirement d;
        d.id = toml_find<std::string>(entry, "id");
        d.version = toml_find_or<std::string>(entry, "version", "*");
        if (!valid_id(d.id)) mod_manifest_fail("invalid dependency id");
        p.dependencies.push_back(std::move(d));
    }

    // These elements are plain strings, not tables. All are converted before the first id is
    // tested, so a wrong type anywhere in the list is reported ahead of an invalid id.
    for (size_t i = 0, n = s_entries(root, "conflicts", array); i < n; i++)
        p.conflicts.push_back(toml_as<std::string>((*array)[i]));
    for (const std::string &id : p.conflicts)
        if (!valid_id(id)) mod_manifest_fail("invalid conflict id");
}

// Options and the later tables look their feature up in p.features, so this must run before them.
// On return the list has at least one entry in either style.
void s_read_features(const TomlValue &root, ModPackage &p, bool feature_style) {
    if (!feature_style) {
        ModFeature legacy;
        // The same id is given to options by s_read_options and to resources and patches by
        // s_feature_of in mod_manifest_tables.cpp. Their lookups fail if these spellings stop
        // matching.
        legacy.id = "legacy";
        legacy.name = p.name;
        legacy.author = p.author;
        legacy.description = p.description;
        legacy.channel = p.channel;
        legacy.implicit_legacy = true;
        p.features.push_back(std::move(legacy));
        return;
    }
    std::optional<TomlValue> array;
    for (size_t i = 0, n = s_entries(root, "feature", array); i < n; i++) {
        const TomlValue entry = (*array)[i];
        ModFeature f;
        f.id = toml_find<std::string>(entry, "id");
        f.name = toml_find<std::string>(entry, "name");
        f.author = toml_find_or<std::string>(entry, "author", "");
        f.description = toml_find_or<std::string>(entry, "description", "");
        f.group = toml_find_or<std::string>(entry, "group", "General");
        f.default_enabled = toml_find_lenient<bool>(entry, "default_enabled", false);
        f.hidden = toml_find_lenient<bool>(entry, "hidden", false);
        // The package channel applies unless the entry has its own. The version gate tests for the
        // key, not its value, so naming even the package's own channel needs format 6.
        f.channel = p.channel;
        if (std::optional<TomlValue> channel = entry.find("channel")) {
            const std::string name = toml_as<std::string>(*channel);
            if (p.format_version < 6) mod_manifest_fail("per-feature channel requires format_version 6");
            if (!mod_channel_from_name(name, f.channel))
                mod_manifest_fail("channel must be stable, experimental or developer");
        }
        // The entry is not in p.features yet, so the lookup cannot find the entry itself, only an
        // earlier one with the same id.
        if (!valid_id(f.id) || find_feature(p, f.id) != nullptr) mod_manifest_fail("invalid or duplicate feature id");
        if (f.name.empty()) mod_manifest_fail("feature name is empty");
        p.features.push_back(std::move(f));
    }
    if (p.features.empty()) mod_manifest_fail("package has no [[feature]] entries");
}

// Whatever the type, the default ends up as text in default_value: "true", a choice's value, or a
// decimal number. The other members set here depend on the type, choices for a choice and min, max
// and step for an integer.
void s_read_option_type(const TomlValue &entry, const std::string &type, ModOption &o) {
    if (type == "boolean") {
        o.type = ModOptionType::boolean;
        o.default_value = toml_find_lenient<std::string>(entry, "default", "false");
        if (o.default_value != "true" && o.default_value != "false")
            mod_manifest_fail("boolean default must be true or false");
    } else if (type == "choice") {
        o.type = ModOptionType::choice;
        o.default_value = toml_find<std::string>(entry, "default");
        const TomlValue choices = entry.at("choice");
        for (size_t i = 0, n = choices.size(); i < n; i++) {
            const TomlValue c = choices[i];
            ModChoice choice;
            choice.value = toml_find<std::string>(c, "value");
            choice.label = toml_find<std::string>(c, "label");
            o.choices.push_back(std::move(choice));
        }
        // This also refuses an empty choice list, since no entry can then match the default.
        bool declared = false;
        for (const ModChoice &c : o.choices) declared = declared || c.value == o.default_value;
        if (!declared) mod_manifest_fail("choice default is not declared");
    } else if (type == "integer") {
        o.type = ModOptionType::integer;
        const int64_t value = toml_find<int64_t>(entry, "default");
        o.min = toml_find<int64_t>(entry, "min");
        o.max = toml_find<int64_t>(entry, "max");
        o.step = toml_find_lenient<int64_t>(entry, "step", 1);
        // min <= value here, so the distance fits in 64 unsigned bits.
        bool ok = o.min <= value && value <= o.max && o.step >= 1 &&
                  (static_cast<uint64_t>(value) - static_cast<uint64_t>(o.min)) % static_cast<uint64_t>(o.step) == 0;
        // The tests run left to right, so step is known to be at least 1 before it divides. With
        // min -10, max 10 and step 5, a default of 5 lies 15 above min and passes; 6 lies 16
        // above, leaves remainder 1 and is refused.
        if (!ok) mod_manifest_fail("invalid integer bounds/default");
        o.default_value = std::to_string(value);
    } else {
        mod_manifest_fail("unknown option type");
    }
}

// This takes two passes because disabled_by may name an option that stands later in the file.
// References are resolved only once p.options is complete.
void s_read_options(const TomlValue &root, ModPackage &p, bool feature_style) {
    std::optional<TomlValue> array;
    for (size_t i = 0, n = s_entries(root, "option", array); i < n; i++) {
        const TomlValue entry = (*array)[i];
        ModOption o;
        o.feature = feature_style ? toml_find<std::string>(entry, "feature") : std::string("legacy");
        o.id = toml_find<std::string>(entry, "id");
        o.label = toml_find<std::string>(entry, "label");
        o.description = toml_find_or<std::string>(entry, "description", "");
        o.group = toml_find_or<std::string>(entry, "group", "General");
        o.disabled_by = toml_find_or<std::string>(entry, "disabled_by", "");
        const std::string type = toml_find<std::string>(entry, "type");
        if (find_feature(p, o.feature) == nullptr) mod_manifest_fail("option references unknown feature");
        // Ids need to be unique within one feature only, so two features may each have an option
        // with the same id.
        if (!valid_id(o.id) || find_option(p, o.feature, o.id) != nullptr)
            mod_manifest_fail("invalid or duplicate option id");
        s_read_option_type(entry, type, o);
        p.options.push_back(std::move(o));
    }
    for (const ModOption &o : p.options) {
        if (o.disabled_by.empty()) continue;
        // This has to be tested separately: the lookup below would find the option itself, and a
        // boolean option would pass.
        if (o.disabled_by == o.id) mod_manifest_fail("option disabled_by references itself");
        // The search stays within o.feature, so an option with that id in another feature does not
        // count.
        const ModOption *by = find_option(p, o.feature, o.disabled_by);
        if (by == nullptr || by->type != ModOptionType::boolean)
            mod_manifest_fail("option disabled_by must name a boolean option in the same feature");
    }
}

// The error text: the path, ": " and the message, unless the message begins
// with them already (the access layer's file errors name the file).
std::string s_error_text(const std::string &path_text, const std::string &message) {
    // With the path "a/manifest.toml", the message "invalid package id" becomes "a/manifest.toml:
    // invalid package id", while a message already starting with "a/manifest.toml: " is returned
    // unchanged.
    const std::string lead = path_text + ": ";
    if (message.compare(0, lead.size(), lead) == 0) return message;
    return lead + message;
}

}  // namespace

// The caller passes a fresh package, since entries are appended to its lists. out.root must be set
// here because overlays and derived discs in the second half resolve their file names against it.
void mod_manifest_read_head(const TomlValue &root, const std::filesystem::path &path, ModPackage &out,
                            bool &feature_style) {
    int64_t format_version = 0;
    s_read_package_keys(root, out, format_version);
    out.root = path.parent_path();
    s_check_package_keys(out, format_version);
    s_read_targets_and_links(root, out);
    // Presence of the key decides, not its content. An empty feature array therefore counts as
    // feature style and is refused, instead of getting the implicit feature.
    feature_style = root.contains("feature");
    s_read_features(root, out, feature_style);
    s_read_options(root, out, feature_style);
}

// No exception leaves this function. After false, out may be partly filled and is not a usable
// package. error may be null, and it is left untouched on success.
bool ModPackageManager::read_manifest(const std::filesystem::path &path, ModPackage &out, std::string *error) {
    // The outer try is needed because the inner handlers allocate text themselves, and an
    // exception thrown inside a handler is not caught by the handlers beside it.
    try {
        std::string message;
        try {
            out = ModPackage();
            TomlDocument doc = TomlDocument::parse_file(path, kModManifestLimit);
            const TomlValue root = doc.root();
            bool feature_style = false;
            mod_manifest_read_head(root, path, out, feature_style);
            mod_manifest_read_tables(root, out, feature_style);
            return true;
        } catch (const ModManifestError &e) {
            // ModManifestError is a std::exception too, so its handler must stand before the
            // general one, or its message would go through toml_message_line.
            message = e.what();
        } catch (const TomlFileTooLarge &) {
            message = "manifest is too large";
        } catch (const std::bad_alloc &) {
            message = "out of memory";
        } catch (const std::exception &e) {
            message = toml_message_line(e.what());  // the library's text, or the access layer's
        }
        if (error != nullptr) *error = s_error_text(path.string(), message);
    } catch (...) {
        // Out of memory while the message was made: the refusal stands.
    }
    return false;
}

}  // namespace TolvaneV4
