// Ordering-table hints noted while a batch is drawn.
#include "debug/qv_intro_ot.h"

namespace {

constexpr uint32_t kWindowBase = 0x800F0000u;
constexpr uint32_t kWindowBytes = 0x8000u;  // 32 KiB

uint32_t s_batch_ot = 0;
uint32_t s_code_ot = 0;
uint32_t s_glow_ot = 0;
uint32_t s_box_ot = 0;
uint32_t s_sibling_ot = 0;

// One unsigned comparison tests both ends, since an address below the base wraps to a huge value.
// 0x800F7FFC passes; 0x800F8000 and 0x800F0002 do not. Zero fails too, which leaves it free to
// mean no hint.
bool in_window(uint32_t ot) { return ot - kWindowBase < kWindowBytes && !(ot & 3u); }

}  // namespace

extern "C" {

void psx_qv_note_wood_batch_ot(uint32_t ot) {
    if (in_window(ot)) s_batch_ot = ot;
}

void psx_qv_note_wood_batch_ot_tagged(uint32_t ot, uint32_t tag) {
    if (!in_window(ot)) return;
    s_batch_ot = ot;
    // An unknown tag still updates the plain hint set above.
    switch (tag) {
    case QV_OT_TAG_CODE: s_code_ot = ot; break;
    case QV_OT_TAG_GLOW: s_glow_ot = ot; break;
    case QV_OT_TAG_BOX: s_box_ot = ot; break;
    default: break;
    }
}

// Rank decides, not age: a CODE hint hides later GLOW notes until psx_qv_ot_reset.
uint32_t psx_qv_wood_batch_ot(void) {
    if (s_code_ot) return s_code_ot;
    if (s_glow_ot) return s_glow_ot;
    if (s_box_ot) return s_box_ot;
    return s_batch_ot;
}

void psx_qv_note_sibling_ot_hint(uint32_t ot) {
    if (in_window(ot)) s_sibling_ot = ot;
}

uint32_t psx_qv_sibling_ot_hint(void) { return s_sibling_ot; }

void psx_qv_ot_reset(void) { s_batch_ot = s_code_ot = s_glow_ot = s_box_ot = s_sibling_ot = 0; }

}  // extern "C"
