// A blank memory card for the launcher (see memcard_format.h): the card
// module builds the image and writes it.
#include "launcher/memcard_format.h"

#include "devices/memcard.h"

extern "C" int vorlinui_memcard_format_file(const char *path) {
    if (!path || !*path) return -1;
    return memcard_format_file(path) == 0 ? 0 : -1;
}
