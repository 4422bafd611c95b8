// The plan after a state restore, through the front end's restore
// notification, with the restored RAM placed by the test: every restore is
// checked against the stock bytes and the plan's own, also once the plan
// was applied (a state from before the executable was loaded, or from
// another plan, gets nothing written and leaves the plan to the entry
// point); a plan without writes restores silently; before a commit or an
// initialisation a restore does nothing.
#include <gtest/gtest.h>

#include "host/host_services.h"
#include "plan_world.h"

using namespace plan_world;
using TolvaneV4::mod_runtime_state;

namespace {

Bytes stock_word() { return word_bytes(guest_exe().loop_word); }
Bytes bound_100() {
    Bytes b = stock_word();
    b[0] = 100;
    b[1] = 0;
    return b;
}
Bytes other_word() { return {0x13, 0x57, 0x9B, 0xDF}; }

// The text as a state holds it: stock with the loop bound's word as given,
// or zeros (saved before the BIOS loaded the executable).
Bytes text_with(const Bytes &word) {
    Bytes text = guest_exe().text;
    if (word.empty()) return Bytes(text.size(), 0);
    std::copy(word.begin(), word.end(), text.begin() + (guest_exe().loop_bound - guest_exe().t_addr));
    return text;
}

struct Row {
    const char *name;
    bool commit = true;       // the bound patch committed (else: initialised only)
    bool no_writes = false;   // a package without tables instead
    Bytes boot;               // the loop bound's word in RAM at the entry dispatch; empty: no dispatch
    Bytes restored;           // the word the restored state holds (zeros: the whole text zero)
    bool restored_zero = false;
    // Expected after the restore.
    std::string out, err;     // "fp" and "at" stand for the fingerprint and the loop bound's address
    Bytes after;
    bool applied;
    Bytes redispatch;         // the word the BIOS then loads before the next entry dispatch; empty: none
};

std::string filled(std::string text, const std::string &fp) {
    const std::string at = [] {
        char t[16];
        std::snprintf(t, sizeof t, "0x%08X", guest_exe().loop_bound);
        return std::string(t);
    }();
    for (size_t i; (i = text.find("<fp>")) != std::string::npos;) text.replace(i, 4, fp);
    for (size_t i; (i = text.find("<at>")) != std::string::npos;) text.replace(i, 4, at);
    return text;
}

}  // namespace

TEST(ModPlanRestore, EveryRestoreIsChecked) {
    const std::string reapplied = "tolvane: reapplied mod plan <fp> after savestate restore\n";
    const std::string rejected = "tolvane: mod plan <fp> rejected after savestate restore at <at> (expected-byte guard failed)\n";
    const std::vector<Row> rows = {
        {"saved with the plan applied, loaded before the entry point", true, false, {}, bound_100(), false,
         reapplied, "", bound_100(), true, {}},
        {"stock, loaded after the plan was applied", true, false, stock_word(), stock_word(), false, reapplied, "",
         bound_100(), true, {}},
        {"rejected at boot, the same other bytes restored", true, false, other_word(), other_word(), false, "",
         rejected, other_word(), false, {}},
        {"applied, a state from before the executable's load", true, false, stock_word(), {}, true, "", rejected,
         Bytes(4, 0), false, stock_word()},
        {"applied, a state under another plan", true, false, stock_word(), other_word(), false, "", rejected,
         other_word(), false, stock_word()},
        {"a plan without writes", true, true, {}, stock_word(), false, "", "", stock_word(), true, {}},
        {"initialised, nothing committed", false, false, {}, other_word(), false, "", "", other_word(), false, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ScratchDir dir("mod_plan_restore");
        machine_with_exe(text_with(row.boot.empty() ? stock_word() : row.boot));
        std::string fp;
        if (row.commit) {
            const std::string tables = row.no_writes ? "" : patch("main_exe", guest_exe().loop_bound, stock_word(), bound_100());
            fp = commit_package(dir, {tables}, stock_cue());
        } else {
            ModsRoot mods(dir);
            ASSERT_TRUE(TolvaneV4::mod_runtime_initialize(mods.root(), kGame, guest_exe().pc0, guest_exe_path(), nullptr));
        }
        if (!row.boot.empty()) (void)printed([] { mod_runtime_on_dispatch(guest_exe().pc0); });

        machine_with_exe(text_with(row.restored_zero ? Bytes{} : row.restored));
        const Printed p = printed([] { psx_frontend_on_savestate_loaded(); });
        EXPECT_EQ(p.out, filled(row.out, fp));
        EXPECT_EQ(p.err, filled(row.err, fp));
        EXPECT_EQ(ram(guest_exe().loop_bound, 4), row.after);
        EXPECT_EQ(mod_runtime_state().plan_applied, row.applied);
        EXPECT_EQ(g_mod_runtime_plan_pending, row.commit && !row.applied ? 1 : 0);

        if (row.redispatch.empty()) continue;
        // The BIOS loads the stock executable and jumps to its entry.
        put_ram(guest_exe().t_addr, text_with(row.redispatch));
        const Printed again = printed([] { mod_runtime_on_dispatch(guest_exe().pc0); });
        EXPECT_EQ(again.out, applied_line(fp));
        EXPECT_EQ(ram(guest_exe().loop_bound, 4), bound_100());
    }
}

// After a failed initialisation the runtime is off: a restore does nothing.
TEST(ModPlanRestore, BeforeInitialisationARestoreDoesNothing) {
    ScratchDir dir("mod_plan_restore");
    ModsRoot mods(dir);
    write_text(mods.root() / "state.toml", "format_version = 3\n");
    ASSERT_FALSE(TolvaneV4::mod_runtime_initialize(mods.root(), kGame, guest_exe().pc0, guest_exe_path(), nullptr));
    machine_with_exe();
    const Bytes before = ram(guest_exe().t_addr, guest_exe().text.size());
    const Printed p = printed([] { psx_frontend_on_savestate_loaded(); });
    EXPECT_EQ(p.out + p.err, "");
    EXPECT_EQ(ram(guest_exe().t_addr, guest_exe().text.size()), before);
    EXPECT_FALSE(mod_runtime_state().plan_applied);
    EXPECT_EQ(g_mod_runtime_plan_pending, 0);
}
