// The debug bit of the store observers.
#include "debug/store_observer.h"

#include "core/psx_runtime.h"

namespace {

uint32_t s_users = 0;

}  // namespace

extern "C" {

void debug_store_observer_set(uint32_t user, int on) {
    s_users = on ? s_users | user : s_users & ~user;
    PsxStoreQuick *q = &g_psx_store_quick;  // weak: absent without the bus
    if (!q) return;
    if (s_users)
        q->observers |= PSX_STORE_OBSERVED_DEBUG;
    else
        q->observers &= ~PSX_STORE_OBSERVED_DEBUG;
}

uint32_t debug_store_observer_users(void) { return s_users; }

}  // extern "C"
