/* The platform layer of runtime-compiled code: dynamic loading of shared
 * objects (overlay shards and BIOS backend modules) and the platform word
 * of their cache folders.
 *
 * Libraries are opened with immediate binding, so a library whose
 * references the program cannot satisfy is refused at open rather than
 * failing at its first call, and local to themselves (their symbols never
 * serve other libraries).
 *
 * Opening a library runs its code in this process, so a file is opened
 * only when it and the folder holding it (after every link is resolved:
 * the checks hold for what is opened) are each owned by the user running
 * the program or by root and writable by no one else (no group or other
 * write bit). */
#ifndef PSX_OVERLAYS_OVERLAY_POSIX_H
#define PSX_OVERLAYS_OVERLAY_POSIX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library's handle, or null with the reason in error_buffer when one is
 * given: "<path>: <system error>" for a file that cannot be found or
 * resolved, "refusing <path>: not a regular file", "refusing <path>: not
 * owned by you, or writable by others", else the loader's error text (or
 * "unknown dlopen error" when it gives none). The file is opened by its
 * resolved path (a name without a folder is taken relative to the working
 * folder, never searched for in the loader's library folders). Any error
 * left pending by an earlier loader call is cleared first. */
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
