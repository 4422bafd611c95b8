/* Start-up overlay preparation, on a worker thread of its own while the
 * main thread starts SDL and the launcher (main joins it before resolving
 * the disc): where capture files go, capture on, the overlay loader
 * started on the cache beside the executable with the native blocklist,
 * the overlay toolchain found, the compile backend resolved, the compile
 * command chosen or built, the background compiler and the code provider
 * configured.
 *
 * overlay_worker_main (host/host_neighbours.h) throws std::runtime_error
 * "overlay capture path exceeds runtime limit" when no capture path fits. */
#ifndef PSX_OVERLAYS_OVERLAY_WORKER_H
#define PSX_OVERLAYS_OVERLAY_WORKER_H

#include <string>

/* The built-in compile command for the flavour ("gcc" or "tcc") from the
 * paths the last worker run derived: the toolchain's python3 and compile
 * script with --captures, --game-toml, --recompiler, --runtime-include,
 * --project-root, --out-dir, --cps in continuation mode, --compiler and
 * --gcc or --tcc; every path single-quoted for the POSIX shell. */
std::string build_overlay_compile_command(const std::string &flavour);

/* Environment files: only regular files owned by the user running the
 * program or by root and writable by no one else are read. 1 with the two
 * keys that count (PSX_OVERLAY_CAPTURES, PSX_OVERLAY_CAPTURE_ROOT; empty
 * when absent) when the file is read, 0 when it cannot be opened or is
 * refused (with its line on standard error). */
int overlay_env_file_read(const std::string &path, std::string *captures, std::string *capture_root);

#endif
