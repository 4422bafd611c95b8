// The sprite render and its backends (see vorlin_emoji.h): the flag sheet
// draws regional-indicator pairs; this build has no system colour-emoji
// renderer, so the probe chooses none.
#include "launcher/vorlin_emoji.h"

#include <cstdlib>
#include <cstring>

#include "launcher/vorlin_emoji_flags.h"

namespace {

// Picks a renderer for an emoji sequence and manages the resulting bitmap. A render first asks the
// flag sheet, then the backend, which is determined on first use and remembered in unguarded
// statics. With no backend chosen, a sequence the sheet cannot draw answers 0. Bitmaps go back
// through the free function here.
enum Backend { BACKEND_NONE = 0, BACKEND_DIRECTWRITE = 1 };

bool s_probed = false;
int s_backend = BACKEND_NONE;

int backend() {
    if (!s_probed) {
        s_backend = BACKEND_NONE;  // no system renderer on this platform
        s_probed = true;
    }
    return s_backend;
}

void zero(EmojiBitmap *out) {
    if (out) std::memset(out, 0, sizeof *out);
}

}  // namespace

extern "C" const char *vorlin_emoji_backend_name(void) {
    return backend() == BACKEND_DIRECTWRITE ? "directwrite" : "none";
}

extern "C" int vorlin_emoji_backend_available(void) { return backend() != BACKEND_NONE; }

extern "C" int vorlin_emoji_render(const char *sequence, size_t length, int px, EmojiBitmap *out) {
    // Cleared before the arguments are checked, so after a failure the caller holds no stale pixel
    // pointer.
    zero(out);
    if (!sequence || length == 0 || px <= 0 || !out) return 0;
    char first = 0, second = 0;
    // Two tests: the bytes must form a flag pair, and the sheet must have a picture for it. A pair
    // without one goes on to the backend.
    if (vorlin_emoji_flags_code(sequence, length, &first, &second) && vorlin_emoji_flags_has(first, second))
        return vorlin_emoji_flags_render(first, second, px, out);
    if (backend() == BACKEND_DIRECTWRITE) return vorlin_emoji_render_win32(sequence, length, px, out);
    return 0;
}

extern "C" void vorlin_emoji_free(EmojiBitmap *bitmap) {
    if (!bitmap) return;
    // The flag renderer allocates with malloc, hence free. Clearing the pointer makes a second
    // call on the same record harmless.
    std::free(bitmap->pixels);
    bitmap->pixels = nullptr;
    bitmap->width = bitmap->height = 0;
}

extern "C" int vorlin_emoji_render_win32(const char *, size_t, int, EmojiBitmap *out) {
    zero(out);
    return 0;
}

extern "C" int vorlin_emoji_render_freetype(const char *, size_t, int, EmojiBitmap *out) {
    zero(out);
    return 0;
}

extern "C" const char *vorlin_emoji_freetype_name(void) { return "none"; }
