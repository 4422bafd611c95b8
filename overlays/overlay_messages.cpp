// The overlay loader's last-message buffer.
#include "overlays/overlay_messages.h"

#include <cstdarg>
#include <cstdio>

namespace {

char s_last_msg[256];

}  // namespace

extern "C" {

void overlay_loader_set_message(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(s_last_msg, sizeof s_last_msg, format, args);
    va_end(args);
}

// The pointer is to the shared buffer itself, so its text changes with the next message; a caller
// that keeps it must copy.
const char *overlay_loader_last_msg(void) { return s_last_msg; }

}  // extern "C"
