// The plugin interface: options and resources of the plan in force, guest
// memory, the mod memory pools, the widescreen tags, the display size and
// hook registration, each a thin flat call into its subsystem.
#include <cstring>
#include <string>

#include "modpkg/mod_plugin_registry.h"
#include "modrt/mod_neighbours.h"
#include "modrt/mod_plugin_api.h"
#include "modrt/mod_runtime.h"

using namespace TolvaneV4;

namespace {

// Drops the top three address bits, so 0x80012340 becomes 0x00012340.
constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;

// The text with its zero when it is not empty and fits.
int s_give_text(const std::string &text, char *out, uint32_t size) {
    // The extra byte is for the closing zero: a text of 5 characters needs size 6. A refusal
    // leaves out untouched, so callers empty it beforehand.
    if (text.empty() || size < text.size() + 1) return 0;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 1;
}

}  // namespace

extern "C" {

int psx_mod_game_started(void) { return fntrace_is_game_started(); }

// out is emptied before the arguments are checked, so every failure with a usable buffer leaves an
// empty string. An empty value and a buffer that is too small both answer 0.
int psx_mod_option_value(const char *package_id, const char *feature_id, const char *option_id, char *out,
                         uint32_t size) {
    if (out && size) out[0] = 0;
    if (!package_id || !feature_id || !option_id || !out || !size) return 0;
    const RuntimeMods &m = mod_runtime_state();
    if (!m.initialized || !m.committed.ok) return 0;
    return s_give_text(m.catalog.feature_option_value(m.committed, package_id, feature_id, option_id), out, size);
}

// Works only while current_plugin is set, because resources are looked up under that plugin's own
// package and feature; the same resource_id in another package is not found.
int psx_mod_current_resource_path(const char *resource_id, char *out, uint32_t size) {
    if (out && size) out[0] = 0;
    if (!resource_id || !*resource_id || !out || !size) return 0;
    const RuntimeMods &m = mod_runtime_state();
    if (!m.initialized || !m.committed.ok || !m.current_plugin) return 0;
    // The first match decides: if its path does not fit, the answer is 0 and the search goes no
    // further.
    for (const ModResolution::Resource &r : m.committed.resources) {
        if (r.package_id == m.current_plugin->package_id && r.feature_id == m.current_plugin->feature_id &&
            r.resource_id == resource_id)
            return s_give_text(r.path.string(), out, size);
    }
    return 0;
}

uint8_t psx_mod_read_byte(uint32_t address) { return static_cast<uint8_t>(psx_read_byte(address)); }
uint16_t psx_mod_read_half(uint32_t address) { return static_cast<uint16_t>(psx_read_half(address)); }
uint32_t psx_mod_read_word(uint32_t address) { return psx_read_word(address); }
// The byte and half writes cut the value to its width before passing it on, so 0x1FF is written as
// 0xFF.
void psx_mod_write_byte(uint32_t address, uint32_t value) { psx_host_write_byte(address, value & 0xFFu); }
void psx_mod_write_half(uint32_t address, uint32_t value) { psx_host_write_half(address, value & 0xFFFFu); }
void psx_mod_write_word(uint32_t address, uint32_t value) { psx_host_write_word(address, value); }

// For words the guest will execute. The word is stored first, then its 4 bytes are marked as
// executable by physical address; psx_mod_write_word does not make this mark itself.
void psx_mod_write_code_word(uint32_t address, uint32_t value) {
    psx_host_write_word(address, value);
    dirty_ram_mark_executable_range(address & kPhysicalMask, 4);
}

// Both allocators hand back the pool's answer unchanged, so a caller must test for 0 before using
// the address.
uint32_t psx_mod_alloc_guest_memory(uint32_t length, uint32_t alignment) {
    return psx_mod_memory_alloc(length, alignment);
}
uint32_t psx_mod_alloc_gpu_dma_memory(uint32_t length, uint32_t alignment) {
    return psx_mod_gpu_dma_memory_alloc(length, alignment);
}

uint32_t psx_mod_widescreen_x_margin(void) { return static_cast<uint32_t>(psx_ws_x_margin()); }
void psx_mod_tag_hud_primitive(uint32_t address, int role) { gpu_ws_tag_hud_primitive(address, role); }
void psx_mod_tag_world_primitive(uint32_t address, int role) { gpu_ws_tag_world_primitive(address, role); }
void psx_mod_set_adaptive_backdrop_preload(int on) { gpu_ws_set_adaptive_backdrop_preload(on); }

// info starts zeroed and is filled afresh on each call. Width and height come from separate
// queries, so a mode change between the two calls can give a mixed pair.
uint32_t psx_mod_display_width(void) {
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    return info.width;
}
uint32_t psx_mod_display_height(void) {
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    return info.height;
}

// Null arguments and address 0 are refused before the registry is asked; otherwise its own verdict
// is returned as 1 or 0.
int psx_mod_register_function_entry_plugin(const char *plugin_id, uint32_t address,
                                           PsxModFunctionEntryCallback entry) {
    if (!plugin_id || !address || !entry) return 0;
    return mod_register_function_entry_plugin(plugin_id, address, entry) ? 1 : 0;
}

// Keeps the same argument rules as the entry hook, but registers a filter callback through the
// registry's separate filter call.
int psx_mod_register_function_filter_plugin(const char *plugin_id, uint32_t address,
                                            PsxModFunctionFilterCallback filter) {
    if (!plugin_id || !address || !filter) return 0;
    return mod_register_function_filter_plugin(plugin_id, address, filter) ? 1 : 0;
}

}  // extern "C"
