/* A small BIOS backend module for the loader's tests, built in variants:
 *   BM_ABI, BM_HASH          the values its version exports answer
 *   BM_NO_BACKEND_EXPORT     psx_bios_module_backend is not exported
 *   BM_INIT_REFUSES          init answers 0
 *   BM_NO_DISPATCH, BM_NO_DISPATCH_CALL  the descriptor lacks that entry
 *   BM_CRC                   its image record's CRC-32
 * Every variant also exports a translated entry func_8010A2C4, and what it
 * saw of the host's table (bm_seen_*), for the tests to compare with the
 * program's own entry points. */
#include <string.h>

#include "core/psx_bios_module_abi.h"

#ifndef BM_ABI
#define BM_ABI PSX_BIOS_MODULE_ABI
#endif
#ifndef BM_HASH
#define BM_HASH PSX_BIOS_MODULE_CODEGEN_HASH
#endif
#ifndef BM_CRC
#define BM_CRC 0x12345678u
#endif

#define BM_SLOTS 21 /* pointer slots at offsets 8..168 */

/* What init saw: the table's size and reserved words, each pointer slot
 * read at its own offset, the overlay table, and the calls made. */
uint32_t bm_seen_size;
uint32_t bm_seen_reserved;
const void *bm_seen_slots[BM_SLOTS];
const void *bm_seen_overlay;
int bm_init_calls;
int bm_dispatch_calls;
uint32_t bm_last_target;

static const PsxBiosImage bm_image = {
    0, 0, 0, 0x30000u, 0, 0x80000u, BM_CRC, 0, "", "TEST-MODULE", 0,
};

static void bm_dispatch(CPUState *cpu, uint32_t target) {
    (void)cpu;
    ++bm_dispatch_calls;
    bm_last_target = target;
}

void bm_dispatch_call(CPUState *cpu, uint32_t target, uint32_t return_pc) {
    (void)return_pc;
    bm_dispatch(cpu, target);
}

const PsxBiosBackend bm_backend = {
    &bm_image,
#ifdef BM_NO_DISPATCH
    0,
#else
    bm_dispatch,
#endif
#ifdef BM_NO_DISPATCH_CALL
    0,
#else
    bm_dispatch_call,
#endif
    0, 0, 0, 0,
};

uint32_t psx_bios_module_abi(void) { return BM_ABI; }

uint32_t psx_bios_module_codegen_hash(void) { return BM_HASH; }

int psx_bios_module_init(const PsxOverlayCallbacks *overlay, const PsxBiosModuleCallbacks *host) {
    const unsigned char *raw = (const unsigned char *)host;
    int i;
    ++bm_init_calls;
    bm_seen_overlay = overlay;
    memcpy(&bm_seen_size, raw, 4);
    memcpy(&bm_seen_reserved, raw + 4, 4);
    if (bm_seen_size != 176 || bm_seen_reserved != 0) return 0;
    for (i = 0; i < BM_SLOTS; ++i) memcpy(&bm_seen_slots[i], raw + 8 + 8 * i, 8);
#ifdef BM_INIT_REFUSES
    return 0;
#else
    return 1;
#endif
}

#ifndef BM_NO_BACKEND_EXPORT
const PsxBiosBackend *psx_bios_module_backend(void) { return &bm_backend; }
#endif

void func_8010A2C4(CPUState *cpu) { bm_dispatch(cpu, 0x8010A2C4u); }
