// The display cadence: whether the host paces the guest with its own timer
// or lets the display driver's vsync pace presents, the swap interval each
// renderer gets, the probe of the window's display refresh rate and the
// guest's PAL/NTSC switch. Emulation thread only.
//
// Driver vsync owns the cadence only when it is configured, trusted (not
// switched off after slow presents, not a WSL host), nothing else paces
// presents (frame interpolation, netplay) and the panel runs within 2 % of
// the guest's video rate; the host then paces to the panel's own period.
#ifndef PSX_HOST_PRESENT_CADENCE_H
#define PSX_HOST_PRESENT_CADENCE_H

typedef struct SDL_Window SDL_Window;

// 1 when the display driver's vsync must not be trusted: decided once
// (PSX_TRUST_DRIVER_VSYNC set and not starting with "0" trusts it; else
// WSL_INTEROP or WSL_DISTRO_NAME, or "Microsoft", "microsoft", "WSL" or
// "wsl" in the first 511 bytes of /proc/version, distrust it).
int host_driver_vsync_unreliable();

// 1 when driver vsync paces presents.
int present_vsync_owns_cadence();
// The swap interval the renderers should use now.
int present_effective_swap_interval();
// Hands that interval to the active renderers and the latency ring.
void apply_present_cadence();
// Probes the window's display rate and re-decides the cadence: at most
// once a second on the same display unless immediate; force re-decides
// even when nothing changed. Nothing without a window.
void refresh_host_display_cadence(int force, int immediate);
// Follows the guest's video standard (first step of every vblank).
void sync_guest_cadence_to_video_standard();
// Pixel height of the window's display (or the primary display), 0 unknown.
int psx_sdl_display_pixel_height(SDL_Window *window);

extern "C" int psx_present_vsync_owns_cadence(void);

#endif
