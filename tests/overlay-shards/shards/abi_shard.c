/* A test shard: overlay_abi() answers SHARD_ABI (absent without it), one
 * translated entry, and with SHARD_MARK a constructor that creates that
 * file when the shard is opened (gcc only: tcc 0.9.27 runs no
 * constructors). */
#include <stdio.h>

#ifdef SHARD_ABI
unsigned overlay_abi(void) { return SHARD_ABI; }
#endif

void func_8010A2C4(unsigned *out) { *out = 0x8010A2C4u; }

#ifdef SHARD_MARK
__attribute__((constructor)) static void shard_mark(void) {
    FILE *f = fopen(SHARD_MARK, "w");
    if (f) fclose(f);
}
#endif
