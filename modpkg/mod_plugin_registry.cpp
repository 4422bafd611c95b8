// The plugin registry and the built-in resolver registry: lookup-or-insert
// after the argument checks, then the duplicate test; an entry made by a
// registration that then fails its duplicate test stays.
#include "modpkg/mod_plugin_registry.h"

#include <utility>

#include "modpkg/mod_manifest_internal.h"

namespace TolvaneV4 {

namespace {

// KUSEG, KSEG0 and KSEG1 map the same physical address space through the
// low 29 bits.
constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;

// The member pointer picks which callback field of the entry is filled, so the activation and
// vblank registrations share one path and the same rules. The arguments are tested before
// operator[], which would otherwise insert an entry for a refused id.
bool s_register_callback(const std::string &plugin_id, ModPluginCallback callback,
                         ModPluginCallback RegisteredPlugin::*slot) {
    if (callback == nullptr || !valid_id(plugin_id)) return false;
    RegisteredPlugin &entry = registered_plugins()[plugin_id];
    // An occupied field refuses even the same function pointer again, so a repeated registration
    // returns false.
    if (entry.*slot != nullptr) return false;
    entry.*slot = callback;
    return true;
}

// The callers set exactly one of entry and filter and refuse a null one; this function does not
// look at either.
bool s_register_hook(const std::string &plugin_id, const ModFunctionEntryHook &hook) {
    if (!valid_id(plugin_id) || hook.address == 0) return false;
    RegisteredPlugin &entry = registered_plugins()[plugin_id];
    // Both addresses are reduced to their physical part: with 0x80012340 stored, 0xA0012340 is
    // refused because both give 0x00012340. Only this plugin's hooks are compared, so another id
    // may hook the same address.
    for (const ModFunctionEntryHook &h : entry.function_entry_hooks)
        if ((h.address & kPhysicalMask) == (hook.address & kPhysicalMask)) return false;
    entry.function_entry_hooks.push_back(hook);
    return true;
}

// Uses find rather than operator[] so that a query never creates an entry. The pointer refers to a
// map node: later registrations leave it valid, clearing the registry does not.
const RegisteredPlugin *s_find(const std::string &plugin_id) {
    const auto &plugins = registered_plugins();
    auto it = plugins.find(plugin_id);
    return it != plugins.end() ? &it->second : nullptr;
}

}  // namespace

std::map<std::string, RegisteredPlugin> &registered_plugins() {
    static std::map<std::string, RegisteredPlugin> plugins;
    return plugins;
}

std::map<std::string, ModBuiltinResolver> &builtin_resolvers() {
    static std::map<std::string, ModBuiltinResolver> resolvers;
    return resolvers;
}

bool mod_register_activation_plugin(const std::string &plugin_id, ModPluginCallback activation) {
    return s_register_callback(plugin_id, activation, &RegisteredPlugin::activation);
}

bool mod_register_vblank_plugin(const std::string &plugin_id, ModPluginCallback vblank) {
    return s_register_callback(plugin_id, vblank, &RegisteredPlugin::vblank);
}

bool mod_register_function_entry_plugin(const std::string &plugin_id, uint32_t address, ModFunctionEntryCallback entry) {
    // Tested here because the shared helper receives a hook whose other pointer is null by design
    // and cannot tell which kind was meant.
    if (entry == nullptr) return false;
    return s_register_hook(plugin_id, {address, entry, nullptr});
}

bool mod_register_function_filter_plugin(const std::string &plugin_id, uint32_t address,
                                         ModFunctionFilterCallback filter) {
    if (filter == nullptr) return false;
    return s_register_hook(plugin_id, {address, nullptr, filter});
}

bool mod_register_builtin_resolver(const std::string &resolver_id, ModBuiltinResolver resolver) {
    if (!valid_id(resolver_id) || !resolver) return false;
    // emplace keeps an existing resolver and reports false through second, so a refused
    // registration changes nothing in the map.
    return builtin_resolvers().emplace(resolver_id, std::move(resolver)).second;
}

bool mod_plugin_registered(const std::string &plugin_id) {
    const RegisteredPlugin *p = s_find(plugin_id);
    return p != nullptr && (p->activation != nullptr || p->vblank != nullptr || !p->function_entry_hooks.empty());
}

void mod_invoke_activation_plugin(const std::string &plugin_id) {
    const RegisteredPlugin *p = s_find(plugin_id);
    if (p != nullptr && p->activation != nullptr) p->activation();
}

void mod_invoke_vblank_plugin(const std::string &plugin_id) {
    const RegisteredPlugin *p = s_find(plugin_id);
    if (p != nullptr && p->vblank != nullptr) p->vblank();
}

// Returning a copy keeps the caller's list unchanged when hooks are registered or cleared later.
std::vector<ModFunctionEntryHook> mod_function_entry_hooks(const std::string &plugin_id) {
    const RegisteredPlugin *p = s_find(plugin_id);
    return p != nullptr ? p->function_entry_hooks : std::vector<ModFunctionEntryHook>{};
}

void mod_clear_plugins_for_tests() { registered_plugins().clear(); }

void mod_clear_builtin_resolvers_for_tests() { builtin_resolvers().clear(); }

}  // namespace TolvaneV4

extern "C" int psx_mod_register_activation_plugin(const char *plugin_id, void (*activation)(void)) {
    // Tested before the call, since converting the argument to std::string requires a non-null
    // pointer.
    if (plugin_id == nullptr) return 0;
    return TolvaneV4::mod_register_activation_plugin(plugin_id, activation) ? 1 : 0;
}

extern "C" int psx_mod_register_vblank_plugin(const char *plugin_id, void (*vblank)(void)) {
    if (plugin_id == nullptr) return 0;
    return TolvaneV4::mod_register_vblank_plugin(plugin_id, vblank) ? 1 : 0;
}
