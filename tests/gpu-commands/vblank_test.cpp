// The vertical-blank tick: its order (the mod runtime's hook, interrupt 0,
// then the host frame), the per-frame statistics, the deferred present of
// netplay, and the GPUSTAT poll-loop breaker. The mod hook, the interrupt
// raise, the netplay query and the resume latch are intercepted at link
// time (--wrap), so the real modules stay linked underneath.
#include <cstdlib>
#include <string>
#include <vector>

#include "core/memory.h"
#include "gpu_test_util.h"

using namespace gpu_test;

namespace {

std::vector<std::string> g_order;
int g_netplay = 0;
uint32_t g_resume_pc = 0;

// The poll-loop breaker is read once per process, before the first GPUSTAT
// read: on for this binary.
const int g_pollhack_env = [] { return setenv("PSX_POLLHACK_VBLANK", "1", 1); }();

void host_frame() { g_order.push_back("frame lcf=" + std::to_string(gpu_read_gpustat() >> 31)); }

}  // namespace

extern "C" {
void __real_psx_irq_raise(int bit, int source);
void __wrap_psx_irq_raise(int bit, int source) {
    g_order.push_back("irq " + std::to_string(bit) + "," + std::to_string(source));
    __real_psx_irq_raise(bit, source);
}
void __wrap_mod_runtime_on_vblank(void) { g_order.push_back("mod"); }
int __wrap_psx_netplay_active(void) { return g_netplay; }
uint32_t __wrap_psx_compiled_irq_resume_pc(void) { return g_resume_pc; }
}

namespace {

class Vblank : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        g_order.clear();
        g_netplay = 0;
        g_resume_pc = 0;
        gpu_set_vblank_callback(nullptr);
        gpu_vblank_clear_deferred_present();
    }
    void TearDown() override { gpu_set_vblank_callback(nullptr); }
};

TEST_F(Vblank, ModHookThenInterruptThenHostFrame) {
    gpu_vblank_tick();  // no callback yet: only the interrupt
    EXPECT_EQ(g_order, (std::vector<std::string>{"mod", "irq 0,0"}));
    g_order.clear();
    gpu_set_vblank_callback(host_frame);
    gpu_vblank_tick();
    // The line flag flipped twice: back to 0 when the frame looks.
    EXPECT_EQ(g_order, (std::vector<std::string>{"mod", "irq 0,0", "frame lcf=0"}));
    EXPECT_EQ(i_stat & 1u, 1u);
}

TEST_F(Vblank, LineFlagAndPollCount) {
    const uint32_t lcf = gpu_read_gpustat() >> 31;
    gpu_vblank_tick();
    EXPECT_EQ(gpu_read_gpustat() >> 31, lcf ^ 1);
    for (int i = 0; i < 10; ++i) gpu_read_gpustat();
    EXPECT_EQ(gpustat_poll_count, 11u);
    gpu_vblank_tick();
    EXPECT_EQ(gpustat_poll_count, 0u);
}

TEST_F(Vblank, DrawOffsetStatisticsPerFrame) {
    gpu_vblank_tick();
    gp0({0xE5000000u | (3u << 11), 0xE5000000u | ((uint32_t(-2) & 0x7FF) << 11),
         0xE5000000u | (1u << 11)});
    EXPECT_EQ(g_doff_cnt_this, 3);
    EXPECT_EQ(g_doff_min_this, -2);
    EXPECT_EQ(g_doff_max_this, 3);
    gpu_vblank_tick();
    EXPECT_EQ(g_doff_cnt_last, 3);
    EXPECT_EQ(g_doff_min_last, -2);
    EXPECT_EQ(g_doff_max_last, 3);
    EXPECT_EQ(g_doff_cnt_this, 0);
    EXPECT_EQ(g_doff_min_this, 0x7FFFFFFF);
    EXPECT_EQ(g_doff_max_this, -0x7FFFFFFF);
    gpu_vblank_tick();  // a frame without E5h keeps the last figures
    EXPECT_EQ(g_doff_cnt_last, 3);
}

TEST_F(Vblank, SplitScreenAges) {
    EXPECT_EQ(split_recent_left_age, 255);
    split_trace_this = GpuSplitTrace{1, 0, 640, 240};
    gpu_vblank_tick();
    EXPECT_EQ(split_recent_left_age, 0);
    EXPECT_EQ(split_recent_right_age, 255);
    EXPECT_EQ(split_trace_last.width, 640);
    EXPECT_EQ(split_trace_this.width, 0);
    split_trace_this = GpuSplitTrace{0, 1, 640, 240};
    gpu_vblank_tick();
    EXPECT_EQ(split_recent_left_age, 1);
    EXPECT_EQ(split_recent_right_age, 0);
    gpu_vblank_tick();  // nothing noted: both age
    EXPECT_EQ(split_recent_left_age, 2);
    EXPECT_EQ(split_recent_right_age, 1);
    split_trace_this = GpuSplitTrace{1, 1, 320, 240};  // a new size forgets both
    gpu_vblank_tick();
    EXPECT_EQ(split_recent_left_age, 0);
    EXPECT_EQ(split_recent_right_age, 0);
    split_recent_left_age = 254;
    gpu_vblank_tick();
    EXPECT_EQ(split_recent_left_age, 255);
    gpu_vblank_tick();
    EXPECT_EQ(split_recent_left_age, 255);
    gp1(0x00000000u);  // the reset forgets them
    EXPECT_EQ(split_recent_right_age, 255);
}

TEST_F(Vblank, NetplayDefersOnePresent) {
    gpu_set_vblank_callback(host_frame);
    g_netplay = 1;
    gpu_vblank_tick();
    gpu_vblank_tick();
    EXPECT_EQ(gpu_vblank_present_pending(), 1);
    int frames = 0;
    for (const auto &s : g_order) frames += s.rfind("frame", 0) == 0;
    EXPECT_EQ(frames, 0);
    g_order.clear();
    gpu_vblank_flush_present();
    EXPECT_EQ(g_order.size(), 1u);  // two vblanks owe one present
    EXPECT_EQ(gpu_vblank_present_pending(), 0);
    gpu_vblank_flush_present();
    EXPECT_EQ(g_order.size(), 1u);
}

TEST_F(Vblank, DeferredPresentWaitsAtTheGameSites) {
    gpu_set_vblank_callback(host_frame);
    g_netplay = 1;
    gpu_vblank_tick();
    g_order.clear();
    g_resume_pc = 0x8006CD54u;
    gpu_vblank_flush_present();
    EXPECT_TRUE(g_order.empty());
    g_resume_pc = 0x800768C8u;
    gpu_vblank_flush_present();
    EXPECT_TRUE(g_order.empty());
    g_resume_pc = 0x80012340u;
    gpu_vblank_flush_present();
    EXPECT_EQ(g_order.size(), 1u);
}

TEST_F(Vblank, ArmingAndClearing) {
    gpu_set_vblank_callback(host_frame);
    EXPECT_EQ(gpu_vblank_arm_deferred_present(), 0);
    EXPECT_EQ(gpu_vblank_arm_deferred_present(), 1);
    EXPECT_EQ(gpu_vblank_present_pending(), 1);
    gpu_vblank_clear_deferred_present();
    EXPECT_EQ(gpu_vblank_present_pending(), 0);
    gpu_vblank_flush_present();
    EXPECT_TRUE(g_order.empty());
    // Without a callback a flush forgets what is owed.
    gpu_set_vblank_callback(nullptr);
    gpu_vblank_arm_deferred_present();
    gpu_vblank_flush_present();
    EXPECT_EQ(gpu_vblank_present_pending(), 0);
}

TEST_F(Vblank, PollLoopBreakerRaisesAVblankAtTheThousandthRead) {
    const uint64_t before = g_pollhack_vblank_count;
    const uint32_t lcf = gpu_read_gpustat() >> 31;  // read 1
    for (int i = 2; i < 1000; ++i) gpu_read_gpustat();
    EXPECT_TRUE(g_order.empty());
    const uint32_t stat = gpu_read_gpustat();  // read 1000
    EXPECT_EQ(stat >> 31, lcf ^ 1);
    EXPECT_EQ(g_order, (std::vector<std::string>{"irq 0,0"}));
    EXPECT_EQ(g_pollhack_vblank_count, before + 1);
    EXPECT_EQ(gpustat_poll_count, 0u);
    // A vblank tick in between restarts the count.
    for (int i = 0; i < 999; ++i) gpu_read_gpustat();
    gpu_vblank_tick();
    g_order.clear();
    gpu_read_gpustat();
    EXPECT_TRUE(g_order.empty());
}

}  // namespace
