/* The freeze-dump policy: how often a wedge detector may write a dump for
 * the freezes it classifies. Each class (hard freezes; every other
 * dump-worthy kind) gets one successful dump per process and gives up after
 * three failures in a row; a wedge episode is latched from its first
 * dump-worthy observation and yields at most one dump plus one escalation to
 * a hard freeze; 20 consecutive healthy observations release the latch.
 * Kinds are the wedge kinds of host/freeze_heartbeat.h: 1, 2, 3 and 5 are
 * dump-worthy, 0 is healthy, 4 (fatal, dumped by the fatal path) and
 * anything above 5 never get a dump here. Plain state, one thread. */
#ifndef PSX_HOST_FREEZE_DUMP_POLICY_H
#define PSX_HOST_FREEZE_DUMP_POLICY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FreezeDumpPolicy {
    uint32_t dumps_written;
    uint32_t dumps_failed;
    uint32_t dumps_suppressed;
    uint32_t quiet_observations;   /* consecutive healthy observations while latched */
    uint32_t latched_kind;
    uint32_t pending_kind;         /* a granted dump awaits its result; 0 when none */
    uint32_t other_fail_streak;    /* consecutive failures of other-kind dumps */
    uint32_t hard_fail_streak;     /* consecutive failures of hard-freeze dumps */
    uint32_t other_kinds_done;     /* no further other-kind dumps */
    uint32_t hard_freeze_done;     /* no further hard-freeze dumps */
    uint32_t latched;              /* a wedge episode is in progress */
} FreezeDumpPolicy;

/* One observation of the wedge kind: 1 when a dump of this kind should be
 * written now (then its result is awaited). A null record or a non-zero
 * suppress answers 0. */
int freeze_dump_policy_observe(FreezeDumpPolicy *policy, uint32_t kind, int suppress);

/* The outcome of the granted dump; nothing happens when none is pending. */
void freeze_dump_policy_record_result(FreezeDumpPolicy *policy, int ok);

#ifdef __cplusplus
}
#endif

#endif
