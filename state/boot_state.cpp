// Machine snapshots: the writer, the game-start capture and the VRAM mirror
// (the checker and loader are in boot_state_load.cpp).
#include "state/boot_state.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cdrom/cdrom.h"
#include "core/dirty_ram_interp.h"
#include "core/file_write.h"
#include "core/interrupts.h"
#include "core/memory.h"
#include "core/psx_cycles.h"
#include "core/psx_icache.h"
#include "core/psx_ram_geometry.h"
#include "core/psx_runtime.h"
#include "core/timers.h"
#include "devices/dma.h"
#include "devices/mdec.h"
#include "devices/sio.h"
#include "devices/spu.h"
#include "gpu/gpu.h"
#include "gpu/gpu_render.h"
#include "gpu/gpu_vram_dirty.h"
#include "state/boot_state_internal.h"

namespace {

constexpr int kVramWidth = 1024;
constexpr int kVramHeight = 512;
constexpr uint32_t kVramPixels = uint32_t(kVramWidth) * kVramHeight;
// Two bytes per pixel: 1024 * 512 * 2 = 1048576.
constexpr uint32_t kVramBytes = kVramPixels * 2;
constexpr uint32_t kVramRowPixels = kVramWidth;
constexpr size_t kFirstGrowth = 262144;
// The doubling in bs_write stops here, before a 64-bit size could wrap round to zero.
constexpr size_t kGrowthLimit = size_t(1) << 62;
// Starting capacities for compressed and raw saves. The buffer grows when needed, so these affect
// the number of reallocations, not what can be stored.
constexpr size_t kCompressedFirst = 2u * 1024 * 1024;
constexpr size_t kRawFirst = 12u * 1024 * 1024;

// One save's output: a heap buffer grown by reallocation.
struct BootStateSink {
    // Freed by save_to_buffer when a save fails, and handed to its caller when it succeeds.
    uint8_t *data = nullptr;
    size_t size = 0;
    size_t capacity = 0;
    int raw = 0;  // every section stored as it is
};

// A bounded buffer of little-endian words.
struct WordBuffer {
    uint8_t *bytes;
    uint32_t capacity;  // words
    uint32_t count;
};

// The VRAM as of the last raw snapshot or load. It matches the present VRAM except in the rows
// marked dirty since, which is what lets refresh_vram_mirror copy just those.
uint16_t s_vram_mirror[kVramPixels];
// While zero the dirty mask must not be relied on, and the next refresh copies everything.
int s_vram_mirror_valid = 0;
uint32_t s_last_vram_dirty_rows = 0;
int s_last_vram_incremental = 0;

// Writes the bytes low to high whatever the host's order: 0x12345678 is stored as 78 56 34 12.
void put_u32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

void put_u64(uint8_t *p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Appends bytes and returns 0 when the size would overflow or memory runs out. A failure leaves
// the earlier contents and the size as they were.
int bs_write(BootStateSink *sink, const void *bytes, size_t length) {
    if (length == 0) return 1;
    // Checked before the sum, which could otherwise wrap and pass for a small need.
    if (length > SIZE_MAX - sink->size) return 0;
    const size_t need = sink->size + length;
    if (need > sink->capacity) {
        size_t capacity = sink->capacity ? sink->capacity : kFirstGrowth;
        // Doubles until the data fits: from 2 MiB a need of 5 MiB leads to 8 MiB.
        while (capacity < need) {
            if (capacity >= kGrowthLimit) return 0;
            capacity *= 2;
        }
        // Kept in a separate pointer, because after a failed realloc the old block is still valid
        // and has to be freed by save_to_buffer.
        void *grown = std::realloc(sink->data, capacity);
        if (!grown) return 0;
        sink->data = static_cast<uint8_t *>(grown);
        sink->capacity = capacity;
    }
    std::memcpy(sink->data + sink->size, bytes, length);
    sink->size = need;
    return 1;
}

int write_section_header(BootStateSink *sink, uint32_t id, uint32_t flags, uint64_t length) {
    uint8_t header[BOOT_STATE_SECTION_HEADER_BYTES];
    // Only the low eight bits of the id are stored. The length is that of the payload as stored,
    // without this header.
    put_u32(header, id & 0xFFu);
    put_u32(header + 4, flags);
    put_u64(header + 8, length);
    return bs_write(sink, header, sizeof header);
}

// Writes one section, header first. Flag 1 marks a compressed payload: the unpacked length in four
// bytes, then a zlib stream. Flag 0 marks the bytes as they are, used for raw saves, small
// payloads and whenever the packing fails.
int write_section(BootStateSink *sink, uint32_t id, const uint8_t *payload, size_t length) {
    // The upper limit is there because the unpacked length has to fit the 32-bit prefix.
    if (!sink->raw && length >= BOOT_STATE_COMPRESS_MIN && length <= UINT32_MAX) {
        // The worst-case size of the stream; compress2 replaces it with the real one.
        uLongf stream = compressBound(uLong(length));
        auto *packed = static_cast<uint8_t *>(std::malloc(size_t(stream) + 4));
        if (packed) {
            put_u32(packed, uint32_t(length));
            // Level 1 favours speed over size.
            if (compress2(packed + 4, &stream, payload, uLong(length), 1) == Z_OK) {
                // The header's length counts the prefix too: 1048576 bytes packed into 200000 give
                // a length of 200004 and a prefix of 00 00 10 00.
                const int ok = write_section_header(sink, id, 1, uint64_t(stream) + 4) &&
                               bs_write(sink, packed, size_t(stream) + 4);
                std::free(packed);
                return ok;
            }
            std::free(packed);
        }
    }
    return write_section_header(sink, id, 0, length) && bs_write(sink, payload, length);
}

// A device's record: its size, then a buffer (at least one byte) it fills.
int write_module_section(BootStateSink *sink, uint32_t id, uint32_t (*size_of)(void), void (*write)(uint8_t *)) {
    const uint32_t size = size_of();
    // Zeroed, so bytes the device leaves unwritten have a fixed value in the snapshot. The minimum
    // of one byte keeps an empty record from looking like a failed allocation.
    auto *buffer = static_cast<uint8_t *>(std::calloc(size ? size : 1, 1));
    if (!buffer) return 0;
    write(buffer);
    const int ok = write_section(sink, id, buffer, size);
    std::free(buffer);
    return ok;
}

// The same for the core's records, whose writers take the buffer's size.
int write_module_section(BootStateSink *sink, uint32_t id, uint32_t (*size_of)(void),
                         int (*write)(uint8_t *, uint32_t)) {
    const uint32_t size = size_of();
    auto *buffer = static_cast<uint8_t *>(std::calloc(size ? size : 1, 1));
    if (!buffer) return 0;
    // The overload is chosen by the writer's type; unlike the one above, this writer can refuse,
    // which fails the whole save.
    const int ok = write(buffer, size) && write_section(sink, id, buffer, size);
    std::free(buffer);
    return ok;
}

// Appends one word, or returns 0 and writes nothing when the buffer is full.
int pst_w_u32(WordBuffer *words, uint32_t value) {
    if (words->count >= words->capacity) return 0;
    put_u32(words->bytes + size_t(words->count) * 4, value);
    ++words->count;
    return 1;
}

int pst_w_words(WordBuffer *words, const uint32_t *values, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (!pst_w_u32(words, values[i])) return 0;
    return 1;
}

int write_cpu_section(BootStateSink *sink, const CPUState *cpu) {
    uint8_t bytes[PSX_CPU_SNAPSHOT_BYTES];
    WordBuffer words{bytes, PSX_CPU_SNAPSHOT_BYTES / 4, 0};
    // The order of the fields is the stored format, so a loader has to read them in the same
    // order: 32 + 3 + 32 + 32 + 32 = 131 words, or 524 bytes.
    const int ok = pst_w_words(&words, cpu->gpr, 32) && pst_w_u32(&words, cpu->pc) && pst_w_u32(&words, cpu->hi) &&
                   pst_w_u32(&words, cpu->lo) && pst_w_words(&words, cpu->cop0, 32) &&
                   pst_w_words(&words, cpu->gte_data, 32) && pst_w_words(&words, cpu->gte_ctrl, 32);
    // Requires the words to fill the buffer exactly, so a field added or removed without changing
    // PSX_CPU_SNAPSHOT_BYTES fails the save instead of writing a short or cut record.
    return ok && words.count == words.capacity && write_section(sink, 1, bytes, sizeof bytes);
}

int write_dirty_bitmap_section(BootStateSink *sink) {
    uint8_t bytes[DIRTY_RAM_BITMAP_WORDS * 4];
    WordBuffer words{bytes, DIRTY_RAM_BITMAP_WORDS, 0};
    // May be less than the buffer holds, in which case only that many words are stored; more than
    // it holds fails the save.
    const uint32_t count = dirty_ram_get_bitmap_word_count();
    for (uint32_t i = 0; i < count; ++i)
        if (!pst_w_u32(&words, dirty_ram_get_bitmap_word(i))) return 0;
    return write_section(sink, 14, bytes, size_t(words.count) * 4);
}

// Raw snapshots with dirty-row tracking on keep the mirror current from the
// GPU's CPU-side VRAM, copying only the rows written since the last one.
void refresh_vram_mirror() {
    const uint16_t *vram = gpu_get_vram();
    if (!vram) {
        // Without a CPU-side copy the pixels come through the renderer, and the refresh counts as
        // a full one.
        gr_vram_transfer_out(0, 0, kVramWidth, kVramHeight, s_vram_mirror);
        s_vram_mirror_valid = 1;
        s_last_vram_dirty_rows = kVramHeight;
        s_last_vram_incremental = 0;
        return;
    }
    const unsigned rows = gpu_vram_dirty_row_count();
    // The incremental path needs a mirror that was complete before, and is of no use once all rows
    // are dirty. With no dirty rows it copies nothing.
    if (s_vram_mirror_valid && rows < unsigned(kVramHeight)) {
        const uint64_t *mask = gpu_vram_dirty_mask();
        // The mask has one bit per row in 64-bit words: row 130 is bit 2 of word 2.
        for (uint32_t row = 0; row < uint32_t(kVramHeight); ++row)
            if (mask[row >> 6] >> (row & 63) & 1u)
                std::memcpy(s_vram_mirror + row * kVramRowPixels, vram + row * kVramRowPixels, kVramRowPixels * 2);
        s_last_vram_incremental = 1;
    } else {
        std::memcpy(s_vram_mirror, vram, kVramBytes);
        s_vram_mirror_valid = 1;
        s_last_vram_incremental = 0;
    }
    s_last_vram_dirty_rows = rows;
    // The optional check reads the VRAM again through the renderer and compares it with the
    // mirror. On a difference the fresh read replaces the mirror, so the snapshot gets those
    // pixels.
    if (!gpu_vram_dirty_verify_enabled()) return;
    auto *check = static_cast<uint16_t *>(std::malloc(kVramBytes));
    // Without memory for the check the refreshed mirror is used unchecked, and the save goes on.
    if (!check) return;
    gr_vram_transfer_out(0, 0, kVramWidth, kVramHeight, check);
    if (std::memcmp(check, s_vram_mirror, kVramBytes) != 0) {
        std::fprintf(stderr, "tolvane: VRAM dirty VERIFY FAIL dirty_rows=%u incr=%d — forcing full mirror\n",
                     s_last_vram_dirty_rows, s_last_vram_incremental);
        std::memcpy(s_vram_mirror, check, kVramBytes);
        s_last_vram_dirty_rows = kVramHeight;
        s_last_vram_incremental = 0;
    }
    std::free(check);
}

// Compressed saves, and raw ones without row tracking, read the VRAM into a temporary buffer. They
// leave the mirror and the dirty rows alone, so the next tracked raw save still sees each row
// written since the last one.
int write_vram_section(BootStateSink *sink) {
    if (!sink->raw || !gpu_vram_dirty_tracking()) {
        auto *pixels = static_cast<uint16_t *>(std::malloc(kVramBytes));
        if (!pixels) return 0;
        gr_vram_transfer_out(0, 0, kVramWidth, kVramHeight, pixels);
        s_last_vram_dirty_rows = kVramHeight;
        s_last_vram_incremental = 0;
        const int ok = write_section(sink, 8, reinterpret_cast<const uint8_t *>(pixels), kVramBytes);
        std::free(pixels);
        return ok;
    }
    refresh_vram_mirror();
    // Cleared only after the mirror has taken in the dirty rows. If the write below fails, mirror
    // and mask still agree, and the next save can stay incremental.
    gpu_vram_dirty_clear();
    return write_section(sink, 8, reinterpret_cast<const uint8_t *>(s_vram_mirror), kVramBytes);
}

// The version and the section count change together with mod_memory, since such a snapshot holds
// one section more.
int write_header(BootStateSink *sink, uint32_t bios_checksum, uint32_t entry_pc, int mod_memory) {
    const uint32_t words[9] = {BOOT_STATE_MAGIC,
                               mod_memory ? BOOT_STATE_VERSION_MOD_MEMORY : BOOT_STATE_VERSION,
                               bios_checksum,
                               entry_pc,
                               BOOT_STATE_CODEGEN_HASH,
                               uint32_t(BOOT_STATE_ABI_TAG),
                               BOOT_STATE_CODEGEN_VERSION,
                               mod_memory ? BOOT_STATE_SECTIONS_MOD_MEMORY : BOOT_STATE_SECTIONS,
                               boot_state_layout_cookie()};
    uint8_t bytes[BOOT_STATE_HEADER_BYTES];
    for (int i = 0; i < 9; ++i) put_u32(bytes + 4 * i, words[i]);
    return bs_write(sink, bytes, sizeof bytes);
}

// Writes the header and then the sections in a fixed order that does not follow their ids: 17
// comes after 3, and 14 is last. The first failure ends the save and leaves a partial sink for the
// caller to free.
int boot_state_save_to(BootStateSink *sink, CPUState *cpu, uint32_t bios_checksum, uint32_t entry_pc) {
    const int mod_memory = psx_mod_memory_snapshot_bytes() != 0;
    const uint8_t *ram = memory_get_ram_ptr();
    const uint32_t ram_bytes = memory_get_ram_bytes();
    const uint8_t *scratchpad = memory_get_scratchpad_ptr();
    // Missing RAM is accepted only if its size is zero too. The test comes before the device sync,
    // so a refused save does not advance the machine.
    if (!cpu || (!ram && ram_bytes) || !scratchpad) return 0;
    // Commit the open cycle batch and bring the devices up to the clock
    // before anything is written: the devices are stepped lazily, and a
    // snapshot of devices behind the clock would resume them that far
    // behind (a load counts them synced at the clock); a service run later
    // would also move them past the sections already written.
    psx_devices_mmio_sync();
    if (!write_header(sink, bios_checksum, entry_pc, mod_memory) || !write_cpu_section(sink, cpu) ||
        !write_section(sink, 2, ram, ram_bytes) || !write_section(sink, 3, scratchpad, PSX_SCRATCHPAD_BYTES))
        return 0;
    if (mod_memory &&
        !write_module_section(sink, 17, psx_mod_memory_snapshot_bytes, psx_mod_memory_snapshot_write))
        return 0;
    // The chain stops at the first section that fails. The VRAM section may already have refreshed
    // the mirror by then, which does no harm, as the mirror follows the VRAM and not the file.
    return write_module_section(sink, 4, interrupts_snapshot_bytes, interrupts_snapshot_write) &&
           write_module_section(sink, 5, timers_snapshot_bytes, timers_snapshot_write) &&
           write_module_section(sink, 6, psx_cycles_snapshot_bytes, psx_cycles_snapshot_write) &&
           write_module_section(sink, 7, gpu_snapshot_bytes, gpu_snapshot_write) && write_vram_section(sink) &&
           write_module_section(sink, 9, spu_snapshot_bytes, spu_snapshot_write) &&
           write_section(sink, 10, spu_get_ram_ptr(), spu_get_ram_bytes()) &&
           write_module_section(sink, 11, cdrom_snapshot_bytes, cdrom_snapshot_write) &&
           write_module_section(sink, 12, dma_snapshot_bytes, dma_snapshot_write) &&
           write_module_section(sink, 13, sio_snapshot_bytes, sio_snapshot_write) &&
           write_module_section(sink, 15, mdec_snapshot_bytes, mdec_snapshot_write) &&
           write_module_section(sink, 16, psx_icache_snapshot_bytes, psx_icache_snapshot_write) &&
           write_dirty_bitmap_section(sink);
}

// Runs one save into a new heap buffer. On success the caller owns *out_data and releases it with
// free; on failure both outputs, where given, are null and zero. The value of first is only the
// starting capacity.
int save_to_buffer(CPUState *cpu, uint32_t bios_checksum, uint32_t entry_pc, uint8_t **out_data,
                   size_t *out_length, int raw, size_t first) {
    if (out_data) *out_data = nullptr;
    if (out_length) *out_length = 0;
    if (!out_data || !out_length) return 0;
    BootStateSink sink;
    sink.raw = raw;
    sink.data = static_cast<uint8_t *>(std::malloc(first));
    if (!sink.data) return 0;
    sink.capacity = first;
    if (!boot_state_save_to(&sink, cpu, bios_checksum, entry_pc)) {
        std::free(sink.data);
        return 0;
    }
    *out_data = sink.data;
    *out_length = sink.size;
    return 1;
}

// Builds the whole snapshot in memory before it touches the path, so a snapshot that cannot be
// made leaves an existing file as it was. Each failure prints its reason to stderr.
int save_file(CPUState *cpu, uint32_t bios_checksum, uint32_t entry_pc, const char *path) {
    if (!path || !*path) {
        std::fprintf(stderr, "boot_state: cannot save: no path\n");
        return 0;
    }
    uint8_t *data = nullptr;
    size_t length = 0;
    if (!boot_state_save_buffer(cpu, bios_checksum, entry_pc, &data, &length)) {
        std::fprintf(stderr, "boot_state: cannot save %s: the snapshot could not be made\n", path);
        return 0;
    }
    char reason[256];
    const int ok = file_write_all(path, data, length, FILE_WRITE_SYNC, reason, sizeof reason);
    std::free(data);
    if (!ok) std::fprintf(stderr, "boot_state: cannot save %s: %s\n", path, reason);
    return ok;
}

}  // namespace

// Takes a full frame of kVramPixels pixels that must already be the VRAM's contents. With tracking
// on it becomes the new mirror, so the next raw save copies only rows written after the load. With
// tracking off later writes would go unseen, so the mirror is marked invalid.
void boot_state_vram_mirror_after_load(const uint16_t *pixels) {
    if (gpu_vram_dirty_tracking()) {
        std::memcpy(s_vram_mirror, pixels, kVramBytes);
        s_vram_mirror_valid = 1;
        gpu_vram_dirty_clear();
    } else {
        s_vram_mirror_valid = 0;
    }
}

extern "C" {

// The XOR makes the cookie differ between the two RAM sizes even when the mod memory layout is the
// same. It goes into the header of each snapshot.
uint32_t boot_state_layout_cookie(void) {
    const uint32_t cookie = psx_mod_memory_layout_cookie();
    return psx_ram_8mb_active() ? cookie ^ BOOT_STATE_RAM_8MB_COOKIE : cookie;
}

int boot_state_save(CPUState *cpu, uint32_t bios_checksum, uint32_t entry_pc, const char *path) {
    return save_file(cpu, bios_checksum, entry_pc, path);
}

int boot_state_save_buffer(CPUState *cpu, uint32_t bios_checksum, uint32_t entry_pc, uint8_t **out_data,
                           size_t *out_length) {
    return save_to_buffer(cpu, bios_checksum, entry_pc, out_data, out_length, 0, kCompressedFirst);
}

// Stores the sections uncompressed and, with row tracking on, clears the dirty rows by way of the
// mirror, so calling it affects what the next raw save copies.
int boot_state_save_buffer_raw(CPUState *cpu, uint32_t bios_checksum, uint32_t entry_pc, uint8_t **out_data,
                               size_t *out_length) {
    return save_to_buffer(cpu, bios_checksum, entry_pc, out_data, out_length, 1, kRawFirst);
}

// Copies the path, so the caller's string need not outlive the call. A null path leaves it empty,
// and one too long for the field is cut.
void boot_state_set_capture(const char *path, uint32_t bios_checksum, uint32_t entry_pc) {
    BootStateCapture &c = g_boot_state_capture;
    c.path[0] = '\0';
    if (path) std::snprintf(c.path, sizeof c.path, "%s", path);
    c.checksum = bios_checksum;
    c.entry_pc = entry_pc;
    // Hands over the writer as a function pointer, so the user of the capture can save without
    // access to this file's internals.
    c.save = save_file;
}

// The number of rows found dirty by the last VRAM write, not the rows copied: a first mirror copy
// takes the whole VRAM even when fewer are reported here. A read through the renderer reports 512.
uint32_t boot_state_last_vram_dirty_rows(void) { return s_last_vram_dirty_rows; }
int boot_state_last_vram_incremental(void) { return s_last_vram_incremental; }

void boot_state_vram_mirror_reset(void) {
    // Makes the next raw save copy the whole VRAM. The GPU's dirty rows can stay as they are,
    // because that full copy does not depend on them.
    s_vram_mirror_valid = 0;
    s_last_vram_dirty_rows = kVramHeight;
    s_last_vram_incremental = 0;
}

}  // extern "C"
