// The audio trace across threads, as the host uses it: the audio device's
// thread counts tap 2 while the emulation thread counts the other taps,
// records events, reads the statistics and copies events, and a third
// thread (a debug reader) reads both as they grow. Run under
// ThreadSanitizer (tools/test.sh --tsan) this shows the trace free of data
// races; here every record a reader copies from behind the head must be
// whole, and the totals must add up.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "devices/audio_trace.h"

namespace {

constexpr int kHostCalls = 4000;
constexpr int kHostFrames = 256;
constexpr uint32_t kEvents = 200000;  // fewer than the ring holds: nothing is overwritten
constexpr int kEmuFrames = 16;
constexpr uint32_t kEventsPerHostFrame = 100;

// What event seq carries, so that a reader can tell a whole record.
uint32_t extra_of(uint64_t seq) { return uint32_t(seq * 2654435761u) ^ 0x5EEDu; }

// A record behind the head as the emulation thread wrote it; empty when
// whole, else what is wrong.
std::string check_record(const AudioTraceEvent &e, uint64_t expected_seq) {
    if (e.seq != expected_seq) return "seq " + std::to_string(e.seq) + " for " + std::to_string(expected_seq);
    if (e.kind != AUDIO_EVENT_SPU_WRITE || e.zero != 0) return "kind of " + std::to_string(e.seq);
    if (uint64_t(uint32_t(e.value)) != e.seq) return "value of " + std::to_string(e.seq);
    if (e.extra != extra_of(e.seq)) return "extra of " + std::to_string(e.seq);
    if (e.tap0_frames != (e.seq + 1) * kEmuFrames) return "tap 0 count of " + std::to_string(e.seq);
    if (e.frame != e.seq / kEventsPerHostFrame) return "frame of " + std::to_string(e.seq);
    return "";
}

// Copies the newest events and checks each, in order.
std::string check_copy(std::vector<AudioTraceEvent> &buffer, uint64_t &copied) {
    const uint32_t n = audio_trace_events_get(buffer.data(), uint32_t(buffer.size()));
    if (n == 0) return "";
    for (uint32_t i = 0; i < n; ++i) {
        const std::string why = check_record(buffer[i], buffer[0].seq + i);
        if (!why.empty()) return why;
    }
    copied += n;
    return "";
}

TEST(AudioTraceThreads, TapsStatsAndEventsAcrossThreads) {
    audio_trace_init();
    std::atomic<bool> start{false}, emulation_done{false};

    // The audio device's pull callback: every other frame has sound, every
    // fourth is loud.
    std::thread audio([&] {
        int16_t frames[2 * kHostFrames];
        for (int j = 0; j < kHostFrames; ++j) {
            frames[2 * j] = int16_t((j % 2) ? ((j % 4 == 1) ? 1000 : 10) : 0);
            frames[2 * j + 1] = int16_t((j % 4 == 1) ? -2000 : 0);
        }
        while (!start.load()) {}
        for (int i = 0; i < kHostCalls; ++i) audio_trace_pcm(AUDIO_TAP_HOST_OUT, frames, kHostFrames);
    });

    // A reader elsewhere: statistics never go back, copied records are whole.
    std::string reader_fault;
    uint64_t reader_copied = 0;
    std::thread reader([&] {
        std::vector<AudioTraceEvent> buffer(512);
        AudioTraceStats last{};
        while (!start.load()) {}
        while (reader_fault.empty()) {
            const bool last_round = emulation_done.load();
            AudioTraceStats s;
            audio_trace_get_stats(&s);
            for (int t = 0; t < AUDIO_TRACE_TAPS; ++t)
                if (s.frames[t] < last.frames[t] || s.frames_with_sound[t] < last.frames_with_sound[t])
                    reader_fault = "tap " + std::to_string(t) + " went back";
            if (s.events < last.events) reader_fault = "the event count went back";
            last = s;
            if (reader_fault.empty()) reader_fault = check_copy(buffer, reader_copied);
            if (last_round) break;
        }
    });

    // The emulation thread.
    start.store(true);
    int16_t spu[2 * kEmuFrames];
    for (int j = 0; j < 2 * kEmuFrames; ++j) spu[j] = int16_t(j * 100 - 1500);
    std::vector<AudioTraceEvent> buffer(64);
    uint64_t main_copied = 0;
    std::string main_fault;
    for (uint32_t i = 0; i < kEvents && main_fault.empty(); ++i) {
        if (i % kEventsPerHostFrame == 0) audio_trace_note_frame(i / kEventsPerHostFrame);
        audio_trace_pcm(AUDIO_TAP_SPU_OUT, spu, kEmuFrames);
        audio_trace_pcm(AUDIO_TAP_CD_IN, spu, 1);
        audio_trace_pcm(AUDIO_TAP_VOICE_MIX, spu + 2, 2);
        audio_trace_event(AUDIO_EVENT_SPU_WRITE, int32_t(i), extra_of(i));
        if (i % 1000 == 999) {
            AudioTraceStats s;
            audio_trace_get_stats(&s);
            if (s.events != i + 1) main_fault = "the emulation thread's own events";
            if (main_fault.empty()) main_fault = check_copy(buffer, main_copied);
        }
    }
    emulation_done.store(true);
    audio.join();
    reader.join();
    ASSERT_EQ(main_fault, "");
    ASSERT_EQ(reader_fault, "");
    EXPECT_GT(main_copied, 0u);
    EXPECT_GT(reader_copied, 0u);

    AudioTraceStats s;
    audio_trace_get_stats(&s);
    EXPECT_EQ(s.frames[AUDIO_TAP_HOST_OUT], uint64_t(kHostCalls) * kHostFrames);
    EXPECT_EQ(s.frames_with_sound[AUDIO_TAP_HOST_OUT], uint64_t(kHostCalls) * kHostFrames / 2);
    EXPECT_EQ(s.loud_frames[AUDIO_TAP_HOST_OUT], uint64_t(kHostCalls) * kHostFrames / 4);
    EXPECT_EQ(s.peak[AUDIO_TAP_HOST_OUT], 2000);
    EXPECT_EQ(s.frames[AUDIO_TAP_SPU_OUT], uint64_t(kEvents) * kEmuFrames);
    EXPECT_EQ(s.frames[AUDIO_TAP_CD_IN], uint64_t(kEvents));
    EXPECT_EQ(s.frames[AUDIO_TAP_VOICE_MIX], uint64_t(kEvents) * 2);
    EXPECT_EQ(s.peak[AUDIO_TAP_SPU_OUT], 1600) << "the largest of -1500 .. 1600";
    EXPECT_EQ(s.events, uint64_t(kEvents));
    EXPECT_EQ(audio_trace_events_total(), uint64_t(kEvents));
}

}  // namespace
