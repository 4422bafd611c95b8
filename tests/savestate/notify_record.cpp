// The player's notifications of the poll, recorded before they reach the
// front end (the program links with --wrap=psx_frontend_on_savestate_notify).
#include "savestate_world.h"

namespace sst {
std::vector<Note> &notes() {
    static std::vector<Note> recorded;
    return recorded;
}
}  // namespace sst

extern "C" void __real_psx_frontend_on_savestate_notify(int is_load, int slot, int ok);

extern "C" void __wrap_psx_frontend_on_savestate_notify(int is_load, int slot, int ok) {
    sst::notes().push_back({is_load, slot, ok});
    __real_psx_frontend_on_savestate_notify(is_load, slot, ok);
}
