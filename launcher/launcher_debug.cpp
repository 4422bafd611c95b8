// Scripted launcher runs and their screenshots (see launcher_debug.h).
#include "launcher/launcher_debug.h"

#include <SDL3/SDL.h>
#include <SDL3/SDL_opengl.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/launcher_files.h"
#include "launcher/launcher_ops.h"

namespace {

// Cuts a script from the environment into commands and plays them back one step at a time.
// launcher_debug_init splits g_script in place and leaves g_cmds pointing into it;
// launcher_debug_step then walks that list with g_cmd_index. Some commands change the model or the
// window at once, while clicks, keys and text are queued as SDL events and take effect only when
// the event loop reads them. launcher_capture_png uses none of this state but needs the OpenGL
// context to be current.
constexpr int kMaxCommands = 64;

char g_script[2048];
char *g_cmds[kMaxCommands];
int g_cmd_count;
int g_cmd_index;
int g_wait_frames;
unsigned char g_active;
char s_text[256];  // the last "text:" command's text; the queued event points here

// Sets rest only on a match, to the character after the prefix.
bool starts(const char *cmd, const char *prefix, const char **rest) {
    const size_t n = std::strlen(prefix);
    if (std::strncmp(cmd, prefix, n) != 0) return false;
    *rest = cmd + n;
    return true;
}

// Text that does not start with a number gives 0, so "player:x" selects player 0.
int read_int(const char *text) { return std::atoi(text); }

struct PageName {
    const char *name;
    unsigned page;
};
// The numbers are the view values given to launcher_model_set_view. They are not consecutive, so
// they cannot be replaced by the array index.
constexpr PageName kPages[] = {{"dashboard", 0}, {"settings", 1},     {"controller", 2}, {"netplay", 3},
                               {"assist_tools", 5}, {"credits", 6}, {"lobby", 7},      {"netplay_mode", 8}};

void run_view(LauncherModel *m, const char *name) {
    for (const PageName &p : kPages) {
        if (std::strcmp(name, p.name) != 0) continue;
        if (p.page == 3) m->np_listing = 0;
        launcher_model_set_view(m, p.page);
        return;
    }
}

SDL_WindowID window_id(const LauncherPlatform *p) { return p && p->window ? SDL_GetWindowID(p->window) : 0; }

// "1280x720" gives w = 1280 and h = 720; a missing or non-positive part leaves the window as it
// is.
void run_size(LauncherPlatform *p, const char *arg) {
    int w = 0, h = 0;
    if (std::sscanf(arg, "%dx%d", &w, &h) != 2 || w < 1 || h < 1 || !p || !p->window) return;
    SDL_SetWindowSize(p->window, w, h);
    SDL_SyncWindow(p->window);  // the metrics read the new size
    launcher_platform_refresh_metrics(p);
}

// Queues motion, press and release in that order, so the pointer is already at the target when the
// button goes down. The real pointer is moved as well, to agree with the queued position.
// Coordinates are window coordinates, not pixels.
void run_click(LauncherPlatform *p, const char *arg) {
    float x = 0.0f, y = 0.0f;
    if (std::sscanf(arg, "%f,%f", &x, &y) != 2) return;
    const SDL_WindowID id = window_id(p);
    if (p && p->window) SDL_WarpMouseInWindow(p->window, x, y);
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_EVENT_MOUSE_MOTION;
    e.motion.windowID = id;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
    for (int down = 1; down >= 0; --down) {
        // SDL_Event is a union, so it is cleared again before each use; otherwise bytes of the
        // motion event would show up in button fields that are not set here.
        std::memset(&e, 0, sizeof e);
        e.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
        e.button.windowID = id;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.down = down != 0;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
}

void run_key(const char *name) {
    const SDL_Keycode key = std::strcmp(name, "escape") == 0 ? SDLK_ESCAPE : SDL_GetKeyFromName(name);
    if (key == SDLK_UNKNOWN) {
        std::fprintf(stderr, "[dbg] unknown key: %s\n", name);
        return;
    }
    const SDL_Scancode scancode = SDL_GetScancodeFromKey(key, nullptr);
    for (int down = 1; down >= 0; --down) {
        SDL_Event e;
        std::memset(&e, 0, sizeof e);
        e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
        e.key.key = key;
        e.key.scancode = scancode;
        e.key.down = down != 0;
        SDL_PushEvent(&e);
    }
}

void run_text(LauncherPlatform *p, const char *text) {
    launcher_files_copy_text(s_text, sizeof s_text, text);
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_EVENT_TEXT_INPUT;
    e.text.windowID = window_id(p);
    e.text.text = s_text;
    SDL_PushEvent(&e);
}

void run_command(LauncherPlatform *p, LauncherModel *m, const char *cmd) {
    const char *arg = nullptr;
    if (starts(cmd, "view:", &arg)) {
        run_view(m, arg);
    } else if (starts(cmd, "player:", &arg)) {
        int n = read_int(arg);
        // Clamped to 0 through 7, so "player:9" selects 7 and "player:-1" selects 0.
        m->selected_player = n < 0 ? 0 : n > 7 ? 7 : n;
    } else if (starts(cmd, "capbtn:", &arg)) {
        launcher_model_begin_capture(m, read_int(arg));
    } else if (starts(cmd, "caphk:", &arg)) {
        launcher_model_begin_hk_capture(m, read_int(arg));
    } else if (starts(cmd, "size:", &arg)) {
        run_size(p, arg);
    } else if (starts(cmd, "click:", &arg)) {
        run_click(p, arg);
    } else if (starts(cmd, "key:", &arg)) {
        run_key(arg);
    } else if (starts(cmd, "text:", &arg)) {
        run_text(p, arg);
    } else if (starts(cmd, "wait:", &arg)) {
        // "wait:3" makes the next three steps only count down; the fourth runs the following
        // command. Zero or less does not wait.
        g_wait_frames = read_int(arg);
    } else if (starts(cmd, "shot:", &arg)) {
        launcher_capture_png(arg, p ? p->pixel_width : 0, p ? p->pixel_height : 0);
    } else if (std::strcmp(cmd, "quit") == 0) {
        m->action = 2;
    } else {
        std::fprintf(stderr, "[dbg] unknown command: %s\n", cmd);
    }
}

}  // namespace

extern "C" {

void launcher_debug_init(void) {
    g_cmd_count = g_cmd_index = g_wait_frames = 0;
    g_active = 0;
    const char *script = std::getenv("LNG_SCRIPT");
    if (!script || !*script) return;
    // The split below writes terminators into the text, so it works on a copy and leaves the
    // environment's string alone.
    launcher_files_copy_text(g_script, sizeof g_script, script);
    char *piece = g_script;
    // "view:settings; wait:2;;quit" gives three commands: leading spaces are skipped and empty
    // pieces dropped. Trailing spaces stay part of the command. Pieces after the 64th command are
    // ignored.
    while (piece && g_cmd_count < kMaxCommands) {
        char *end = std::strchr(piece, ';');
        if (end) *end = '\0';
        while (*piece == ' ') ++piece;
        if (*piece) g_cmds[g_cmd_count++] = piece;
        piece = end ? end + 1 : nullptr;
    }
    g_active = g_cmd_count > 0;
    if (g_active) std::fprintf(stderr, "[dbg] script: %d commands\n", g_cmd_count);
}

void launcher_debug_step(LauncherPlatform *p, LauncherModel *m) {
    if (!g_active || !m || m->action != 0) return;
    if (g_wait_frames > 0) {
        --g_wait_frames;
        return;
    }
    // Tested after the wait counter, so a wait at the end of the script still runs out before the
    // launcher quits.
    if (g_cmd_index >= g_cmd_count) {
        m->action = 2;
        return;
    }
    run_command(p, m, g_cmds[g_cmd_index++]);
}

// Stays 1 after the last command has run, until launcher_debug_init is called again.
int launcher_debug_active(void) { return g_active ? 1 : 0; }

int launcher_capture_png(const char *path, int width, int height) {
    if (width < 1 || height < 1) return 0;
    using ReadPixels = void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void *);
    using PixelStore = void (*)(GLenum, GLint);
    const auto read = reinterpret_cast<ReadPixels>(SDL_GL_GetProcAddress("glReadPixels"));
    const auto store = reinterpret_cast<PixelStore>(SDL_GL_GetProcAddress("glPixelStorei"));
    // Widened to size_t before multiplying, so large sizes do not overflow int.
    const size_t row = size_t(width) * 4;
    unsigned char *px = static_cast<unsigned char *>(std::malloc(row * size_t(height)));
    bool ok = px && read && store && path;
    if (ok) {
        // Rows must be packed without padding to fit px. With an alignment of 8, a row of 3 pixels
        // would take 16 bytes instead of 12 and the read would run past the buffer.
        store(GL_PACK_ALIGNMENT, 1);
        read(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px);
        // RGBA to RGB in place, then the rows flipped: the first row is the top.
        const size_t count = size_t(width) * size_t(height);
        // Working forwards is essential: pixel i moves from byte 4i to 3i, so it never lands on a
        // pixel still to be read. Source and target can overlap (pixel 1 goes from bytes 4-6 to
        // 3-5), hence memmove.
        for (size_t i = 0; i < count; ++i) std::memmove(px + i * 3, px + i * 4, 3);
        const size_t rgb_row = size_t(width) * 3;
        unsigned char *tmp = static_cast<unsigned char *>(std::malloc(rgb_row));
        ok = tmp != nullptr;
        // OpenGL returns the bottom row first. Swapping stops at the middle: with 5 rows, 0 swaps
        // with 4 and 1 with 3, and row 2 stays.
        for (int y = 0; ok && y < height / 2; ++y) {
            unsigned char *a = px + size_t(y) * rgb_row, *b = px + size_t(height - 1 - y) * rgb_row;
            std::memcpy(tmp, a, rgb_row);
            std::memcpy(a, b, rgb_row);
            std::memcpy(b, tmp, rgb_row);
        }
        std::free(tmp);
        // Written beside the path and renamed over it once whole.
        const std::string tmp_path = std::string(path) + ".tmp";
        ok = ok && stbi_write_png(tmp_path.c_str(), width, height, 3, px, int(rgb_row)) != 0;
        if (ok && std::rename(tmp_path.c_str(), path) != 0) ok = false;
        // Removes a partial file, so a failed shot leaves no .tmp behind.
        if (!ok) std::remove(tmp_path.c_str());
    }
    std::free(px);
    if (!ok) {
        std::fprintf(stderr, "[dbg] shot FAILED -> %s\n", path ? path : "");
        return 0;
    }
    std::fprintf(stderr, "[dbg] shot -> %s (%dx%d)\n", path, width, height);
    return 1;
}

}  // extern "C"
