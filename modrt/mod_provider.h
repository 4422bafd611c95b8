// The launcher's mod-page operations over the mod runtime's record: the
// read slots that copy the catalog, the selections, the options, the
// resources and the last resolve's diagnostics into the pages' flat
// records, and the edit slots that change the selections (each re-resolving
// a preview) and commit them. Every operation takes the table's user-data
// pointer first and ignores it; none throws. A read answers 0 (a count 0)
// and touches nothing for a null text or record, a negative index or an id
// without a selected version; a record is zeroed and then filled only by a
// successful call, every text cut at its field's size minus one and
// terminated. Launcher thread only; no locks.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include "launcher/launcher_records.h"
#include "modpkg/mod_package_manager.h"

namespace TolvaneV4 {

// ---- texts and small helpers -----------------------------------------------

// The text's bytes cut at size - 1 (a cut may fall inside a character) and
// a terminating NUL.
template <size_t N>
inline void mod_provider_copy(char (&field)[N], const std::string &text) {
    const size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// The package's first eight author links and their count.
template <class Record>
inline void mod_provider_fill_links(Record &out, const ModPackage &p) {
    const size_t n = p.author_links.size() < 8 ? p.author_links.size() : 8;
    for (size_t i = 0; i < n; ++i) {
        mod_provider_copy(out.author_links[i].name, p.author_links[i].name);
        mod_provider_copy(out.author_links[i].url, p.author_links[i].url);
    }
    out.author_link_count = static_cast<int>(n);
}

// Any feature of the package's selected version enabled, or switched on by
// another package's requirement.
bool mod_provider_package_in_use(const ModPackageManager &catalog, const std::string &package_id);

// An option's current value: the package-level stored value, else the
// manifest's default.
std::string mod_provider_selected_value(const ModPackageManager &catalog, const std::string &package_id,
                                        const ModOption &option);

// The option's disabled_by option of the same feature currently exactly
// "true": by the package-level value (feature_values false) or by the
// feature option value (true).
bool mod_provider_option_is_disabled(const ModPackageManager &catalog, const ModPackage &package,
                                     const ModOption &option, bool feature_values);

// Fills an option record (zeroed first) with the value given.
void mod_provider_fill_option(VorlinLauncherCModOption &out, const ModOption &option, const std::string &value,
                              bool disabled);
void mod_provider_fill_choice(VorlinLauncherCModChoice &out, const ModChoice &choice);

// The diagnostic is about (package id, feature id) as its first or its
// second party.
bool mod_provider_diagnostic_matches(const ModResolution::Diagnostic &d, const char *package_id,
                                     const char *feature_id);

// ---- the read slots ----------------------------------------------------------

int mod_provider_package_count(void *user);
int mod_provider_package_get(void *user, int index, VorlinLauncherCModPackage *out);
int mod_provider_option_get(void *user, const char *package_id, int index, VorlinLauncherCModOption *out);
int mod_provider_choice_get(void *user, const char *package_id, const char *option_id, int index,
                            VorlinLauncherCModChoice *out);
int mod_provider_version_count(void *user, const char *package_id);
int mod_provider_version_get(void *user, const char *package_id, int index, VorlinLauncherCModVersion *out);
int mod_provider_feature_count(void *user);
int mod_provider_feature_get(void *user, int index, VorlinLauncherCModFeature *out);
int mod_provider_feature_option_get(void *user, const char *package_id, const char *feature_id, int index,
                                    VorlinLauncherCModOption *out);
int mod_provider_feature_choice_get(void *user, const char *package_id, const char *feature_id,
                                    const char *option_id, int index, VorlinLauncherCModChoice *out);
int mod_provider_feature_resource_count(void *user, const char *package_id, const char *feature_id);
int mod_provider_feature_resource_get(void *user, const char *package_id, const char *feature_id, int index,
                                      VorlinLauncherCModResource *out);
int mod_provider_diagnostic_count(void *user, const char *package_id, const char *feature_id);
int mod_provider_diagnostic_get(void *user, const char *package_id, const char *feature_id, int index,
                                VorlinLauncherCModDiagnostic *out);

// ---- the edit slots ----------------------------------------------------------

int mod_provider_install(void *user, const char *archive_path);
int mod_provider_remove(void *user, const char *package_id, const char *version);
int mod_provider_enable(void *user, const char *package_id, int enabled);
int mod_provider_select(void *user, const char *package_id, const char *version);
int mod_provider_set_option(void *user, const char *package_id, const char *option_id, const char *value);
int mod_provider_feature_enable(void *user, const char *package_id, const char *feature_id, int enabled);
int mod_provider_feature_set_option(void *user, const char *package_id, const char *feature_id,
                                    const char *option_id, const char *value);
int mod_provider_feature_resource_set_path(void *user, const char *package_id, const char *feature_id,
                                           const char *resource_id, const char *path);
int mod_provider_commit(void *user, const char *disc_path);
int mod_provider_commit_netplay(void *user, const char *ignored);
const char *mod_provider_error(void *user);

}  // namespace TolvaneV4

namespace TolvaneV4 {

// Runs a slot's body; anything thrown (an allocation failure) answers 0.
template <class Body>
inline int mod_provider_guarded(Body &&body) noexcept {
    try {
        return body();
    } catch (...) {
        return 0;
    }
}

}  // namespace TolvaneV4
