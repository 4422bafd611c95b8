// The shadow comparison's state as the tests set it: its three getters
// wrapped at link time, answering g_fake_shadow.
#include "diag_world.h"

FakeShadow g_fake_shadow;

extern "C" {

void __wrap_overlay_shadow_get_stats(OverlayShadowStats *out) {
    if (out) *out = g_fake_shadow.stats;
}

const OverlayShadowRecord *__wrap_overlay_shadow_records(int *count) {
    if (count) *count = int(g_fake_shadow.records.size());
    return g_fake_shadow.records.empty() ? nullptr : g_fake_shadow.records.data();
}

const OverlayShadowDetail *__wrap_overlay_shadow_detail(void) { return &g_fake_shadow.detail; }

}
