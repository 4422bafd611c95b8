// Machine snapshots: the header check, the loader and the file reader.
//
// A load runs in passes: the header, then every section read (inflated
// where compressed) and checked against its size or its device's
// validation, then a raw snapshot of the live machine as a backup, then the
// sections applied in file order. A device that still refuses its section
// there gets the backup applied, so the machine is either wholly loaded or
// as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cdrom/cdrom.h"
#include "core/dirty_ram_interp.h"
#include "core/fntrace.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_cycles.h"
#include "core/psx_icache.h"
#include "core/psx_ram_geometry.h"
#include "core/psx_runtime.h"
#include "core/timers.h"
#include "devices/dma.h"
#include "devices/gte.h"
#include "devices/mdec.h"
#include "devices/sio.h"
#include "devices/spu.h"
#include "gpu/gpu.h"
#include "gpu/gpu_render.h"
#include "state/boot_state.h"
#include "state/boot_state_internal.h"

namespace {

using Clock = std::chrono::steady_clock;

// The size of one whole VRAM image: 1024 by 512 pixels of two bytes each, 1,048,576 bytes.
// apply_vram takes this many bytes without being told the section's length, so the equality check
// for id 8 in check_section has to stay.
constexpr uint32_t kVramBytes = 1024u * 512u * 2u;
// The mask of seen ids in read_sections is one 32-bit word, and shifting by 32 or more would be
// undefined.
constexpr uint32_t kKnownIds = 32;  // ids below this are recorded as seen
constexpr size_t kReasonBytes = 256;

// Put together byte by byte, so it works at any offset of the buffer and on any host byte order.
// The casts come before the shifts to keep the top byte out of a signed int. The bytes 42 58 53 50
// read as 0x50535842, the snapshot magic.
uint32_t get_u32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The low word comes first; the high one is widened before the shift, since shifting a 32-bit
// value by 32 is undefined.
uint64_t get_u64(const uint8_t *p) { return uint64_t(get_u32(p)) | uint64_t(get_u32(p + 4)) << 32; }

double ms_since(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// One refusal line; `origin` (the file, when known) goes first.
__attribute__((format(printf, 2, 3))) void reject(const char *origin, const char *format, ...) {
    // The message is formatted here first so that the origin can go in front of it in a single
    // print. Longer text is cut to 511 characters.
    char what[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(what, sizeof what, format, args);
    va_end(args);
    if (origin)
        std::fprintf(stderr, "boot_state: reject — %s: %s\n", origin, what);
    else
        std::fprintf(stderr, "boot_state: reject — %s\n", what);
}

// The payload is borrowed: it points into the caller's snapshot data for a stored section and into
// a Sections::owned buffer for an inflated one. Both must outlive the use of this entry.
struct Section {
    uint32_t id;
    const uint8_t *payload;
    size_t length;
};

// The sections of one snapshot after the checking pass; owns what it
// inflated.
struct Sections {
    // Both arrays need no bounds check when filled: read_sections adds at most one entry to each
    // per declared section, and boot_state_check_buffer refuses a header that declares more than
    // BOOT_STATE_MAX_SECTIONS.
    Section items[BOOT_STATE_MAX_SECTIONS];
    uint8_t *owned[BOOT_STATE_MAX_SECTIONS];
    uint32_t count = 0;
    uint32_t owned_count = 0;
    double inflate_ms = 0;

    // Leaves both arrays uninitialised; only the first count and owned_count entries may be read.
    Sections() = default;
    // A copy would free the same inflated buffers a second time in its destructor.
    Sections(const Sections &) = delete;
    Sections &operator=(const Sections &) = delete;
    ~Sections() {
        for (uint32_t i = 0; i < owned_count; ++i) std::free(owned[i]);
    }
};

// Why a device refused, after ": " when it says.
void device_refusal(char *out, size_t size, const char *text) {
    if (text && *text)
        std::snprintf(out, size, "refused by the device: %s", text);
    else
        std::snprintf(out, size, "refused by the device");
}

// The payload check of the checking pass; 0 with the reason in `why`.
int check_section(uint32_t id, const uint8_t *payload, size_t length, char *why, size_t why_size) {
    // Cases that break out of the switch are held to this exact length at the end; cases that
    // return have decided for themselves.
    uint32_t want = 0;
    switch (id) {
    case 1: want = PSX_CPU_SNAPSHOT_BYTES; break;
    // The size of the RAM as it is set up now. apply_section copies the section's full length over
    // guest RAM, so only this equality keeps the copy within it.
    case 2: want = memory_get_ram_bytes(); break;
    case 3: want = PSX_SCRATCHPAD_BYTES; break;
    case 4:
        // A second, older length is accepted too. The applying pass hands the real length to
        // interrupts_snapshot_read along with the payload.
        if (length == INTERRUPTS_SNAPSHOT_BYTES_OLD) return 1;
        want = INTERRUPTS_SNAPSHOT_BYTES;
        break;
    case 5: want = TIMERS_SNAPSHOT_BYTES; break;
    case 6: want = PSX_CYCLES_SNAPSHOT_BYTES; break;
    case 7: want = gpu_snapshot_bytes(); break;
    case 8: want = kVramBytes; break;
    case 9: want = spu_snapshot_bytes(); break;
    case 10: want = spu_get_ram_bytes(); break;
    case 11: want = cdrom_snapshot_bytes(); break;
    case 12: want = dma_snapshot_bytes(); break;
    case 16: want = PSX_ICACHE_SNAPSHOT_BYTES; break;
    case 14:
        // A bitmap may be shorter than the machine's as long as it is whole words: 8 bytes pass, 6
        // do not. One that is too long or not a multiple of 4 can't equal the wanted length
        // either, so it ends in the refusal below.
        want = dirty_ram_get_bitmap_word_count() * 4;
        if (length % 4 == 0 && length <= want) return 1;
        break;
    case 13:
        // The serial port, MDEC and mod pool sections are judged on their content as well as their
        // length, by the device's own validation, so most bad data is caught while the machine is
        // still untouched.
        if (sio_snapshot_validate(payload, uint32_t(length))) return 1;
        device_refusal(why, why_size, nullptr);
        return 0;
    case 15:
        if (mdec_snapshot_validate(payload, uint32_t(length))) return 1;
        device_refusal(why, why_size, mdec_snapshot_refusal());
        return 0;
    case 17:
        if (psx_mod_memory_snapshot_validate(payload, uint32_t(length))) return 1;
        device_refusal(why, why_size, nullptr);
        return 0;
    default: return 1;  // ids without a rule are carried, not checked
    }
    if (length == want) return 1;
    std::snprintf(why, why_size, "length %llu, want %u", (unsigned long long)length, want);
    return 0;
}

// The checking pass: every declared section read, inflated and checked,
// then the required ids. Prints the refusal.
int read_sections(const uint8_t *data, size_t length, uint32_t declared, const char *origin, Sections &out) {
    // Never passes length: it starts at 36, which the header check guarantees is there, and each
    // advance is checked against the bytes left first. That keeps every length - at from wrapping.
    size_t at = BOOT_STATE_HEADER_BYTES;
    uint32_t seen = 0;
    // The sum of the uncompressed lengths claimed so far. It never exceeds 64 MiB, so the
    // subtraction that gives the remaining budget can't wrap. Two sections claiming 40 MiB each
    // fail at the second, when only 24 MiB are left.
    size_t inflated_total = 0;
    char why[kReasonBytes];
    for (uint32_t n = 0; n < declared; ++n) {
        if (length - at < BOOT_STATE_SECTION_HEADER_BYTES) {
            reject(origin, "section %u: truncated header", n + 1);
            return 0;
        }
        const uint32_t id = get_u32(data + at);
        const uint32_t flags = get_u32(data + at + 4);
        const uint64_t stored = get_u64(data + at + 8);
        at += BOOT_STATE_SECTION_HEADER_BYTES;
        // Compared as 64-bit values before the narrowing to size_t, and against the bytes left
        // rather than as at + stored, which a huge length could overflow. With 100 bytes of data
        // and a first payload starting at 52, up to 48 may be stored.
        if (stored > BOOT_STATE_MAX_BYTES || stored > length - at) {
            reject(origin, "section %u: stored length %llu past the end", id, (unsigned long long)stored);
            return 0;
        }
        const uint8_t *payload = data + at;
        size_t payload_length = size_t(stored);
        at += size_t(stored);
        if (flags == 1) {
            // The first four payload bytes are the uncompressed length. A payload too short to
            // hold them counts as 0 and is refused, so stored - 4 below can't wrap.
            const uint32_t want = stored >= 4 ? get_u32(payload) : 0;
            if (want == 0 || want > BOOT_STATE_MAX_BYTES) {
                reject(origin, "section %u: inflate failed", id);
                return 0;
            }
            // A whole machine inflates to far less; a file claiming more
            // would only make the loader allocate it.
            if (want > BOOT_STATE_MAX_BYTES - inflated_total) {
                reject(origin, "section %u: inflated sections past 64 MiB", id);
                return 0;
            }
            inflated_total += want;
            auto *inflated = static_cast<uint8_t *>(std::malloc(want));
            if (!inflated) {
                reject(origin, "section %u: inflate failed", id);
                return 0;
            }
            // Handed to the Sections before inflating, so its destructor frees the buffer on every
            // early return that follows.
            out.owned[out.owned_count++] = inflated;
            const Clock::time_point began = Clock::now();
            // zlib takes the buffer's capacity here and gives back the length it wrote. A stream
            // that needs more room fails in uncompress; one that ends short still answers Z_OK,
            // which is why the length is compared afterwards.
            uLongf got = want;
            const int z = uncompress(inflated, &got, payload + 4, uLong(stored - 4));
            out.inflate_ms += ms_since(began);
            if (z != Z_OK) {
                reject(origin, "section %u: inflate failed", id);
                return 0;
            }
            if (got != want) {
                reject(origin, "section %u: inflated %u bytes, want %u", id, unsigned(got), want);
                return 0;
            }
            payload = inflated;
            payload_length = want;
        } else if (flags != 0) {
            reject(origin, "section %u: flags %u", id, flags);
            return 0;
        }
        // Sections with higher ids must still be well framed and inflate correctly, but are then
        // dropped: neither recorded nor applied.
        if (id >= kKnownIds) continue;
        if (!check_section(id, payload, payload_length, why, sizeof why)) {
            reject(origin, "section %u: %s", id, why);
            return 0;
        }
        // A repeated id is not refused. Both copies are kept and applied in file order, so for
        // plain copies such as RAM the later one stands.
        seen |= 1u << id;
        out.items[out.count++] = Section{id, payload, payload_length};
    }
    // Ids 1 to 15 must be present. The i-cache tags (16) are optional, and the mod pools (17) are
    // needed only when the running machine has pool bytes to restore, whichever version the header
    // gives.
    for (uint32_t id = 1; id <= 17; ++id) {
        const bool required = id <= 15 || (id == 17 && psx_mod_memory_snapshot_bytes() != 0);
        if (required && !(seen & 1u << id)) {
            reject(origin, "section %u missing", id);
            return 0;
        }
    }
    return 1;
}

// Reads 131 words, 524 bytes, in the section's fixed order; the lambda captures p by reference, so
// each call goes on where the last one stopped. The pc follows the 32 general registers at byte
// 128, an offset boot_state_peek_resume_pc relies on as well.
void apply_cpu(const uint8_t *p, CPUState *cpu) {
    auto words = [&p](uint32_t *to, int count) {
        for (int i = 0; i < count; ++i, p += 4) to[i] = get_u32(p);
    };
    words(cpu->gpr, 32);
    words(&cpu->pc, 1);
    words(&cpu->hi, 1);
    words(&cpu->lo, 1);
    words(cpu->cop0, 32);
    words(cpu->gte_data, 32);
    words(cpu->gte_ctrl, 32);
    // Comes last so that it works on the complete restored register set, GTE data and control
    // words included.
    gte_canonicalize_cpu_state(cpu);
}

// Fails only when the aligned copy can't be allocated. That happens in the middle of the applying
// pass, so the caller then puts the backup back.
int apply_vram(const uint8_t *payload) {
    // The pixels may sit at an odd offset of the caller's buffer.
    uint16_t *aligned = nullptr;
    const uint16_t *pixels = reinterpret_cast<const uint16_t *>(payload);
    if (reinterpret_cast<uintptr_t>(payload) % alignof(uint16_t) != 0) {
        aligned = static_cast<uint16_t *>(std::malloc(kVramBytes));
        if (!aligned) return 0;
        std::memcpy(aligned, payload, kVramBytes);
        pixels = aligned;
    }
    // The whole image goes in as one rectangle from the origin. The mirror is refreshed from the
    // same pixels afterwards, so the copy may be freed only after both calls.
    gr_vram_transfer_in(0, 0, 1024, 512, pixels);
    boot_state_vram_mirror_after_load(pixels);
    std::free(aligned);
    return 1;
}

// The array starts out zeroed, so words the section doesn't carry read as clear pages. The count
// passed on is the section's own word count, not the array's size.
void apply_dirty_bitmap(const uint8_t *payload, size_t length) {
    uint32_t words[DIRTY_RAM_BITMAP_WORDS] = {};
    const uint32_t count = uint32_t(length / 4);
    for (uint32_t i = 0; i < count && i < DIRTY_RAM_BITMAP_WORDS; ++i) words[i] = get_u32(payload + 4 * i);
    dirty_ram_set_bitmap_words(words, count);
}

// Milliseconds spent applying, by group: sections 2, 8 and 10 have a slot each and the remaining
// ones share the last.
struct Timing {
    double ram = 0, vram = 0, spuram = 0, other = 0;
};

// Applies one checked section; 0 with the device's reason in `why`.
int apply_section(const Section &s, CPUState *cpu, char *why, size_t why_size) {
    // Fits in 32 bits, as the checking pass limits stored and inflated lengths to 64 MiB.
    const uint32_t n = uint32_t(s.length);
    int ok = 1;
    // Set only for devices that can explain a refusal, and called only after one. The others get
    // the bare "refused by the device".
    const char *(*refusal)(void) = nullptr;
    switch (s.id) {
    case 1: apply_cpu(s.payload, cpu); break;
    case 2:
        std::memcpy(memory_get_ram_ptr(), s.payload, s.length);
        // The copy above writes straight into the RAM array, so the range it replaced, all of
        // guest RAM, is reported separately.
        psx_kernel_bless_note_range(0, n);
        break;
    case 3: std::memcpy(memory_get_scratchpad_ptr(), s.payload, s.length); break;
    case 17: ok = psx_mod_memory_snapshot_read(s.payload, n); break;
    case 4: ok = interrupts_snapshot_read(s.payload, n); break;
    case 5: ok = timers_snapshot_read(s.payload, n); break;
    case 6: ok = psx_cycles_snapshot_read(s.payload, n); break;
    case 7:
        ok = gpu_snapshot_read(s.payload, n);
        refusal = gpu_snapshot_refusal;
        break;
    case 8: ok = apply_vram(s.payload); break;
    case 9:
        ok = spu_snapshot_read(s.payload, n);
        refusal = spu_snapshot_refusal;
        break;
    case 10: std::memcpy(spu_get_ram_ptr(), s.payload, s.length); break;
    case 11: ok = cdrom_snapshot_read(s.payload, n); break;
    case 12:
        ok = dma_snapshot_read(s.payload, n);
        refusal = dma_snapshot_refusal;
        break;
    case 13: ok = sio_snapshot_read(s.payload, n); break;
    case 15:
        ok = mdec_snapshot_read(s.payload, n);
        refusal = mdec_snapshot_refusal;
        break;
    case 16: ok = psx_icache_snapshot_read(s.payload, n); break;
    case 14: apply_dirty_bitmap(s.payload, s.length); break;
    // Ids below 32 without a case, such as 0 or 18, passed the checks unexamined and change
    // nothing here.
    default: break;
    }
    if (!ok) device_refusal(why, why_size, refusal ? refusal() : nullptr);
    return ok;
}

// The applying pass, in file order; stops at the first refusal and prints it.
int apply_sections(const Sections &sections, CPUState *cpu, const char *origin, Timing *timing) {
    char why[kReasonBytes];
    for (uint32_t i = 0; i < sections.count; ++i) {
        const Section &s = sections.items[i];
        const Clock::time_point began = Clock::now();
        const int ok = apply_section(s, cpu, why, sizeof why);
        const double spent = ms_since(began);
        if (timing) {
            // With a timing given, the section's time is added to the slot picked by its id.
            // Putting the backup back passes null, as its time is not reported.
            double &slot = s.id == 2 ? timing->ram : s.id == 8 ? timing->vram : s.id == 10 ? timing->spuram
                                                                                           : timing->other;
            slot += spent;
        }
        if (!ok) {
            reject(origin, "section %u: %s", s.id, why);
            return 0;
        }
    }
    return 1;
}

// Puts the machine back from the backup taken before the applying pass.
void restore_backup(const uint8_t *backup, size_t length, CPUState *cpu) {
    // The backup goes through the same reading and applying passes as a file, but not through
    // load_from, which would take another backup and could end up here again. The sections point
    // into the backup, so the caller frees it only after this returns.
    BootStateHeader header;
    Sections sections;
    const char *origin = "the machine's backup";
    if (boot_state_parse_header(backup, length, &header) &&
        read_sections(backup, length, header.section_count, origin, sections) &&
        apply_sections(sections, cpu, origin, nullptr))
        return;
    std::fprintf(stderr, "boot_state: the machine could not be put back as it was\n");
}

int load_from(const uint8_t *data, size_t length, uint32_t bios_checksum, uint32_t entry_pc, CPUState *cpu,
              const char *origin) {
    // The reported total starts here, so it includes the checks and the backup, which have no
    // figure of their own.
    const Clock::time_point began = Clock::now();
    char reason[kReasonBytes];
    if (!boot_state_check_buffer(data, length, bios_checksum, entry_pc, reason, sizeof reason)) {
        reject(origin, "%s", reason[0] ? reason : "unknown");
        return 0;
    }
    if (!cpu) {
        reject(origin, "no CPU state to load into");
        return 0;
    }
    BootStateHeader header;
    // The result needs no check: boot_state_check_buffer has already parsed the same data
    // successfully.
    boot_state_parse_header(data, length, &header);
    Sections sections;
    if (!read_sections(data, length, header.section_count, origin, sections)) return 0;

    uint8_t *backup = nullptr;
    size_t backup_length = 0;
    // Taken after the last check that can refuse without touching the machine and before the first
    // write to it. If it can't be made the load stops, since a later device refusal could not be
    // undone.
    if (!boot_state_save_buffer_raw(cpu, bios_checksum, entry_pc, &backup, &backup_length)) {
        reject(origin, "no room to back up the machine before loading");
        return 0;
    }
    Timing timing;
    if (!apply_sections(sections, cpu, origin, &timing)) {
        restore_backup(backup, backup_length, cpu);
        std::free(backup);
        return 0;
    }
    std::free(backup);
    // Both calls wait until every section is in, because the load replaced guest RAM and registers
    // directly, without the guest running any code.
    overlay_watch_invalidate_after_ram_restore();
    fntrace_note_machine_restored();
    // The read figure is fixed text: boot_state_load reads the file before this function's clock
    // starts, so that time is not in the total either.
    std::fprintf(stderr,
                 "savestate: load_timing read=0.0 inflate=%.1f apply_ram=%.1f apply_vram=%.1f apply_spuram=%.1f "
                 "apply_other=%.1f total=%.1f ms (file=%zu)\n",
                 sections.inflate_ms, timing.ram, timing.vram, timing.spuram, timing.other, ms_since(began), length);
    return 1;
}

// The whole of a regular file, opened without blocking; prints the refusal.
uint8_t *read_snapshot_file(const char *path, size_t *length) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before the file type
    // could be checked.
    const int fd = path ? ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    if (fd < 0) {
        std::fprintf(stderr, "boot_state: reject — missing %s\n", path ? path : "(null)");
        return nullptr;
    }
    // Asks about the open descriptor rather than the path, so the file that was checked is the one
    // read, even if the path is replaced meanwhile.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "boot_state: reject — not a regular file %s\n", path);
        ::close(fd);
        return nullptr;
    }
    // Refused before anything is allocated. The lower limit also means the malloc below is never
    // asked for 0 bytes.
    if (st.st_size < off_t(BOOT_STATE_HEADER_BYTES) || st.st_size > off_t(BOOT_STATE_MAX_BYTES)) {
        std::fprintf(stderr, "boot_state: reject — bad size %ld for %s\n", long(st.st_size), path);
        ::close(fd);
        return nullptr;
    }
    const size_t size = size_t(st.st_size);
    auto *data = static_cast<uint8_t *>(std::malloc(size));
    size_t got = 0;
    // A failed allocation skips the read loop and shares the cleanup below. Positive values are
    // errno codes; -1 marks a file that ended before the size fstat gave.
    int err = data ? 0 : ENOMEM;
    while (!err && got < size) {
        // One read may return fewer bytes than asked for or be interrupted by a signal; the loop
        // continues from got in both cases.
        const ssize_t n = ::read(fd, data + got, size - got);
        if (n > 0)
            got += size_t(n);
        else if (n == 0)
            err = -1;
        else if (errno != EINTR)
            err = errno;
    }
    ::close(fd);
    if (err) {
        std::fprintf(stderr, "boot_state: reject — cannot read %s: %s\n", path,
                     err < 0 ? "the file ended early" : std::strerror(err));
        // May be null here, when the allocation was what failed; free accepts that.
        std::free(data);
        return nullptr;
    }
    *length = size;
    return data;
}

}  // namespace

extern "C" {

// A quick look that changes nothing: of the header it checks only the magic, so an answer of 1
// does not mean the snapshot would load.
int boot_state_peek_resume_pc(const uint8_t *data, size_t length, uint32_t *pc) {
    if (pc) *pc = 0;
    // The header, then section 1's id, flags and length, then its payload:
    // 32 general registers before the pc.
    constexpr size_t kPayload = BOOT_STATE_HEADER_BYTES + BOOT_STATE_SECTION_HEADER_BYTES;
    // The payload starts at 36 + 16 = 52, which puts the pc at 52 + 128 = 180. The null and length
    // tests come first because the magic is read in the same condition.
    if (!data || !pc || length < kPayload + PSX_CPU_SNAPSHOT_BYTES || get_u32(data) != BOOT_STATE_MAGIC) return 0;
    const uint8_t *section = data + BOOT_STATE_HEADER_BYTES;
    if (get_u32(section) != 1 || get_u32(section + 4) != 0 || get_u64(section + 8) != PSX_CPU_SNAPSHOT_BYTES)
        return 0;
    *pc = get_u32(data + kPayload + 4 * 32);
    return 1;
}

// The text must already be terminated, and it stays so. Appending "bios" to "magic" in 8 bytes
// gives "magic,b": the comma takes one place, the terminator another, and one character is left.
void boot_state_append_reason(char *text, size_t size, const char *reason) {
    if (!text || size == 0 || !reason || !*reason) return;
    size_t used = std::strlen(text);
    // Goes on only with a free place besides the terminator's. The comma may use that place up,
    // leaving room at 0 but never wrapping it below.
    if (used + 1 >= size) return;
    if (used > 0) {
        text[used++] = ',';
        text[used] = '\0';
    }
    const size_t room = size - 1 - used;
    const size_t take = std::min(room, std::strlen(reason));
    std::memcpy(text + used, reason, take);
    text[used + take] = '\0';
}

// Judges only the pointers and the length; the words are copied out whatever they hold, and out is
// left alone on failure.
int boot_state_parse_header(const uint8_t *data, size_t length, BootStateHeader *out) {
    if (!data || !out || length < BOOT_STATE_HEADER_BYTES || length > BOOT_STATE_MAX_BYTES) return 0;
    uint32_t *words[9] = {&out->magic,        &out->version,         &out->bios_checksum,
                          &out->entry_pc,     &out->codegen_hash,    &out->abi_tag,
                          &out->codegen_version, &out->section_count, &out->layout_cookie};
    for (int i = 0; i < 9; ++i) *words[i] = get_u32(data + 4 * i);
    return 1;
}

// Collects the mismatches rather than stopping at the first, so one line can name several. Only
// unusable data and a wrong memory layout end the check early.
int boot_state_check_buffer(const uint8_t *data, size_t length, uint32_t bios_checksum, uint32_t entry_pc,
                            char *reason, size_t reason_size) {
    // Starts the text empty, as boot_state_append_reason adds to what is there. With a null reason
    // the appends do nothing and the checks run the same.
    if (reason && reason_size) reason[0] = '\0';
    if (!data || length < BOOT_STATE_HEADER_BYTES) {
        boot_state_append_reason(reason, reason_size, "missing_or_truncated");
        return 0;
    }
    if (length > BOOT_STATE_MAX_BYTES) {
        boot_state_append_reason(reason, reason_size, "too_large");
        return 0;
    }
    BootStateHeader h;
    if (!boot_state_parse_header(data, length, &h)) {
        boot_state_append_reason(reason, reason_size, "header_parse");
        return 0;
    }
    char text[96];
    auto note = [&](const char *format, auto... values) {
        std::snprintf(text, sizeof text, format, values...);
        boot_state_append_reason(reason, reason_size, text);
    };
    int ok = 1;
    if (h.magic != BOOT_STATE_MAGIC) {
        note("magic=%08X(want %08X)", h.magic, BOOT_STATE_MAGIC);
        ok = 0;
    }
    const uint32_t cookie = boot_state_layout_cookie();
    if (h.layout_cookie != cookie) {
        const unsigned want_mib = memory_get_ram_bytes() >> 20;
        // When flipping the 8 MiB constant makes the cookies equal, RAM size is the only layout
        // difference, so the snapshot has the size that is not active now. On a 2 MiB machine an 8
        // MiB snapshot gives "main_ram=8MiB(want 2MiB)".
        if ((h.layout_cookie ^ BOOT_STATE_RAM_8MB_COOKIE) == cookie)
            note("main_ram=%uMiB(want %uMiB)", psx_ram_8mb_active() ? 2u : 8u, want_mib);
        else
            note("%s", "enhancement_memory_layout");
        // Ends the check here, so after a layout mismatch the version, checksum and later words
        // are not reported.
        return 0;
    }
    if (h.version != BOOT_STATE_VERSION && h.version != BOOT_STATE_VERSION_MOD_MEMORY) {
        note("version=%u(want %u..%u)", h.version, BOOT_STATE_VERSION, BOOT_STATE_VERSION_MOD_MEMORY);
        ok = 0;
    }
    if (h.bios_checksum != bios_checksum) {
        note("bios=%08X(want %08X)", h.bios_checksum, bios_checksum);
        ok = 0;
    }
    if (h.entry_pc != entry_pc) {
        note("entry=%08X(want %08X)", h.entry_pc, entry_pc);
        ok = 0;
    }
    if (h.codegen_hash != BOOT_STATE_CODEGEN_HASH) {
        note("codegen_hash=%08X(want %08X)", h.codegen_hash, BOOT_STATE_CODEGEN_HASH);
        ok = 0;
    }
    if (h.abi_tag != uint32_t(BOOT_STATE_ABI_TAG)) {
        note("abi_tag=%d(want %d)", int(h.abi_tag), BOOT_STATE_ABI_TAG);
        ok = 0;
    }
    if (h.codegen_version != BOOT_STATE_CODEGEN_VERSION) {
        note("codegen_ver=%u(want %u)", h.codegen_version, BOOT_STATE_CODEGEN_VERSION);
        ok = 0;
    }
    // The upper limit is what keeps the fixed arrays in Sections from overflowing during the
    // checking pass.
    if (h.section_count < 1 || h.section_count > BOOT_STATE_MAX_SECTIONS) {
        note("sections=%u(want 1..%u)", h.section_count, BOOT_STATE_MAX_SECTIONS);
        ok = 0;
    }
    return ok;
}

int boot_state_load_buffer(const uint8_t *data, size_t length, uint32_t bios_checksum, uint32_t entry_pc,
                           CPUState *cpu) {
    // There is no file to name, so refusal lines from a buffer carry no origin.
    return load_from(data, length, bios_checksum, entry_pc, cpu, nullptr);
}

int boot_state_load(const char *path, uint32_t bios_checksum, uint32_t entry_pc, CPUState *cpu) {
    size_t length = 0;
    uint8_t *data = read_snapshot_file(path, &length);
    if (!data) return 0;
    // Stored sections are applied straight from this data, so it has to live until load_from
    // returns; it is then freed whatever the outcome.
    const int ok = load_from(data, length, bios_checksum, entry_pc, cpu, path);
    std::free(data);
    return ok;
}

}  // extern "C"
