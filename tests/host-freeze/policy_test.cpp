// The freeze-dump policy: which observed wedges earn a dump, latching per
// episode, the release after 20 healthy observations, one successful dump
// per class, and giving up on a class after three failures in a row.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/freeze_dump_policy.h"
#include "host/freeze_heartbeat.h"

namespace {

constexpr uint32_t kHard = FREEZE_WEDGE_HARD_FREEZE;
constexpr uint32_t kStorm = FREEZE_WEDGE_REENTRY_STORM;
constexpr uint32_t kSlow = FREEZE_WEDGE_SLOW_FRAMES;
constexpr uint32_t kSpin = FREEZE_WEDGE_SPIN_FREEZE;

void healthy(FreezeDumpPolicy *p, int times) {
    for (int i = 0; i < times; ++i) EXPECT_EQ(freeze_dump_policy_observe(p, FREEZE_WEDGE_HEALTHY, 0), 0);
}

// A granted dump of kind, with its result recorded.
void dump(FreezeDumpPolicy *p, uint32_t kind, int ok) {
    ASSERT_EQ(freeze_dump_policy_observe(p, kind, 0), 1) << kind;
    EXPECT_EQ(p->pending_kind, kind);
    freeze_dump_policy_record_result(p, ok);
    EXPECT_EQ(p->pending_kind, 0u);
}

TEST(FreezeDumpPolicy, AnEpisodeYieldsOneDumpAndOneEscalation) {
    FreezeDumpPolicy p{};
    std::vector<int> answers;
    for (uint32_t kind : {kSlow, kHard, kHard}) answers.push_back(freeze_dump_policy_observe(&p, kind, 0));
    EXPECT_EQ(answers, (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(p.latched, 1u);
    EXPECT_EQ(p.latched_kind, kHard);
    EXPECT_EQ(p.pending_kind, kHard);

    // Other kinds within the latched episode get nothing.
    FreezeDumpPolicy q{};
    EXPECT_EQ(freeze_dump_policy_observe(&q, kStorm, 0), 1);
    EXPECT_EQ(freeze_dump_policy_observe(&q, kSpin, 0), 0);
    EXPECT_EQ(freeze_dump_policy_observe(&q, kStorm, 0), 0);
    EXPECT_EQ(q.dumps_suppressed, 0u);
}

TEST(FreezeDumpPolicy, TwentyHealthyObservationsReleaseTheLatch) {
    FreezeDumpPolicy p{};
    dump(&p, kStorm, 1);
    EXPECT_EQ(p.latched, 1u);
    healthy(&p, 19);
    EXPECT_EQ(p.latched, 1u);
    EXPECT_EQ(p.quiet_observations, 19u);
    healthy(&p, 1);
    EXPECT_EQ(p.latched, 0u);
    EXPECT_EQ(p.latched_kind, 0u);
    EXPECT_EQ(p.quiet_observations, 0u);

    // A wedge in between starts the count again.
    FreezeDumpPolicy q{};
    dump(&q, kSlow, 1);
    healthy(&q, 19);
    EXPECT_EQ(freeze_dump_policy_observe(&q, kSlow, 0), 0);
    healthy(&q, 19);
    EXPECT_EQ(q.latched, 1u);
    healthy(&q, 1);
    EXPECT_EQ(q.latched, 0u);
}

TEST(FreezeDumpPolicy, AfterASuccessfulHardFreezeDumpEachNewEpisodeIsSuppressed) {
    FreezeDumpPolicy p{};
    dump(&p, kHard, 1);
    EXPECT_EQ(p.dumps_written, 1u);
    EXPECT_EQ(p.hard_freeze_done, 1u);
    EXPECT_EQ(freeze_dump_policy_observe(&p, kHard, 0), 0);  // same episode: not even counted
    EXPECT_EQ(p.dumps_suppressed, 0u);
    for (uint32_t episode = 1; episode <= 2; ++episode) {
        healthy(&p, 20);
        EXPECT_EQ(freeze_dump_policy_observe(&p, kHard, 0), 0);
        EXPECT_EQ(freeze_dump_policy_observe(&p, kHard, 0), 0);
        EXPECT_EQ(p.dumps_suppressed, episode);
    }
    // The other class is still open.
    healthy(&p, 20);
    EXPECT_EQ(freeze_dump_policy_observe(&p, kSpin, 0), 1);
}

TEST(FreezeDumpPolicy, ThreeFailuresInARowCloseTheOtherKinds) {
    FreezeDumpPolicy p{};
    dump(&p, kStorm, 0);
    EXPECT_EQ(p.latched, 0u);  // a failure ends the episode, so the next one may retry
    dump(&p, kSlow, 0);
    EXPECT_EQ(p.other_kinds_done, 0u);
    dump(&p, kSpin, 0);
    EXPECT_EQ(p.dumps_failed, 3u);
    EXPECT_EQ(p.other_fail_streak, 3u);
    EXPECT_EQ(p.other_kinds_done, 1u);
    EXPECT_EQ(freeze_dump_policy_observe(&p, kStorm, 0), 0);
    EXPECT_EQ(p.dumps_suppressed, 1u);
    // Hard freezes are a class of their own: the escalation is granted.
    EXPECT_EQ(freeze_dump_policy_observe(&p, kHard, 0), 1);
    EXPECT_EQ(p.hard_fail_streak, 0u);
}

TEST(FreezeDumpPolicy, WhatNeverEarnsADump) {
    struct Case {
        uint32_t kind;
        int suppress;
    } cases[] = {{FREEZE_WEDGE_FATAL, 0}, {7, 0}, {6, 0}, {kHard, 1}, {kSlow, -1}};
    for (const Case &c : cases) {
        FreezeDumpPolicy p{};
        EXPECT_EQ(freeze_dump_policy_observe(&p, c.kind, c.suppress), 0) << c.kind;
        EXPECT_EQ(p.latched, 0u) << c.kind;
        EXPECT_EQ(p.pending_kind, 0u) << c.kind;
        EXPECT_EQ(p.dumps_suppressed, 0u) << c.kind;
    }
    EXPECT_EQ(freeze_dump_policy_observe(nullptr, kHard, 0), 0);
    freeze_dump_policy_record_result(nullptr, 1);
}

TEST(FreezeDumpPolicy, AResultWithNothingPendingChangesNothing) {
    FreezeDumpPolicy p{};
    dump(&p, kSlow, 0);
    healthy(&p, 3);  // not latched after the failure: healthy observations count nothing
    const FreezeDumpPolicy before = p;
    for (int ok : {1, 0}) {
        freeze_dump_policy_record_result(&p, ok);
        EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0) << ok;
    }
}

}  // namespace
