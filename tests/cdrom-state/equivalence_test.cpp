// A section saved at divisor 1 with no interrupt outstanding and read at
// the same cycle into a freshly initialised drive with the same image:
// over the next 200 sectors the drive raises the same interrupts with the
// same bytes, gives the same data and pushes the same audio frames at the
// same cycles as the run that was never saved. Once during a read stream
// that interleaves XA audio and data sectors, once during CD-DA play in
// report mode.
#include "state_world.h"

using namespace statetest;

namespace {

// What the guest saw at one cycle: an interrupt reaching I_STAT (its
// code and bytes, and the data it then took from the word port), or audio
// frames reaching the SPU (code 0).
struct Seen {
    uint64_t cycle;
    uint8_t code;
    Bytes bytes;
    std::vector<uint32_t> words;
    Frames frames;
    bool operator==(const Seen &) const = default;
};

void PrintTo(const Seen &s, std::ostream *os) {
    *os << "{cycle " << s.cycle << ", code " << int(s.code) << ", " << s.bytes.size() << " bytes, " << s.words.size()
        << " words, " << s.frames.size() << " samples}";
}

// One service step of at most 4,096 cycles (CD-DA plays at whichever
// steps come), then what the guest sees: as its interrupt handler would,
// it takes each interrupt once it reaches I_STAT, reads the response and
// the sector's words, and acknowledges it.
void serve_and_watch(uint64_t until, std::vector<Seen> &seen) {
    while (now() < until) {
        step(std::min<uint64_t>(until - now(), 4096));
        if (irq2()) {
            i_stat = 0;
            Seen s{now(), flag(), response(), {}, {}};
            while (cdrom_dma_ready()) s.words.push_back(cdrom_dma_read());
            acknowledge();
            seen.push_back(std::move(s));
        }
        Frames f = take_cd_frames();
        if (!f.empty()) seen.push_back({now(), 0, {}, {}, std::move(f)});
    }
}

// A point at which nothing is outstanding: no interrupt set, none
// deferred, no response unread.
bool quiet() { return flag() == 0 && !g_cdrom_stream.pending_dataready && g_cdrom_stream.pending_present_due == 0; }

class Equivalence : public StateWorld {
protected:
    // Sectors the stream read and CD-DA played since cdrom_init.
    static uint64_t sectors_read() { return cdrom_debug_get_sector_history(nullptr) + g_cdrom.cdda_sectors_played; }

    // Runs `warm_up` cycles, then on to a quiet point, saves, runs the
    // 200 sectors; then a fresh drive with the same image takes the
    // section at the saved cycle and runs them again.
    void expect_same_after_restore(const fs::path &disc, uint64_t warm_up, uint64_t sector_cycles) {
        std::vector<Seen> before, saved_run, restored_run;
        serve_and_watch(now() + warm_up, before);
        ASSERT_GT(before.size(), 10u) << "the drive is busy before the save";
        while (!quiet()) serve_and_watch(now() + 1, before);
        take_cd_frames();
        ASSERT_EQ(g_disc_speed_divisor, 1);
        const Bytes saved = section();
        const uint64_t at = now();
        const uint64_t until = at + 200 * sector_cycles;
        uint64_t sectors = sectors_read();
        serve_and_watch(until, saved_run);
        EXPECT_EQ(sectors_read() - sectors, 200u);

        psx_cycle_count = at;
        cdrom_init(disc.c_str());
        i_stat = 0;
        ASSERT_EQ(read_section(saved), 1);
        sectors = sectors_read();
        serve_and_watch(until, restored_run);
        EXPECT_EQ(sectors_read() - sectors, 200u);

        ASSERT_GE(saved_run.size(), 150u);
        ASSERT_EQ(restored_run.size(), saved_run.size());
        for (size_t i = 0; i < saved_run.size(); ++i) ASSERT_EQ(restored_run[i], saved_run[i]) << "event " << i;
    }
};

// Double speed, XA-ADPCM on without the filter: every third sector from
// LBA 20 is XA audio, played; the others are data, delivered with INT1.
TEST_F(Equivalence, AReadStreamOfXaAndDataSectors) {
    const fs::path disc = write_stream_image(scratch.path(), "mixed.bin", 300, 20, 3);
    mount(disc);
    request(0x80);
    start_read(16, 0x40 | kModeDouble);
    expect_same_after_restore(disc, 30 * kDouble, kDouble);
}

// CD-DA of the audio track in report mode: every tenth sector an INT1
// report, every sector 588 frames for the SPU.
TEST_F(Equivalence, CddaPlayInReportMode) {
    const fs::path disc = write_audio_disc(scratch.path(), 400);
    mount(disc);
    acked_command(0x0E, {0x04});
    acked_command(0x03, {0x02});
    expect_same_after_restore(disc, 30 * kCddaPeriod, kCddaPeriod);
}

} // namespace
