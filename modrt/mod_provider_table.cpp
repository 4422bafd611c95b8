// The launcher's mod-page table: one static object whose slots are fixed at
// build time (the user-data slot and slots 22, 23, 28 and 29 stay null);
// only hide_hidden_features changes. Start-up hands it to the launcher's
// configuration record.
#include "host/host_neighbours.h"
#include "modrt/mod_provider.h"
#include "modrt/mod_runtime.h"

namespace TolvaneV4 {

namespace {

VorlinLauncherCModProvider s_provider = {
    nullptr,
    mod_provider_package_count,
    mod_provider_package_get,
    mod_provider_option_get,
    mod_provider_choice_get,
    mod_provider_version_count,
    mod_provider_version_get,
    mod_provider_install,
    mod_provider_remove,
    mod_provider_enable,
    mod_provider_select,
    mod_provider_set_option,
    mod_provider_commit,
    mod_provider_error,
    mod_provider_feature_count,
    mod_provider_feature_get,
    mod_provider_feature_option_get,
    mod_provider_feature_choice_get,
    mod_provider_feature_enable,
    mod_provider_feature_set_option,
    mod_provider_diagnostic_count,
    mod_provider_diagnostic_get,
    nullptr,
    nullptr,
    mod_provider_commit_netplay,
    mod_provider_feature_resource_count,
    mod_provider_feature_resource_get,
    mod_provider_feature_resource_set_path,
    nullptr,
    nullptr,
    0,
    0,
};

}  // namespace

VorlinLauncherCModProvider &mod_runtime_provider_table() { return s_provider; }

void mod_runtime_set_hide_hidden_features(bool hide) { s_provider.hide_hidden_features = hide ? 1 : 0; }

}  // namespace TolvaneV4

extern "C" VorlinLauncherCModProvider *mod_runtime_launcher_provider(void) {
    return &TolvaneV4::mod_runtime_provider_table();
}
