// The launcher's package pages: the catalog's ids with their selected
// versions, the versions of one id, the options of a selected version over
// all its features with their choices, whether a package is in use, and an
// option's current value and disabled state.
#include <iterator>

#include "modrt/mod_provider.h"
#include "modrt/mod_runtime.h"

namespace TolvaneV4 {

namespace {

// The id at index in byte order of the ids, or null.
const std::string *s_package_id_at(const ModPackageManager &catalog, int index) {
    // std::advance past the end is undefined, so the index is checked first: with three packages,
    // 0 to 2 pass and 3 gives null.
    if (index < 0 || static_cast<size_t>(index) >= catalog.packages.size()) return nullptr;
    auto it = catalog.packages.begin();
    // The position is counted from begin() on each call, so an index names the same package only
    // while the catalog's ids stay unchanged.
    std::advance(it, index);
    return &it->first;
}

}  // namespace

// Use is judged on the selected version alone, and one feature is enough. Implicit activation
// counts too, so a package that runs only because another one requires it is still in use; the
// package and version pages then refuse to mark that version removable.
bool mod_provider_package_in_use(const ModPackageManager &catalog, const std::string &package_id) {
    const ModPackage *p = catalog.selected_package(package_id);
    if (p == nullptr) return false;
    for (const ModFeature &f : p->features)
        if (catalog.feature_enabled(package_id, f.id) || catalog.feature_implicitly_enabled(package_id, f.id))
            return true;
    return false;
}

// A stored value wins even when it is an empty string, and it is returned without a check against
// the option's choices or range. The default answers when the package has no selection or the
// selection has no entry for this option.
std::string mod_provider_selected_value(const ModPackageManager &catalog, const std::string &package_id,
                                        const ModOption &option) {
    auto selection = catalog.selections.find(package_id);
    if (selection != catalog.selections.end()) {
        auto value = selection->second.values.find(option.id);
        if (value != selection->second.values.end()) return value->second;
    }
    return option.default_value;
}

// The option named by disabled_by is looked up among the options of the same feature; an equal id
// in another feature does not count. feature_values chooses whether its value comes from the
// feature's own values or from the package's selection.
bool mod_provider_option_is_disabled(const ModPackageManager &catalog, const ModPackage &package,
                                     const ModOption &option, bool feature_values) {
    if (option.disabled_by.empty()) return false;
    for (const ModOption &by : package.options) {
        if (by.feature != option.feature || by.id != option.disabled_by) continue;
        const std::string value = feature_values ? catalog.feature_option_value(package.id, by.feature, by.id)
                                                 : mod_provider_selected_value(catalog, package.id, by);
        // Only the exact text "true" disables: a controlling option that holds "1" or "True"
        // leaves this one enabled.
        return value == "true";
    }
    // A disabled_by that matches no option of the feature disables nothing.
    return false;
}

// The caller works out value and disabled, so both must come from the same source of values for
// the record to agree with itself.
void mod_provider_fill_option(VorlinLauncherCModOption &out, const ModOption &option, const std::string &value,
                              bool disabled) {
    // out is a reference, so sizeof out is the size of the whole record, not of a pointer.
    std::memset(&out, 0, sizeof out);
    mod_provider_copy(out.id, option.id);
    mod_provider_copy(out.label, option.label);
    mod_provider_copy(out.description, option.description);
    mod_provider_copy(out.group, option.group);
    mod_provider_copy(out.value, value);
    mod_provider_copy(out.default_value, option.default_value);
    // Type codes: 0 for boolean, 1 for choice, 2 for every other type.
    out.type = option.type == ModOptionType::boolean ? 0 : option.type == ModOptionType::choice ? 1 : 2;
    out.min = option.min;
    out.max = option.max;
    out.step = option.step;
    out.choice_count = static_cast<int>(option.choices.size());
    out.disabled = disabled ? 1 : 0;
}

void mod_provider_fill_choice(VorlinLauncherCModChoice &out, const ModChoice &choice) {
    std::memset(&out, 0, sizeof out);
    mod_provider_copy(out.value, choice.value);
    mod_provider_copy(out.label, choice.label);
}

// Counts ids, not versions: a package present in three versions adds one.
int mod_provider_package_count(void *) {
    return mod_provider_guarded([] { return static_cast<int>(mod_runtime_state().catalog.packages.size()); });
}

// Answers 1 with the record filled, or 0 with out untouched. An index below the count can still
// give 0 when its id has no selected version, so a 0 does not mark the end of the list.
int mod_provider_package_get(void *, int index, VorlinLauncherCModPackage *out) {
    return mod_provider_guarded([&] {
        const ModPackageManager &catalog = mod_runtime_state().catalog;
        const std::string *id = out != nullptr ? s_package_id_at(catalog, index) : nullptr;
        const ModPackage *p = id != nullptr ? catalog.selected_package(*id) : nullptr;
        if (p == nullptr) return 0;
        const bool in_use = mod_provider_package_in_use(catalog, *id);
        bool enabled = false;
        // Unlike in_use, this leaves out implicit activation: a package that is merely required by
        // another shows enabled 0 and removable 0.
        for (const ModFeature &f : p->features) enabled = enabled || catalog.feature_enabled(*id, f.id);
        std::memset(out, 0, sizeof *out);
        mod_provider_copy(out->id, *id);
        mod_provider_copy(out->version, p->version);
        mod_provider_copy(out->name, p->name);
        mod_provider_copy(out->author, p->author);
        mod_provider_fill_links(*out, *p);
        mod_provider_copy(out->description, p->description);
        mod_provider_copy(out->license, p->license);
        mod_provider_copy(out->source_name, p->source_name);
        mod_provider_copy(out->source_url, p->source_url);
        out->enabled = enabled ? 1 : 0;
        out->option_count = static_cast<int>(p->options.size());
        // Both conditions are needed: a package of any other origin is not removable, even when
        // unused.
        out->removable = p->origin == ModPackageOrigin::installed && !in_use ? 1 : 0;
        return 1;
    });
}

// The index runs over the options of all features together, up to the option_count that the
// package record gives.
int mod_provider_option_get(void *, const char *package_id, int index, VorlinLauncherCModOption *out) {
    return mod_provider_guarded([&] {
        if (package_id == nullptr || out == nullptr || index < 0) return 0;
        const ModPackageManager &catalog = mod_runtime_state().catalog;
        const ModPackage *p = catalog.selected_package(package_id);
        if (p == nullptr || static_cast<size_t>(index) >= p->options.size()) return 0;
        const ModOption &o = p->options[static_cast<size_t>(index)];
        // The false makes the disabled state read the package's selection, the same source as the
        // value beside it.
        mod_provider_fill_option(*out, o, mod_provider_selected_value(catalog, p->id, o),
                                 mod_provider_option_is_disabled(catalog, *p, o, false));
        return 1;
    });
}

int mod_provider_choice_get(void *, const char *package_id, const char *option_id, int index,
                            VorlinLauncherCModChoice *out) {
    return mod_provider_guarded([&] {
        if (package_id == nullptr || option_id == nullptr || out == nullptr || index < 0) return 0;
        const ModPackage *p = mod_runtime_state().catalog.selected_package(package_id);
        if (p == nullptr) return 0;
        for (const ModOption &o : p->options) {
            // The first option with this id decides, whatever its feature; an index past its
            // choices answers 0 without looking further.
            if (o.id != option_id) continue;
            if (static_cast<size_t>(index) >= o.choices.size()) return 0;
            mod_provider_fill_choice(*out, o.choices[static_cast<size_t>(index)]);
            return 1;
        }
        return 0;
    });
}

// A null id, an unknown id and a package without versions all answer 0.
int mod_provider_version_count(void *, const char *package_id) {
    return mod_provider_guarded([&] {
        if (package_id == nullptr) return 0;
        const ModCatalog &packages = mod_runtime_state().catalog.packages;
        auto versions = packages.find(package_id);
        return versions == packages.end() ? 0 : static_cast<int>(versions->second.size());
    });
}

int mod_provider_version_get(void *, const char *package_id, int index, VorlinLauncherCModVersion *out) {
    return mod_provider_guarded([&] {
        if (package_id == nullptr || out == nullptr || index < 0) return 0;
        const ModPackageManager &catalog = mod_runtime_state().catalog;
        auto versions = catalog.packages.find(package_id);
        if (versions == catalog.packages.end() || static_cast<size_t>(index) >= versions->second.size()) return 0;
        auto it = versions->second.begin();
        std::advance(it, index);
        const ModPackage *selected = catalog.selected_package(package_id);
        // With no selected version, no entry is marked as selected.
        const bool is_selected = selected != nullptr && selected->version == it->first;
        const bool installed = it->second.origin == ModPackageOrigin::installed;
        // Use belongs to the selected version, so the others can go at any time if they were
        // installed. With 1.0 and 1.1 installed, 1.1 selected and in use, 1.0 is removable and 1.1
        // is not.
        const bool removable = installed && (!is_selected || !mod_provider_package_in_use(catalog, package_id));
        std::memset(out, 0, sizeof *out);
        mod_provider_copy(out->version, it->first);
        out->selected = is_selected ? 1 : 0;
        out->removable = removable ? 1 : 0;
        return 1;
    });
}

}  // namespace TolvaneV4
