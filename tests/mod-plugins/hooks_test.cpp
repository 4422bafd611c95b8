// Function-entry and filter hooks of test plugins listed by one package in
// plan order: the table's order at one address, a filter's skip, the
// address aliases, the table emptied by a commit and rebuilt only by an
// activation, hooks registered late, current_plugin and the depth flag
// around nested hooks. A guest call from a hook is what the dispatcher
// does: psx_mod_function_entry for the callee's address.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/psx_runtime.h"
#include "core/psx_neighbours.h"
#include "modrt/mod_plugin_api.h"
#include "plugins_world.h"

using namespace plugins_world;

namespace {

constexpr uint32_t kShared = 0x80031000u;  // hooked by all three plugins
constexpr uint32_t kAlias = 0x80032000u;   // one entry hook, registered in KSEG0
constexpr uint32_t kOuter = 0x80040000u;   // its entry calls kInner
constexpr uint32_t kInner = 0x80041000u;
constexpr uint32_t kLate = 0x80050000u;    // registered from inside a hook
// SetUp puts this in gpr[31], the return address register. It differs from the pc set there, so a
// check on pc tells a skipped function from one that goes on.
constexpr uint32_t kReturn = 0x80012340u;

std::vector<std::string> s_log;
int s_first_answer = 0;
// s_register_late arms second_entry for one test. s_late_registered is never set back, because the
// registration outlives its test: later activations in this process give seven hooks instead of
// six.
bool s_register_late = false, s_late_registered = false;

// The three plugins' hooks: six, and the late one once it is registered.
uint32_t s_expected_hooks() { return s_late_registered ? 7u : 6u; }

std::string s_running() {
    const auto *p = TolvaneV4::mod_runtime_state().current_plugin;
    return p ? p->plugin_id : "none";
}
void s_note(const std::string &what) {
    s_log.push_back(what + "@" + s_running() + (psx_mod_function_entry_active() ? "+" : "-"));
}

int first_filter(CPUState *, uint32_t) {
    s_note("first-filter");
    return s_first_answer;
}
void second_entry(CPUState *, uint32_t) {
    s_note("second-entry");
    if (!s_register_late || s_late_registered) return;  // a late hook: active from the next activation only
    // The plan already lists test.second, so the next activation can pick this hook up without a
    // new commit. A refused registration returns 0 and leaves the flag false, which the test
    // asserts against.
    s_late_registered = psx_mod_register_function_entry_plugin("test.second", kLate, [](CPUState *, uint32_t) {
        s_note("late");
    });
}
int third_filter(CPUState *, uint32_t) {
    s_note("third-filter");
    return 0;
}
// Logs the address it was given, in decimal and without s_note, since the aliases differ only in
// that number: kAlias gives "alias 2147688448".
void alias_entry(CPUState *, uint32_t address) { s_log.push_back("alias " + std::to_string(address)); }
void outer_entry(CPUState *cpu, uint32_t) {
    s_note("outer-before");
    psx_mod_function_entry(cpu, kInner);
    s_note("outer-after");
}
void inner_entry(CPUState *, uint32_t) { s_note("inner"); }

// Runs before main, so these six hooks are registered before the first fixture activates anything.
// kOuter and kInner belong to different plugins, which makes a change of current_plugin visible in
// the nested call.
__attribute__((constructor)) void s_register_test_plugins() {
    psx_mod_register_function_filter_plugin("test.first", kShared, first_filter);
    psx_mod_register_function_entry_plugin("test.first", kAlias, alias_entry);
    psx_mod_register_function_entry_plugin("test.first", kOuter, outer_entry);
    psx_mod_register_function_entry_plugin("test.second", kShared, second_entry);
    psx_mod_register_function_filter_plugin("test.third", kShared, third_filter);
    psx_mod_register_function_entry_plugin("test.third", kInner, inner_entry);
}

class Hooks : public ::testing::Test {
protected:
    ScratchDir dir{"mod_plugins_hooks"};
    CPUState cpu{};
    // A failed ASSERT here keeps the test body from running. s_register_late is not reset, so a
    // test that sets it must clear it again.
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        ModsRoot mods(dir.file("mods"));
        mods.add(Package("test.hooks")
                     .feature("hooks")
                     .plugin("hooks", "test.first")
                     .plugin("hooks", "test.second")
                     .plugin("hooks", "test.third"));
        ASSERT_TRUE(commit_root(dir, mods.root()));
        ASSERT_EQ(committed_plugin_ids(), (std::vector<std::string>{"test.first", "test.second", "test.third"}));
        cpu.gpr[31] = kReturn;
        cpu.pc = 0x80031000u;
        s_log.clear();
        s_first_answer = 0;
    }
};

TEST_F(Hooks, OneAddressRunsItsHooksInPlanOrderUntilAFilterSkips) {
    EXPECT_EQ(g_psx_mod_function_entry_hooks, s_expected_hooks());
    EXPECT_EQ(psx_mod_function_entry(&cpu, kShared), 0);
    EXPECT_EQ(s_log, (std::vector<std::string>{"first-filter@test.first+", "second-entry@test.second+",
                                               "third-filter@test.third+"}));
    EXPECT_EQ(cpu.pc, 0x80031000u);

    s_log.clear();
    s_first_answer = 1;
    EXPECT_EQ(psx_mod_function_entry(&cpu, kShared), 1);
    // After the skip neither the second plugin's entry hook nor the third's filter runs, and pc
    // moves to the return address as if the function had returned.
    EXPECT_EQ(s_log, std::vector<std::string>{"first-filter@test.first+"});
    EXPECT_EQ(cpu.pc, kReturn);
    EXPECT_EQ(s_running(), "none");
    EXPECT_EQ(psx_mod_function_entry_active(), 0);
    // s_first_answer is still 1, so running the filter here would give 1; the 0 shows that a null
    // cpu ends the dispatch without a skip.
    EXPECT_EQ(psx_mod_function_entry(nullptr, kShared), 0);
}

TEST_F(Hooks, AKseg0HookFiresForEveryAliasWithTheAddressAsDispatched) {
    // The three are 0x80032000, 0xA0032000 and 0x00032000. They share one physical address, so one
    // registration matches them all, while the hook still gets the address unmasked.
    for (uint32_t address : {kAlias, kAlias | 0x20000000u, kAlias & 0x1FFFFFFFu}) {
        s_log.clear();
        EXPECT_EQ(psx_mod_function_entry(&cpu, address), 0);
        EXPECT_EQ(s_log, std::vector<std::string>{"alias " + std::to_string(address)});
    }
    s_log.clear();
    // A hook matches its exact address, not a range. The next two addresses mask to 0 and
    // 0x1FFFFFFC, below and above every entry, and so try both ends of the table.
    EXPECT_EQ(psx_mod_function_entry(&cpu, kAlias + 4), 0);
    EXPECT_EQ(psx_mod_function_entry(&cpu, 0x80000000u), 0);
    EXPECT_EQ(psx_mod_function_entry(&cpu, 0xFFFFFFFCu), 0);
    EXPECT_TRUE(s_log.empty());
}

TEST_F(Hooks, ACommitEmptiesTheTableUntilTheNextActivation) {
    ASSERT_TRUE(commit_root(dir, dir.file("mods"), false));
    EXPECT_EQ(g_psx_mod_function_entry_hooks, 0u);
    EXPECT_TRUE(TolvaneV4::active_function_entry_hooks().empty());
    EXPECT_EQ(psx_mod_function_entry(&cpu, kShared), 0);
    EXPECT_EQ(psx_mod_function_entry(&cpu, kAlias), 0);
    EXPECT_TRUE(s_log.empty());
    TolvaneV4::mod_runtime_activate_plugins();
    EXPECT_EQ(g_psx_mod_function_entry_hooks, s_expected_hooks());
    EXPECT_EQ(psx_mod_function_entry(&cpu, kAlias), 0);
    EXPECT_EQ(s_log.size(), 1u);
}

TEST_F(Hooks, AHookRegisteredInsideAHookWaitsForTheNextActivation) {
    ASSERT_FALSE(s_late_registered);
    s_register_late = true;
    psx_mod_function_entry(&cpu, kShared);  // the second plugin registers kLate
    s_register_late = false;
    ASSERT_TRUE(s_late_registered);
    // Still six: registering must not change the table that the dispatcher was walking when
    // second_entry ran.
    EXPECT_EQ(g_psx_mod_function_entry_hooks, 6u);
    s_log.clear();
    EXPECT_EQ(psx_mod_function_entry(&cpu, kLate), 0);
    EXPECT_TRUE(s_log.empty());
    TolvaneV4::mod_runtime_activate_plugins();
    EXPECT_EQ(g_psx_mod_function_entry_hooks, 7u);
    EXPECT_EQ(psx_mod_function_entry(&cpu, kLate), 0);
    EXPECT_EQ(s_log, std::vector<std::string>{"late@test.second+"});
}

TEST_F(Hooks, NestedHooksSeeTheirOwnPluginAndTheEarlierOneAfterReturning) {
    EXPECT_EQ(psx_mod_function_entry_active(), 0);
    EXPECT_EQ(psx_mod_function_entry(&cpu, kOuter), 0);
    // The nested dispatch has to put test.first back rather than clear current_plugin, and the
    // flag has to stay up until the outermost dispatch returns.
    EXPECT_EQ(s_log, (std::vector<std::string>{"outer-before@test.first+", "inner@test.third+",
                                               "outer-after@test.first+"}));
    EXPECT_EQ(s_running(), "none");
    EXPECT_EQ(psx_mod_function_entry_active(), 0);
}

TEST_F(Hooks, TheTableIsSortedByPhysicalAddressWithPlanOrderKept) {
    const auto &table = TolvaneV4::active_function_entry_hooks();
    ASSERT_EQ(table.size(), s_expected_hooks());
    for (size_t i = 1; i < table.size(); ++i) EXPECT_LE(table[i - 1].address, table[i].address);
    // The table keeps the physical address 0x00031000, the lowest one hooked. kLate sorts last, so
    // indexes 0 to 2 hold whether or not it is registered.
    EXPECT_EQ(table[0].address, kShared & 0x1FFFFFFFu);
    EXPECT_EQ(table[0].plugin->plugin_id, "test.first");
    EXPECT_EQ(table[1].plugin->plugin_id, "test.second");
    EXPECT_EQ(table[2].plugin->plugin_id, "test.third");
}

TEST(HookRegistration, RefusesANullIdAddressZeroAndANullCallback) {
    auto entry = [](CPUState *, uint32_t) {};
    auto filter = [](CPUState *, uint32_t) { return 0; };
    EXPECT_EQ(psx_mod_register_function_entry_plugin(nullptr, 0x80060000u, entry), 0);
    EXPECT_EQ(psx_mod_register_function_entry_plugin("test.refusals", 0, entry), 0);
    EXPECT_EQ(psx_mod_register_function_entry_plugin("test.refusals", 0x80060000u, nullptr), 0);
    EXPECT_EQ(psx_mod_register_function_filter_plugin(nullptr, 0x80060000u, filter), 0);
    EXPECT_EQ(psx_mod_register_function_filter_plugin("test.refusals", 0, filter), 0);
    EXPECT_EQ(psx_mod_register_function_filter_plugin("test.refusals", 0x80060000u, nullptr), 0);
    // The same id, address and callback pass once none is missing, so each refusal above comes
    // from its one bad argument. The packages committed here do not list test.refusals, so these
    // hooks stay out of the counts of six and seven.
    EXPECT_EQ(psx_mod_register_function_entry_plugin("test.refusals", 0x80060000u, entry), 1);
    EXPECT_EQ(psx_mod_register_function_filter_plugin("test.refusals", 0x80070000u, filter), 1);
}

}  // namespace
