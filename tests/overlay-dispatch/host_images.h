// The overlay host's image functions as the host builds them (ovl_a.c,
// ovl_b.c compiled into the test): the model the guest's checksums are
// checked against.
#pragma once

#include <cstdint>

#include "guest/overlay_host/overlay_host.h"

extern "C" {
uint32_t a_mix(uint32_t, uint32_t);
uint32_t a_sum(const uint32_t *, uint32_t);
void a_fill(uint32_t *, uint32_t, uint32_t);
uint32_t a_call_back(OvlCallback, uint32_t);
uint32_t a_dispatch(uint32_t, uint32_t);
uint32_t a_patch(uint32_t);
uint32_t a_variant(uint32_t);
void ovl_a_model_reset(void);
uint32_t b_scale(uint32_t, uint32_t);
void b_reverse(uint32_t *, uint32_t);
uint32_t b_fold(const uint8_t *, uint32_t);
}
