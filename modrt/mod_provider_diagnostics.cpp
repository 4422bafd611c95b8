// The launcher's look at the last resolve's diagnostics (pending): those
// about one package and feature, as the diagnostic's first or second party,
// each with the other party as its related pair.
#include "modrt/mod_provider.h"
#include "modrt/mod_runtime.h"

namespace TolvaneV4 {

namespace {

// The index-th diagnostic of pending about the pair, in the plan's order.
const ModResolution::Diagnostic *s_matching(const ModResolution &plan, const char *package_id,
                                            const char *feature_id, int index) {
    int seen = 0;
    for (const ModResolution::Diagnostic &d : plan.diagnostics)
        if (mod_provider_diagnostic_matches(d, package_id, feature_id) && seen++ == index) return &d;
    return nullptr;
}

}  // namespace

bool mod_provider_diagnostic_matches(const ModResolution::Diagnostic &d, const char *package_id,
                                     const char *feature_id) {
    return (d.package_id == package_id && d.feature_id == feature_id) ||
           (d.other_package_id == package_id && d.other_feature_id == feature_id);
}

int mod_provider_diagnostic_count(void *, const char *package_id, const char *feature_id) {
    return mod_provider_guarded([&] {
        if (package_id == nullptr || feature_id == nullptr) return 0;
        int n = 0;
        for (const ModResolution::Diagnostic &d : mod_runtime_state().pending.diagnostics)
            n += mod_provider_diagnostic_matches(d, package_id, feature_id) ? 1 : 0;
        return n;
    });
}

int mod_provider_diagnostic_get(void *, const char *package_id, const char *feature_id, int index,
                                VorlinLauncherCModDiagnostic *out) {
    return mod_provider_guarded([&] {
        if (package_id == nullptr || feature_id == nullptr || out == nullptr || index < 0) return 0;
        const ModResolution::Diagnostic *d = s_matching(mod_runtime_state().pending, package_id, feature_id, index);
        if (d == nullptr) return 0;
        const bool first = d->package_id == package_id && d->feature_id == feature_id;
        std::memset(out, 0, sizeof *out);
        out->severity = 2;
        mod_provider_copy(out->resource, d->resource);
        mod_provider_copy(out->message, d->message);
        mod_provider_copy(out->related_package, first ? d->other_package_id : d->package_id);
        mod_provider_copy(out->related_feature, first ? d->other_feature_id : d->feature_id);
        return 1;
    });
}

}  // namespace TolvaneV4
