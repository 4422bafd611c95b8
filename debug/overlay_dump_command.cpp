// The modified-RAM dump: every maximal run of pages that the dirty-page
// bitmap marks as written since load, from a RAM offset up, written to a
// folder as one file per region named by the CRC-32 of its bytes. The
// folder is made with its missing parents by direct calls (no shell); each
// file is written whole, so a failed write keeps what the file held. The
// reply lists the regions in address order and says which files were not
// written.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/crc32.h"
#include "core/dirty_ram_interp.h"
#include "core/file_write.h"
#include "core/memory.h"
#include "core/psx_ram_geometry.h"
#include "debug/command_keys.h"
#include "debug/debug_json.h"
#include "debug/debug_server_io.h"
#include "debug/overlay_commands.h"
#include "debug/reply_text.h"

namespace {

constexpr uint32_t kPageBytes = 4096;  // one bitmap bit per 4 KiB page
constexpr uint32_t kDefaultLo = 0x98000;
constexpr size_t kRegionsReply = 65536;
constexpr size_t kRegionRoom = 160;  // one listed region at most
constexpr size_t kDirMax = 511;

// The folder and its missing parents; true when it is a folder afterwards.
bool make_folder(const char *dir) {
    char part[kDirMax + 1];
    const size_t n = std::strlen(dir);
    for (size_t i = 1; i <= n; ++i) {
        if (dir[i] != '/' && dir[i] != '\0') continue;
        std::memcpy(part, dir, i);
        part[i] = '\0';
        if (mkdir(part, 0755) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return stat(dir, &st) == 0 && S_ISDIR(st.st_mode);
}

bool page_dirty(uint32_t page) { return (dirty_ram_get_bitmap_word(page >> 5) >> (page & 31u)) & 1u; }

}  // namespace

extern "C" {

void cmd_overlay_dump(int id, const char *request) {
    char lo_text[32];
    uint32_t lo = kDefaultLo;
    if (json_get_str(request, "lo", lo_text, sizeof lo_text)) lo = uint32_t(std::strtoul(lo_text, nullptr, 0));
    char dir[kDirMax + 1];
    if (!json_get_str(request, "dir", dir, sizeof dir) || !dir[0]) std::snprintf(dir, sizeof dir, "overlays");
    if (!make_folder(dir)) return command_reply_error(id, "cannot create directory");

    // A page index past the bitmap (a KSEG address taken for an offset)
    // finds nothing; a run still open at the last page ends there.
    const uint32_t pages = dirty_ram_get_bitmap_word_count() * 32u;
    const uint32_t ram_pages = g_psx_ram_size / kPageBytes;
    const uint32_t last = pages < ram_pages ? pages : ram_pages;
    const uint8_t *ram = memory_get_ram_ptr();

    char *list = static_cast<char *>(std::malloc(kRegionsReply));
    if (!list) return command_reply_error(id, "alloc failed");
    size_t pos = 0;
    int listed = 0;
    bool all_written = true;
    reply_text_put(list, kRegionsReply, &pos, "[");
    for (uint32_t page = lo / kPageBytes; page < last;) {
        if (!page_dirty(page)) {
            ++page;
            continue;
        }
        const uint32_t first = page;
        while (page < last && page_dirty(page)) ++page;
        const uint32_t addr = first * kPageBytes, size = (page - first) * kPageBytes;
        const uint32_t crc = crc32_compute(ram + addr, size);
        char name[16], path[kDirMax + 20];
        std::snprintf(name, sizeof name, "%08X.bin", crc);
        std::snprintf(path, sizeof path, "%s/%s", dir, name);
        const bool written = file_write_all(path, ram + addr, size, 0, nullptr, 0) == 1;
        all_written = all_written && written;
        if (kRegionsReply - pos < kRegionRoom) continue;  // listed as far as the reply holds
        char name_esc[96];
        json_escape_string(name_esc, sizeof name_esc, name);
        reply_text_put(list, kRegionsReply, &pos,
                       "%s{\"addr\":\"0x%08X\",\"size\":%u,\"crc32\":\"0x%08X\",\"file\":\"%s\",\"written\":%s}",
                       listed ? "," : "", addr, size, crc, name_esc, written ? "true" : "false");
        ++listed;
    }
    reply_text_put(list, kRegionsReply, &pos, "]");
    if (all_written)
        debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"regions\":%s}\n", id, list);
    else
        debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"some region files were not written\","
                              "\"regions\":%s}\n",
                              id, list);
    std::free(list);
}

}  // extern "C"
