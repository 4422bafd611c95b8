// Stand-in for the SPU's float shadow mix until it exists: the shadow is
// off, there is no tap buffer to record into, and the SPU's output stands.
#include "devices/spu_neighbours.h"

extern "C" {

int spu_shadow_enabled(void) { return 0; }
int spu_shadow_reset(void) { return 0; }
void spu_shadow_set_enabled(int) {}
SpuShadowFrame *spu_shadow_tap_begin(int) { return nullptr; }
const SpuShadowFrame *spu_shadow_tap_buffer(void) { return nullptr; }
int spu_shadow_tap_count(void) { return 0; }
void spu_shadow_process(int16_t *, int) {}

}
