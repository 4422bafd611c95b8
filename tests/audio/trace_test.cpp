// The audio trace on one thread: what a tap counts, the tap rates, the
// event ring and its counters, the reset, and the events the SPU, the
// CD-audio ring and the DMA controller record through the bus.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_cycles.h"
#include "core/psx_runtime.h"
#include "core/timers.h"
#include "devices/audio_trace.h"
#include "devices/dma.h"
#include "devices/spu.h"
#include "gpu/gpu.h"
#include "gpu/gpu_render.h"
#include "tests/support/zero_bios.h"

namespace {

// Every byte is preset to 0x5A, so a field that audio_trace_get_stats leaves unwritten shows up as
// garbage instead of passing as a zero. The whole-struct memcmp in the reset test leans on this.
AudioTraceStats stats() {
    AudioTraceStats s;
    std::memset(&s, 0x5A, sizeof s);
    audio_trace_get_stats(&s);
    return s;
}

// Makes room for count events, then shrinks to the number actually copied, so size() of the result
// is the return value of audio_trace_events_get.
std::vector<AudioTraceEvent> events(uint32_t count) {
    std::vector<AudioTraceEvent> e(count);
    e.resize(audio_trace_events_get(e.data(), count));
    return e;
}

// The trace is state shared by the whole process, so each test starts from a fresh init. The host
// tap's rate is put back separately, because the rate test leaves it at 48000 and expects 44100 at
// its own start.
class AudioTrace : public ::testing::Test {
protected:
    void SetUp() override { audio_trace_init(); }
    void TearDown() override { audio_trace_set_tap_rate(AUDIO_TAP_HOST_OUT, AUDIO_TRACE_DEFAULT_RATE); }
};

// ---- taps ---------------------------------------------------------------------------------

struct TapCase {
    // Becomes the suffix of the generated test name, so it must be unique and hold only letters,
    // digits and underscores.
    const char *name;
    int tap;
    std::vector<int16_t> frames; // left, right
    // Kept apart from frames.size() so that a count of 0 or -1 can be passed along with a valid
    // buffer.
    int count;                   // frames handed over
    bool null_buffer;
    // What tap `tap` counts (every other tap stays at 0).
    uint64_t frames_counted, with_sound, loud;
    // The largest magnitude on either side. It is wider than a sample because -32768 gives 32768,
    // which does not fit in int16_t.
    int32_t peak;
};

// A frame has sound when either side is nonzero and is loud when either side's magnitude is above
// 256. In mixed_frames, (1, 0) has sound only, (0, 0) is silent, and (-300, 40) and (0, 32767) are
// loud: 4 frames, 3 with sound, 2 loud, peak 32767.
const TapCase kTapCases[] = {
    {"full_negative_is_loud_and_32768", 0, {-32768, 0}, 1, false, 1, 1, 1, 32768},
    {"256_has_sound_but_is_not_loud", 1, {256, -256}, 1, false, 1, 1, 0, 256},
    {"257_on_the_right_is_loud", 3, {0, -257}, 1, false, 1, 1, 1, 257},
    {"silence_counts_frames_only", 2, {0, 0, 0, 0, 0, 0}, 3, false, 3, 0, 0, 0},
    {"mixed_frames", 2, {1, 0, 0, 0, -300, 40, 0, 32767}, 4, false, 4, 3, 2, 32767},
    {"tap_4_is_no_tap", 4, {1000, 1000}, 1, false, 0, 0, 0, 0},
    {"tap_minus_1_is_no_tap", -1, {1000, 1000}, 1, false, 0, 0, 0, 0},
    {"null_buffer", 0, {}, 1, true, 0, 0, 0, 0},
    {"count_0", 0, {1000, 1000}, 0, false, 0, 0, 0, 0},
    {"count_negative", 0, {1000, 1000}, -1, false, 0, 0, 0, 0},
};

class Taps : public AudioTrace, public ::testing::WithParamInterface<TapCase> {};

TEST_P(Taps, CountFramesSoundLoudnessAndPeak) {
    const TapCase &c = GetParam();
    audio_trace_pcm(c.tap, c.null_buffer ? nullptr : c.frames.data(), c.count);
    const AudioTraceStats s = stats();
    // Looks at all taps, so a count that lands on the wrong one fails too. For taps 4 and -1 no
    // index matches, and zeros are expected everywhere.
    for (int t = 0; t < AUDIO_TRACE_TAPS; ++t) {
        const bool mine = t == c.tap;
        EXPECT_EQ(s.frames[t], mine ? c.frames_counted : 0u) << "tap " << t;
        EXPECT_EQ(s.frames_with_sound[t], mine ? c.with_sound : 0u) << "tap " << t;
        EXPECT_EQ(s.loud_frames[t], mine ? c.loud : 0u) << "tap " << t;
        EXPECT_EQ(s.peak[t], mine ? c.peak : 0) << "tap " << t;
        // The single-tap getter must agree with the frame count in the statistics.
        EXPECT_EQ(audio_trace_tap_total(t), s.frames[t]);
    }
    EXPECT_EQ(s.events, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, Taps, ::testing::ValuesIn(kTapCases),
                         [](const ::testing::TestParamInfo<TapCase> &i) { return std::string(i.param.name); });

// The second call peaks at only 100 and must not lower the 5000 from the first. Frames add up as 2
// + 1, frames with sound as 1 + 1, and only the first frame is loud.
TEST_F(AudioTrace, TapsAddUpAndKeepTheLargestPeak) {
    const int16_t loud[] = {-5000, 4000, 0, 0};
    const int16_t quiet[] = {100, -100};
    audio_trace_pcm(0, loud, 2);
    audio_trace_pcm(0, quiet, 1);
    const AudioTraceStats s = stats();
    EXPECT_EQ(s.frames[0], 3u);
    EXPECT_EQ(s.frames_with_sound[0], 2u);
    EXPECT_EQ(s.loud_frames[0], 1u);
    EXPECT_EQ(s.peak[0], 5000);
    // A tap out of range reads as 0.
    EXPECT_EQ(audio_trace_tap_total(7), 0u);
    EXPECT_EQ(audio_trace_tap_total(-1), 0u);
}

TEST_F(AudioTrace, TapRates) {
    for (int t = 0; t < AUDIO_TRACE_TAPS; ++t) EXPECT_EQ(audio_trace_tap_rate(t), 44100u);
    // Reading the rate of a tap out of range gives the default of 44100.
    EXPECT_EQ(audio_trace_tap_rate(7), 44100u);
    EXPECT_EQ(audio_trace_tap_rate(-1), 44100u);
    audio_trace_set_tap_rate(AUDIO_TAP_HOST_OUT, 48000);
    EXPECT_EQ(audio_trace_tap_rate(AUDIO_TAP_HOST_OUT), 48000u);
    audio_trace_set_tap_rate(AUDIO_TAP_HOST_OUT, 0);
    EXPECT_EQ(audio_trace_tap_rate(AUDIO_TAP_HOST_OUT), 48000u) << "a rate of 0 is ignored";
    // Setting a tap out of range changes nothing: tap 7 still reads 44100, and so does a real tap
    // that was not set.
    audio_trace_set_tap_rate(7, 22050);
    EXPECT_EQ(audio_trace_tap_rate(7), 44100u);
    EXPECT_EQ(audio_trace_tap_rate(AUDIO_TAP_SPU_OUT), 44100u);
}

TEST_F(AudioTrace, DumpingATapIsNotAvailable) { EXPECT_EQ(audio_trace_dump_wav(0, "out.wav", -1, 0), -1); }

// ---- events -------------------------------------------------------------------------------

TEST_F(AudioTrace, HostEventsMoveTheirCountersAndWaterMarks) {
    EXPECT_EQ(stats().queue_low, 0) << "none recorded yet";
    audio_trace_event(AUDIO_EVENT_PUMP, 735, 300);
    audio_trace_event(AUDIO_EVENT_PUMP, 735, 100);
    audio_trace_event(AUDIO_EVENT_PUMP, 735, 700);
    audio_trace_event(AUDIO_EVENT_PUMP_SKIP, 8192, 0);
    audio_trace_event(AUDIO_EVENT_PUMP_SKIP, 8192, 0);
    audio_trace_event(AUDIO_EVENT_UNDERRUN, 0, 1);
    audio_trace_event(AUDIO_EVENT_MUTE, 1764, 0);
    audio_trace_event(AUDIO_EVENT_UNMUTE, 1764, 2);
    audio_trace_event(AUDIO_EVENT_UNMUTE, 1764, 0);
    // Kinds without counters.
    for (int kind : {1, 7, 8, 9, 10, 11}) audio_trace_event(kind, 1, 0x7FFFFFFF);
    const AudioTraceStats s = stats();
    EXPECT_EQ(s.pump_calls, 3u);
    // The water marks follow the extra argument of the pump events (300, 100, 700), not their
    // value. The kinds without counters carried 0x7FFFFFFF there, so counting one of them as a
    // pump would push this far above 700.
    EXPECT_EQ(s.queue_high, 700);
    EXPECT_EQ(s.queue_low, 100);
    EXPECT_EQ(s.pump_skips, 2u);
    EXPECT_EQ(s.underruns, 1u);
    EXPECT_EQ(s.mutes, 1u);
    EXPECT_EQ(s.unmutes, 2u);
    // Every event counts here, with or without a counter of its own: 3 pumps, 2 skips, 1 underrun,
    // 1 mute, 2 unmutes and 6 other kinds make 15.
    EXPECT_EQ(s.events, 15u);
    EXPECT_EQ(audio_trace_events_total(), 15u);
}

TEST_F(AudioTrace, AnEventCarriesTheTap0CountAndTheNotedFrame) {
    const int16_t frames[200] = {};
    audio_trace_pcm(AUDIO_TAP_SPU_OUT, frames, 100);
    audio_trace_note_frame(42);
    audio_trace_event(AUDIO_EVENT_TURBO_SINK, 1234, 0);
    // The tap 0 count stamped on an event is a running total, so the second event must carry 100 +
    // 7 = 107.
    audio_trace_pcm(AUDIO_TAP_SPU_OUT, frames, 7);
    audio_trace_note_frame(43);
    audio_trace_event(AUDIO_EVENT_XA_SECTOR, -5, 0xABC0123u);
    const std::vector<AudioTraceEvent> e = events(10);
    ASSERT_EQ(e.size(), 2u) << "10 asked, 2 recorded";
    EXPECT_EQ(e[0].seq, 0u);
    EXPECT_EQ(e[0].tap0_frames, 100u);
    EXPECT_EQ(e[0].frame, 42u);
    EXPECT_EQ(e[0].kind, AUDIO_EVENT_TURBO_SINK);
    EXPECT_EQ(e[0].zero, 0u);
    EXPECT_EQ(e[0].value, 1234);
    EXPECT_EQ(e[0].extra, 0u);
    EXPECT_EQ(e[1].seq, 1u);
    EXPECT_EQ(e[1].tap0_frames, 107u);
    EXPECT_EQ(e[1].frame, 43u);
    EXPECT_EQ(e[1].kind, AUDIO_EVENT_XA_SECTOR);
    EXPECT_EQ(e[1].value, -5);
    EXPECT_EQ(e[1].extra, 0xABC0123u);
}

TEST_F(AudioTrace, CopiesAtMostWhatWasRecorded) {
    for (int i = 0; i < 3; ++i) audio_trace_event(AUDIO_EVENT_SPU_WRITE, i, 0);
    std::vector<AudioTraceEvent> e = events(10);
    ASSERT_EQ(e.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(e[i].value, i) << "oldest first";
    // When fewer are asked for than exist, the oldest are left out: of values 0, 1, 2 a request
    // for two returns 1, 2.
    e = events(2);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].value, 1) << "the newest two";
    EXPECT_EQ(e[1].value, 2);
    AudioTraceEvent one;
    // A null destination or a count of 0 copies nothing and returns 0.
    EXPECT_EQ(audio_trace_events_get(nullptr, 10), 0u);
    EXPECT_EQ(audio_trace_events_get(&one, 0), 0u);
}

TEST_F(AudioTrace, AfterAWrapTheCopyHoldsTheNewestOldestFirst) {
    // Two more than the ring holds, so events 0 and 1 are overwritten and the oldest survivor has
    // seq 2.
    const uint32_t total = AUDIO_TRACE_EVENT_RING + 2;
    for (uint32_t i = 0; i < total; ++i) audio_trace_event(AUDIO_EVENT_SPU_WRITE, int32_t(i), ~i);
    EXPECT_EQ(audio_trace_events_total(), uint64_t(total));
    // Asks for five more than the ring can hold; the result is capped at the ring size.
    std::vector<AudioTraceEvent> e = events(AUDIO_TRACE_EVENT_RING + 5);
    ASSERT_EQ(e.size(), size_t(AUDIO_TRACE_EVENT_RING));
    for (uint32_t k = 0; k < e.size(); ++k) {
        // Slot k of the copy holds event k + 2. Value and extra are both derived from the same
        // index, so a record mixed from two events would fail.
        ASSERT_EQ(e[k].seq, uint64_t(k + 2)) << k;
        ASSERT_EQ(e[k].value, int32_t(k + 2)) << k;
        ASSERT_EQ(e[k].extra, ~(k + 2)) << k;
    }
    e = events(4);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].value, int32_t(total - 4));
    EXPECT_EQ(e[3].value, int32_t(total - 1));
}

TEST_F(AudioTrace, InitResetsTapsHeadFrameAndCounters) {
    const int16_t frames[] = {-32768, 500};
    for (int t = 0; t < AUDIO_TRACE_TAPS; ++t) audio_trace_pcm(t, frames, 1);
    audio_trace_note_frame(99);
    // Runs through the kinds so that counters and both water marks have something to clear; the
    // extra of 50 is what the low water check further down must not see again.
    for (int kind = 1; kind <= 11; ++kind) audio_trace_event(kind, 1, 50);
    audio_trace_init();

    AudioTraceStats s = stats();
    AudioTraceStats zero;
    // memcmp compares padding as well, so this side is cleared with memset rather than by an
    // initializer.
    std::memset(&zero, 0, sizeof zero);
    EXPECT_EQ(std::memcmp(&s, &zero, sizeof s), 0) << "every field 0, the low water included";
    EXPECT_EQ(audio_trace_events_total(), 0u);
    EXPECT_TRUE(events(10).empty());

    audio_trace_event(AUDIO_EVENT_PUMP, 735, 500);
    s = stats();
    // A low water kept from before the init would still be 50, since 500 is higher.
    EXPECT_EQ(s.queue_low, 500) << "the low water started again from none";
    EXPECT_EQ(s.queue_high, 500);
    const std::vector<AudioTraceEvent> e = events(10);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].seq, 0u);
    EXPECT_EQ(e[0].frame, 0u);
    EXPECT_EQ(e[0].tap0_frames, 0u);
}

// ---- what the devices record, through the bus ----------------------------------------------

class DeviceEvents : public ::testing::Test {
protected:
    // The trace is reset last, so anything the device setup records is dropped and the tests see
    // only events they cause. A failed assertion here is fatal, and gtest then skips the test
    // body.
    void SetUp() override {
        const std::string bios = zero_bios_file();
        ASSERT_FALSE(bios.empty());
        memory_init(bios.c_str());
        // The BIOS image is a temporary file, needed only until memory_init returns.
        unlink(bios.c_str());
        psx_cycles_reset_for_boot();
        timers_init();
        interrupts_init();
        gr_set_backend(0);
        gpu_set_power_on_video_mode(0);
        gpu_init();
        dma_init();
        spu_init();
        audio_trace_init();
    }
};

TEST_F(DeviceEvents, SpuRegisterWritesAreKind1) {
    psx_write_half(0x1F801D80u, 0x3FFF);  // main volume left
    psx_write_half(0x1F801DAAu, 0xC000);  // SPUCNT
    const std::vector<AudioTraceEvent> e = events(10);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].kind, AUDIO_EVENT_SPU_WRITE);
    // The value field is signed, so it is cast back to compare it with an unsigned guest address.
    EXPECT_EQ(uint32_t(e[0].value), 0x1F801D80u) << "the guest address";
    EXPECT_EQ(e[0].extra, 0x3FFFu) << "the value";
    EXPECT_EQ(uint32_t(e[1].value), 0x1F801DAAu);
    EXPECT_EQ(e[1].extra, 0xC000u);
}

TEST_F(DeviceEvents, CdAudioPushesAreKind7) {
    std::vector<int16_t> frames(2 * 150, 1);
    // Moves the clock off its starting point, so an event stamped with a constant 0 would not
    // match.
    psx_advance_cycles(1000);
    const uint32_t first = uint32_t(psx_get_cycle_count());
    spu_cd_audio_push(frames.data(), 100);
    psx_advance_cycles(768);
    spu_cd_audio_push(frames.data(), 50);
    const std::vector<AudioTraceEvent> e = events(10);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].kind, AUDIO_EVENT_CD_PUSH);
    EXPECT_EQ(uint32_t(e[0].value), first) << "the guest cycle";
    EXPECT_EQ(e[0].extra, 100u) << "frames in the ring";
    EXPECT_EQ(uint32_t(e[1].value), first + 768);
    // The extra is the fill of the ring after the push, not the size of the push: 100 + 50 = 150.
    EXPECT_EQ(e[1].extra, 150u);
    EXPECT_EQ(audio_trace_tap_total(AUDIO_TAP_CD_IN), 150u);
}

// Channel 4 from RAM into sound RAM at the transfer address, then back:
// the controller notes the words moved and the start address.
TEST_F(DeviceEvents, SpuDmaTransfersAreKinds8And11) {
    uint8_t *ram = memory_get_ram_ptr();
    for (uint32_t i = 0; i < 4; ++i) {
        // Four distinct words, 0x11111111 to 0x44444444, so a later check can tell which one
        // arrived.
        const uint32_t w = 0x11111111u * (i + 1);
        std::memcpy(ram + 0x8000 + 4 * i, &w, 4);
    }
    // The register takes the sound RAM address in units of 8 bytes, so 0x1000 is written as 0x200.
    psx_write_half(0x1F801DA6u, 0x1000 / 8);  // transfer address
    psx_write_word(DMA_REG_DPCR, 0x000B0000u); // channel 4 enabled
    // An address in the cached KSEG0 segment. The event is expected to carry 0x8000, with the
    // segment bit dropped.
    psx_write_word(DMA_REG_BASE + 0x40, 0x80008000u);
    psx_write_word(DMA_REG_BASE + 0x44, 0x00010004u);  // one block of four words
    psx_write_word(DMA_REG_BASE + 0x48, 0x01000201u);  // from RAM, block mode, start
    uint32_t word;
    // 0x100C is 0x1000 + 3 * 4, the last of the four words, so finding it there shows that the
    // block was carried to its end.
    std::memcpy(&word, spu_get_ram() + 0x100C, 4);
    EXPECT_EQ(word, 0x44444444u) << "the data reached sound RAM";

    // Sets the transfer address to 0x1000 again, so that reading back starts at the first word
    // written and not where the first transfer ended.
    psx_write_half(0x1F801DA6u, 0x1000 / 8);
    psx_write_word(DMA_REG_BASE + 0x40, 0x9000u);
    psx_write_word(DMA_REG_BASE + 0x44, 0x00010002u);
    psx_write_word(DMA_REG_BASE + 0x48, 0x01000200u);  // to RAM
    // Only two words come back, to 0x9000 and 0x9004; the second must be 0x22222222.
    std::memcpy(&word, ram + 0x9004, 4);
    EXPECT_EQ(word, 0x22222222u);

    std::vector<AudioTraceEvent> dma;
    // The writes to the transfer address register are recorded as SPU writes too, so they are
    // filtered out to leave one event per transfer.
    for (const AudioTraceEvent &e : events(64))
        if (e.kind != AUDIO_EVENT_SPU_WRITE) dma.push_back(e);
    ASSERT_EQ(dma.size(), 2u);
    EXPECT_EQ(dma[0].kind, AUDIO_EVENT_DMA_TO_SPU);
    EXPECT_EQ(dma[0].value, 4) << "words";
    EXPECT_EQ(dma[0].extra, 0x8000u) << "the start address";
    EXPECT_EQ(dma[1].kind, AUDIO_EVENT_DMA_FROM_SPU);
    EXPECT_EQ(dma[1].value, 2);
    EXPECT_EQ(dma[1].extra, 0x9000u);
}

}  // namespace
