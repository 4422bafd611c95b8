// The XA-ADPCM decoder against a plain reference written here from the
// format's rules (it shares no code with the drive): sectors of random
// sound groups, any header bytes included, read by the stream with the
// XA-ADPCM bit on; the frames each coding yields; the histories that carry
// from sector to sector only while file, channel and coding stay; the
// notes of silent runs.
#include "audio_world.h"

using namespace audiotest;

namespace {

// ---- the reference ----

struct History {
    int32_t l1 = 0, l2 = 0, r1 = 0, r2 = 0;
};

int32_t clamp16(int64_t v) { return int32_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// Unit u of the group at `group`: 28 samples with the history (p1, p2).
void ref_unit(const uint8_t *group, int u, int32_t &p1, int32_t &p2, std::vector<int32_t> &out) {
    // Filters 0-3; the header's field has room for 4 to 7, which the
    // decoder masks to the four.
    static const int32_t pos[4] = {0, 60, 115, 98};
    static const int32_t neg[4] = {0, 0, -52, -55};
    const uint8_t header = group[4 + u];
    int shift = 12 - (header & 0x0F);
    if (shift < 0) shift = 0;
    const int f = (header >> 4) & 3;
    for (int j = 0; j < 28; ++j) {
        const uint8_t byte = group[16 + 4 * j + u / 2];
        const int nibble = (u % 2) ? byte >> 4 : byte & 0x0F;
        const int32_t n = nibble >= 8 ? nibble - 16 : nibble;
        const int64_t predicted = (int64_t(p1) * pos[f] + int64_t(p2) * neg[f] + 32) >> 6;
        const int32_t v = clamp16(int64_t(n) * (int64_t(1) << shift) + predicted);
        p2 = p1;
        p1 = v;
        out.push_back(v);
    }
}

// A sector's source frames (left, right) at its own rate.
Frames ref_decode(const Bytes &raw, bool stereo, History &h) {
    Frames frames;
    for (int g = 0; g < 18; ++g) {
        const uint8_t *group = &raw[24 + 128 * size_t(g)];
        if (stereo) {
            for (int k = 0; k < 4; ++k) {
                std::vector<int32_t> l, r;
                ref_unit(group, 2 * k, h.l1, h.l2, l);
                ref_unit(group, 2 * k + 1, h.r1, h.r2, r);
                for (int j = 0; j < 28; ++j) {
                    frames.push_back(int16_t(l[size_t(j)]));
                    frames.push_back(int16_t(r[size_t(j)]));
                }
            }
        } else {
            for (int u = 0; u < 8; ++u) {
                std::vector<int32_t> m;
                ref_unit(group, u, h.l1, h.l2, m);
                for (int32_t v : m) {
                    frames.push_back(int16_t(v));
                    frames.push_back(int16_t(v));
                }
            }
            h.r1 = h.l1;
            h.r2 = h.l2;
        }
    }
    return frames;
}

// Linear interpolation to 44,100 Hz within the sector.
Frames ref_resample(const Frames &src, int rate) {
    const int64_t n = int64_t(src.size() / 2);
    Frames out;
    int64_t i = 0, p = 0;
    while (i < n && out.size() / 2 < 9408) {
        const int64_t i1 = std::min(i + 1, n - 1);
        for (int c = 0; c < 2; ++c) {
            const int64_t a = src[size_t(2 * i + c)], b = src[size_t(2 * i1 + c)];
            out.push_back(int16_t(a + (b - a) * p / 44100));
        }
        p += rate;
        if (p >= 44100) {
            p -= 44100;
            ++i;
        }
    }
    return out;
}

Frames ref_sector(const Bytes &raw, History &h) {
    const uint8_t coding = raw[19];
    return ref_resample(ref_decode(raw, coding & 1, h), (coding & 0x04) ? 18900 : 37800);
}

// ---- the sectors ----

constexpr uint32_t kFirst = 20;
constexpr uint8_t kFile = 1, kChannel = 2;

// Random groups; the first group's headers also hold what the rules single
// out: ranges 13-15 (shift 0), filter fields 4-7, and every filter.
Bytes test_sector(uint32_t lba, uint8_t coding, Rng &rng, uint8_t channel = kChannel) {
    Bytes raw = random_xa_sector(lba, kFile, channel, coding, rng);
    const uint8_t headers[8] = {0x0D, 0x1E, 0x4F, 0x5C, 0x6D, 0x7E, 0x2A, 0x33};
    for (int u = 0; u < 8; ++u) raw[24 + 4 + size_t(u)] = headers[u];
    const uint32_t edc = cd_sector_edc(&raw[16], 2348 - 16);
    for (int i = 0; i < 4; ++i) raw[2348 + size_t(i)] = uint8_t(edc >> (8 * i));
    return raw;
}

class XaDecode : public AudioWorld {
protected:
    // `count` sectors of one stream from kFirst on, all of `coding`.
    std::vector<Bytes> stream_of(uint8_t coding, int count, uint32_t seed) {
        Rng rng{seed};
        std::vector<Bytes> all;
        for (int k = 0; k < count; ++k) all.push_back(test_sector(kFirst + uint32_t(k), coding, rng));
        return all;
    }
    Frames play(const std::vector<Bytes> &xa) {
        std::vector<Bytes> image;
        for (uint32_t lba = 0; lba < kFirst; ++lba) image.push_back(data_sector(lba));
        image.insert(image.end(), xa.begin(), xa.end());
        mount(write_sectors(scratch.path(), "xa.bin", image));
        return read_through(kFirst, kFirst + uint32_t(xa.size()) - 1, kModeXa | kModeDouble);
    }
};

struct CodingCase {
    const char *name;
    uint8_t coding;
    size_t frames;  // a sector's output frames at 44,100 Hz
};
void PrintTo(const CodingCase &c, std::ostream *os) { *os << c.name; }

class Codings : public XaDecode, public ::testing::WithParamInterface<CodingCase> {};

TEST_P(Codings, FramesAreBitIdenticalToTheReferenceAcrossAStream) {
    const std::vector<Bytes> xa = stream_of(GetParam().coding, 6, 0x9E3779B9u + GetParam().coding);
    const Frames got = play(xa);
    History h;
    Frames want;
    for (const Bytes &raw : xa) {
        const Frames one = ref_sector(raw, h);
        EXPECT_EQ(one.size() / 2, GetParam().frames);
        want.insert(want.end(), one.begin(), one.end());
    }
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want) << "first difference at sample "
                             << std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin();
    EXPECT_EQ(cdrom_xa_stream_active(), 1);
}

// Stereo 37,800 Hz: 2,016 source frames a sector become 2,352; mono has
// twice the frames, 18,900 Hz resamples by 7/3 instead of 7/6.
INSTANTIATE_TEST_SUITE_P(Rates, Codings,
                         ::testing::Values(CodingCase{"stereo_37800", 0x01, 2352}, CodingCase{"mono_37800", 0x00, 4704},
                                           CodingCase{"stereo_18900", 0x05, 4704}, CodingCase{"mono_18900", 0x04, 9408},
                                           // Bits 1, 6 and 7 are not looked at.
                                           CodingCase{"stereo_37800_other_bits", 0xC3, 2352}),
                         [](const ::testing::TestParamInfo<CodingCase> &i) { return std::string(i.param.name); });

// A sector whose coding byte differs from the one before starts from a zero
// history, whatever file and channel say; with the same coding it goes on
// from the previous sector's last samples.
TEST_F(XaDecode, TheHistoryCarriesOnlyWhileTheCodingStays) {
    Rng rng{12345};
    const Bytes a = test_sector(kFirst, 0x01, rng);
    const Bytes same = test_sector(kFirst + 1, 0x01, rng);
    Bytes other = same;
    other[19] = other[23] = 0xC1;  // stereo 37,800 Hz still, but another coding byte
    const uint32_t edc = cd_sector_edc(&other[16], 2348 - 16);
    for (int i = 0; i < 4; ++i) other[2348 + size_t(i)] = uint8_t(edc >> (8 * i));

    History carried;
    ref_sector(a, carried);
    History fresh;
    const Frames with_history = ref_sector(same, carried);
    const Frames without = ref_sector(other, fresh);
    ASSERT_NE(with_history, without) << "the first group's filters make the history show";

    const size_t a_frames = 2 * 2352;
    const Frames kept = play({a, same});
    ASSERT_EQ(kept.size(), 2 * a_frames);
    EXPECT_TRUE(Frames(kept.begin() + a_frames, kept.end()) == with_history);
    const Frames reset = play({a, other});
    ASSERT_EQ(reset.size(), 2 * a_frames);
    EXPECT_TRUE(Frames(reset.begin() + a_frames, reset.end()) == without);
}

// Another channel of the same file (filter off, so both play) also starts a
// new stream; so does Setfilter, between two sectors of one stream.
TEST_F(XaDecode, AnotherChannelOrASetfilterResetsTheHistory) {
    Rng rng{777};
    const Bytes a = test_sector(kFirst, 0x01, rng);
    const Bytes b = test_sector(kFirst + 1, 0x01, rng, kChannel + 1);
    History h;
    const Frames want_a = ref_sector(a, h);
    History fresh;
    const Frames want_b = ref_sector(b, fresh);
    const Frames got = play({a, b});
    ASSERT_EQ(got.size(), want_a.size() + want_b.size());
    EXPECT_TRUE(Frames(got.begin() + ptrdiff_t(want_a.size()), got.end()) == want_b);


    // One stream, with Setfilter written while the stream runs, between
    // its two sectors.
    const Bytes c = test_sector(kFirst + 1, 0x01, rng);
    std::vector<Bytes> image;
    for (uint32_t lba = 0; lba < kFirst; ++lba) image.push_back(data_sector(lba));
    image.push_back(a);
    image.push_back(c);
    mount(write_sectors(scratch.path(), "xa2.bin", image));
    acked_command(0x0E, {kModeXa | kModeDouble});
    setloc(kFirst);
    acked_command(0x1B);
    auto read_up_to = [](uint32_t lba) {
        return step_until([lba] {
            if (flag()) acknowledge();
            return cdrom_get_delivered_lba() == int32_t(lba);
        });
    };
    ASSERT_TRUE(read_up_to(kFirst));
    EXPECT_EQ(take_cd_frames().size(), want_a.size());
    acked_command(0x0D, {kFile, kChannel});
    EXPECT_EQ(cdrom_xa_stream_active(), 0) << "Setfilter resets the decoder";
    ASSERT_TRUE(read_up_to(kFirst + 1));
    History restart;
    EXPECT_TRUE(take_cd_frames() == ref_sector(c, restart));
}

// Runs of more than 63 silent frames, as the audio trace notes them: the
// LBA, and the length | first frame << 14 (plus 0x10000000 for the scan
// after resampling and volume).
std::vector<uint32_t> silent_runs(const Frames &f, uint32_t tag) {
    std::vector<uint32_t> runs;
    size_t start = 0, length = 0;
    for (size_t i = 0; i <= f.size() / 2; ++i) {
        if (i < f.size() / 2 && f[2 * i] == 0 && f[2 * i + 1] == 0) {
            if (length++ == 0) start = i;
            continue;
        }
        if (length > 63) runs.push_back((uint32_t(std::min<size_t>(length, 16383)) | uint32_t(start) << 14) + tag);
        length = 0;
    }
    return runs;
}

// A stereo sector of filter 0 and shift 0, each sample its nibble: frames
// 0-63 silent (a run of 64, noted), 64-99 sound, 100-162 silent (63, not
// noted), 163-199 sound, the rest silent.
TEST_F(XaDecode, RunsOfMoreThan63SilentFramesAreNotedBeforeAndAfterResampling) {
    uint8_t data[kXaSectorBytes] = {};
    for (int g = 0; g < 18; ++g)
        for (int u = 0; u < 8; ++u) data[128 * g + 4 + u] = 0x0C;
    for (int f = 0; f < 2016; ++f) {
        const bool sound = (f >= 64 && f < 100) || (f >= 163 && f < 200);
        const int g = f / 112, k = f % 112 / 28, j = f % 28;
        if (sound) data[128 * g + 16 + 4 * j + k] = 0x11;  // left and right: 1
    }
    const Bytes raw = form2_sector(kFirst, CdSubheader{kFile, kChannel, kXaSubmode, 0x01}, data);
    History h;
    const Frames decoded = ref_decode(raw, true, h);
    const Frames out = ref_resample(decoded, 37800);
    std::vector<uint32_t> want = silent_runs(decoded, 0);
    ASSERT_EQ(want, (std::vector<uint32_t>{64, 1816 | 200u << 14}));
    for (uint32_t r : silent_runs(out, 0x10000000)) want.push_back(r);
    ASSERT_EQ(want.size(), 5u) << "at 44,100 Hz the run of 63 lasts more than 63 frames";

    const uint64_t before = audio_trace_events_total();
    EXPECT_TRUE(play({raw}) == out);
    std::vector<uint32_t> got;
    for (const AudioTraceEvent &e : audio_events_since(before)) {
        if (e.kind != AUDIO_EVENT_XA_SECTOR) continue;
        EXPECT_EQ(e.value, int32_t(kFirst));
        got.push_back(e.extra);
    }
    EXPECT_EQ(got, want);
}

} // namespace
