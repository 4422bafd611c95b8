// The plugins of the plan in force: their activation callbacks once before
// the game starts, their vblank callbacks once per frame, and the
// function-entry and filter hooks they registered, run at guest function
// entry from one sorted flat table. current_plugin names the running
// callback's plugin entry; it and the hook depth are saved and restored
// around every hook, so a hook whose guest call enters another hooked
// function sees its own plugin again when that returns.
#include <algorithm>

#include "core/psx_runtime.h"
#include "core/psx_neighbours.h"
#include "modrt/mod_builtin_plugins.h"
#include "modrt/mod_neighbours.h"
#include "modrt/mod_plugin_hooks.h"
#include "modrt/mod_runtime.h"

extern "C" {
uint32_t g_psx_mod_function_entry_hooks = 0;
}

namespace TolvaneV4 {

namespace {

constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;

std::vector<ActiveFunctionEntryHook> &s_table() {
    static std::vector<ActiveFunctionEntryHook> table;
    return table;
}

int s_function_entry_depth = 0;

bool s_plan_in_force(const RuntimeMods &m) { return m.initialized && m.committed.ok; }

void s_build_function_entry_hooks(const RuntimeMods &m) {
    std::vector<ActiveFunctionEntryHook> &table = s_table();
    table.clear();
    g_psx_mod_function_entry_hooks = 0;
    for (const ModResolution::Plugin &p : m.committed.plugins)
        for (const ModFunctionEntryHook &h : mod_function_entry_hooks(p.plugin_id))
            table.push_back({h.address & kPhysicalMask, h.entry, h.filter, &p});
    std::stable_sort(table.begin(), table.end(),
                     [](const ActiveFunctionEntryHook &a, const ActiveFunctionEntryHook &b) {
                         return a.address < b.address;
                     });
    g_psx_mod_function_entry_hooks = static_cast<uint32_t>(table.size());
}

}  // namespace

const std::vector<ActiveFunctionEntryHook> &active_function_entry_hooks() { return s_table(); }

void mod_runtime_activate_plugins() {
    mod_builtin_plugins_keep();
    psx_ram_reset_size_request();  // only a plugin of the new plan may ask for 8 MB again
    RuntimeMods &m = mod_runtime_state();
    if (!s_plan_in_force(m)) return;
    for (const ModResolution::Plugin &p : m.committed.plugins) {
        m.current_plugin = &p;
        mod_invoke_activation_plugin(p.plugin_id);
        m.current_plugin = nullptr;
    }
    s_build_function_entry_hooks(m);
}

}  // namespace TolvaneV4

using namespace TolvaneV4;

extern "C" void mod_function_entry_hooks_clear(void) {
    s_table().clear();
    g_psx_mod_function_entry_hooks = 0;
}

extern "C" void mod_runtime_on_vblank(void) {
    RuntimeMods &m = mod_runtime_state();
    if (!s_plan_in_force(m)) return;
    for (const ModResolution::Plugin &p : m.committed.plugins) {
        m.current_plugin = &p;
        mod_invoke_vblank_plugin(p.plugin_id);
        m.current_plugin = nullptr;
    }
}

extern "C" int psx_mod_function_entry(CPUState *cpu, uint32_t address) {
    if (g_psx_mod_function_entry_hooks == 0 || !cpu) return 0;
    const std::vector<ActiveFunctionEntryHook> &table = s_table();
    const uint32_t physical = address & kPhysicalMask;
    auto it = std::lower_bound(table.begin(), table.end(), physical,
                               [](const ActiveFunctionEntryHook &h, uint32_t a) { return h.address < a; });
    if (it == table.end() || it->address != physical) return 0;
    RuntimeMods &m = mod_runtime_state();
    // Only activation and commits change the table; indices stay in range
    // even if a hook commits.
    for (size_t i = static_cast<size_t>(it - table.begin()); i < table.size() && table[i].address == physical; ++i) {
        const ActiveFunctionEntryHook h = table[i];
        const ModResolution::Plugin *saved = m.current_plugin;
        ++s_function_entry_depth;
        m.current_plugin = h.plugin;
        if (h.entry) h.entry(cpu, address);
        const int skip = h.filter ? h.filter(cpu, address) : 0;
        if (skip) cpu->pc = cpu->gpr[31];  // the guest function returns at once to ra
        m.current_plugin = saved;
        --s_function_entry_depth;
        if (skip) return 1;
    }
    return 0;
}

extern "C" int psx_mod_function_entry_active(void) { return s_function_entry_depth > 0 ? 1 : 0; }
