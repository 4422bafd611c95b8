// A tone through our own encoder (tools/xa_encoder.h, filter 0) comes out
// of the drive as a 44,100 Hz tone of the encoder's frequency: stereo at
// 37,800 Hz and mono at 18,900 Hz, about a second each, measured from the
// frames the SPU's CD-audio input received.
#include "audio_world.h"
#include "tests/support/wav_file.h"

using namespace audiotest;

namespace {

constexpr uint32_t kFirst = 20;
constexpr double kAmplitude = 16384.0;

struct ToneCase {
    const char *name;
    uint8_t coding;
    double hz;
    uint32_t sectors;  // about a second
};
void PrintTo(const ToneCase &c, std::ostream *os) { *os << c.name; }

class Tone : public AudioWorld, public ::testing::WithParamInterface<ToneCase> {};

TEST_P(Tone, DecodesAndResamplesToTheEncodersFrequency) {
    const ToneCase &c = GetParam();
    const bool stereo = c.coding & kXaCodingStereo;
    const int rate = xa_coding_rate(c.coding);
    const int per_sector = stereo ? kXaStereoFrames : kXaMonoSamples;
    std::vector<Bytes> image;
    for (uint32_t lba = 0; lba < kFirst; ++lba) image.push_back(data_sector(lba));
    for (uint32_t k = 0; k < c.sectors; ++k) {
        std::vector<int16_t> mono(static_cast<size_t>(per_sector)), samples;
        xa_tone(c.hz, rate, kAmplitude, uint64_t(k) * uint64_t(per_sector), per_sector, mono.data());
        for (int16_t v : mono) {
            samples.push_back(v);
            if (stereo) samples.push_back(v);
        }
        uint8_t data[kXaSectorBytes];
        xa_encode_sector(samples.data(), stereo, data);
        image.push_back(form2_sector(kFirst + k, CdSubheader{1, 0, kXaSubmode, c.coding}, data));
    }
    mount(write_sectors(scratch.path(), "tone.bin", image));
    const Frames frames = read_through(kFirst, kFirst + c.sectors - 1, kModeXa | 0x80);
    ASSERT_GT(frames.size(), 2u * 44100);
    const std::vector<int16_t> left = wav_file::left(frames);
    const wav_file::Measure m = wav_file::measure(left, 0, left.size());
    EXPECT_NEAR(m.hz, c.hz, 1.0);
    EXPECT_NEAR(m.rms, kAmplitude / std::sqrt(2.0), kAmplitude * 0.1) << "about half of full scale";
    for (size_t i = 0; i < left.size(); ++i) ASSERT_EQ(frames[2 * i + 1], left[i]) << "both channels, frame " << i;
}

INSTANTIATE_TEST_SUITE_P(Codings, Tone,
                         ::testing::Values(ToneCase{"stereo_37800", 0x01, 441.0, 19},
                                           ToneCase{"mono_18900", 0x04, 1234.0, 5}),
                         [](const ::testing::TestParamInfo<ToneCase> &i) { return std::string(i.param.name); });

} // namespace
