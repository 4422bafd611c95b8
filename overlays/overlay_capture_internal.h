// The capture module's pieces that its objects share: the snapshot record,
// the view a capture file is written from, the file writer, the commit and
// the preserve writer's start.
#ifndef PSX_OVERLAYS_OVERLAY_CAPTURE_INTERNAL_H
#define PSX_OVERLAYS_OVERLAY_CAPTURE_INTERNAL_H

#include <atomic>
#include <cstdint>

// Bitmap sizes: one bit per RAM word of 8 MiB; one bit per 4 KiB page.
constexpr uint32_t kCaptureWordBitmapWords = 65536u;
constexpr uint32_t kCaptureWordBitmapBytes = kCaptureWordBitmapWords * 4u;
constexpr uint32_t kCapturePageBytes = 4096u;

// Everything one capture-file write reads, copied on the main thread.
struct CaptureSnapshot {
    uint8_t *ram = nullptr;
    uint32_t ram_size = 0;
    uint32_t *dispatch = nullptr;  // 65,536 words
    uint32_t *segments = nullptr;  // 3 x 65,536 words: KUSEG, KSEG0, KSEG1
    uint32_t *executed = nullptr;  // 65,536 words
    uint32_t *pages = nullptr;     // page_words words
    uint32_t page_words = 0;
    uint32_t region_floor = 0;  // g_overlay_region_floor when taken
    uint64_t result = 0;
    uint64_t sequence = 0;
    uint64_t next_retry_frame = 0;
    uint32_t failed_attempts = 0;
};

// What a capture file is written from: a snapshot's buffers or live state.
struct CaptureView {
    const uint8_t *ram;
    uint32_t ram_size;
    const uint32_t *dispatch;
    const uint32_t *segments;
    const uint32_t *executed;
    const uint32_t *pages;
    uint32_t page_words;
    uint32_t region_floor;  // g_overlay_region_floor: where the third span begins
};

CaptureView capture_view_of(const CaptureSnapshot &snapshot);
// Live RAM and bitmaps with the given page bitmap.
CaptureView capture_live_view(const uint32_t *pages, uint32_t page_words);

// Marks in pages (page_words words, already cleared by the caller) the pages
// of [start, end) holding an executed word, one more on each side with
// widen when that page holds one.
void capture_executed_pages(const uint32_t *executed, uint32_t ram_size, uint32_t start, uint32_t end, int widen,
                            uint32_t *pages, uint32_t page_words);
// A snapshot of RAM and the bitmaps with the executed pages of the range;
// null when an allocation fails.
CaptureSnapshot *capture_snapshot_create(uint32_t start, uint32_t end, int widen);
void capture_snapshot_free(CaptureSnapshot *snapshot);
extern std::atomic<uint64_t> g_capture_snapshot_seq;

// The capture file at path: 1 when written, flushed, synced and closed.
int capture_write_file(const char *path, const CaptureView &view);
uint64_t capture_file_signature(const char *path);
// Writes the file under its temporary name and commits it: the signature,
// 0 on any failure.
uint64_t capture_write_and_commit(const CaptureView &view, const char *reason, uint64_t sequence);

// The preserve writer runs (started when needed): 0 when it cannot start.
int capture_preserve_writer_start();
// The DMA hooks' work (overlay_capture_dma.cpp holds only the hooks, so a
// test that fakes them links none of the rest).
void capture_record_dma(uint32_t address, uint32_t length, const uint8_t *bytes);
void capture_preserve_before_dma(uint32_t address, uint32_t length);
// The commit's state of a fresh process.
void capture_commit_reset();

#endif
