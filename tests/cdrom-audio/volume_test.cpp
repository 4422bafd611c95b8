// The CD-audio volume matrix: unity passes samples unchanged; 0xFF, 0xFF,
// 0, 0 carries the left input into both outputs at almost double gain,
// clamped; pending volumes act only once bank 3's bit-5 write applies them,
// and cdrom_init keeps them; the vector code of the matrix and of the peak
// search equals the per-frame formulas.
#include "cdda_world.h"

using namespace audiotest;

namespace {

int16_t clamp16(int32_t v) { return int16_t(std::min(std::max(v, -32768), 32767)); }

// The matrix by its formula, one frame at a time.
Frames scaled(const Frames &in, uint8_t ll, uint8_t lr, uint8_t rl, uint8_t rr) {
    Frames out(in.size());
    for (size_t i = 0; i + 1 < in.size(); i += 2) {
        const int32_t l = in[i], r = in[i + 1];
        out[i] = clamp16(((ll * l) >> 7) + ((rl * r) >> 7));
        out[i + 1] = clamp16(((lr * l) >> 7) + ((rr * r) >> 7));
    }
    return out;
}

class Volume : public CddaWorld {
protected:
    // The frames of the first `sectors` sectors of track 2.
    Frames play_track2(uint32_t sectors) {
        const uint64_t at = play(0x02);
        serve_sectors_from(at, sectors);
        return take_cd_frames();
    }
};

TEST_F(Volume, UnityPassesSamplesUnchanged) {
    EXPECT_TRUE(play_track2(4) == image_frames(kTrack2, 4));
}

TEST_F(Volume, LeftIntoBothAtAlmostDoubleGainClamped) {
    set_volumes(0xFF, 0xFF, 0x00, 0x00);
    const Frames got = play_track2(4);
    const Frames in = image_frames(kTrack2, 4);
    EXPECT_TRUE(got == scaled(in, 0xFF, 0xFF, 0, 0));
    bool clamped = false;
    for (size_t i = 0; i < in.size(); i += 2) {
        ASSERT_EQ(got[i], got[i + 1]);
        clamped = clamped || got[i] == 32767 || got[i] == -32768;
    }
    EXPECT_TRUE(clamped) << "the track's loud samples clamp";
    EXPECT_EQ(got[2 * 10], clamp16(in[2 * 10] * 255 >> 7));
}

TEST_F(Volume, PendingVolumesActOnlyOnceApplied) {
    write_pending_volumes(0x40, 0x00, 0x00, 0x40);
    apply_volumes(0x1F);  // bank 3's register 3 without bit 5
    const uint64_t at = play(0x02);
    serve_sectors_from(at, 2);
    EXPECT_TRUE(take_cd_frames() == image_frames(kTrack2, 2)) << "not applied yet";
    apply_volumes(0x20);
    serve_sectors_from(at, 4);
    EXPECT_TRUE(take_cd_frames() == scaled(image_frames(kTrack2 + 2, 2), 0x40, 0, 0, 0x40));

    mount(disc);  // cdrom_init keeps the volumes
    EXPECT_TRUE(play_track2(1) == scaled(image_frames(kTrack2, 1), 0x40, 0, 0, 0x40));
}

// The swap matrix, each side at unity into the other.
TEST_F(Volume, TheMatrixCrossesChannels) {
    set_volumes(0x00, 0x80, 0x80, 0x00);
    const Frames got = play_track2(1);
    const Frames in = image_frames(kTrack2, 1);
    for (size_t i = 0; i < in.size(); i += 2) {
        ASSERT_EQ(got[i], in[i + 1]);
        ASSERT_EQ(got[i + 1], in[i]);
    }
}

// The vector code against the formulas, on random frames (the extremes
// included) and volumes, at lengths that leave every remainder.
TEST(VolumeVector, MatrixAndPeakEqualThePerFrameFormulas) {
    Rng rng{0xC0FFEEu};
    for (int count : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 588, 2352, 9408}) {
        for (int round = 0; round < 8; ++round) {
            Frames in(2 * size_t(count));
            for (int16_t &v : in) {
                const uint32_t r = rng.next();
                v = (r & 0xF) == 0 ? int16_t(-32768) : (r & 0xF) == 1 ? int16_t(32767) : int16_t(r >> 16);
            }
            uint8_t vol[4];
            for (uint8_t &v : vol) v = rng.byte();
            if (round == 0) vol[0] = vol[1] = vol[2] = vol[3] = 0xFF;
            Frames got = in;
            cdrom_audio_apply_volume(got.data(), count, vol);
            ASSERT_TRUE(got == scaled(in, vol[0], vol[1], vol[2], vol[3])) << count << " frames, round " << round;

            int peak = 0;
            for (int i = 0; i < count; ++i) peak = std::max(peak, std::abs(int(in[2 * size_t(i)])));
            ASSERT_EQ(cdrom_audio_left_peak(in.data(), count), std::min(peak, 0x7FFF)) << count << " frames";
        }
    }
}

} // namespace
