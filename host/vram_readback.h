// The CPU copy of VRAM made current before something reads it (the
// savestate thumbnail, the rewind strip): a hardware renderer that owns the
// picture draws into its own copy, which it hands back here, as the present
// paths ask before they read. With the software renderer the CPU copy is
// the only one and nothing happens. Emulation thread only.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

void host_vram_make_cpu_copy_current(void);

#ifdef __cplusplus
}
#endif
