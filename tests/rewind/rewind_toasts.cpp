// The messages rewind pushes, recorded by wrapping host_osd_push.
#include "rewind_world.h"

namespace rwd {

std::vector<Toast> &toasts() {
    static std::vector<Toast> all;
    return all;
}

}  // namespace rwd

extern "C" void __wrap_host_osd_push(const char *text, int ms) { rwd::toasts().push_back({text ? text : "", ms}); }
