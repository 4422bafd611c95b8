// Savestate slots (see state/savestate.h): configuration and the folder
// layout, the one-time migration, slot and thumbnail files, requests and
// the poll that carries them out.
#include "state/savestate.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "cdrom/cdrom.h"
#include "cdrom/cdrom_neighbours.h"
#include "core/file_write.h"
#include "core/interrupts.h"
#include "core/psx_cycles.h"
#include "core/psx_neighbours.h"
#include "core/psx_runtime.h"
#include "core/traps.h"
#include "gpu/gpu.h"
#include "host/bringup_neighbours.h"
#include "host/host_frame_neighbours.h"
#include "host/host_services.h"
#include "host/vram_readback.h"
#include "state/boot_state.h"
#include "state/netplay.h"

namespace {

// Keeps savestate slots as files in one folder and carries out requests to save or load them.
// savestate_configure fixes the folder, the BIOS checksum and the entry pc, and the other calls
// build their paths from that shared state. A request merely records a slot or a copied blob; the
// work happens when savestate_poll runs with the guest's CPU state, a save before a load. A save
// waits up to two seconds for a pc the guest can resume from. A load keeps a backup of the machine
// until the loaded pc proves usable, then hands the guest to the scheduler. Outcomes are left in
// status fields and take-once flags.
constexpr size_t kPathBytes = 600;  // every path: at most 599 characters
constexpr size_t kFolderBytes = 512;
constexpr int kSlots = SAVESTATE_SLOTS;
constexpr double kDeferMs = 2000.0;
constexpr const char *kMarker = ".pst_bios_isolated";
constexpr uint32_t kBxspMagic = 0x50535842u;
// The longest file name a slot folder gets: "/state_XXXXXXXX", the longest
// disc token ("_disc" and ten digits), "_slot11.thumb", the writer's ".tmp".
constexpr size_t kLongestName = 15 + 15 + 13 + 4;

char s_root[kFolderBytes];
char s_dir[kFolderBytes];
char s_bios_token[32];
// Exactly fits the longest token: "_disc" and ten digits are 15 characters, plus the terminating
// zero.
char s_disc_token[16];
uint32_t s_bios_checksum = 0;
uint32_t s_entry_pc = 0;
uint32_t s_openbios_wordsum = 0;
int s_configured = 0;

// A slot number while a request waits for the poll, -1 when there is none. One save and one load
// can wait at the same time.
int s_save_pending = -1;
int s_load_pending = -1;
// The slot whose wait for a safe pc is being timed from s_save_defer_t0; -1 while no wait has
// begun.
int s_save_defer_slot = -1;
double s_save_defer_t0 = 0;
// A malloc'd copy owned here and released through free_blob. While it is set, load_step uses it in
// place of a slot file.
uint8_t *s_load_blob = nullptr;
size_t s_load_blob_len = 0;

uint32_t s_last_save_pc = 0;
int s_save_failed = 0, s_load_failed = 0, s_load_completed = 0;
// Goes up by one when a save or load finishes, whether it worked or not, so a reader of the status
// can tell a new result from the previous one.
uint32_t s_status_generation = 0;
int s_status_pending = 0;
int s_status_last_ok = 0;
int s_status_last_load = 0;
int s_status_last_slot = -1;

double (*s_clock_ms)(void) = nullptr;

// Times the save deferral. Tests can replace this clock, and the monotonic one does not jump when
// the system time is set.
double now_ms() {
    if (s_clock_ms) return s_clock_ms();
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec / 1000000);
}

// Keeps the fraction of a millisecond for the timings a load prints, and ignores the test clock.
double precise_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

bool slot_ok(int slot) { return slot >= 0 && slot < kSlots; }

// text into a fixed field, cut to its size.
template <size_t N>
void copy_cut(char (&field)[N], const char *text) {
    // Null becomes the empty string, and snprintf ends the field with a zero even when the text is
    // cut.
    std::snprintf(field, N, "%s", text ? text : "");
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// ---- folders -------------------------------------------------------------------------------

// Every prefix of path ending before a separator (from the second
// character on), then the whole path, each 0755; failures ignored.
void ensure_dir(const char *path) {
    char p[kFolderBytes];
    copy_cut(p, path);
    size_t n = std::strlen(p);
    while (n >= 2 && is_separator(p[n - 1])) p[--n] = '\0';
    // Starting at 1 leaves a leading separator alone: "/a/b/c" makes "/a", then "/a/b", and the
    // call after the loop makes "/a/b/c". Folders that already exist just make mkdir fail, which
    // does no harm.
    for (size_t i = 1; i < n; ++i) {
        if (!is_separator(p[i])) continue;
        const char keep = p[i];
        p[i] = '\0';
        ::mkdir(p, 0755);
        p[i] = keep;
    }
    ::mkdir(p, 0755);
}

bool regular_file(const char *path, off_t *size) {
    struct stat st{};
    // stat follows symbolic links, so a link to a regular file counts as one.
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (size) *size = st.st_size;
    return true;
}

// The slot file's or thumbnail's path; false when not configured or the
// slot is outside 0..11.
bool slot_file(int slot, const char *extension, char (&path)[kPathBytes]) {
    if (!s_configured || !slot_ok(slot)) return false;
    // With folder "saves/openbios", entry pc 0x80010000, token "_disc2" and slot 3 the result is
    // "saves/openbios/state_80010000_disc2_slot03.pst". An empty folder adds no slash, which makes
    // the name relative to the working directory.
    std::snprintf(path, sizeof path, "%s%sstate_%08X%s_slot%02d.%s", s_dir, s_dir[0] ? "/" : "", s_entry_pc,
                  s_disc_token, slot, extension);
    return true;
}

// ---- the migration -------------------------------------------------------------------------

bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool dec_digit(char c) { return c >= '0' && c <= '9'; }

// "state_", 1 to 8 hex digits, "_slot", two decimal digits, ".pst".
bool legacy_name(const char *name) {
    // Accepts "state_80010000_slot03.pst" and refuses "state_80010000_disc2_slot03.pst", since
    // "_slot" must directly follow the hex digits. Each test stops at the terminating zero, so
    // short names are not read past their end.
    if (std::strncmp(name, "state_", 6) != 0) return false;
    const char *p = name + 6;
    int digits = 0;
    while (hex_digit(p[digits])) ++digits;
    if (digits < 1 || digits > 8) return false;
    p += digits;
    if (std::strncmp(p, "_slot", 5) != 0) return false;
    p += 5;
    return dec_digit(p[0]) && dec_digit(p[1]) && std::strcmp(p + 2, ".pst") == 0;
}

// Assembled byte by byte, so the result does not depend on the host's byte order. The casts come
// before the shifts because a promoted int could overflow at 24 bits.
uint32_t le32(const uint8_t *b) { return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24; }

// "openbios" for a BXSP header of version 7 or 8 whose checksum is the
// OpenBIOS word sum; "scph1001" for everything else.
const char *legacy_kind(const char *path, uint32_t word_sum) {
    uint8_t head[12];
    // O_NONBLOCK keeps the open from hanging should the name turn out to be a pipe.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return "scph1001";
    const ssize_t got = ::read(fd, head, sizeof head);
    ::close(fd);
    if (got != ssize_t(sizeof head)) return "scph1001";
    const uint32_t magic = le32(head), version = le32(head + 4), checksum = le32(head + 8);
    // A word sum of 0 means there is nothing to compare with; without that test a header whose
    // checksum is 0 would pass as OpenBIOS.
    return magic == kBxspMagic && (version == 7 || version == 8) && word_sum != 0 && checksum == word_sum
               ? "openbios"
               : "scph1001";
}

void write_marker(int moved, int skipped) {
    char path[kPathBytes], text[96];
    std::snprintf(path, sizeof path, "%s/%s", s_root, kMarker);
    const int n = std::snprintf(text, sizeof text, "tolvane-pst-bios-isolated-v1\nmoved=%d\nskipped=%d\n", moved, skipped);
    char reason[128];
    // The result is not looked at: if the marker could not be written, the next configuration with
    // a token simply scans the folder again.
    file_write_all(path, text, size_t(n), FILE_WRITE_SYNC, reason, sizeof reason);
}

void migrate_legacy_pst_by_bios(uint32_t word_sum) {
    if (!s_root[0]) return;
    char marker[kPathBytes];
    std::snprintf(marker, sizeof marker, "%s/%s", s_root, kMarker);
    struct stat st{};
    // The marker's presence alone ends the migration, whatever its contents; lstat also counts a
    // link that points nowhere.
    if (::lstat(marker, &st) == 0) return;
    ensure_dir(s_root);
    DIR *dir = ::opendir(s_root);
    if (!dir) {
        write_marker(0, 0);
        return;
    }
    // Names are collected before anything is moved, because readdir need not give a consistent
    // listing while entries of the same folder are renamed or created.
    std::vector<std::string> names;
    while (const dirent *e = ::readdir(dir))
        if (legacy_name(e->d_name)) names.emplace_back(e->d_name);
    ::closedir(dir);
    int moved = 0, skipped = 0;
    for (const std::string &name : names) {
        char from[kPathBytes], folder[kPathBytes], to[2 * kPathBytes];
        std::snprintf(from, sizeof from, "%s/%s", s_root, name.c_str());
        // Something with a matching name that is not a regular file stays where it is and enters
        // neither count.
        if (!regular_file(from, nullptr)) continue;
        const char *kind = legacy_kind(from, word_sum);
        std::snprintf(folder, sizeof folder, "%s/%s", s_root, kind);
        ensure_dir(folder);
        std::snprintf(to, sizeof to, "%s/%s", folder, name.c_str());
        // rename would replace an existing target, so a name already taken in the BIOS folder is
        // skipped and both files survive.
        if (::lstat(to, &st) == 0 || ::rename(from, to) != 0)
            ++skipped;
        else
            ++moved;
    }
    // Written even when files were skipped, so those are not tried again by later runs.
    write_marker(moved, skipped);
    if (moved > 0 || skipped > 0)
        std::printf("tolvane: savestate BIOS isolate \xE2\x80\x94 migrated %d legacy .pst (skipped %d) under %s\n",
                    moved, skipped, s_root);
}

// Slot files of the slot folder that carry no disc token.
void warn_predating_files() {
    // Without a disc token, names lacking one are exactly what slot_file builds, so there is
    // nothing to warn about.
    if (!s_disc_token[0]) return;
    DIR *dir = ::opendir(s_dir[0] ? s_dir : ".");
    if (!dir) return;
    int count = 0;
    while (const dirent *e = ::readdir(dir)) {
        const size_t n = std::strlen(e->d_name);
        // The length test comes first because the suffix comparison steps back four characters
        // from the end of the name.
        if (n >= 5 && std::strncmp(e->d_name, "state_", 6) == 0 && std::strcmp(e->d_name + n - 4, ".pst") == 0 && !std::strstr(e->d_name, "_disc"))
            ++count;
    }
    ::closedir(dir);
    if (count > 0)
        std::printf("tolvane: %d savestate(s) in %s predate per-disc naming and are not listed; nothing in them says "
                    "which disc they were taken on, so rename with the disc token to use one.\n",
                    count, s_dir);
}

// ---- thumbnails ----------------------------------------------------------------------------

void put_le32(uint8_t *b, uint32_t v) {
    // Lowest byte first, the reverse of le32: 0x11223344 is stored as 44 33 22 11.
    for (int i = 0; i < 4; ++i) b[i] = uint8_t(v >> (8 * i));
}

// ---- requests ------------------------------------------------------------------------------

// The refusals every slot request shares; true when it may be posted.
bool netplay_allows() {
    // Asked by savestate_request_save and savestate_request_load. The _protocol requests go
    // straight to posting, so they also work during a netplay session.
    if (!psx_netplay_active()) return true;
    std::fputs(psx_netplay_is_host() ? "savestate: during netplay use host Shift+F / F (synced path)\n"
                                     : "savestate: netplay guest cannot save/load (host-only)\n",
               stderr);
    return false;
}

bool configured_for_request() {
    if (s_configured) return true;
    std::fputs("savestate: not configured\n", stderr);
    return false;
}

bool scheduler_allows_load() {
    // A load ends by resuming the guest through the scheduler, so without it the request is
    // refused before anything in the machine changes.
    if (psx_hle_scheduler_enabled()) return true;
    std::fputs("savestate: load requires the HLE scheduler (default); PSX_HLE_SCHEDULER=0 run cannot load states.\n",
               stderr);
    return false;
}

int post_save(int slot) {
    // The answer 1 means the request was accepted, not that a file exists; the outcome comes later
    // through finish_save. A second request before the poll replaces the first one's slot.
    if (!configured_for_request() || !slot_ok(slot)) return 0;
    s_save_pending = slot;
    s_status_last_slot = slot;
    s_save_failed = 0;
    s_last_save_pc = 0;
    // Forgets any wait already running, so a repeated request for the same slot gets its full two
    // seconds again.
    s_save_defer_slot = -1;
    s_status_pending = 1;
    s_status_last_load = 0;
    return 1;
}

int post_load(int slot) {
    // Refusals leave the previous request and status untouched, because the fields below change
    // only after all three tests pass.
    if (!configured_for_request() || !slot_ok(slot) || !scheduler_allows_load()) return 0;
    s_load_pending = slot;
    s_status_last_slot = slot;
    s_load_failed = 0;
    s_load_completed = 0;
    s_status_pending = 1;
    s_status_last_load = 1;
    return 1;
}

void free_blob() {
    std::free(s_load_blob);
    // Clearing pointer and length lets this be called again, or with no blob held, without harm.
    s_load_blob = nullptr;
    s_load_blob_len = 0;
}

// ---- the poll ------------------------------------------------------------------------------

struct Candidates {
    // Listed in the order savestate_choose_resume_pc tries them. ra is the guest's return address
    // register, gpr[31].
    uint32_t hint, cpu_pc, compiled, last, sticky, ra;
    // Non-zero puts the snapshot's own pc ahead of all the addresses above.
    uint32_t site;
};

Candidates candidates(const CPUState *cpu, uint32_t hint) {
    return {hint,
            cpu ? cpu->pc : 0,
            psx_compiled_irq_resume_pc(),
            psx_last_irq_check_pc(),
            psx_netplay_rb_sticky_bb_pc(),
            cpu ? cpu->gpr[31] : 0,
            psx_irq_resume_context_snapshot_site()};
}

void finish_save(int slot, bool ok, uint32_t pc) {
    // The pc is recorded only for a save that worked; savestate_last_save_pc gives 0 after a
    // failure.
    s_last_save_pc = ok ? pc : 0;
    s_save_failed = ok ? 0 : 1;
    s_status_pending = 0;
    s_status_last_ok = ok ? 1 : 0;
    ++s_status_generation;
}

void print_no_safe_pc(const char *what, int slot, const Candidates &c, int safe) {
    std::printf("savestate: %s slot %d \xE2\x80\x94 no safe resume PC (hint=0x%08X cpu=0x%08X compiled=0x%08X "
                "last=0x%08X sticky=0x%08X ra=0x%08X safe=%d site=%d)\n",
                what, slot, c.hint, c.cpu_pc, c.compiled, c.last, c.sticky, c.ra, safe, int(c.site));
}

// The save step; false while the save is deferred (the poll then ends).
bool save_step(CPUState *cpu, uint32_t hint) {
    const int slot = s_save_pending;
    const Candidates c = candidates(cpu, hint);
    const uint32_t chosen = savestate_choose_resume_pc(cpu, hint);
    const int safe = psx_irq_resume_context_snapshot_safe_at(chosen);
    // Ignores the top three address bits, which on this machine select a view of the same memory:
    // 0x80010000 and 0xA0010000 differ by 0x20000000, which the mask removes, so they count as
    // equal.
    const bool same_as_cpu = c.cpu_pc != 0 && ((chosen ^ c.cpu_pc) & 0x1FFFFFFFu) == 0;
    // A usable address is not enough: the context must also be safe at that pc. When the poll gave
    // no hint, the choice must also be the CPU's own pc, not one of the remembered addresses.
    if (!chosen || !safe || !(hint != 0 || same_as_cpu)) {
        const double now = now_ms();
        // The first poll that has to wait starts the clock and prints one line; later polls for
        // the same request stay quiet.
        if (s_save_defer_slot != slot) {
            s_save_defer_slot = slot;
            s_save_defer_t0 = now;
            print_no_safe_pc("deferring", slot, c, safe);
        }
        // The request stays pending and the next poll tries again. With a wait begun at 5000 ms, a
        // poll at 6999 still defers and one at 7000 gives up.
        if (now - s_save_defer_t0 < kDeferMs) return false;
        s_save_pending = -1;
        s_save_defer_slot = -1;
        finish_save(slot, false, 0);
        const Candidates fresh = candidates(cpu, hint);
        print_no_safe_pc("SAVE FAILED", slot, fresh,
                         psx_irq_resume_context_snapshot_safe_at(chosen));
        psx_frontend_on_savestate_notify(0, slot, 0);
        return true;
    }

    // Cleared before the file is written, so one request leads to one attempt even if writing
    // fails.
    s_save_pending = -1;
    s_save_defer_slot = -1;
    if (hint == 0)
        std::printf("savestate: slot %d resume_pc was 0 \xE2\x80\x94 using fallback pc=0x%08X\n", slot, chosen);
    char path[kPathBytes];
    bool ok = false;
    if (cpu && slot_file(slot, "pst", path)) {
        // The chosen pc goes into a copy, leaving the running guest's own pc as it was.
        CPUState copy = *cpu;
        copy.pc = chosen;
        ok = boot_state_save(&copy, s_bios_checksum, s_entry_pc, path) != 0;
        finish_save(slot, ok, chosen);
        // Taken after the status is settled, so a thumbnail that cannot be written does not turn a
        // good save into a failed one.
        if (ok) savestate_capture_thumb(slot);
        std::printf("savestate: %s slot %d @ pc=0x%08X -> %s\n", ok ? "SAVED" : "SAVE FAILED", slot, chosen, path);
    } else {
        finish_save(slot, false, 0);
    }
    psx_frontend_on_savestate_notify(0, slot, ok ? 1 : 0);
    return true;
}

void load_failure_tail(int slot, uint8_t *backup) {
    // Takes over the backup and frees it; null is fine when none was made. Callers must not use it
    // afterwards.
    s_load_failed = 1;
    psx_frontend_on_savestate_notify(1, slot, 0);
    std::free(backup);
    ++s_status_generation;
    s_status_pending = 0;
    s_status_last_ok = 0;
}

void load_step(CPUState *cpu) {
    // A blob wins over a slot number and is reported as slot 0.
    const bool blob = s_load_blob && s_load_blob_len > 0;
    const int slot = blob ? 0 : s_load_pending;
    const char *suffix = blob ? " [blob]" : "";
    // Dropped before any work, so every way out of this function leaves no request behind and a
    // bad file is not retried at each poll.
    s_load_pending = -1;
    const double t0 = precise_ms();

    // The machine as it is, to go back to when the loaded one cannot run.
    uint8_t *backup = nullptr;
    size_t backup_bytes = 0;
    // Must come before the load, which writes straight into cpu. If no backup can be made the load
    // is not attempted and the guest carries on.
    if (!cpu || !boot_state_save_buffer_raw(cpu, s_bios_checksum, s_entry_pc, &backup, &backup_bytes)) {
        std::printf("savestate: LOAD FAILED slot %d \xE2\x80\x94 no memory for the pre-load backup%s\n", slot, suffix);
        if (blob) free_blob();
        load_failure_tail(slot, nullptr);
        return;
    }
    if (blob) {
        const size_t size = s_load_blob_len;
        const int ok = boot_state_load_buffer(s_load_blob, size, s_bios_checksum, s_entry_pc, cpu);
        // Released on success and failure alike; its size was kept in a local for the message
        // below.
        free_blob();
        if (!ok) {
            std::printf("savestate: LOAD FAILED blob (%zu bytes, entry=%08X)\n", size, s_entry_pc);
            load_failure_tail(slot, backup);
            return;
        }
    } else {
        char path[kPathBytes];
        if (!slot_file(slot, "pst", path)) {
            std::printf("savestate: LOAD FAILED slot %d (no path)\n", slot);
            load_failure_tail(slot, backup);
            return;
        }
        if (!boot_state_load(path, s_bios_checksum, s_entry_pc, cpu)) {
            std::printf("savestate: LOAD FAILED slot %d %s\n", slot, path);
            load_failure_tail(slot, backup);
            return;
        }
    }
    // A state can load correctly and still hold a pc that cannot be dispatched. By then the
    // machine is already overwritten, so the backup is loaded back and the guest continues from
    // where it was.
    if (!savestate_resume_pc_usable(cpu->pc)) {
        std::printf("savestate: LOAD FAILED slot %d \xE2\x80\x94 resume pc=0x%08X (null/undispatchable)%s\n", slot,
                    cpu->pc, suffix);
        boot_state_load_buffer(backup, backup_bytes, s_bios_checksum, s_entry_pc, cpu);
        load_failure_tail(slot, backup);
        return;
    }
    std::free(backup);
    const double t1 = precise_ms();
    // Needed only once the new machine is certain to stay, hence after the pc check: cycle
    // counting, interrupts and the CD drive are brought into line with the restored state before
    // the guest runs.
    psx_cycles_resync_after_restore(cpu);
    interrupts_resync_after_restore();
    cdrom_accelerate_after_savestate();
    ++s_status_generation;
    s_load_completed = 1;
    s_status_pending = 0;
    s_status_last_ok = 1;
    psx_frontend_on_savestate_loaded();
    const double t2 = precise_ms();
    std::printf("savestate: LOADED slot %d -> resuming pc=0x%08X (boot=%.1f frontend=%.1f poll_total=%.1f ms)%s\n",
                slot, cpu->pc, t1 - t0, t2 - t1, t2 - t0, suffix);
    psx_frontend_on_savestate_notify(1, slot, 1);
    // Must stay last. The guest continues from here and control is not expected back in the poll,
    // so the buffers are already freed and the status and notifications already sent.
    psx_scheduler_resume_at(cpu->pc);
}

}  // namespace

extern "C" {

// ---- configuration -------------------------------------------------------------------------

void savestate_set_disc_scope(int disc) {
    // Zero or a negative number removes the token. Paths built afterwards use the new value at
    // once, but the warning about older files runs only inside savestate_configure, so set the
    // disc first.
    if (disc > 0)
        std::snprintf(s_disc_token, sizeof s_disc_token, "_disc%d", disc);
    else
        s_disc_token[0] = '\0';
}

void savestate_configure(const char *root, uint32_t bios_checksum, uint32_t entry_pc, const char *bios_token,
                         int word_sum) {
    // Stays 0 through the early return for a path that is too long, which makes slot_file and the
    // requests refuse.
    s_configured = 0;
    s_bios_checksum = bios_checksum;
    s_entry_pc = entry_pc;
    // With no root, slot files are named relative to the working directory, and neither migration
    // nor folder creation takes place.
    if (!root || !root[0]) {
        s_dir[0] = '\0';
        s_configured = 1;
        return;
    }
    const bool token = bios_token && bios_token[0];
    // The slot folder: root/token. A root, folder or slot file name that
    // would be cut names other files (and a folder without its token would
    // mix the two BIOS kinds' slots): savestates stay off.
    std::string folder = root;
    if (token) {
        while (folder.size() > 1 && is_separator(folder.back())) folder.pop_back();
        folder += "/";
        folder += bios_token;
    }
    // Measured on the full strings, since the fixed fields below would cut them silently. A folder
    // of 511 characters plus the longest name of 47 makes 558, within the 599 a path may have.
    if (std::strlen(root) >= kFolderBytes || folder.size() >= kFolderBytes ||
        folder.size() + kLongestName >= kPathBytes || (token && std::strlen(bios_token) >= sizeof s_bios_token)) {
        std::printf("savestate: path too long under %s \xE2\x80\x94 savestates off\n", root);
        return;
    }
    // The root itself serves as the slot folder here, and old files in it are not moved.
    if (!token) {
        copy_cut(s_dir, root);
        ensure_dir(s_dir);
        s_configured = 1;
        return;
    }
    copy_cut(s_root, root);
    // Trailing separators go, so that joining with "/" gives a single one; a root of just "/" is
    // kept.
    size_t n = std::strlen(s_root);
    while (n > 1 && is_separator(s_root[n - 1])) s_root[--n] = '\0';
    copy_cut(s_bios_token, bios_token);
    s_openbios_wordsum = uint32_t(word_sum);
    // Needs s_root, and runs before the warning below, so files it has just moved into the slot
    // folder can be counted there.
    migrate_legacy_pst_by_bios(s_openbios_wordsum);
    copy_cut(s_dir, folder.c_str());
    ensure_dir(s_dir);
    s_configured = 1;
    warn_predating_files();
}

const char *savestate_dir(void) { return s_dir; }
const char *savestate_root_dir(void) { return s_root; }
const char *savestate_bios_token(void) { return s_bios_token; }
uint32_t savestate_openbios_wordsum(void) { return s_openbios_wordsum; }

void savestate_get_integrity(uint32_t *bios_checksum, uint32_t *entry_pc) {
    if (bios_checksum) *bios_checksum = s_bios_checksum;
    if (entry_pc) *entry_pc = s_entry_pc;
}

// ---- slot files ----------------------------------------------------------------------------

int savestate_slot_path(int slot, char *buf, size_t size) {
    if (!buf || size == 0) return 0;
    char path[kPathBytes];
    if (!slot_file(slot, "pst", path)) return 0;
    // A buffer shorter than the path receives a cut path and the answer is still 1; 600 bytes hold
    // any path built here.
    std::snprintf(buf, size, "%s", path);
    return 1;
}

int savestate_slot_exists(int slot) {
    char path[kPathBytes];
    off_t size = 0;
    // An empty file does not count as a saved slot.
    return slot_file(slot, "pst", path) && regular_file(path, &size) && size > 0 ? 1 : 0;
}

int savestate_slot_mtime(int slot, time_t *out) {
    char path[kPathBytes];
    struct stat st{};
    if (slot_file(slot, "pst", path) && ::stat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        if (out) *out = st.st_mtime;
        return 1;
    }
    // The caller's value is set to 0 on failure, so it does not keep an older slot's time.
    if (out) *out = 0;
    return 0;
}

void savestate_sample_thumb(uint32_t *pixels, uint32_t disabled_argb) {
    // Has to precede the pixel reads below, so that they see the current picture.
    host_vram_make_cpu_copy_current();
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    // A display without a size is sampled as 320 x 240.
    const uint32_t w = info.width ? info.width : 320, h = info.height ? info.height : 240;
    for (uint32_t r = 0; r < SAVESTATE_THUMB_H; ++r)
        for (uint32_t c = 0; c < SAVESTATE_THUMB_W; ++c)
            *pixels++ = info.disabled ? disabled_argb
                                      : gpu_display_pixel_argb(&info, int(c * w / SAVESTATE_THUMB_W),
                                                               int(r * h / SAVESTATE_THUMB_H)) |
                                            0xFF000000u;
}

int savestate_capture_thumb(int slot) {
    char path[kPathBytes];
    if (!slot_file(slot, "thumb", path)) return 0;
    // Samples the picture at the moment of the call, so it belongs right after the save it
    // illustrates.
    std::vector<uint32_t> pixels(SAVESTATE_THUMB_W * SAVESTATE_THUMB_H);
    savestate_sample_thumb(pixels.data(), 0xFF000000u);
    std::vector<uint8_t> file(SAVESTATE_THUMB_BYTES);
    put_le32(&file[0], SAVESTATE_THUMB_MAGIC);
    put_le32(&file[4], SAVESTATE_THUMB_W);
    put_le32(&file[8], SAVESTATE_THUMB_H);
    // Pixels follow the 12 header bytes, four bytes each: pixel 2 occupies bytes 20 to 23.
    for (size_t i = 0; i < pixels.size(); ++i) put_le32(&file[12 + 4 * i], pixels[i]);
    char reason[128];
    if (file_write_all(path, file.data(), file.size(), FILE_WRITE_SYNC, reason, sizeof reason)) return 1;
    std::fprintf(stderr, "savestate: thumbnail %s not written: %s\n", path, reason);
    return 0;
}

int savestate_read_thumb(int slot, uint32_t *pixels, int width, int height) {
    char path[kPathBytes];
    // Only the stored size is accepted; nothing is scaled to fit the caller's buffer.
    if (!pixels || width != SAVESTATE_THUMB_W || height != SAVESTATE_THUMB_H || !slot_file(slot, "thumb", path))
        return 0;
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st{};
    std::vector<uint8_t> file(SAVESTATE_THUMB_BYTES);
    // Type and size are checked on the open descriptor, so they describe the very file that is
    // read, even if the name is replaced meanwhile.
    const bool whole = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == off_t(file.size()) &&
                       ::read(fd, file.data(), file.size()) == ssize_t(file.size());
    ::close(fd);
    if (!whole || le32(&file[0]) != SAVESTATE_THUMB_MAGIC || le32(&file[4]) != SAVESTATE_THUMB_W ||
        le32(&file[8]) != SAVESTATE_THUMB_H)
        return 0;
    // Reached after every check has passed, so a refused file leaves the caller's pixels
    // unchanged.
    for (size_t i = 0; i < size_t(SAVESTATE_THUMB_W) * SAVESTATE_THUMB_H; ++i) pixels[i] = le32(&file[12 + 4 * i]);
    return 1;
}

int savestate_read_slot(int slot, void **data, size_t *size) {
    // On success the caller owns the bytes and releases them with free; on failure past this test
    // the outputs are null and 0.
    if (!data || !size) return 0;
    *data = nullptr;
    *size = 0;
    char path[kPathBytes];
    if (!slot_file(slot, "pst", path)) return 0;
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        uint64_t(st.st_size) > SAVESTATE_SLOT_FILE_MAX) {
        ::close(fd);
        return 0;
    }
    const size_t want = size_t(st.st_size);
    uint8_t *bytes = static_cast<uint8_t *>(std::malloc(want));
    size_t got = 0;
    // read may deliver less than asked, so it is repeated until everything is in. An error or an
    // early end leaves got short of want, and the partial data is thrown away.
    while (bytes && got < want) {
        const ssize_t r = ::read(fd, bytes + got, want - got);
        if (r <= 0) break;
        got += size_t(r);
    }
    ::close(fd);
    if (!bytes || got != want) {
        std::free(bytes);
        return 0;
    }
    *data = bytes;
    *size = want;
    return 1;
}

int savestate_slot_compatible(int slot, char *reason, size_t size) {
    // The reason is optional and is cut to the caller's buffer.
    const auto say = [&](const char *text) {
        if (reason && size > 0) std::snprintf(reason, size, "%s", text);
    };
    if (!s_configured) {
        say("not_configured");
        return 0;
    }
    void *data = nullptr;
    size_t bytes = 0;
    // "missing" stands for every failure to read: no file, an empty or oversized one, or a slot
    // outside 0..11.
    if (!savestate_read_slot(slot, &data, &bytes)) {
        say("missing");
        return 0;
    }
    char why[512] = "";
    const int ok = boot_state_check_buffer(static_cast<const uint8_t *>(data), bytes, s_bios_checksum, s_entry_pc, why,
                                           sizeof why);
    std::free(data);
    say(why);
    return ok;
}

// Written whole under a temporary name beside the slot file, then renamed
// over it: a failure leaves the old slot file as it was.
int savestate_write_slot(int slot, const void *data, size_t size) {
    if (!data || size == 0) return 0;
    char path[kPathBytes];
    if (!slot_file(slot, "pst", path)) {
        std::fprintf(stderr, "savestate: write_slot=%d failed (not configured / bad slot) dir='%s' configured=%d\n", slot,
                     s_dir, s_configured);
        return 0;
    }
    // The folder is made again in case it was removed after configuration.
    if (s_dir[0]) ensure_dir(s_dir);
    // Four more bytes than a path leave room for ".tmp", so the temporary name cannot be cut into
    // the slot file's own name.
    char tmp[kPathBytes + 4];
    std::snprintf(tmp, sizeof tmp, "%s.tmp", path);
    FILE *f = std::fopen(tmp, "wb");
    if (!f) {
        std::fprintf(stderr, "savestate: write_slot fopen('%s') failed: %s\n", path, std::strerror(errno));
        return 0;
    }
    const size_t written = std::fwrite(data, 1, size, f);
    if (written != size) {
        // errno is saved first, because fclose and unlink may change it before the message is
        // printed.
        const int err = errno;
        std::fclose(f);
        ::unlink(tmp);
        std::fprintf(stderr, "savestate: write_slot fwrite('%s') %zu/%zu failed: %s\n", path, written, size,
                     std::strerror(err));
        return 0;
    }
    // fflush hands the buffered bytes to the system and fsync waits until they are stored. Both
    // come before the rename, so the slot name does not come to point at data still unwritten.
    const bool flushed = std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
    const int flush_err = errno;
    // fclose stands on the left so that it runs, and closes the file, even when flushing has
    // failed.
    if (std::fclose(f) != 0 || !flushed) {
        ::unlink(tmp);
        std::fprintf(stderr, "savestate: write_slot flush/close('%s') failed: %s\n", path,
                     std::strerror(flushed ? errno : flush_err));
        return 0;
    }
    // The temporary file is in the same folder, so the rename replaces the old slot file in one
    // step: a reader finds either the old contents or the new.
    if (::rename(tmp, path) != 0) {
        const int err = errno;
        ::unlink(tmp);
        std::fprintf(stderr, "savestate: write_slot rename('%s') failed: %s\n", path, std::strerror(err));
        return 0;
    }
    return 1;
}

// ---- requests ------------------------------------------------------------------------------

int savestate_request_save(int slot) { return netplay_allows() ? post_save(slot) : 0; }
int savestate_request_load(int slot) { return netplay_allows() ? post_load(slot) : 0; }
int savestate_request_save_protocol(int slot) { return post_save(slot); }

int savestate_request_load_protocol(int slot) {
    // A blob still waiting would take precedence in load_step, so it is dropped to let the slot be
    // loaded.
    free_blob();
    return post_load(slot);
}

int savestate_request_load_blob_protocol(const void *data, size_t size) {
    if (!s_configured) {
        std::fputs("savestate: load_blob \xE2\x80\x94 not configured\n", stderr);
        return 0;
    }
    if (!data || size == 0 || size > SAVESTATE_BLOB_MAX) return 0;
    if (!psx_hle_scheduler_enabled()) {
        std::fputs("savestate: load_blob requires the HLE scheduler\n", stderr);
        return 0;
    }
    // The caller's data need not outlive this call, since the poll works from this copy.
    uint8_t *copy = static_cast<uint8_t *>(std::malloc(size));
    if (!copy) {
        std::fprintf(stderr, "savestate: load_blob malloc(%zu) failed\n", size);
        return 0;
    }
    std::memcpy(copy, data, size);
    // The earlier blob is released only once the new copy exists, so running out of memory leaves
    // the earlier request in place.
    free_blob();
    s_load_blob = copy;
    s_load_blob_len = size;
    s_load_failed = 0;
    s_load_completed = 0;
    // Slot 0 merely tells the poll that a load is waiting; its file is not opened, because the
    // blob comes first.
    s_load_pending = 0;
    return 1;
}

int savestate_resume_pc_usable(uint32_t pc) {
    // Besides being dispatchable, the address must be a multiple of 4, as instructions are:
    // 0x80010002 is refused. The three constants are exception vectors, which are not places to
    // resume a program.
    const bool vector = pc == 0x80000000u || pc == 0x80000080u || pc == 0xBFC00180u;
    return pc != 0 && (pc & 3u) == 0 && !vector && psx_is_dispatchable(pc) ? 1 : 0;
}

uint32_t savestate_choose_resume_pc(const CPUState *cpu, uint32_t hint) {
    const Candidates c = candidates(cpu, hint);
    uint32_t list[7];
    int n = 0;
    // One optional entry and the six below fill at most the seven places of the list.
    if (c.site) list[n++] = psx_irq_resume_context_snapshot_pc();
    // The order is the preference, since the first usable entry wins. Whether the context is safe
    // there is not tested here; save_step checks that for the winner alone, and 0 means no entry
    // was usable.
    for (uint32_t v : {c.hint, c.cpu_pc, c.compiled, c.last, c.sticky, c.ra}) list[n++] = v;
    for (int i = 0; i < n; ++i)
        if (savestate_resume_pc_usable(list[i])) return list[i];
    return 0;
}

int savestate_pending(void) { return s_save_pending >= 0 || s_load_pending >= 0 ? 1 : 0; }

void savestate_poll(CPUState *cpu, uint32_t pc) {
    if (s_save_pending < 0 && s_load_pending < 0) return;
    // Requests stay pending while this holds and are taken up by a later poll.
    if (psx_mod_function_entry_active()) return;
    // A deferred save also holds back a waiting load, so a load cannot replace the machine before
    // the save has captured it. Once the save has finished or failed, the load runs in this same
    // poll.
    if (s_save_pending >= 0 && !save_step(cpu, pc)) return;
    if (s_load_pending >= 0) load_step(cpu);
}

// ---- status --------------------------------------------------------------------------------

void savestate_status_json(char *buf, size_t size) {
    if (!buf || size == 0) return;
    // Members without the enclosing braces; the caller places them inside an object of its own.
    std::snprintf(buf, size, "\"generation\":%u,\"pending\":%d,\"last_ok\":%d,\"last_op\":\"%s\",\"last_slot\":%d",
                  s_status_generation, s_status_pending, s_status_last_ok, s_status_last_load ? "load" : "save",
                  s_status_last_slot);
}

int savestate_take_load_completed(void) {
    // Reading clears the flag, so each completed load is reported to one caller once; the two
    // failure flags below work alike.
    const int v = s_load_completed;
    s_load_completed = 0;
    return v;
}

int savestate_take_load_failed(void) {
    const int v = s_load_failed;
    s_load_failed = 0;
    return v;
}

int savestate_take_save_failed(void) {
    const int v = s_save_failed;
    s_save_failed = 0;
    return v;
}

uint32_t savestate_last_save_pc(void) { return s_last_save_pc; }

// Affects only the two-second wait of a save; null brings the monotonic clock back.
void savestate_set_clock_for_tests(double (*now)(void)) { s_clock_ms = now; }

void savestate_reset_for_tests(void) {
    s_root[0] = s_dir[0] = s_bios_token[0] = s_disc_token[0] = '\0';
    s_bios_checksum = s_entry_pc = s_openbios_wordsum = 0;
    s_configured = 0;
    s_save_pending = s_load_pending = s_save_defer_slot = -1;
    s_save_defer_t0 = 0;
    // Frees the waiting blob as well as forgetting it. Files on disk, including the migration
    // marker, are left alone.
    free_blob();
    s_last_save_pc = 0;
    s_save_failed = s_load_failed = s_load_completed = 0;
    s_status_generation = 0;
    s_status_pending = s_status_last_ok = s_status_last_load = 0;
    s_status_last_slot = -1;
    s_clock_ms = nullptr;
}

}  // extern "C"
