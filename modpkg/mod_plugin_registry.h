// The two process-wide registries of native behaviour that mod packages can
// ask for: trusted plugins by id (an activation callback, a per-vblank
// callback and function-entry hooks on guest functions) and built-in
// resolvers by id, which compute a package's writes in code instead of from
// its patch tables.
//
// Code compiled into the program registers entries, usually from static
// constructors: both registries are created on first use, so registration
// is safe whatever the order in which units start. Resolution checks that
// the plugins and resolvers a plan needs are present; the mod runtime
// invokes the callbacks of the committed plan's plugins. A stored callback
// or hook is never replaced: a second registration of the same kind is
// refused and the first stays. No locks: registration happens before main
// or on the main thread.
//
// The hook types need only the declaration of the guest CPU state; this
// library does not link the emulator core.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "modpkg/mod_package_manager.h"

struct CPUState;

namespace TolvaneV4 {

using ModPluginCallback = void (*)();
// Runs when the guest function is entered.
using ModFunctionEntryCallback = void (*)(CPUState *cpu, uint32_t address);
// Runs when the guest function is entered; non-zero makes it return at once.
using ModFunctionFilterCallback = int (*)(CPUState *cpu, uint32_t address);

// One hook on a guest function entry: exactly one of entry and filter set.
struct ModFunctionEntryHook {
    uint32_t address = 0;  // as registered: any of its KUSEG, KSEG0, KSEG1 aliases
    ModFunctionEntryCallback entry = nullptr;
    ModFunctionFilterCallback filter = nullptr;
};

// One entry of the plugin registry.
struct RegisteredPlugin {
    ModPluginCallback activation = nullptr;  // once when a plan using it is activated
    ModPluginCallback vblank = nullptr;      // once per emulated vblank while such a plan is active
    std::vector<ModFunctionEntryHook> function_entry_hooks;  // registration order
};

// What a built-in resolver sees besides its own package: the active package
// versions by id and the effective selections, both owned by the resolution
// that calls it.
struct ModBuiltinResolverContext {
    const std::map<std::string, const ModPackage *> *packages = nullptr;
    const std::map<std::string, ModSelection> *selections = nullptr;
};

// Appends the package's writes, each with its owner fields, and may append
// error texts; false on failure. Its writes pass the same validity and
// collision checks as those from patch tables.
using ModBuiltinResolver =
    std::function<bool(const ModPackage &package, const ModSelection &selection,
                       const ModBuiltinResolverContext &context, std::vector<ModResolution::Write> &writes,
                       std::vector<std::string> &errors)>;

// Plugin id -> entry, byte order. An id is present from its first
// successful registration of any kind (or from a hook registration that its
// duplicate test refused); an entry without callback or hook counts as
// absent for mod_plugin_registered.
std::map<std::string, RegisteredPlugin> &registered_plugins();
// Resolver id -> callable, byte order.
std::map<std::string, ModBuiltinResolver> &builtin_resolvers();

// False for a null callback or an id outside the id grammar, and when the
// entry already has that callback (the first stays); else stored.
bool mod_register_activation_plugin(const std::string &plugin_id, ModPluginCallback activation);
bool mod_register_vblank_plugin(const std::string &plugin_id, ModPluginCallback vblank);
// False for a bad id, address 0 or a null callback, and when the plugin
// already holds a hook (of either kind) for the same physical address (the
// low 29 bits); else the hook is appended.
bool mod_register_function_entry_plugin(const std::string &plugin_id, uint32_t address, ModFunctionEntryCallback entry);
bool mod_register_function_filter_plugin(const std::string &plugin_id, uint32_t address,
                                         ModFunctionFilterCallback filter);
// False for a bad id, an empty callable or an id already registered.
bool mod_register_builtin_resolver(const std::string &resolver_id, ModBuiltinResolver resolver);

// The id is present with an activation callback, a vblank callback or a hook.
bool mod_plugin_registered(const std::string &plugin_id);
// Call the callback when the id has one; otherwise nothing happens.
void mod_invoke_activation_plugin(const std::string &plugin_id);
void mod_invoke_vblank_plugin(const std::string &plugin_id);
// A copy of the plugin's hooks in registration order; empty for an unknown id.
std::vector<ModFunctionEntryHook> mod_function_entry_hooks(const std::string &plugin_id);

// Empty the registries (tests only).
void mod_clear_plugins_for_tests();
void mod_clear_builtin_resolvers_for_tests();

}  // namespace TolvaneV4

// Entry points for plugin code, with plain link names: 1 when the
// registration above would succeed, else 0 (also for a null id).
extern "C" int psx_mod_register_activation_plugin(const char *plugin_id, void (*activation)(void));
extern "C" int psx_mod_register_vblank_plugin(const char *plugin_id, void (*vblank)(void));
