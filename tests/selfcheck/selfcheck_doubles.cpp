// The doubles of the machine tests: savestate requests and netplay
// sessions as the test sets them, else the real answers.
#include "selfcheck_world.h"

extern "C" int __real_savestate_pending(void);
extern "C" int __real_psx_netplay_active(void);

namespace sc {

Doubles &doubles() {
    static Doubles d;
    return d;
}

}  // namespace sc

extern "C" int __wrap_savestate_pending(void) {
    const int d = sc::doubles().savestate_pending;
    return d < 0 ? __real_savestate_pending() : d;
}

extern "C" int __wrap_psx_netplay_active(void) {
    const int d = sc::doubles().netplay_active;
    return d < 0 ? __real_psx_netplay_active() : d;
}
