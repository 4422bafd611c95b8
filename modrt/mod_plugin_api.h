/* The flat interface of plugin code compiled into the program: options and
 * resources of the running plugin's feature, guest memory, the mod memory
 * pools, the widescreen tags, the display size, hook registration and the
 * texture banks. Plain C names, so that a plugin needs nothing else.
 * (Activation and vblank callbacks register through
 * modpkg/mod_plugin_registry.h.) */
#ifndef MODRT_MOD_PLUGIN_API_H
#define MODRT_MOD_PLUGIN_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct CPUState;

/* 1 once the game's own code runs. */
int psx_mod_game_started(void);
/* The text of an option under the plan in force (the stored value, else
 * the default): 1 when it is not empty and fits in size bytes with its
 * zero; else 0 and out holds "" (a small buffer gets nothing). */
int psx_mod_option_value(const char *package_id, const char *feature_id, const char *option_id, char *out,
                         uint32_t size);
/* The chosen path of the running plugin's resource id; 0 outside plugin
 * callbacks, for no choice or when it does not fit. */
int psx_mod_current_resource_path(const char *resource_id, char *out, uint32_t size);

uint8_t psx_mod_read_byte(uint32_t address);
uint16_t psx_mod_read_half(uint32_t address);
uint32_t psx_mod_read_word(uint32_t address);
void psx_mod_write_byte(uint32_t address, uint32_t value);
void psx_mod_write_half(uint32_t address, uint32_t value);
void psx_mod_write_word(uint32_t address, uint32_t value);
/* A word of code: stored, and its page marked as holding code. */
void psx_mod_write_code_word(uint32_t address, uint32_t value);

/* Zeroed blocks at KSEG0 addresses from the mod pool and from the pool the
 * GPU's DMA sees; 0 when refused (length 0, bad alignment, pool full). */
uint32_t psx_mod_alloc_guest_memory(uint32_t length, uint32_t alignment);
uint32_t psx_mod_alloc_gpu_dma_memory(uint32_t length, uint32_t alignment);

uint32_t psx_mod_widescreen_x_margin(void);
void psx_mod_tag_hud_primitive(uint32_t address, int role);
void psx_mod_tag_world_primitive(uint32_t address, int role);
void psx_mod_set_adaptive_backdrop_preload(int on);
uint32_t psx_mod_display_width(void);
uint32_t psx_mod_display_height(void);

/* Hooks on a guest function's entry (any of its address aliases), active
 * from the next activation of a plan that lists the plugin. 0 for a null
 * id, address 0, a null callback, or a second hook of the plugin there. */
typedef void (*PsxModFunctionEntryCallback)(struct CPUState *cpu, uint32_t address);
typedef int (*PsxModFunctionFilterCallback)(struct CPUState *cpu, uint32_t address);
int psx_mod_register_function_entry_plugin(const char *plugin_id, uint32_t address,
                                           PsxModFunctionEntryCallback entry);
int psx_mod_register_function_filter_plugin(const char *plugin_id, uint32_t address,
                                            PsxModFunctionFilterCallback filter);

/* Texture banks (modrt/mod_texture_banks.h). */
int psx_mod_define_texture_bank(uint32_t index, uint32_t width, uint32_t height, const uint16_t *texels);
uint32_t psx_mod_alloc_texture_packet_memory(uint32_t length, uint32_t alignment);

#ifdef __cplusplus
}
#endif

#endif
