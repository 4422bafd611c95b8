// Stand-in for the parts of the widescreen machinery that do not exist yet:
// the view anchors and background layers (not configured). Each answers
// the inert value: the primitive or value stays as it is and nothing is
// recorded.
#include <cstdint>

#include "gpu/gpu_widescreen.h"
#include "gpu/gpu_ws_state.h"

extern "C" {

// No view anchors or background layers: the view is the default one and
// the margin is never doubled.
int ws_view_anchors_configured(void) { return 0; }
int ws_view_anchor_view(WsView *) { return 0; }
int ws_view_layer_view(WsView *) { return 0; }

void ws_gp0_prologue(unsigned) {}

int ws_bg2d_host_sprite(uint32_t *, uint32_t *) { return 0; }
void gpu_ws_bg2d_configure(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}

}
