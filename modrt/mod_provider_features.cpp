// The launcher's feature pages: every feature of every selected version
// (package ids in byte order, features in manifest order, hidden ones
// included), the options and choices owned by one feature with their
// feature option values, and the feature's resources with the chosen path
// and whether it names what the resource asks for.
#include <filesystem>
#include <system_error>
#include <vector>

#include "modrt/mod_provider.h"
#include "modrt/mod_runtime.h"

namespace TolvaneV4 {

namespace {

// The feature at index in the sequence of feature_count, with its package.
bool s_feature_at(const ModPackageManager &catalog, int index, const ModPackage *&package,
                  const ModFeature *&feature) {
    if (index < 0) return false;
    // Features still to skip. With selected packages of 3 and 2 features, index 4 leaves 1 after
    // the first package and lands on the second package's second feature.
    size_t left = static_cast<size_t>(index);
    for (const auto &entry : catalog.packages) {
        const ModPackage *p = catalog.selected_package(entry.first);
        // A package without a selected version takes up no indices, just as the feature count adds
        // nothing for it, so valid indices run from 0 to that count minus one.
        if (p == nullptr) continue;
        if (left < p->features.size()) {
            package = p;
            feature = &p->features[left];
            return true;
        }
        left -= p->features.size();
    }
    // The index is past the last feature; package and feature keep what the caller put in them.
    return false;
}

// The index-th option owned by the feature, in manifest order.
const ModOption *s_feature_option(const ModPackage &p, const std::string &feature_id, int index) {
    // seen advances only on options of this feature, because the && skips the increment for
    // others. For owners A, B, A, index 1 of A gives the third option.
    int seen = 0;
    for (const ModOption &o : p.options)
        if (o.feature == feature_id && seen++ == index) return &o;
    return nullptr;
}

// Selects by the same owner-only counting as the options. The pointer leads into the catalog's own
// package, so it is for use within the call and not for keeping.
const ModResource *s_feature_resource(const ModPackage &p, const std::string &feature_id, int index) {
    int seen = 0;
    for (const ModResource &r : p.resources)
        if (r.feature == feature_id && seen++ == index) return &r;
    return nullptr;
}

// The path names what the format asks for; a status that cannot be read
// counts as nothing there.
bool s_path_ok(const std::filesystem::path &path, const std::string &format) {
    if (path.empty()) return false;
    std::error_code ec;
    // The error_code form reports failure without throwing. It follows symbolic links, so a link
    // to a directory counts as a directory.
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    if (ec) return false;
    // Either word asks for a directory; every other format, an empty one included, asks for a
    // regular file. A path that exists but is of the other kind fails.
    if (format == "directory" || format == "folder") return std::filesystem::is_directory(st);
    return std::filesystem::is_regular_file(st);
}

}  // namespace

int mod_provider_feature_count(void *) {
    return mod_provider_guarded([] {
        const ModPackageManager &catalog = mod_runtime_state().catalog;
        size_t total = 0;
        for (const auto &entry : catalog.packages)
            if (const ModPackage *p = catalog.selected_package(entry.first)) total += p->features.size();
        return static_cast<int>(total);
    });
}

int mod_provider_feature_get(void *, int index, VorlinLauncherCModFeature *out) {
    return mod_provider_guarded([&] {
        const RuntimeMods &m = mod_runtime_state();
        const ModPackage *p = nullptr;
        const ModFeature *f = nullptr;
        if (out == nullptr || !s_feature_at(m.catalog, index, p, f)) return 0;
        // Only the first match in the plan's order goes into the record, whether the feature is
        // its first or second party. It comes from pending, so it reflects the last resolve.
        const ModResolution::Diagnostic *diagnostic = nullptr;
        for (const ModResolution::Diagnostic &d : m.pending.diagnostics)
            if (mod_provider_diagnostic_matches(d, p->id.c_str(), f->id.c_str())) {
                diagnostic = &d;
                break;
            }
        int option_count = 0;
        // Counts by the same owner test that s_feature_option uses, so option indices 0 to
        // option_count - 1 all find an option.
        for (const ModOption &o : p->options) option_count += o.feature == f->id ? 1 : 0;
        const int channel = static_cast<int>(f->channel);
        // Asked before the record is zeroed, so that an exception from the catalog still leaves
        // out untouched.
        const bool enabled = m.catalog.feature_enabled(p->id, f->id);
        // The zeroing also supplies the defaults: unused link entries and, without a diagnostic,
        // its text stay empty.
        std::memset(out, 0, sizeof *out);
        mod_provider_copy(out->id, f->id);
        mod_provider_copy(out->package_id, p->id);
        mod_provider_copy(out->package_version, p->version);
        mod_provider_copy(out->package_name, p->name);
        mod_provider_copy(out->name, f->name);
        // A feature without an author of its own shows the package's; the links always come from
        // the package.
        mod_provider_copy(out->author, f->author.empty() ? p->author : f->author);
        mod_provider_fill_links(*out, *p);
        mod_provider_copy(out->description, f->description);
        mod_provider_copy(out->source_name, p->source_name);
        mod_provider_copy(out->source_url, p->source_url);
        mod_provider_copy(out->group, f->group);
        if (diagnostic != nullptr) mod_provider_copy(out->diagnostic, diagnostic->message);
        out->enabled = enabled ? 1 : 0;
        out->option_count = option_count;
        out->has_diagnostic = diagnostic != nullptr ? 1 : 0;
        out->hidden = f->hidden ? 1 : 0;
        // The page receives only 0, 1 or 2; any other channel value, such as 3, is reported as 0.
        out->channel = channel >= 0 && channel <= 2 ? channel : 0;
        return 1;
    });
}

int mod_provider_feature_option_get(void *, const char *package_id, const char *feature_id, int index,
                                    VorlinLauncherCModOption *out) {
    return mod_provider_guarded([&] {
        // The null tests must come first: feature_id is turned into a std::string for the search,
        // which a null pointer does not allow.
        if (package_id == nullptr || feature_id == nullptr || out == nullptr || index < 0) return 0;
        const ModPackageManager &catalog = mod_runtime_state().catalog;
        const ModPackage *p = catalog.selected_package(package_id);
        const ModOption *o = p != nullptr ? s_feature_option(*p, feature_id, index) : nullptr;
        if (o == nullptr) return 0;
        // The value and the disabled state are both taken from the feature's own option values;
        // the final true selects those over the package-level ones.
        mod_provider_fill_option(*out, *o, catalog.feature_option_value(p->id, o->feature, o->id),
                                 mod_provider_option_is_disabled(catalog, *p, *o, true));
        return 1;
    });
}

int mod_provider_feature_choice_get(void *, const char *package_id, const char *feature_id,
                                    const char *option_id, int index, VorlinLauncherCModChoice *out) {
    return mod_provider_guarded([&] {
        if (package_id == nullptr || feature_id == nullptr || option_id == nullptr || out == nullptr || index < 0)
            return 0;
        const ModPackage *p = mod_runtime_state().catalog.selected_package(package_id);
        if (p == nullptr) return 0;
        for (const ModOption &o : p->options) {
            // Both ids must match, so an option id used by two features resolves to the one
            // belonging to the feature asked for.
            if (o.feature != feature_id || o.id != option_id) continue;
            // The index is already known not to be negative, so the cast keeps its value. An index
            // equal to the number of choices is refused.
            if (static_cast<size_t>(index) >= o.choices.size()) return 0;
            mod_provider_fill_choice(*out, o.choices[static_cast<size_t>(index)]);
            return 1;
        }
        return 0;
    });
}

int mod_provider_feature_resource_count(void *, const char *package_id, const char *feature_id) {
    return mod_provider_guarded([&] {
        if (package_id == nullptr || feature_id == nullptr) return 0;
        const ModPackage *p = mod_runtime_state().catalog.selected_package(package_id);
        if (p == nullptr) return 0;
        int n = 0;
        for (const ModResource &r : p->resources) n += r.feature == feature_id ? 1 : 0;
        return n;
    });
}

int mod_provider_feature_resource_get(void *, const char *package_id, const char *feature_id, int index,
                                      VorlinLauncherCModResource *out) {
    return mod_provider_guarded([&] {
        if (package_id == nullptr || feature_id == nullptr || out == nullptr || index < 0) return 0;
        const ModPackageManager &catalog = mod_runtime_state().catalog;
        const ModPackage *p = catalog.selected_package(package_id);
        const ModResource *r = p != nullptr ? s_feature_resource(*p, feature_id, index) : nullptr;
        if (r == nullptr) return 0;
        const std::filesystem::path path = catalog.feature_resource_path(p->id, r->feature, r->id);
        // The file system is asked on every call, so the answer follows files that appear or
        // vanish between calls. The full path is tested, even if its text is cut in the record
        // below.
        const bool ok = s_path_ok(path, r->format);
        std::memset(out, 0, sizeof *out);
        mod_provider_copy(out->id, r->id);
        mod_provider_copy(out->label, r->label);
        mod_provider_copy(out->description, r->description);
        mod_provider_copy(out->path, path.native());
        // The last text covers every chosen path that fails the test, including one of the wrong
        // kind, such as a file where the format is "folder".
        mod_provider_copy(out->status, path.empty() ? "Not selected" : ok ? "Selected" : "Selected path is missing");
        mod_provider_copy(out->file_patterns, r->file_patterns);
        mod_provider_copy(out->file_description, r->file_description);
        out->required = r->required ? 1 : 0;
        out->path_ok = ok ? 1 : 0;
        mod_provider_copy(out->format, r->format);
        return 1;
    });
}

}  // namespace TolvaneV4
