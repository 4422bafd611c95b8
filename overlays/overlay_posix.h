/* The platform layer of runtime-compiled code: dynamic loading of shared
 * objects (overlay shards and BIOS backend modules) and the platform word
 * of their cache folders.
 *
 * Libraries are opened with immediate binding, so a library whose
 * references the program cannot satisfy is refused at open rather than
 * failing at its first call, and local to themselves (their symbols never
 * serve other libraries). */
#ifndef PSX_OVERLAYS_OVERLAY_POSIX_H
#define PSX_OVERLAYS_OVERLAY_POSIX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library's handle, or null with the loader's error text (or "unknown
 * dlopen error" when it gives none) in error_buffer when one is given. Any
 * error left pending by an earlier loader call is cleared first. */
void *psx_overlay_posix_library_open(const char *path, char *error_buffer, size_t size);
/* The address of an exported symbol; null when absent or for a null handle. */
void *psx_overlay_posix_library_symbol(void *handle, const char *name);
/* The address of the translated entry "func_%08X" of a guest address. */
void *psx_overlay_posix_library_entry(void *handle, uint32_t guest_address);
/* Closes a handle; a null handle is ignored. */
void psx_overlay_posix_library_close(void *handle);
/* "linux-x64": the platform word of the overlay and BIOS module caches. */
const char *overlay_loader_arch_abi(void);

#ifdef __cplusplus
}
#endif

#endif
