// The background compiler's degraded reason: the first one recorded stays
// for the life of the process. Kept apart from the compiler: the crash
// report reads it without linking the rest.
#include <cstdio>

#include "overlays/autocompile.h"

namespace {
char s_reason[600];  // at most 599 characters; empty when none
}

extern "C" {

void autocompile_degraded_record(const char *reason) {
    if (s_reason[0] || !reason || !*reason) return;
    std::snprintf(s_reason, sizeof s_reason, "%s", reason);
}

const char *autocompile_degraded_reason(void) { return s_reason[0] ? s_reason : nullptr; }

void autocompile_degraded_clear_for_tests(void) { s_reason[0] = '\0'; }

}  // extern "C"
