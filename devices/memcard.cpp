// The memory cards' image store: the two slots, their files, and the
// launcher's and debugger's calls on them.
#include "devices/memcard.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/file_write.h"

namespace {

// Holds both card images in memory and mirrors them to their files. Start-up gives each enabled
// slot a path, loads the file there or creates a formatted one, and marks the slot present only
// when that worked. Guest sector writes change just the memory image and set a dirty flag; a later
// flush writes the whole image out, and a failed write keeps the flag so the next flush tries
// again. The launcher's calls rebind paths, import or reload images over the same shared slot
// array, which has no locking, so everything runs on one thread.
constexpr int kSlots = 2;

// A present or dirty slot has a path in every state the functions below leave behind, but a bound
// slot may be absent, for instance when its file was not a card image. Code that adds a way to
// become present must bind a path first, or the data could never be flushed.
struct Card {
    uint8_t image[MEMCARD_IMAGE_BYTES];
    char path[MEMCARD_PATH_MAX + 1];  // empty: not bound
    int present;                      // the image is loaded and the card answers
    int dirty;                        // the image differs from its file
    bool write_warned;                // a failed write was reported; quiet until one succeeds
};

// Static storage starts zeroed, so before start-up both slots are unbound and absent and the
// sector calls answer -1.
Card s_cards[kSlots];

inline bool good_slot(int slot) { return slot >= 0 && slot < kSlots; }

// ---- warnings (one line each; slot numbers as the player counts them) ----------------

void warn_write(const char *path, const char *reason) {
    std::fprintf(stderr,
                 "memcard: %s: cannot write the card image (%s); the card keeps its data and the write will "
                 "be retried\n",
                 path, reason);
}

void warn_not_image(const char *path, long bytes, int slot) {
    std::fprintf(stderr, "memcard: %s: not a card image (%ld bytes, expected %u); slot %d stays empty\n", path,
                 bytes, MEMCARD_IMAGE_BYTES, slot + 1);
}

void warn_unreadable(const char *path, const char *reason, int slot) {
    std::fprintf(stderr, "memcard: %s: cannot read the card image (%s); slot %d stays empty\n", path, reason,
                 slot + 1);
}

void warn_create(const char *path, const char *reason, int slot) {
    std::fprintf(stderr, "memcard: %s: cannot create the card image (%s); slot %d stays empty\n", path, reason,
                 slot + 1);
}

// A path that does not fit its field, shown by its first 64 characters;
// tail says what becomes of the slot.
void warn_too_long(const std::string &path, const char *tail) {
    std::fprintf(stderr, "memcard: %.64s...: path too long (%zu characters, at most %u); %s\n", path.c_str(),
                 path.size(), MEMCARD_PATH_MAX, tail);
}

void warn_too_long_empty(const std::string &path, int slot) {
    char tail[32];
    std::snprintf(tail, sizeof tail, "slot %d stays empty", slot + 1);
    warn_too_long(path, tail);
}

// The limit leaves room for the terminator: 511 characters fill the 512-byte field, 512 are
// refused.
inline bool fits(const std::string &path) { return path.size() <= MEMCARD_PATH_MAX; }

std::string default_path(const char *directory, int slot) {
    return std::string(directory) + "/card" + std::to_string(slot + 1) + ".mcd";
}

// snprintf would silently cut a longer path and so name a different file; callers check fits()
// first.
void bind(Card &c, const std::string &path) { std::snprintf(c.path, sizeof c.path, "%s", path.c_str()); }

// ---- reading an image file --------------------------------------------------------------

enum class ReadResult { kLoaded, kMissing, kNotImage, kUnreadable };

struct ReadOutcome {
    ReadResult result;
    long bytes;  // kNotImage: the file's size (or the bytes it gave)
    int error;   // kUnreadable: the error number
};

// Reads exactly one image into out (left alone unless the whole image was
// read). A path that does not exist is kMissing; a regular file of another
// size is not an image.
ReadOutcome read_image(const char *path, uint8_t *out) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // errno is saved before any further call can overwrite it. ENOTDIR means that a parent in
        // the path is not a directory, which counts as missing too, so start-up goes on to try
        // creating the file and reports that failure instead.
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) return {ReadResult::kMissing, 0, 0};
        return {ReadResult::kUnreadable, 0, err};
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return {ReadResult::kUnreadable, 0, err};
    }
    // Only a regular file has a meaningful size to test up front. Anything else, such as a pipe,
    // is judged by the number of bytes it delivers in the loop below.
    if (S_ISREG(st.st_mode) && st.st_size != off_t(MEMCARD_IMAGE_BYTES)) {
        ::close(fd);
        return {ReadResult::kNotImage, long(st.st_size), 0};
    }
    // Reading goes through a scratch buffer so that a read failing halfway leaves the caller's
    // live image intact. Being static, it keeps 128 KiB off the stack but makes the function
    // non-reentrant.
    static uint8_t s_buffer[MEMCARD_IMAGE_BYTES];
    size_t got = 0;
    while (got < MEMCARD_IMAGE_BYTES) {
        // A read may return fewer bytes than asked, so the loop continues from where it stopped; a
        // signal interruption is retried, and 0 means the file ended early.
        const ssize_t n = ::read(fd, s_buffer + got, MEMCARD_IMAGE_BYTES - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            return {ReadResult::kUnreadable, 0, err};
        }
        if (n == 0) break;
        got += size_t(n);
    }
    ::close(fd);
    // Also catches a regular file that shrank after its size was checked.
    if (got != MEMCARD_IMAGE_BYTES) return {ReadResult::kNotImage, long(got), 0};
    std::memcpy(out, s_buffer, MEMCARD_IMAGE_BYTES);
    return {ReadResult::kLoaded, long(got), 0};
}

// Reports why a file was not loaded; false for a missing file, which the
// caller may create.
bool report_unloaded(const ReadOutcome &r, const char *path, int slot) {
    // Meant for outcomes other than kLoaded, which would also give true here; both callers handle
    // a loaded image first.
    if (r.result == ReadResult::kNotImage) warn_not_image(path, r.bytes, slot);
    if (r.result == ReadResult::kUnreadable) warn_unreadable(path, std::strerror(r.error), slot);
    return r.result != ReadResult::kMissing;
}

// ---- writing -----------------------------------------------------------------------------

// A dirty slot's image to its file; at_exit syncs it to the disk and always
// reports a failure (there is no later write to retry it).
void flush_slot(int slot, bool at_exit) {
    Card &c = s_cards[slot];
    // Clean slots cost nothing to flush. A caller that wants a write regardless must set dirty
    // first, as import and memcard_rebind_dir do.
    if (!c.dirty || !c.path[0]) return;
    char reason[256];
    if (file_write_all(c.path, c.image, MEMCARD_IMAGE_BYTES, at_exit ? FILE_WRITE_SYNC : 0u, reason,
                       sizeof reason)) {
        c.dirty = 0;
        c.write_warned = false;
        return;
    }
    // With the file unwritable, every flush of a dirty slot fails again; the flag keeps that to
    // one line until a write succeeds.
    if (!c.write_warned || at_exit) warn_write(c.path, reason);
    c.write_warned = true;
}

// The slot's bound file loaded, or created formatted when there is none.
void load_or_create(int slot) {
    Card &c = s_cards[slot];
    const ReadOutcome r = read_image(c.path, c.image);
    if (r.result == ReadResult::kLoaded) {
        c.present = 1;
        return;
    }
    memcard_format(c.image);  // an empty slot holds a formatted card
    if (report_unloaded(r, c.path, slot)) return;
    char reason[256];
    // The card answers only once its file exists. The slot stays clean because the file now holds
    // exactly this image.
    if (file_write_all(c.path, c.image, MEMCARD_IMAGE_BYTES, 0u, reason, sizeof reason))
        c.present = 1;
    else
        warn_create(c.path, reason, slot);
}

// The directory part of a path ("" when it has none).
std::string parent_of(const std::string &path) {
    // "saves/card1.mcd" gives "saves", "/card1.mcd" gives "/", and a bare "card1.mcd" gives "",
    // for which the caller creates nothing.
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

extern "C" {

// ---- start-up ------------------------------------------------------------------------------

void memcard_init_slots(const char *directory, const MemcardSlotConfig *config) {
    // Nothing is flushed here, so calling this again later would discard sectors not yet written.
    for (Card &c : s_cards) {
        std::memset(c.image, 0, sizeof c.image);
        c.path[0] = '\0';
        c.present = c.dirty = 0;
        c.write_warned = false;
    }
    const bool have_dir = directory && *directory;
    if (have_dir) memcard_ensure_dir(directory);  // refuses a path too long to hold
    for (int slot = 0; slot < kSlots; ++slot) {
        const char *configured = nullptr;
        if (config) {
            // A disabled slot keeps its empty path, so flushes, reloads and memcard_rebind_dir all
            // pass over it.
            if (!(slot == 0 ? config->slot1_enabled : config->slot2_enabled)) continue;
            configured = slot == 0 ? config->slot1_path : config->slot2_path;
        }
        std::string path;
        if (configured && *configured)
            path = configured;
        else if (have_dir)
            path = default_path(directory, slot);
        else
            continue;
        if (!fits(path)) {
            warn_too_long_empty(path, slot);
            continue;
        }
        bind(s_cards[slot], path);
        load_or_create(slot);
    }
}

void memcard_init(const char *directory) { memcard_init_slots(directory, nullptr); }

int memcard_ensure_dir(const char *path) {
    if (!path || !*path) return 0;
    std::string dir = path;
    if (!fits(dir)) return 0;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // The search starts at index 1 to skip a leading slash: "/a/b/c" makes "/a", then "/a/b", and
    // the call after the loop makes the full path. Results are ignored because existing parents
    // fail with EEXIST, so a return of 1 does not prove that the directory exists.
    for (size_t at = dir.find('/', 1); at != std::string::npos; at = dir.find('/', at + 1))
        (void)::mkdir(dir.substr(0, at).c_str(), 0755);
    (void)::mkdir(dir.c_str(), 0755);
    return 1;
}

// ---- the guest's side ------------------------------------------------------------------------

int memcard_is_present(int slot) { return good_slot(slot) ? s_cards[slot].present : 0; }

int memcard_read_sector(int slot, int sector, uint8_t out[MEMCARD_SECTOR_BYTES]) {
    if (!good_slot(slot) || !s_cards[slot].present || sector < 0 || sector >= int(MEMCARD_SECTORS) || !out)
        return -1;
    // The range check above keeps the copy inside the image: sector 1,023 starts at byte 130,944
    // and ends exactly at 131,072.
    std::memcpy(out, s_cards[slot].image + size_t(sector) * MEMCARD_SECTOR_BYTES, MEMCARD_SECTOR_BYTES);
    return 0;
}

int memcard_write_sector(int slot, int sector, const uint8_t in[MEMCARD_SECTOR_BYTES]) {
    if (!good_slot(slot) || !s_cards[slot].present || sector < 0 || sector >= int(MEMCARD_SECTORS) || !in)
        return -1;
    std::memcpy(s_cards[slot].image + size_t(sector) * MEMCARD_SECTOR_BYTES, in, MEMCARD_SECTOR_BYTES);
    // Only memory has changed so far; the file follows at the next memcard_flush for this slot.
    s_cards[slot].dirty = 1;
    return 0;
}

void memcard_flush(int slot) {
    if (good_slot(slot)) flush_slot(slot, false);
}

void memcard_flush_all(void) {
    for (int slot = 0; slot < kSlots; ++slot) flush_slot(slot, true);
}

// ---- the launcher's and debugger's calls -----------------------------------------------------

int memcard_debug_info(int slot, char *path, size_t path_size, uint8_t first_bytes[2], int *present, int *dirty) {
    if (!good_slot(slot)) return -1;
    const Card &c = s_cards[slot];
    if (path && path_size) std::snprintf(path, path_size, "%s", c.path);
    if (first_bytes) {
        first_bytes[0] = c.image[0];
        first_bytes[1] = c.image[1];
    }
    if (present) *present = c.present;
    if (dirty) *dirty = c.dirty;
    return 0;
}

uint32_t memcard_debug_read_buffer(int slot, uint32_t offset, uint32_t length, uint8_t *out) {
    if (!good_slot(slot) || !s_cards[slot].present || !out || length == 0 || offset >= MEMCARD_IMAGE_BYTES)
        return 0;
    // Subtracting from the image size avoids the overflow that offset + length could suffer, and
    // cannot wrap because offset was checked first. Offset 131,000 with length 200 is cut to 72.
    if (length > MEMCARD_IMAGE_BYTES - offset) length = MEMCARD_IMAGE_BYTES - offset;
    std::memcpy(out, s_cards[slot].image + offset, length);
    return length;
}

int memcard_export_raw(int slot, uint8_t out[MEMCARD_IMAGE_BYTES]) {
    if (!good_slot(slot) || !out || !s_cards[slot].present) return -1;
    std::memcpy(out, s_cards[slot].image, MEMCARD_IMAGE_BYTES);
    return 0;
}

// Needs a path but not a present card, so an import can fill a slot whose file failed to load. The
// answer is 0 even when the write fails; the dirty flag shows that case.
int memcard_import_raw(int slot, const uint8_t in[MEMCARD_IMAGE_BYTES]) {
    if (!good_slot(slot) || !in || !s_cards[slot].path[0]) return -1;
    Card &c = s_cards[slot];
    std::memcpy(c.image, in, MEMCARD_IMAGE_BYTES);
    c.present = 1;
    c.dirty = 1;
    flush_slot(slot, false);
    return 0;
}

int memcard_rebind_dir(const char *directory) {
    if (!directory || !*directory) return -1;
    // Both paths are checked before either slot changes, so a refusal never leaves one card moved
    // and the other not.
    for (int slot = 0; slot < kSlots; ++slot) {
        const std::string path = default_path(directory, slot);
        if (!fits(path)) {
            warn_too_long(path, "the cards stay where they are");
            return -1;
        }
    }
    memcard_ensure_dir(directory);
    for (int slot = 0; slot < kSlots; ++slot) {
        Card &c = s_cards[slot];
        if (!c.present && !c.path[0]) continue;
        bind(c, default_path(directory, slot));
        // The image may match its old file, but the new one has yet to be written; without this a
        // clean slot would be skipped.
        c.dirty = 1;
        flush_slot(slot, false);
    }
    return 0;
}

int memcard_rebind_path(int slot, const char *path) {
    if (!good_slot(slot)) return -1;
    Card &c = s_cards[slot];
    if (!path || !*path) {
        c.path[0] = '\0';
        // Unbinding drops unsaved sectors, so flush beforehand if they matter.
        c.present = c.dirty = 0;
        return 0;
    }
    const std::string p = path;
    if (!fits(p)) {
        char tail[40];
        std::snprintf(tail, sizeof tail, "slot %d keeps its card", slot + 1);
        warn_too_long(p, tail);
        return -1;
    }
    // Only the path changes: image, present and dirty stay as they were until memcard_reload_bound
    // reads the new file. A slot still dirty at the next flush is written to the new path.
    bind(c, p);
    const std::string parent = parent_of(p);
    if (!parent.empty()) memcard_ensure_dir(parent.c_str());
    return 0;
}

int memcard_rebind_paths(const char *path1, const char *path2) {
    int result = 0;
    const char *paths[kSlots] = {path1, path2};
    for (int slot = 0; slot < kSlots; ++slot) {
        // An empty entry leaves its slot alone here, whereas memcard_rebind_path treats it as a
        // request to unbind.
        if (!paths[slot] || !*paths[slot]) continue;
        const std::string p = paths[slot];
        if (!fits(p)) {
            char tail[40];
            std::snprintf(tail, sizeof tail, "slot %d keeps its card", slot + 1);
            warn_too_long(p, tail);
            result = -1;
            // One path that is too long does not stop the other slot from being bound; the result
            // is still -1.
            continue;
        }
        bind(s_cards[slot], p);
    }
    return result;
}

int memcard_reload_bound(void) {
    for (int slot = 0; slot < kSlots; ++slot) {
        Card &c = s_cards[slot];
        if (!c.path[0]) continue;
        const ReadOutcome r = read_image(c.path, c.image);
        // Cleared whatever the outcome, so guest writes not flushed before this call are lost when
        // the file loads over them.
        c.dirty = 0;
        c.present = r.result == ReadResult::kLoaded ? 1 : 0;
        // A missing file makes the slot absent without a warning, and unlike at start-up none is
        // created.
        if (!c.present) report_unloaded(r, c.path, slot);
    }
    return 0;
}

}  // extern "C"
