/* BIOS backend modules: a backend for a known BIOS dump that the program
 * does not carry translated, built once from the player's own image by the
 * overlay toolchain beside the executable, cached, and loaded and
 * registered on later starts (the module interface: psx_bios_module_abi.h).
 *
 * Known images (512 KiB): CRC-32 0x37157331 is "SCPH-1001" (stem
 * "SCPH1001"), 0xD786F0B9 is "SCPH-5552" (stem "SCPH5552"). A module lives
 * at "<root>/cache/bios/linux-x64/bm1_baa243b3_f0/<stem>_<CRC>.so".
 *
 * The toolchain ("<root>/overlay_toolchain"): python/bin/python3, the
 * builder bios_module_build.py, the code generator tolvane-bios, and a
 * compiler: tcc/tcc, or the gcc-class compiler named on the first line of
 * compiler.txt (or the overlay compiler's own toolchain). The builder runs
 * as a child process with an argument vector (no shell); its output lines
 * report progress.
 *
 * Every message goes through one note routine: the last message, and the
 * line "psx_bios_module: <message>" on standard output. Called from the
 * start-up or the launcher's job thread, never concurrently; a loaded
 * module stays loaded for the life of the process. */
#ifndef PSX_CORE_PSX_BIOS_MODULE_H
#define PSX_CORE_PSX_BIOS_MODULE_H

#include <stddef.h>
#include <stdint.h>

#include "core/psx_bios_module_abi.h"
#include "core/psx_tables.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The module's own cache path limit: paths of 1,400 characters and more are
 * refused. */
#define PSX_BIOS_MODULE_PATH_MAX 1400

/* The backend for the BIOS image at bios_path: a registered one translated
 * from the same image, else the cached module, else (with allow_build) one
 * built now. Null with the reason in err (cut to err_len - 1). */
const PsxBiosBackend *psx_bios_module_acquire(const char *bios_path, const char *root, int allow_build, char *err,
                                              size_t err_len);
/* Loads a module file, checks its exports and registers its backend. */
const PsxBiosBackend *psx_bios_module_load(const char *path, char *err, size_t err_len);
/* 1 when the image is a known profile and its module is a regular file in
 * the cache. */
int psx_bios_module_is_cached(const char *bios_path, const char *root);
/* Formats the cache path; 1 when it fits in size. */
int psx_bios_module_cache_path(const char *root, const char *stem, uint32_t crc, char *buf, size_t size);
/* 1 when a bundled backend is registered and the toolchain is usable. */
int psx_bios_module_supported(const char *root);
/* "SCPH-1001", "SCPH-5552" or null (512 KiB images only). */
const char *psx_bios_module_known_id(uint32_t crc, uint32_t size);

/* Called during builds with a line of text and a fraction in 0..1, or -1
 * for a line without a known stage; on the calling thread. */
typedef void (*PsxBiosModuleProgressFn)(void *ctx, const char *text, float fraction);
void psx_bios_module_set_progress(PsxBiosModuleProgressFn fn, void *ctx);
const char *psx_bios_module_last_message(void);

#ifdef __cplusplus
}
#endif

#endif
