// The SPU's snapshot record: 3,120 little-endian bytes, no header (machine
// snapshot section 9; sound RAM is section 10, copied whole). The CD-audio
// ring, the statistics and the event ring are not part of it.
//
//   0     512  the 256 registers
//   512  2544  voices 0-23, 106 bytes each: active (4), current block
//              address (4), repeat address (4), 28 decoded samples (56),
//              the previous block's last three (6), sample index (4),
//              pitch counter (4), last and second-last decoded sample (2+2),
//              block flags (1), envelope level (2), envelope counter (4),
//              phase (1), left sweep level (2) and counter (4), right sweep
//              level (2) and counter (4)
//   3056   64  transfer address (4), key-on count (4), end flags (4), key-on
//              and key-off latches (4+4), interrupt flag (1), noise
//              generator (2) and timer (4), reverb position (4) and phase
//              (1), held reverb inputs (4+4), reverb outputs (4+4), capture
//              position (4), main sweeps left and right: level (2) and
//              counter (4)
//
// A record is read whole into a copy and checked before anything live
// changes.
#include <cstdio>

#include "core/crc32.h"
#include "devices/spu_state.h"

namespace {

constexpr uint32_t kVoiceBytes = 106;
constexpr uint32_t kVoicesAt = 512;
constexpr uint32_t kGlobalsAt = kVoicesAt + SPU_VOICES * kVoiceBytes;
static_assert(kGlobalsAt == 3056 && kGlobalsAt + 64 == SPU_SNAPSHOT_BYTES, "the record's layout");

// A cursor over the record: the same visit writes and reads it.
struct Cursor {
    uint8_t *out = nullptr;
    const uint8_t *in = nullptr;
    uint32_t pos = 0;

    template <class T>
    void field(T &value) {
        static_assert(sizeof(T) <= 4, "the record holds fields of 1, 2 and 4 bytes");
        if (out) {
            const uint32_t v = uint32_t(value);
            for (uint32_t i = 0; i < sizeof(T); ++i) out[pos + i] = uint8_t(v >> (8 * i));
        } else if (in) {
            uint32_t v = 0;
            for (uint32_t i = 0; i < sizeof(T); ++i) v |= uint32_t(in[pos + i]) << (8 * i);
            value = T(v);
        }
        pos += sizeof(T);
    }
};

void visit_voice(Cursor &c, SpuVoice &v, SpuSweep (&sweep)[2]) {
    c.field(v.active);
    c.field(v.cur_addr);
    c.field(v.repeat_addr);
    for (int i = 0; i < 28; ++i) c.field(v.hist[3 + i]);
    for (int i = 0; i < 3; ++i) c.field(v.hist[i]);
    c.field(v.index);
    c.field(v.pitch_counter);
    c.field(v.adpcm_s1);
    c.field(v.adpcm_s2);
    c.field(v.flags);
    c.field(v.env_level);
    c.field(v.env_counter);
    c.field(v.phase);
    for (SpuSweep &s : sweep) {
        c.field(s.level);
        c.field(s.counter);
    }
}

void visit(Cursor &c, SpuState &s) {
    for (uint16_t &r : s.regs) c.field(r);
    for (int v = 0; v < SPU_VOICES; ++v) visit_voice(c, s.voices[v], s.voice_sweep[v]);
    c.field(s.transfer_addr);
    c.field(s.key_on_count);
    c.field(s.endx_latch);
    c.field(s.kon_latch);
    c.field(s.koff_latch);
    c.field(s.irq_flag);
    c.field(s.noise_lfsr);
    c.field(s.noise_timer);
    c.field(s.rev_cur);
    c.field(s.rev_phase);
    c.field(s.rev_in_hold_l);
    c.field(s.rev_in_hold_r);
    c.field(s.rev_out_l);
    c.field(s.rev_out_r);
    c.field(s.capture_pos);
    for (SpuSweep &m : s.main_sweep) {
        c.field(m.level);
        c.field(m.counter);
    }
}

// The reason of the last refusal, formatted here; null after a restore.
char s_refusal_text[160];
const char *s_refusal = nullptr;

template <class... Args>
const char *say(const char *format, Args... args) {
    std::snprintf(s_refusal_text, sizeof s_refusal_text, format, args...);
    return s_refusal_text;
}

// The fields the SPU uses as indexes, as the reason for refusing the record
// or null: a voice's sample index picks its interpolation points (0-28),
// its phase the envelope rule (0-3), and the capture position the cells of
// the four capture areas (even, 0-0x3FE).
const char *check(const SpuState &s) {
    for (int v = 0; v < SPU_VOICES; ++v) {
        const SpuVoice &voice = s.voices[v];
        if (voice.index < 0 || voice.index > 28)
            return say("voice %d's sample index %d is outside 0-28", v, int(voice.index));
        if (voice.phase > kRelease) return say("voice %d's envelope phase %u is not one of 0-3", v, unsigned(voice.phase));
    }
    if ((s.capture_pos & 1u) || s.capture_pos > 0x3FEu)
        return say("the capture position 0x%X is not an even offset up to 0x3FE", s.capture_pos);
    return nullptr;
}

uint8_t s_digest_record[SPU_SNAPSHOT_BYTES];

}  // namespace

extern "C" {

uint32_t spu_snapshot_bytes(void) { return SPU_SNAPSHOT_BYTES; }

void spu_snapshot_write(uint8_t *out) {
    if (!out) return;
    Cursor c;
    c.out = out;
    visit(c, g_spu);
}

int spu_snapshot_read(const uint8_t *data, uint32_t length) {
    if (!data) {
        s_refusal = "no record was given";
        return 0;
    }
    if (length != SPU_SNAPSHOT_BYTES) {
        s_refusal = say("the record is %u bytes, not %u", length, SPU_SNAPSHOT_BYTES);
        return 0;
    }
    SpuState next = g_spu;
    Cursor c;
    c.in = data;
    visit(c, next);
    if (const char *why = check(next)) {
        s_refusal = why;
        return 0;
    }
    s_refusal = nullptr;
    g_spu = next;
    return 1;
}

const char *spu_snapshot_refusal(void) { return s_refusal; }

void spu_snapshot_part_digests(uint32_t out[3]) {
    if (!out) return;
    spu_snapshot_write(s_digest_record);
    out[0] = crc32_compute(s_digest_record, kVoicesAt);
    out[1] = crc32_compute(s_digest_record + kVoicesAt, kGlobalsAt - kVoicesAt);
    out[2] = crc32_compute(s_digest_record + kGlobalsAt, SPU_SNAPSHOT_BYTES - kGlobalsAt);
}

}  // extern "C"
