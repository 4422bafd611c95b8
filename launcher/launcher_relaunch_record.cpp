// The executable a launcher run that ended in a relaunch recorded; it
// outlives the run, so the host can start it after the window closed.
#include <algorithm>
#include <cstring>

#include "launcher/launcher_ng_capi.h"

extern "C" {

char g_last_relaunch_exe[LAUNCHER_RELAUNCH_EXE_BYTES];

int vorlin_launcher_relaunch_exe(char *buffer, size_t capacity) {
    if (!buffer || capacity == 0 || !g_last_relaunch_exe[0]) return 0;
    const size_t len = std::min(std::strlen(g_last_relaunch_exe), capacity - 1);
    std::memcpy(buffer, g_last_relaunch_exe, len);
    buffer[len] = '\0';
    return 1;
}

}
