// Capture files: the executed-page selection, the snapshot of RAM and the
// bitmaps, the windows and their JSON records, and the content signature.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "core/dirty_ram_interp.h"
#include "core/psx_ram_geometry.h"
#include "core/psx_runtime.h"
#include "overlays/overlay_capture.h"
#include "overlays/overlay_capture_internal.h"

// Turns executed guest code into a JSON file of RAM windows. capture_snapshot_create copies RAM
// and the bitmaps and has capture_executed_pages mark the pages to keep; capture_view_of or
// capture_live_view then wraps such buffers in the one form capture_write_file reads. The writer
// joins neighbouring marked pages into windows and appends a record for each that shows evidence
// of running code. Views borrow their memory, so a snapshot must outlive the write. The counter
// here numbers finished snapshots.
std::atomic<uint64_t> g_capture_snapshot_seq{0};

namespace {

constexpr uint32_t kWordsPerPage = kCapturePageBytes / 4u;  // 1,024 RAM words, 32 bitmap words

bool bit(const uint32_t *bitmap, uint32_t word_index) { return (bitmap[word_index >> 5] >> (word_index & 31u)) & 1u; }

bool page_set(const uint32_t *pages, uint32_t page_words, uint32_t page) {
    return (page >> 5) < page_words && ((pages[page >> 5] >> (page & 31u)) & 1u);
}

bool page_executed(const uint32_t *executed, uint32_t page) {
    // One bitmap word covers 32 RAM words, so a page takes 32 of them: page 2 is bitmap words 64
    // to 95.
    const uint32_t *w = executed + page * (kWordsPerPage / 32u);
    for (uint32_t i = 0; i < kWordsPerPage / 32u; ++i)
        if (w[i]) return true;
    return false;
}

const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void append_base64(std::string &out, const uint8_t *p, size_t n) {
    const size_t start = out.size();
    // Four characters per group of three bytes, the last group rounded up: 4 bytes give (4 + 2) /
    // 3 * 4 = 8. The space is made first because the loop writes through a raw pointer.
    out.resize(start + (n + 2) / 3 * 4);
    char *o = &out[start];
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const uint32_t v = uint32_t(p[i]) << 16 | uint32_t(p[i + 1]) << 8 | p[i + 2];
        *o++ = kB64[v >> 18];
        *o++ = kB64[(v >> 12) & 63];
        *o++ = kB64[(v >> 6) & 63];
        *o++ = kB64[v & 63];
    }
    if (i < n) {
        const uint32_t v = uint32_t(p[i]) << 16 | (i + 1 < n ? uint32_t(p[i + 1]) << 8 : 0u);
        *o++ = kB64[v >> 18];
        *o++ = kB64[(v >> 12) & 63];
        *o++ = i + 1 < n ? kB64[(v >> 6) & 63] : '=';
        *o++ = '=';
    }
}

void append_hex(std::string &out, uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "\"0x%08X\"", value);
    out += text;
}

// The words of [first, last) (RAM word indices) whose bit is set in a and,
// when b is given, in b as well, each as offset OR tag.
void append_pc_array(std::string &out, const uint32_t *a, const uint32_t *b, uint32_t first, uint32_t last,
                     uint32_t tag) {
    out += '[';
    bool any = false;
    for (uint32_t w = first; w < last;) {
        const uint32_t word = w >> 5;
        uint32_t bits = a[word] & (b ? b[word] : ~0u);
        // Drops words before first. Only the opening pass can start inside a bitmap word; later
        // ones start at a multiple of 32, where this mask keeps every bit.
        bits &= ~0u << (w & 31u);
        const uint32_t end_of_word = (word + 1) << 5;
        // Drops words from last on. Here last lies above w in the same bitmap word, so last & 31
        // is not 0; a last of 2049 leaves only bit 0 of bitmap word 64.
        if (last < end_of_word) bits &= (1u << (last & 31u)) - 1u;
        while (bits) {
            const uint32_t i = (word << 5) + uint32_t(__builtin_ctz(bits));
            bits &= bits - 1;
            if (any) out += ", ";
            // RAM word 0x4000 is byte offset 0x10000, written as 0x80010000 with the KSEG0 tag.
            append_hex(out, (i * 4u) | tag);
            any = true;
        }
        w = end_of_word;
    }
    out += ']';
}

bool window_has_evidence(const CaptureView &v, uint32_t first_word, uint32_t last_word) {
    for (uint32_t w = first_word; w < last_word; ++w)
        if (bit(v.executed, w) || bit(v.dispatch, w)) return true;
    return false;
}

void append_record(std::string &out, const CaptureView &v, uint32_t start, uint32_t size, uint32_t guard) {
    const uint32_t first = start / 4u, last = (start + size) / 4u;
    char line[128];
    out += "  {\n    \"schema\": \"tolvane overlay capture v3\",\n";
    // The mask with ram_size - 1 needs a RAM size that is a power of two; offset 0x10000 becomes
    // 0x80010000.
    std::snprintf(line, sizeof line, "    \"load_addr\": \"0x%08X\",\n    \"size\": %u,\n    \"guard_bytes\": %u,\n",
                  (start & (v.ram_size - 1u) & 0x7FFFFFu) | 0x80000000u, size, guard);
    out += line;
    out += "    \"bytes_b64\": \"";
    append_base64(out, v.ram + start, size);
    out += "\",\n    \"executed_pcs\": ";
    append_pc_array(out, v.executed, nullptr, first, last, 0x80000000u);
    out += ",\n    \"dispatch_entry_pcs\": ";
    std::string entries;
    append_pc_array(entries, v.dispatch, nullptr, first, last, 0x80000000u);
    out += entries;
    out += ",\n    \"dispatch_entry_segments\": {\"kuseg\": ";
    append_pc_array(out, v.dispatch, v.segments, first, last, 0u);
    out += ", \"kseg0\": ";
    // The three segment bitmaps lie end to end, 65,536 words apart. An entry needs its bit in both
    // dispatch and the segment's bitmap, so one RAM word can appear under several segments.
    append_pc_array(out, v.dispatch, v.segments + kCaptureWordBitmapWords, first, last, 0x80000000u);
    out += ", \"kseg1\": ";
    append_pc_array(out, v.dispatch, v.segments + 2u * kCaptureWordBitmapWords, first, last, 0xA0000000u);
    out += "},\n    \"function_entry_pcs\": [],\n    \"seeds\": ";
    out += entries;
    out += "\n  }";
}

}  // namespace

void capture_executed_pages(const uint32_t *executed, uint32_t ram_size, uint32_t start, uint32_t end, int widen,
                            uint32_t *pages, uint32_t page_words) {
    if (end > ram_size) end = ram_size;
    if (start >= end) return;
    const uint32_t ram_pages = ram_size / kCapturePageBytes;
    uint32_t first = start / kCapturePageBytes, last = (end - 1) / kCapturePageBytes;
    // Widening only adds candidates and stays inside RAM; a neighbour still has to hold an
    // executed word in the loop below.
    if (widen) {
        if (first > 0) --first;
        if (last + 1 < ram_pages) ++last;
    }
    for (uint32_t p = first; p <= last; ++p)
        if ((p >> 5) < page_words && page_executed(executed, p)) pages[p >> 5] |= 1u << (p & 31u);
}

CaptureView capture_view_of(const CaptureSnapshot &s) {
    return {s.ram, s.ram_size, s.dispatch, s.segments, s.executed, s.pages, s.page_words, s.region_floor};
}

CaptureView capture_live_view(const uint32_t *pages, uint32_t page_words) {
    return {g_psx_ram,
            g_psx_ram_size,
            g_dirty_ram_dispatch_pc_bitmap,
            &g_dirty_ram_dispatch_seg_bitmap[0][0],
            g_dirty_ram_exec_pc_bitmap,
            pages,
            page_words,
            g_overlay_region_floor};
}

void capture_snapshot_free(CaptureSnapshot *s) {
    if (!s) return;
    delete[] s->ram;
    delete[] s->dispatch;
    delete[] s->segments;
    delete[] s->executed;
    delete[] s->pages;
    delete s;
}

CaptureSnapshot *capture_snapshot_create(uint32_t start, uint32_t end, int widen) {
    CaptureSnapshot *s = new (std::nothrow) CaptureSnapshot;
    if (!s) return nullptr;
    s->ram_size = g_psx_ram_size;
    s->page_words = dirty_ram_get_bitmap_word_count();
    s->region_floor = g_overlay_region_floor;
    s->ram = new (std::nothrow) uint8_t[s->ram_size];
    s->dispatch = new (std::nothrow) uint32_t[kCaptureWordBitmapWords];
    s->segments = new (std::nothrow) uint32_t[3u * kCaptureWordBitmapWords];
    s->executed = new (std::nothrow) uint32_t[kCaptureWordBitmapWords];
    // The trailing () zeroes the bitmap, which capture_executed_pages relies on because it only
    // sets bits.
    s->pages = new (std::nothrow) uint32_t[s->page_words]();
    if (!s->ram || !s->dispatch || !s->segments || !s->executed || !s->pages) {
        capture_snapshot_free(s);
        return nullptr;
    }
    std::memcpy(s->ram, g_psx_ram, s->ram_size);
    std::memcpy(s->dispatch, g_dirty_ram_dispatch_pc_bitmap, kCaptureWordBitmapBytes);
    std::memcpy(s->segments, g_dirty_ram_dispatch_seg_bitmap, 3u * kCaptureWordBitmapBytes);
    std::memcpy(s->executed, g_dirty_ram_exec_pc_bitmap, kCaptureWordBitmapBytes);
    capture_executed_pages(s->executed, s->ram_size, start, end, widen, s->pages, s->page_words);
    // Taken last, so a failed allocation uses up no number; counting from 0, the first snapshot
    // gets 1.
    s->sequence = g_capture_snapshot_seq.fetch_add(1) + 1;
    return s;
}

int capture_write_file(const char *path, const CaptureView &v) {
    FILE *f = std::fopen(path, "wb");
    if (!f) return 0;
    const uint32_t ram_pages = v.ram_size / kCapturePageBytes;
    uint32_t floor_page = v.region_floor / kCapturePageBytes;
    // A floor below page 16 would make the spans overlap and write pages twice. The three spans
    // are walked apart, so no window crosses a border even when the pages on both sides are
    // marked.
    if (floor_page < 16u) floor_page = 16u;
    const uint32_t span_start[3] = {0u, 16u, floor_page};
    const uint32_t span_end[3] = {16u, floor_page, ram_pages};
    bool first_record = true, ok = std::fputs("[\n", f) >= 0;
    std::string record;
    for (int s = 0; s < 3 && ok; ++s) {
        const uint32_t end = span_end[s] < ram_pages ? span_end[s] : ram_pages;
        for (uint32_t p = span_start[s]; p < end && ok;) {
            if (!page_set(v.pages, v.page_words, p)) {
                ++p;
                continue;
            }
            uint32_t q = p;
            while (q < end && page_set(v.pages, v.page_words, q)) ++q;
            const uint32_t start = p * kCapturePageBytes, stop = q * kCapturePageBytes;
            // Four extra bytes follow the window unless it ends at the top of RAM. Pages 16 and 17
            // give start 0x10000, stop 0x12000 and, with the guard, size 8196.
            const uint32_t guard = stop + 4u <= v.ram_size ? 4u : 0u;
            const uint32_t size = stop - start + guard;
            // Moved on before the evidence test, whose continue would otherwise repeat the same
            // window for ever.
            p = q;
            if (!window_has_evidence(v, start / 4u, (start + size) / 4u)) continue;
            record.clear();
            if (!first_record) record += ",\n";
            first_record = false;
            append_record(record, v, start, size, guard);
            ok = std::fwrite(record.data(), 1, record.size(), f) == record.size();
        }
    }
    ok = ok && std::fputs("\n]\n", f) >= 0;
    ok = ok && !std::ferror(f);
    // The call stands left of && ok so that flush, sync and close still run after an earlier
    // failure. Flushing comes before fsync, which reaches only what the kernel already holds.
    ok = std::fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    return ok ? 1 : 0;
}

uint64_t capture_file_signature(const char *path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    // Each byte is xored in and the result multiplied, so byte order counts. An empty file gives
    // this start value rather than the 0 that reports failure.
    uint64_t h = 0x14650FB0739D0383ull;
    static thread_local uint8_t block[65536];
    for (;;) {
        const ssize_t n = read(fd, block, sizeof block);
        if (n < 0) {
            // A read error discards the partial hash, so a signature covers the file up to its end
            // or is 0.
            close(fd);
            return 0;
        }
        if (n == 0) break;
        for (ssize_t i = 0; i < n; ++i) h = (h ^ block[i]) * 0x100000001B3ull;
    }
    close(fd);
    return h;
}

extern "C" uint64_t overlay_capture_file_signature(const char *path) { return path ? capture_file_signature(path) : 0; }
