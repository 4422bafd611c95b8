/* The exports of an overlay shard, which core/psx_runtime.h includes in
 * shard mode (PSX_OVERLAY_SHARD): what the loader looks up in a shard
 * besides its func_XXXXXXXX. A shard is one translation unit, so they are
 * defined here once. Exported even where the shard is compiled with hidden
 * visibility; PSX_SHARD_EXPORT marks the shard's functions the same way. */
#ifndef PSX_CORE_PSX_OVERLAY_SHARD_H
#define PSX_CORE_PSX_OVERLAY_SHARD_H

#ifndef PSX_OVERLAY_SHARD
#error "core/psx_overlay_shard.h is for overlay shards: define PSX_OVERLAY_SHARD and include core/psx_runtime.h"
#endif

#define PSX_SHARD_EXPORT __attribute__((visibility("default")))

/* The ABI the shard was compiled for. */
PSX_SHARD_EXPORT uint32_t overlay_abi(void) {
    return PSX_OVERLAY_ABI_VERSION;
}

/* Called once, before any of the shard's functions runs: the table every
 * runtime call goes through. */
PSX_SHARD_EXPORT void overlay_init(const PsxOverlayCallbacks *callbacks) {
    psx_ov = callbacks;
}

/* The cycles on the shard's batch onto the clock (slot 3). */
PSX_SHARD_EXPORT void overlay_flush_cycles(void) {
    psx_cyc_batch_flush();
}

#endif
