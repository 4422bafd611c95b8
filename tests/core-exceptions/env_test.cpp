// The environment switches of the scheduler and the fibers. Each case runs
// in a child process that sets the variable before the first query (the
// switches are read once), so this binary's own process never reads them.
#include "exc_world.h"

namespace {

using EnvSwitches = ExcWorld;

void set_or_unset(const char *name, const char *value) {
    if (value) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

// Runs check in a child after setting (or, for a null value, unsetting) the
// variable; the child's exit status tells whether it held.
#define EXPECT_IN_CHILD(name, value, check)     \
    EXPECT_EXIT(                                \
        {                                       \
            set_or_unset(name, value);          \
            std::_Exit((check) ? 0 : 3);        \
        },                                      \
        ::testing::ExitedWithCode(0), "")

TEST_F(EnvSwitches, FiberStackSize) {
    EXPECT_IN_CHILD("PSX_FIBER_STACK_KB", nullptr, psx_fiber_stack_bytes() == 1024u * 1024u);
    EXPECT_IN_CHILD("PSX_FIBER_STACK_KB", "", psx_fiber_stack_bytes() == 1024u * 1024u);
    EXPECT_IN_CHILD("PSX_FIBER_STACK_KB", "64", psx_fiber_stack_bytes() == 256u * 1024u);
    EXPECT_IN_CHILD("PSX_FIBER_STACK_KB", "4096", psx_fiber_stack_bytes() == 4096u * 1024u);
}

TEST_F(EnvSwitches, HleSchedulerOverridesTheDefault) {
    EXPECT_IN_CHILD("PSX_HLE_SCHEDULER", "0", (psx_hle_scheduler_set_default(1), psx_hle_scheduler_enabled() == 0));
    EXPECT_IN_CHILD("PSX_HLE_SCHEDULER", "yes", (psx_hle_scheduler_set_default(0), psx_hle_scheduler_enabled() == 1));
    EXPECT_IN_CHILD("PSX_HLE_SCHEDULER", "", (psx_hle_scheduler_set_default(0), psx_hle_scheduler_enabled() == 0));
    EXPECT_IN_CHILD("PSX_HLE_SCHEDULER", nullptr, psx_hle_scheduler_enabled() == 1);
}

// With PSX_DEFER_SWITCH=0 a thread the handler made current runs at once,
// from the very check that delivered.
bool switch_is_immediate(ExcWorld *, CPUState *cpu) {
    poke(0x80000108u, kPcb);
    poke(0x80000110u, kTcbBase);
    poke(0x80000114u, kTcbCount * PSX_TCB_BYTES);
    poke(kPcb, tcb_at(0));
    for (uint32_t i = 0; i < 2; ++i) {
        poke(tcb_at(i), PSX_TCB_IN_USE);
        poke(tcb_at(i) + PSX_TCB_OFF_EPC, i ? XB_RUN_ONCE : XB_IRQ_THREAD);
        poke(tcb_at(i) + PSX_TCB_OFF_SR, 0x404u);
    }
    xb_handler_mode = XB_SWITCH_THREAD;
    xb_switch_to = tcb_at(1);
    i_mask = 1u;
    psx_irq_raise(PSX_IRQ_VBLANK, 0);
    psx_scheduler_run(cpu);
    return xb_obs.handler_runs == 1 && xb_obs.irq_thread_blocks == 0 && xb_obs.run_once_runs == 1;
}

TEST_F(EnvSwitches, DeferSwitchOff) { EXPECT_IN_CHILD("PSX_DEFER_SWITCH", "0", switch_is_immediate(this, &cpu)); }

}  // namespace
