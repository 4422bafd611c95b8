// The loop breaker: a Generate that succeeded but still left the sources
// missing would be offered again and again; within six hours of it the
// host explains why instead.
#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/codegen_host_seams.h"
#include "launcher/codegen_host_state.h"

namespace {

constexpr long long kWindowSeconds = 21600;  // six hours
constexpr size_t kStampLineBytes = 64;       // at most 63 characters
constexpr size_t kListingBytes = 512;        // at most 511 characters
constexpr const char *kBiosBackendsText = "the BIOS backends under tolvane/generated/";
constexpr const char *kNamesDisagree =
    "please report this to the port maintainer: the project's boot-EXE names disagree";
constexpr const char *kNoRetailBios =
    "Generate produced the game code but no BIOS backend, which normally means it had no retail BIOS to work "
    "from. Select the PlayStation BIOS dump this port requires (named in the README; it must be exactly 512 KB) "
    "in the launcher, then run Generate again";

char g_loop_breaker_note[CODEGEN_LOOP_NOTE_BYTES];

time_t system_now(void) { return std::time(nullptr); }

// The stamp's time when it is a decimal number, positive, not in the
// future and at most six hours old.
bool recent_generate(void) {
    char path[CODEGEN_PATH_BYTES], line[kStampLineBytes];
    if (!join_path(path, sizeof path, g_project_root, ".tolvane_last_generate") ||
        !codegen_read_first_line(path, line, sizeof line))
        return false;
    char *end = nullptr;
    errno = 0;
    const long long stamp = std::strtoll(line, &end, 10);
    if (errno || end == line || *end || line[0] < '0' || line[0] > '9') return false;
    const long long now = static_cast<long long>(g_codegen_host_now());
    return stamp > 0 && stamp <= now && now - stamp <= kWindowSeconds;
}

// The *_dispatch.c names of the root's generated folder in listing order,
// joined with ", ", stopping at the first that does not fit.
std::string dispatch_listing(void) {
    std::string listing;
    char dir[CODEGEN_PATH_BYTES];
    DIR *d = join_path(dir, sizeof dir, g_project_root, "generated") ? opendir(dir) : nullptr;
    if (!d) return listing;
    const char *suffix = "_dispatch.c";
    const size_t suffix_len = std::strlen(suffix);
    while (const dirent *e = readdir(d)) {
        const size_t len = std::strlen(e->d_name);
        if (len < 12 || std::strcmp(e->d_name + len - suffix_len, suffix) != 0) continue;
        const size_t grown = listing.size() + (listing.empty() ? 0 : 2) + len;
        if (grown > kListingBytes - 1) break;
        if (!listing.empty()) listing += ", ";
        listing += e->d_name;
    }
    closedir(d);
    return listing;
}

}  // namespace

time_t (*g_codegen_host_now)(void) = system_now;

extern "C" const char *host_loop_breaker_note(void) {
    if (!g_project_root[0] || !recent_generate()) return nullptr;
    const char *dispatch_name = codegen_cfg_text(CODEGEN_CFG_DISPATCH, "generated/SLUS_946.02_dispatch.c");
    char dispatch[CODEGEN_PATH_BYTES];
    const bool dispatch_missing =
        !join_path(dispatch, sizeof dispatch, g_project_root, dispatch_name) || !codegen_is_file(dispatch);
    const bool backends_missing = bios_backends_missing() != 0;
    if (!dispatch_missing && !backends_missing) return nullptr;

    std::string listing = dispatch_listing();
    if (listing.empty()) listing = "no *_dispatch.c at all";
    const char *first = dispatch_missing ? dispatch_name : "";
    const char *second = dispatch_missing && backends_missing ? " and " : "";
    const char *third = backends_missing ? kBiosBackendsText : "";
    const char *last = dispatch_missing ? kNamesDisagree : kNoRetailBios;
    std::snprintf(g_loop_breaker_note, sizeof g_loop_breaker_note,
                  "A Generate completed here recently, yet the launcher still cannot find %s%s%s. generated/ "
                  "contains: %s. Running Generate again will very likely loop \u2014 %s.",
                  first, second, third, listing.c_str(), last);
    std::fprintf(stderr, "tolvane-codegen: %s\n", g_loop_breaker_note);
    return g_loop_breaker_note;
}
