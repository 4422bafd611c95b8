// The guest-thread and exception-restore trace rings and their kind names.
#include "debug/kernel_trace_rings.h"

extern "C" {

// Provides the storage behind the guest-thread and exception-restore traces, each ring paired with
// a running sequence counter, and turns the numeric kinds stored in their records into text. The
// two name lookups depend only on their argument and touch neither ring nor counter.
ThreadTraceEntry s_thread_trace[THREAD_TRACE_RECORDS];
uint64_t s_thread_trace_seq = 0;
RestoreTraceEntry s_restore_trace[RESTORE_TRACE_RECORDS];
uint64_t s_restore_trace_seq = 0;

// The numbering has gaps (14 to 19, 21 to 23, 25, 27 to 29), and those values fall to "unknown"
// like any other unlisted one. The result is a string literal, so it is non-null and must not be
// freed.
const char *thread_kind_name(unsigned kind) {
    switch (kind) {
    case 1: return "save";
    case 2: return "restore";
    case 3: return "change_enter";
    case 4: return "invalid";
    case 5: return "same";
    case 6: return "inactive_current";
    case 7: return "target_missing";
    case 8: return "switch_to";
    case 9: return "switch_back";
    case 10: return "fiber_entry";
    case 11: return "fiber_done";
    case 12: return "fiber_return_restore";
    case 13: return "fiber_dispatch_exit";
    case 20: return "syscall3_enter";
    case 24: return "syscall3_enter_in_exc";
    case 26: return "fiber_dispatch_exit_in_exc";
    case 30: return "inexc_switch_escape";
    case 31: return "inexc_switch_defer";
    case 32: return "deferred_switch_escape";
    case 33: return "deferred_switch_stale";
    default: return "unknown";
    }
}

const char *restore_kind_name(unsigned kind) {
    switch (kind) {
    case 1: return "restore_escape";
    case 2: return "rfe_escape";
    case 3: return "restore_resume";
    case 4: return "rfe_resume";
    default: return "unknown";
    }
}

}  // extern "C"
