// The start-up decision of BIOS high-level emulation and its lines.
#include "core/bios_hle_plan.h"

#include <cstdio>
#include <cstdlib>

#include "core/bios_hle.h"

namespace {

// Decides at start-up which parts of BIOS emulation run, prints the outcome and switches them on.
// The plan is computed from its inputs alone; starting then reports what was asked for but cannot
// be had, configures the emulation and prints the resulting backend. That last line reads the live
// state, so it must come after the configure call. An image name that is null or empty is shown as
// "?".
const char *name_or_unknown(const char *image_name) { return image_name && image_name[0] ? image_name : "?"; }

}  // namespace

extern "C" {

PsxBiosHlePlan psx_bios_hle_plan(const PsxBiosHlePlanInputs *in) {
    PsxBiosHlePlan plan = {0, 0, 0, 0};
    plan.call_hle_on = in->bios_hle && in->has_deliver;
    plan.call_hle_unavailable = in->bios_hle && !in->has_deliver;
    const bool skip_wanted = (in->bios_hle && !in->keep_intro) || in->fast_boot;
    // While the entry is not known, a wanted skip sets neither flag: it stays off and no message
    // reports it.
    if (skip_wanted && in->entry_known) {
        plan.boot_skip_on = in->has_shell ? 1 : 0;
        plan.boot_skip_unavailable = in->has_shell ? 0 : 1;
    }
    return plan;
}

int psx_bios_hle_plan_unavailable_text(const PsxBiosHlePlan *plan, const char *image_name, char *out, size_t size) {
    const char *name = name_or_unknown(image_name);
    const char *call = plan->call_hle_unavailable
                           ? "tolvane: bios_hle kernel-call tier unavailable on %s (no DeliverEvent anchor); kernel "
                             "calls stay LLE\n"
                           : "";
    const char *boot = plan->boot_skip_unavailable
                           ? "tolvane: BIOS boot-skip unavailable on %s (no shell entry anchor); playing the real intro\n"
                           : "";
    // Two formats, each naming the image when it is there.
    int n = std::snprintf(out, size, call, name);
    if (n < 0) return n;
    // snprintf returns the length it wanted, which can exceed the buffer. Clamping leaves the
    // second call zero bytes after a truncated first line, so it only counts; with size 10 and n
    // 90, used is 10. The returned sum is the full length, not what was stored.
    const size_t used = (size_t)n < size ? (size_t)n : size;
    const int m = std::snprintf(size ? out + used : out, size - used, boot, name);
    return m < 0 ? m : n + m;
}

int psx_bios_hle_backend_line(const char *image_name, char *out, size_t size) {
    return std::snprintf(out, size, "tolvane: bios_backend=%s  bios_boot=%s  image=%s\n", psx_bios_hle_backend_name(),
                         psx_bios_hle_boot_skip_enabled() ? "HLE (shell skipped)" : "LLE (real intro)",
                         name_or_unknown(image_name));
}

PsxBiosHlePlan psx_bios_hle_start(const PsxBiosHlePlanInputs *inputs, const char *image_name) {
    const PsxBiosHlePlan plan = psx_bios_hle_plan(inputs);
    char text[640];
    psx_bios_hle_plan_unavailable_text(&plan, image_name, text, sizeof text);
    std::fputs(text, stdout);
    psx_bios_hle_configure(plan.call_hle_on, plan.boot_skip_on);
    psx_bios_hle_backend_line(image_name, text, sizeof text);
    std::fputs(text, stdout);
    std::fflush(stdout);
    return plan;
}

// A variable that exists overrides the setting, even when empty, which means off. Only the first
// character counts: "0" and "01" are off, "1" and "no" are on.
int psx_bios_hle_env_switch(const char *variable, int setting) {
    const char *v = std::getenv(variable);
    if (!v) return setting ? 1 : 0;
    return v[0] != '\0' && v[0] != '0';
}

}  // extern "C"
