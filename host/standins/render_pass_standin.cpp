// Stand-in for the checkpointed render pass until it exists: no pass ever
// runs, so no store is routed through it; one that came would be dropped
// unperformed (class 5).
#include "core/psx_neighbours.h"

extern "C" int render_pass_store_to(const RenderPassStoreTarget *, uint32_t, uint32_t, uint32_t) { return 5; }
