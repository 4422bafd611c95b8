// Stand-in for the parts of the widescreen machinery that do not exist yet:
// the automatic UI squash (nothing is squeezed), the view anchors and
// background layers (not configured), the angle and aspect-cone sites of
// the interpreter (none configured, so every value is the plain one) and
// their setters (nothing is kept). Each answers the inert value: the
// primitive or value stays as it is and nothing is recorded.
#include <cstdint>

#include "devices/dma_neighbours.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/gpu_ws_sites.h"
#include "gpu/gpu_ws_state.h"

extern "C" {

// No view anchors or background layers: the view is the default one and
// the margin is never doubled.
int ws_view_anchors_configured(void) { return 0; }
int ws_view_anchor_view(WsView *) { return 0; }
int ws_view_layer_view(WsView *) { return 0; }

// No linked-list prepass is kept.
void ws_auto_ui_reset(void) {}

void ws_gp0_prologue(unsigned) {}

int ws_auto_ui_transform_rect(int *, int, int *, int) { return 0; }
int ws_auto_ui_transform_quad(int *, const int *) { return 0; }
int ws_bg2d_host_sprite(uint32_t *, uint32_t *) { return 0; }
void gpu_ws_bg2d_configure(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}

// Automatic UI squash is not configured: no linked list is walked ahead of
// its execution, so there is nothing to validate, and the ordering-table
// rank is left to the GPU's node hook.
void gpu_ws_begin_linked_list(void) {}
void gpu_ws_end_linked_list(void) {}
void gpu_ws_restore_linked_list_rank(int) {}
void gpu_ws_prepass_linked_list(uint32_t) {}
void gpu_ws_validate_linked_list_header(uint32_t, uint32_t) {}
void gpu_ws_validate_linked_list_node(uint32_t, uint32_t) {}

// The angle and aspect-cone site setters keep nothing.
void gpu_ws_set_angle_sites(const uint32_t *, const uint32_t *, int) {}
void gpu_ws_set_aspect_cone(const uint32_t *, const uint32_t *, const uint32_t *, const uint8_t *, const uint8_t *,
                            const uint8_t *, const uint8_t *, const uint32_t *, int, uint32_t, uint32_t, int, int,
                            const uint32_t[3], const uint32_t[3], const uint32_t[3]) {}

// The angle and aspect-cone sites of the interpreter: none is configured,
// so every value is the plain one.
int psx_ws_angle_site(uint32_t, uint32_t, int *) { return 0; }
int psx_ws_aspect_cone_site(const uint32_t *, uint32_t, uint32_t, int, int *) { return 0; }

}
