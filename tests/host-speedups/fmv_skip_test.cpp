// FMV auto-skip against guest RAM and the serial port: which frames a run
// of MDEC decodes skips with and without XA audio, the end total written
// into the game's table of frame totals, and Start pressed on pad 0 when
// the game has none.
#include <unistd.h>

#include "core/memory.h"
#include "devices/sio.h"
#include "tests/host-speedups/speedups_world.h"
#include "tests/sio/sio_world.h"
#include "tests/support/zero_bios.h"

namespace {

using namespace speedups_test;

// One frame per character: 'X' a new decode with XA playing, 'x' XA
// playing without a decode, 'D' a decode without XA, '.' neither.
// Answers '1' for each skipped frame, '0' for the others.
std::string run(const std::string &pattern) {
    std::string out;
    for (char c : pattern) {
        if (c == 'X' || c == 'D') ++world().mdec_decodes;
        world().xa = c == 'X' || c == 'x';
        out += fmv_skip_frame() ? '1' : '0';
    }
    return out;
}

class FmvSkip : public SpeedupsTest {
protected:
    void SetUp() override {
        SpeedupsTest::SetUp();
        const std::string bios = zero_bios_file();
        memory_init(bios.c_str());
        unlink(bios.c_str());
        sio_init();
        sio_set_pad_connected(0, 1);
        sio_set_pad_analog(0, 0, 128, 128, 128, 128);
    }
    // The pad's buttons as the guest reads them (command 0x42).
    static uint16_t pad_buttons() {
        const std::vector<uint8_t> r = sio_test::replies(sio_test::exchange_bytes({0x01, 0x42, 0x00, 0x00, 0x00}));
        return uint16_t(r[3] | r[4] << 8);
    }
};

TEST_F(FmvSkip, WhichFramesSkip) {
    struct Case {
        const char *what;
        int no_xa, no_xa_hold;
        const char *pattern;
        const char *skipped;
    };
    const Case cases[] = {
        {"with XA the decode's frame and the three after it", 0, 4, "Xxxxx", "11110"},
        {"a new decode holds the skip again", 0, 4, "XxXxxxx", "1111110"},
        {"the hold needs XA still playing", 0, 4, "X..", "100"},
        {"a decode without XA is not skipped", 0, 4, "D...", "0000"},
        {"without XA when asked, for the hold count", 1, 4, "D....", "11110"},
        {"a hold of two", 1, 2, "D..", "110"},
        {"a hold of zero skips nothing", 1, 0, "D..", "000"},
    };
    for (const Case &c : cases) {
        reset_all();
        g_fmv_skip_no_xa = c.no_xa;
        g_fmv_skip_no_xa_hold = c.no_xa_hold;
        EXPECT_EQ(run(c.pattern), c.skipped) << c.what;
    }
}

TEST_F(FmvSkip, OffWhenDisabledInNetplayAndWhileResimulating) {
    struct Case {
        const char *what;
        void (*set)();
    };
    const Case cases[] = {
        {"auto-skip off", [] { g_auto_skip_fmv = 0; }},
        {"a netplay session", [] { spu_double::g_netplay = 1; }},
        {"a self-check resimulation", [] { world().resim = 1; }},
    };
    for (const Case &c : cases) {
        reset_all();
        c.set();
        EXPECT_EQ(run("Xxx"), "000") << c.what;
    }
}

TEST_F(FmvSkip, MarksTheMovieFinishedInTheGamesTable) {
    constexpr uint32_t kTable = 0x80012340, kMovie = 0x80011000;
    g_fmv_skip_total_table = int(kTable);
    g_fmv_skip_movie_id = int(kMovie);
    g_fmv_skip_end_total = 0x0ABC;
    psx_write_byte(kMovie, 3);
    psx_write_half(kTable + 4, 0x1111);
    psx_write_half(kTable + 8, 0x2222);

    ASSERT_EQ(run("X"), "1");
    EXPECT_EQ(psx_read_half(kTable + 6), 0x0ABCu);
    EXPECT_EQ(psx_read_half(kTable + 4), 0x1111u);
    EXPECT_EQ(psx_read_half(kTable + 8), 0x2222u);
    // The game restarts its count; the next skipped frame ends it again.
    psx_write_half(kTable + 6, 5);
    ASSERT_EQ(run("x"), "1");
    EXPECT_EQ(psx_read_half(kTable + 6), 0x0ABCu);
    EXPECT_EQ(pad_buttons(), 0xFFFF);
}

TEST_F(FmvSkip, WithoutATablePressesStartOnEverySkippedFrame) {
    for (int i = 0; i < 4; ++i) {
        sio_set_pad_state_slot(0, 0xFFFF);  // as the frame's sampling leaves it
        ASSERT_EQ(run(i == 0 ? "X" : "x"), "1");
        EXPECT_EQ(pad_buttons(), 0xFFF7) << "frame " << i;
    }
    sio_set_pad_state_slot(0, 0xFFFF);
    ASSERT_EQ(run("x"), "0");
    EXPECT_EQ(pad_buttons(), 0xFFFF);
}

}  // namespace
