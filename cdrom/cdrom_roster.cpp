// The multi-disc roster: the disc images of the game, of which one is
// mounted, and the swap to another, which runs the tray cycle around the
// change of image as a player's swap on the console does.
#include <climits>
#include <cstring>

#include "cdrom/cdrom_neighbours.h"
#include "cdrom/cdrom_state.h"

namespace {

constexpr int kRosterDiscs = 8;
constexpr size_t kPathBytes = 1024;  // a path and its NUL

char s_disc_roster[kRosterDiscs][kPathBytes];
int32_t s_disc_roster_count = 0;
int32_t s_disc_selected = 0;  // 1-based; 0: none

} // namespace

extern "C" {

void cdrom_disc_roster_set(const char *const *paths, int count, int selected) {
    s_disc_roster_count = 0;
    s_disc_selected = 0;
    if (!paths || count <= 0) return;
    const int given = count < kRosterDiscs ? count : kRosterDiscs;
    for (int i = 0; i < given; ++i) {
        const char *path = paths[i];
        if (!path) continue;
        const size_t length = strnlen(path, kPathBytes);
        if (length >= kPathBytes) continue;  // no room for it and its NUL
        std::memcpy(s_disc_roster[s_disc_roster_count], path, length + 1);
        ++s_disc_roster_count;
    }
    if (selected >= 1 && selected <= s_disc_roster_count) s_disc_selected = selected;
}

int cdrom_disc_roster_count(void) { return s_disc_roster_count; }

const char *cdrom_disc_roster_path(int n) {
    return n >= 1 && n <= s_disc_roster_count ? s_disc_roster[n - 1] : nullptr;
}

int cdrom_disc_selected(void) { return s_disc_selected; }

int cdrom_mounted_sector_count(void) {
    if (!g_cdrom_disc) return 0;
    const uint32_t n = iso_sector_count(g_cdrom_disc);
    return n > uint32_t(INT_MAX) ? INT_MAX : int(n);
}

int cdrom_mounted_track_count(void) { return g_cdrom_disc ? iso_track_count(g_cdrom_disc) : 0; }

int cdrom_disc_select(int n) {
    const char *path = cdrom_disc_roster_path(n);
    if (!path || !path[0]) return 0;

    cdrom_tray_begin_open_cycle();
    cdrom_mount(path);
    if (!g_cdrom_disc) {
        // The tray closes onto an empty drive.
        s_disc_selected = 0;
        return 0;
    }

    g_cdrom.request_reg &= 0x7Fu;
    cdrom_stream_forget_disc();
    g_cdrom.setloc_lba = -1;
    cdrom_warm_routes_disarm();

    s_disc_selected = n;
    // Savestate slots are kept apart per disc only for a multi-disc game.
    savestate_set_disc_scope(s_disc_roster_count >= 2 ? n : 0);
    cdrom_trace_record(kTraceRosterMount, uint32_t(n), 1, 0);
    return 1;
}

} // extern "C"
