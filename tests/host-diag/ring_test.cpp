// The two rings other threads read: the load-transition ring (its first
// entry, a change of each state, its window of 512, a reader thread that
// copies entries while the emulation thread writes them) and the stack
// profile (its JSON read by a real parser, cut to a small buffer, its
// index wrapping, read by a thread while samples are written).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "core/psx_neighbours.h"
#include "host/diag_clock.h"
#include "host/load_transitions.h"
#include "host/runtime_diagnostics.h"
#include "tests/core-clock/json_lite.h"

namespace {

uint64_t s_ticks = 0;
uint64_t test_ticks() { return s_ticks; }

class LoadTransitions : public ::testing::Test {
protected:
    void SetUp() override { g_diag_clock.ticks_ms = test_ticks; }
    void TearDown() override { diag_clock_reset(); }

    static LoadTransitionEntry newest() {
        LoadTransitionEntry e{};
        EXPECT_EQ(load_transition_get(load_transition_total() - 1, &e), 1);
        return e;
    }
};

// Runs first: the ring is empty until the first note.
TEST_F(LoadTransitions, TheFirstFrameWritesAndAConstantStateDoesNot) {
    ASSERT_EQ(load_transition_total(), 0u);
    s_frame_count = 7;
    s_ticks = 1234;
    load_transition_note(0, 0, 0, 0);
    ASSERT_EQ(load_transition_total(), 1u);
    LoadTransitionEntry e = newest();
    EXPECT_EQ(e.frame, 7u);
    EXPECT_EQ(e.ticks_ms, 1234u);
    EXPECT_EQ(e.load_run, 0);
    EXPECT_EQ(e.reading + e.loading + e.turbo, 0);
    for (int f = 8; f < 100; ++f) {
        s_frame_count = f;
        load_transition_note(0, 0, 0, f);  // the run alone is no change
    }
    EXPECT_EQ(load_transition_total(), 1u);
}

TEST_F(LoadTransitions, EachStateChangeWritesOneEntry) {
    struct Step {
        int reading, loading, turbo, load_run;
        bool writes;
    };
    const Step steps[] = {
        {1, 0, 0, 0, true},       {1, 0, 0, 0, false},      {1, 1, 0, 1, true},
        {1, 1, 0, 2, false},      {1, 1, 1, 4, true},       {0, 1, 1, 70000, true},
        {0, 0, 1, 0, true},       {0, 0, 0, 0, true},       {5, 0, 0, -3, true},  // any non-zero is 1
        {1, 0, 0, 9, false},
    };
    uint64_t total = load_transition_total();
    for (const Step &s : steps) {
        ++s_frame_count;
        s_ticks += 16;
        load_transition_note(s.reading, s.loading, s.turbo, s.load_run);
        ASSERT_EQ(load_transition_total(), total + (s.writes ? 1 : 0)) << "at frame " << s_frame_count;
        total = load_transition_total();
        if (!s.writes) continue;
        const LoadTransitionEntry e = newest();
        EXPECT_EQ(e.frame, uint32_t(s_frame_count));
        EXPECT_EQ(e.ticks_ms, uint32_t(s_ticks));
        EXPECT_EQ(e.reading, s.reading ? 1 : 0);
        EXPECT_EQ(e.loading, s.loading);
        EXPECT_EQ(e.turbo, s.turbo);
        EXPECT_EQ(e.load_run, s.load_run < 0 ? 0 : s.load_run > 65535 ? 65535 : s.load_run);
    }
}

TEST_F(LoadTransitions, TheLast512EntriesCanBeRead) {
    for (int i = 0; i < 700; ++i) load_transition_note(i & 1, 0, 0, i);
    const uint64_t total = load_transition_total();
    LoadTransitionEntry e{};
    ASSERT_EQ(load_transition_get(total - 512, &e), 1);
    EXPECT_EQ(e.load_run, 700 - 512);
    ASSERT_EQ(load_transition_get(total - 1, &e), 1);
    EXPECT_EQ(e.load_run, 699);
    EXPECT_EQ(load_transition_get(total - 513, &e), 0) << "overwritten";
    EXPECT_EQ(load_transition_get(total, &e), 0) << "not written yet";
    EXPECT_EQ(load_transition_get(total - 1, nullptr), 0);
}

// Entry n's fields all derive from n, so a copy mixing two entries shows.
TEST_F(LoadTransitions, AReaderThreadNeverSeesATornEntry) {
    constexpr uint32_t kWrites = 100000;
    const uint64_t base = load_transition_total();
    std::atomic<bool> started{false}, done{false};
    std::atomic<uint64_t> copies{0}, torn{0}, rounds{0};
    std::thread reader([&] {
        uint64_t k = 0;
        started.store(true, std::memory_order_release);
        while (!done.load(std::memory_order_acquire)) {
            rounds.fetch_add(1, std::memory_order_release);
            const uint64_t total = load_transition_total();
            if (total == base) continue;
            const uint64_t span = std::min<uint64_t>(total - base, LOAD_TRANSITION_ENTRIES);
            for (uint64_t n : {total - 1, total - span, total - 1 - (k++ % span)}) {
                LoadTransitionEntry e{};
                if (!load_transition_get(n, &e)) continue;
                copies.fetch_add(1, std::memory_order_relaxed);
                const uint32_t i = e.frame;
                if (e.ticks_ms != i * 3u || e.load_run != (i & 0xFFFF) || e.reading != (i & 1) ||
                    e.loading != ((i >> 1) & 1) || e.turbo != ((i >> 2) & 1))
                    torn.fetch_add(1, std::memory_order_relaxed);
            }
        }
    });
    while (!started.load(std::memory_order_acquire)) std::this_thread::yield();
    // The states change at every write: i and i + 1 always differ in bit 0.
    // Every 1024 writes the writer lets the reader round its loop once, so
    // that the two overlap however the threads are scheduled.
    for (uint32_t i = 0; i < kWrites; ++i) {
        if (i % 1024 == 0)
            for (const uint64_t seen = rounds.load(std::memory_order_acquire);
                 rounds.load(std::memory_order_acquire) == seen;)
                std::this_thread::yield();
        s_frame_count = i;
        s_ticks = uint64_t(i) * 3u;
        load_transition_note(i & 1, (i >> 1) & 1, (i >> 2) & 1, int(i & 0xFFFF));
    }
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_EQ(load_transition_total() - base, kWrites);
    EXPECT_EQ(torn.load(), 0u);
    EXPECT_GT(copies.load(), 0u);
}

// ---- the stack profile ------------------------------------------------------------------

std::string profile_text(int size) {
    std::string buffer(size_t(size), '\xAA');
    const int need = stack_profile_json(buffer.data(), size);
    buffer.resize(std::strlen(buffer.c_str()));
    EXPECT_GE(need, int(buffer.size()));
    return buffer;
}

// The host frames, counted on across the tests: n more of them, one
// sample at every multiple of 128. Returns the last frame.
uint64_t s_frame = 0;
uint64_t run_frames(uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) stack_profile_sample(++s_frame);
    return s_frame;
}
// Frames up to the next multiple of 128 (a sample on the last).
uint64_t run_to_sample() { return run_frames(128 - s_frame % 128); }

// Runs first: no sample yet.
TEST(StackProfile, BeforeTheFirstSampleItListsNone) {
    run_frames(5);
    JsonValue v;
    std::string error;
    ASSERT_TRUE(json_parse(profile_text(4096), &v, &error)) << error;
    EXPECT_EQ(v["now"]["f"].number, double(s_frame));
    EXPECT_EQ(v["count"].number, 0);
    EXPECT_EQ(v["samples"].items.size(), 0u);
}

TEST(StackProfile, TheLast512OfAThousandSamplesOldestFirst) {
    const uint64_t last = run_frames(128 * 1000 + 77);
    const uint64_t last_sample = last / 128 * 128;
    const int need = stack_profile_json(nullptr, 0);
    std::string text = profile_text(24 << 10);
    ASSERT_EQ(need, int(text.size()));
    JsonValue v;
    std::string error;
    ASSERT_TRUE(json_parse(text, &v, &error)) << error;
    EXPECT_EQ(v.keys, (std::vector<std::string>{"now", "max_kb", "stride", "count", "samples"}));
    EXPECT_EQ(v["now"]["f"].number, double(last));
    EXPECT_EQ(v["now"]["kb"].number, 0);
    EXPECT_EQ(v["max_kb"].number, 0);
    EXPECT_EQ(v["stride"].number, 128);
    EXPECT_EQ(v["count"].number, 512);
    const JsonValue &samples = v["samples"];
    ASSERT_EQ(samples.items.size(), 512u);
    for (size_t i = 0; i < 512; ++i) {
        ASSERT_EQ(samples[i]["f"].number, double(last_sample - 128 * (511 - i))) << "sample " << i;
        ASSERT_EQ(samples[i]["kb"].number, 0);
    }

    // One more sample: the index wraps, the oldest goes.
    const uint64_t next = run_to_sample();
    ASSERT_TRUE(json_parse(profile_text(24 << 10), &v, &error)) << error;
    ASSERT_EQ(v["samples"].items.size(), 512u);
    EXPECT_EQ(v["samples"][0]["f"].number, double(last_sample - 128 * 510));
    EXPECT_EQ(v["samples"][511]["f"].number, double(next));
}

TEST(StackProfile, ASmallBufferHoldsTheHeaderAndTheEnd) {
    const uint64_t last = run_frames(128 * 600);
    const int need = stack_profile_json(nullptr, 0);
    char buffer[100];
    std::memset(buffer, 0xAA, sizeof buffer);
    EXPECT_EQ(stack_profile_json(buffer, sizeof buffer), need);
    const std::string text = buffer;
    ASSERT_LT(text.size(), sizeof buffer);
    EXPECT_EQ(text.find("{\"now\":{\"f\":"), 0u);
    EXPECT_EQ(text.substr(text.size() - 13), "\"samples\":[]}") << text;
    JsonValue v;
    std::string error;
    ASSERT_TRUE(json_parse(text, &v, &error)) << error;
    EXPECT_EQ(v["count"].number, 512);  // the count of the whole profile
    EXPECT_GT(need, 512 * 16);

    // Cut inside the header, as snprintf cuts.
    char tiny[20];
    EXPECT_EQ(stack_profile_json(tiny, sizeof tiny), need);
    EXPECT_EQ(std::string(tiny), ("{\"now\":{\"f\":" + std::to_string(last) + ",\"kb\":0}").substr(0, 19));
}

// Every sample a reader lists is a whole one, in order, however the writer
// moves on meanwhile; the text always parses.
TEST(StackProfile, AReaderThreadSeesWholeSamples) {
    std::atomic<bool> started{false}, done{false};
    std::atomic<uint64_t> reads{0}, bad{0};
    std::thread reader([&] {
        std::string buffer(24 << 10, '\0');
        started.store(true, std::memory_order_release);
        while (!done.load(std::memory_order_acquire)) {
            stack_profile_json(buffer.data(), int(buffer.size()));
            JsonValue v;
            std::string error;
            if (!json_parse(buffer.c_str(), &v, &error)) {
                bad.fetch_add(1);
                continue;
            }
            const JsonValue &s = v["samples"];
            for (size_t i = 0; i < s.items.size(); ++i) {
                const double f = s[i]["f"].number;
                if (f <= 0 || double(uint64_t(f) / 128 * 128) != f || s[i]["kb"].number != 0 ||
                    (i && f <= s[i - 1]["f"].number))
                    bad.fetch_add(1);
            }
            reads.fetch_add(1);
        }
    });
    while (!started.load(std::memory_order_acquire)) std::this_thread::yield();
    run_frames(128 * 100000);
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_EQ(bad.load(), 0u);
    EXPECT_GT(reads.load(), 0u);
    std::printf("%llu profile reads\n", (unsigned long long)reads.load());
}

}  // namespace
