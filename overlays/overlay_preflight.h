/* The ABI preflight of one cache folder: every shard of the folder in the
 * cache index is opened once, its overlay_abi() read and the handle closed;
 * shards that cannot be opened or answer another ABI than the runtime's
 * leave the index (the files stay on disk). A folder all of whose shards
 * passed gets the empty stamp "<folder>/.abi_00000019.ok", and a stamped
 * folder is not opened again. Runs after the folder was scanned into the
 * index. */
#ifndef PSX_OVERLAYS_OVERLAY_PREFLIGHT_H
#define PSX_OVERLAYS_OVERLAY_PREFLIGHT_H

#ifdef __cplusplus
extern "C" {
#endif

void abi_preflight_sweep(const char *folder);

#ifdef __cplusplus
}
#endif

#endif
