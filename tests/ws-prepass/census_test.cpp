// The primitive census: one record per polygon, line and rectangle command
// with its fields, nothing for other commands, switching it off and on,
// and the CSV export with its frame range and its refusal of names that
// leave the dump directory or of files that exist.
#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "gpu/gpu_ws_census.h"
#include "gpu/gpu_ws_tags.h"
#include "prepass_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace prepass_test;

// Stands in for guest memory: read_anchor returns this word for whatever address it is given, and
// it stays 0 throughout the file.
uint32_t s_anchor = 0;
uint32_t read_anchor(uint32_t) { return s_anchor; }

class Census : public PrepassWorld {
protected:
    // The census switch and the tag table are globals that outlive a test, so both are reset on
    // entry and again in TearDown. A test that stops while the census is off, or that leaves a tag
    // behind, therefore cannot affect the next one.
    void SetUp() override {
        PrepassWorld::SetUp();
        gpu_ws_census_set(1);
        std::memset(ws_tags, 0, sizeof ws_tags);
    }
    void TearDown() override {
        gpu_ws_census_set(1);
        std::memset(ws_tags, 0, sizeof ws_tags);
        PrepassWorld::TearDown();
    }
    // Sequence numbers keep growing while the ring is reused, so the mask picks the slot. This
    // needs a power-of-two WS_CENSUS_RECORDS and a ring that is already allocated, and a record
    // can be read only until the ring wraps over it.
    static const WsCensusRecord &record(uint64_t seq) { return ws_census[seq & (WS_CENSUS_RECORDS - 1)]; }
};

// Holds just the values that differ between the four commands; the camera, base_x and tag are the
// same for all and are checked directly in the loop.
struct Fields {
    uint32_t src;
    int x, y, xmin, xmax;
    unsigned opcode;
};

TEST_F(Census, EveryDrawCommandAppendsOneRecord) {
    // Stored as the halfword 0xFB2E; the record must give back -1234, so the sign has to survive.
    psx_write_half(0x1F800176u, uint32_t(-1234) & 0xFFFFu);  // the camera
    psx_write_half(0x1F800186u, 77);
    ws_test::draw_area(16, 0, 1023, 511);
    const uint64_t first = gpu_ws_census_seq();
    // The four vertices have x 10, 50, -5 and 60, so xmin is -5 and xmax 60, while x and y come
    // from the first vertex.
    gp0_from(0x1000u, {0x38FFFFFFu, xy(10, 5), 0x00FF00u, xy(50, 6), 0xFFu, xy(-5, 40), 0xFFFFu, xy(60, 41)});
    // Only the first point counts for a line: xmax stays 7 although the second point is at 90.
    // Rectangles likewise leave their width out.
    gp0_from(0x1100u, {0x40FFFFFFu, xy(7, 8), xy(90, 9)});
    gp0_from(0x1200u, {0x02000000u, 0, xy(16, 16)});  // a fill: no record
    gp0_from(0x1300u, {0xE1000000u});                   // nor an environment command
    gp0_from(0x1400u, {0x60FF0000u, xy(-30, 20), xy(12, 12)});
    gp0_from(0x1500u, {0x74808080u, xy(200, 100), 0});
    ASSERT_EQ(gpu_ws_census_seq(), first + 4);
    const Fields expected[] = {
        {0x1000u, 10, 5, -5, 60, 0x38},
        {0x1100u, 7, 8, 7, 7, 0x40},
        {0x1400u, -30, 20, -30, -30, 0x60},
        {0x1500u, 200, 100, 200, 200, 0x74},
    };
    for (uint64_t i = 0; i < 4; ++i) {
        const WsCensusRecord &r = record(first + i);
        const Fields &e = expected[i];
        EXPECT_EQ(r.frame, uint32_t(s_frame_count)) << i;
        EXPECT_EQ(r.src_addr, e.src) << i;
        EXPECT_EQ(r.cam_x, -1234) << i;
        EXPECT_EQ(r.cam_y, 77) << i;
        EXPECT_EQ((std::vector<int>{r.x, r.y, r.xmin, r.xmax}), (std::vector<int>{e.x, e.y, e.xmin, e.xmax})) << i;
        EXPECT_EQ(r.base_x, 16) << i;
        EXPECT_EQ(r.opcode, e.opcode) << i;
        EXPECT_EQ(r.tagged, 0) << i;
    }
}

TEST_F(Census, RecordsTheSpriteTagOfThePacket) {
    gpu_ws_configure(16, 9, 0x80100000u, 0, 1);
    CPUState cpu{};
    // With a four-byte header at 0x80002000 the command word sits at 0x2004, the source address of
    // the first draw below. The second draw has identical words at 0x3004, so only the address can
    // tell them apart.
    cpu.gpr[4] = 0x80002000u;  // the packet; its command follows the header
    cpu.read_word = read_anchor;
    psx_ws_sprite_tag(&cpu);
    const uint64_t first = gpu_ws_census_seq();
    gp0_from(0x2004u, {0x74808080u, xy(20, 20), 0});
    gp0_from(0x3004u, {0x74808080u, xy(20, 20), 0});
    ASSERT_EQ(gpu_ws_census_seq(), first + 2);
    EXPECT_EQ(record(first).tagged, 1);
    EXPECT_EQ(record(first + 1).tagged, 0);
}

TEST_F(Census, SwitchedOffItRecordsNothingAndDrawingGoesOn) {
    gpu_ws_census_set(0);
    const uint64_t first = gpu_ws_census_seq();
    gp0_from(0x1400u, {0x60FF0000u, xy(0, 0), xy(4, 4)});
    EXPECT_EQ(gpu_ws_census_seq(), first);
    EXPECT_NE(pixel(1, 1), 0);
    // The sequence continues from where it stood when switched off, hence first + 1 and not a
    // restart.
    gpu_ws_census_set(1);
    gp0_from(0x1400u, {0x60FF0000u, xy(0, 0), xy(4, 4)});
    EXPECT_EQ(gpu_ws_census_seq(), first + 1);
}

// ---- the dump --------------------------------------------------------------------------

class CensusDump : public Census {
protected:
    ScratchDir dir{"ws_census"};
    std::string cwd;
    void SetUp() override {
        Census::SetUp();
        ASSERT_TRUE(dir.ok());
        // Saved before the chdir, since dumps go to the current directory and TearDown has to
        // return from it.
        cwd = std::filesystem::current_path().string();
        ASSERT_EQ(chdir(dir.path().c_str()), 0);  // the dump directory
    }
    void TearDown() override {
        ASSERT_EQ(chdir(cwd.c_str()), 0);
        Census::TearDown();
    }
    // Frames far beyond every other test's, one rectangle each.
    static constexpr uint32_t kFrame = 4000000000u;
    static void draw_frames(uint32_t first) {
        psx_write_half(0x1F800186u, 0);
        for (uint32_t f = 0; f < 3; ++f) {
            s_frame_count = first + f;
            psx_write_half(0x1F800176u, 100 + f);
            gp0_from(0x1400u + 0x10u * f, {0x60FF0000u, xy(int(f), 2), xy(4, 4)});
        }
    }
};

TEST_F(CensusDump, WritesTheHeaderAndTheRowsOfTheFrameRange) {
    draw_frames(kFrame);
    // Both ends of the range are inclusive: three frames were drawn, and the first is left out.
    EXPECT_EQ(gpu_ws_census_dump(kFrame + 1, kFrame + 2, "census.csv"), 2);
    EXPECT_EQ(dir.read("census.csv"),
              "frame,src_addr,cam_x,cam_y,x,y,xmin,xmax,base_x,opcode,tagged\n"
              "4000000001,0x00001410,101,0,1,2,1,1,0,0x60,0\n"
              "4000000002,0x00001420,102,0,2,2,2,2,0,0x60,0\n");
    // An empty range is not a refusal: it returns 0 and still creates the file with its header.
    EXPECT_EQ(gpu_ws_census_dump(kFrame + 3, UINT32_MAX, "none.csv"), 0);
    EXPECT_EQ(dir.read("none.csv"), "frame,src_addr,cam_x,cam_y,x,y,xmin,xmax,base_x,opcode,tagged\n");
}

TEST_F(CensusDump, RefusesNamesOutsideTheDumpDirectoryAndExistingFiles) {
    draw_frames(kFrame + 100);
    // The directory really exists, so "sub/c.csv" has to be refused for its name and not because
    // the path cannot be opened.
    std::filesystem::create_directory(dir.file("sub"));
    {
        std::ofstream f(dir.file("taken.csv"));
        f << "keep";
    }
    // The link dangles: a check that follows it would find no file and then create the target
    // through it.
    ASSERT_EQ(symlink(dir.file("target.csv").c_str(), dir.file("link.csv").c_str()), 0);
    const char *refused[] = {"", "sub/c.csv", "../c.csv", "..", "a..b", "/tmp/c.csv", "taken.csv", "link.csv", "sub"};
    for (const char *name : refused) EXPECT_EQ(gpu_ws_census_dump(0, UINT32_MAX, name), -1) << name;
    EXPECT_EQ(gpu_ws_census_dump(0, UINT32_MAX, nullptr), -1);
    EXPECT_EQ(dir.read("taken.csv"), "keep");
    EXPECT_FALSE(std::filesystem::exists(dir.file("target.csv"))) << "the link was not followed";
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("sub")));
    // Directory order is unspecified, so the names are sorted before comparing; any file left by a
    // refused dump would show up here.
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"link.csv", "sub", "taken.csv"}));
}

}  // namespace
