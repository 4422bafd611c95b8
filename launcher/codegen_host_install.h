/* Toolchain packs installed from an archive the player picked or from a
 * download checked against the digest this build pins, and the question
 * whether a newer pack has been published. Progress goes to a callback
 * (user pointer, text, fraction); messages are one line in the caller's
 * buffer. Results are 1 for success and 0 for failure. */
#ifndef PSX_LAUNCHER_CODEGEN_HOST_INSTALL_H
#define PSX_LAUNCHER_CODEGEN_HOST_INSTALL_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*CodegenProgressFn)(void *user, const char *text, float fraction);

/* mode 0: make ready without downloading; 1: make ready, downloading when
 * no archive is given; 2: reinstall from the archive, else download, even
 * over a ready pack. 1 when a ready pack is active afterwards. */
int host_ensure_toolchain_with_progress(int mode, const char *zip, char *err, size_t err_size,
                                        CodegenProgressFn progress, void *user);
int host_install_toolchain_from_zip(const char *zip, CodegenProgressFn progress, void *user, char *err,
                                    size_t err_size);
int host_download_and_install_toolchain(CodegenProgressFn progress, void *user, char *err, size_t err_size);

/* 1 when the published pack is newer than the installed one; both buffers
 * filled as far as known. */
int host_toolchain_update_available(char *local, size_t local_size, char *remote, size_t remote_size);
void host_local_toolchain_version(char *out, size_t size);
int host_remote_toolchain_version(char *out, size_t size);

#ifdef __cplusplus
}
#endif

#endif
