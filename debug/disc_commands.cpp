// The commands that steer the drive and the host frame's load aids:
// disc_select over the multi-disc roster, cd_reinsert, warm_cd_route,
// turbo_loads and turbo_audio_sink. They run inside the server's dispatch
// at a poll point, between guest instructions, as a device event would;
// the disc changes only through the drive's own operations.
#include "cdrom/cdrom.h"
#include "core/fntrace.h"
#include "debug/command_keys.h"
#include "debug/device_commands.h"
#include "debug/ring_window.h"
#include "host/host_speedups.h"
#include "host/startup_globals.h"

namespace {

constexpr size_t kRosterReply = 32768;
constexpr size_t kPathChars = 2047;  // of an escaped path

const char *bool_text(int v) { return v ? "true" : "false"; }

// 0 or 1 sets a switch; other values leave it.
void set_switch(int *target, int value) {
    if (value == 0 || value == 1) *target = value;
}

}  // namespace

extern "C" {

void cmd_disc_select(int id, const char *request) {
    const int count = cdrom_disc_roster_count();
    if (count <= 0) return command_reply_error(id, "no multi-disc roster registered");
    const int n = json_get_int(request, "n", 0);
    const bool ok = n == 0 || cdrom_disc_select(n) != 0;
    ReplyBuffer r;
    if (!r.open(kRosterReply)) return command_reply_error(id, "oom");
    r.put("{\"id\":%d,\"ok\":%s,\"count\":%d,\"selected\":%d,\"discs\":[", id, bool_text(ok), count,
          cdrom_disc_selected());
    static char escaped[kPathChars + 1];
    for (int i = 1; i <= count; ++i) {
        const char *path = cdrom_disc_roster_path(i);
        json_escape_string(escaped, sizeof escaped, path ? path : "");
        if (!r.entry(128, "%s\"%s\"", i > 1 ? "," : "", escaped)) break;  // the list stops when the buffer is full
    }
    r.put("],\"has_disc\":%s,\"sectors\":%d,\"tracks\":%d}", bool_text(cdrom_has_disc()),
          cdrom_mounted_sector_count(), cdrom_mounted_track_count());
    debug_server_send_line(r.text());
}

void cmd_cd_reinsert(int id, const char *) {
    debug_force_cd_reinsert();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"has_disc\":%s}", id, bool_text(cdrom_has_disc()));
}

void cmd_warm_cd_route(int id, const char *request) {
    const int enable = json_get_int(request, "enable", -1);
    if (enable == 0 || enable == 1) cdrom_warm_route_set_enabled(enable);
    char fragment[512];
    fragment[0] = '\0';
    cdrom_warm_route_stats_json(fragment, int(sizeof fragment));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}\n", id, fragment);
}

void cmd_turbo_loads(int id, const char *request) {
    set_switch(&g_turbo_loads_enabled, json_get_int(request, "n", -1));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d,\"load_active\":%d,\"game_started\":%d,"
                          "\"turbo_frames\":%llu}\n",
                          id, g_turbo_loads_enabled, cdrom_load_in_progress(), fntrace_is_game_started(),
                          (unsigned long long)g_turbo_loads_frames);
}

void cmd_turbo_audio_sink(int id, const char *request) {
    set_switch(&g_turbo_audio_sink_enabled, json_get_int(request, "n", -1));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d,\"active\":%u,\"discarded_spu_frames\":%llu}\n", id,
                          g_turbo_audio_sink_enabled, g_turbo_audio_sink_active,
                          (unsigned long long)g_turbo_audio_sink_frames);
}

}  // extern "C"
