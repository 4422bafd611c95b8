// Stand-in for the part of the widescreen machinery that does not exist
// yet: the automatic UI squash (nothing is squeezed). Each answers the
// inert value: the primitive stays as it is and nothing is recorded.
#include <cstdint>

#include "devices/dma_neighbours.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/gpu_ws_state.h"

extern "C" {

// No linked-list prepass is kept.
void ws_auto_ui_reset(void) {}

int ws_auto_ui_transform_rect(int *, int, int *, int) { return 0; }
int ws_auto_ui_transform_quad(int *, const int *) { return 0; }

// Automatic UI squash is not configured: no linked list is walked ahead of
// its execution, so there is nothing to validate, and the ordering-table
// rank is left to the GPU's node hook.
void gpu_ws_begin_linked_list(void) {}
void gpu_ws_end_linked_list(void) {}
void gpu_ws_restore_linked_list_rank(int) {}
void gpu_ws_prepass_linked_list(uint32_t) {}
void gpu_ws_validate_linked_list_header(uint32_t, uint32_t) {}
void gpu_ws_validate_linked_list_node(uint32_t, uint32_t) {}

}
