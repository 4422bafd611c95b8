/* What the runtime bring-up, the game window's set-up, the guest run and
 * shutdown use of other modules that have no interface header of their own
 * here (each module implements its part, a stand-in until the module
 * exists): the host frame's neighbours of this subsystem, the
 * machine-state services, the mod runtime, the overlays, the diagnostics
 * and the hardware renderers. C linkage but for the C++ section at the end
 * (the mod runtime, and the host frame's own header); main thread only. */
#ifndef PSX_HOST_BRINGUP_NEIGHBOURS_H
#define PSX_HOST_BRINGUP_NEIGHBOURS_H

#include <stdint.h>

#include "core/psx_runtime.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SDL_Window SDL_Window;

/* ---- machine state, savestates, rewind, netplay -------------------------------- */

/* The host hotkeys from a file with a "KeyMap" section; null: defaults. */
void host_keymap_load(const char *path);
/* Savestate slots under root/bios_token; an empty root turns them off. */
void savestate_configure(const char *root, uint32_t bios_checksum, uint32_t entry_pc, const char *bios_token,
                         int word_sum);
/* Non-zero when a load of slot 0..11 was staged. */
int savestate_request_load(int slot);
void psx_rewind_set_enabled(int on);
void psx_rewind_set_depth(int snapshots);
void psx_rewind_set_interval(int frames);
int psx_rewind_configure(uint32_t bios_checksum, uint32_t entry_pc);
void psx_rewind_shutdown(void);
void psx_netplay_cold_reset(void);
void psx_netplay_bind_guest_saves(void);
void psx_netplay_bind_cpu(CPUState *cpu);
void psx_netplay_shutdown(void);
/* Arms the determinism self-check when its environment switch asks. */
void psx_selfcheck_init(CPUState *cpu, uint32_t bios_checksum, uint32_t entry_pc);

/* ---- mod runtime and text translation ------------------------------------------ */

void text_xlate_set_language(const char *language);
/* Defines a missing texture bank on demand; null: none. */
typedef void (*PsxModTextureBankResolver)(uint32_t bank);
void psx_mod_set_texture_bank_resolver(PsxModTextureBankResolver resolver);
void psx_mod_set_texture_bank_batching(int on);
void psx_mod_set_adaptive_backdrop_preload(int on);

/* ---- runtime-compiled overlays --------------------------------------------------- */

/* The background compiler stops, capture stops, pending capture writes
 * finish, the capture JSON is written. */
void autocompile_shutdown(void);
void overlay_autocapture_shutdown(void);
void overlay_capture_wait_pending(void);
void overlay_capture_write_json(void);

/* ---- diagnostics ------------------------------------------------------------------- */

void parity_trace_config(uint32_t tcb, uint32_t trigger, int epc_off, int state_off, const uint32_t *watch,
                         int count);
void parity_trace_arm(int on);
void device_trace_arm(int on);
void debug_server_shutdown(void);
/* The present backend's name in the latency ring (at most 15 characters). */
void latency_ring_set_backend(const char *name);

/* ---- hardware renderers ----------------------------------------------------------- */

/* 1 when the OpenGL pipeline is up on the window, 0 to fall back to the
 * software renderer. */
int gl_renderer_init_context(SDL_Window *window);
void gl_renderer_shutdown(void);
/* The bezel artwork (R, G, B, A bytes, rows top-down); 1 when set. */
int gl_renderer_set_bezel(const uint8_t *rgba, int width, int height);
void gl_renderer_set_interpolation_source(int source);
/* 1 when the Vulkan swapchain is up on the window, 0 to fall back. */
int vk_renderer_init_context(SDL_Window *window);
void vk_renderer_shutdown(void);

#ifdef __cplusplus
}

#include <filesystem>
#include <string>

/* The host frame: the GPU's vblank callback and a new session's reset. */
#include "host/host_frame.h"

namespace TolvaneV4 {
/* The mod plan for that disc committed; false with the reason in *error. */
bool mod_runtime_commit(const std::filesystem::path &disc, std::string *error);
/* Every mod cleared for a netplay session; false with the reason. */
bool mod_runtime_clear_for_netplay(std::string *error);
/* The committed plan's built-in plugins run (they set the mod-owned
 * settings). */
void mod_runtime_activate_plugins();
/* The private derived disc to mount instead of the stock one, or empty. */
std::filesystem::path mod_runtime_effective_disc_path();
/* Disc-sector patches on, once the drive is mounted. */
void mod_runtime_enable_disc_patches();
}  // namespace TolvaneV4
#endif

#endif
