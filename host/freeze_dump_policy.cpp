// The freeze-dump policy: which observed wedges earn a dump.
#include "host/freeze_dump_policy.h"

#include "host/freeze_heartbeat.h"

namespace {

constexpr uint32_t kQuietToRelease = 20;  // healthy observations that end an episode
constexpr uint32_t kFailuresToGiveUp = 3;  // failed dumps in a row that close a class

bool dump_worthy(uint32_t kind) {
    return kind == FREEZE_WEDGE_HARD_FREEZE || kind == FREEZE_WEDGE_REENTRY_STORM ||
           kind == FREEZE_WEDGE_SLOW_FRAMES || kind == FREEZE_WEDGE_SPIN_FREEZE;
}

void release_latch(FreezeDumpPolicy *p) {
    p->quiet_observations = 0;
    p->latched_kind = 0;
    p->latched = 0;
}

}  // namespace

extern "C" {

int freeze_dump_policy_observe(FreezeDumpPolicy *p, uint32_t kind, int suppress) {
    if (!p || suppress) return 0;
    if (kind == FREEZE_WEDGE_HEALTHY) {
        if (p->latched && ++p->quiet_observations >= kQuietToRelease) release_latch(p);
        return 0;
    }
    if (!dump_worthy(kind)) return 0;

    p->quiet_observations = 0;
    if (p->latched) {
        // Within an episode only an escalation to a hard freeze is news.
        if (kind != FREEZE_WEDGE_HARD_FREEZE || p->latched_kind == FREEZE_WEDGE_HARD_FREEZE) return 0;
        p->latched_kind = FREEZE_WEDGE_HARD_FREEZE;
    } else {
        p->latched = 1;
        p->latched_kind = kind;
    }
    const bool hard = kind == FREEZE_WEDGE_HARD_FREEZE;
    if (hard ? p->hard_freeze_done : p->other_kinds_done) {
        ++p->dumps_suppressed;
        return 0;
    }
    p->pending_kind = kind;
    return 1;
}

void freeze_dump_policy_record_result(FreezeDumpPolicy *p, int ok) {
    if (!p || !p->pending_kind) return;
    const bool hard = p->pending_kind == FREEZE_WEDGE_HARD_FREEZE;
    if (ok) {
        (hard ? p->hard_freeze_done : p->other_kinds_done) = 1;
        ++p->dumps_written;
    } else {
        ++p->dumps_failed;
        uint32_t &streak = hard ? p->hard_fail_streak : p->other_fail_streak;
        if (++streak >= kFailuresToGiveUp) (hard ? p->hard_freeze_done : p->other_kinds_done) = 1;
        release_latch(p);
    }
    p->pending_kind = 0;
}

}  // extern "C"
