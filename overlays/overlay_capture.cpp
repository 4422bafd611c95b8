// Overlay capture's producers: the CD-ROM DMA table, the preservation of
// executed code before a transfer overwrites it (with the preserve writer
// thread and its bounded queue), the auto-capture tick with its writer
// thread, the shutdown sequence and the diagnostic getters.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "core/crc32.h"
#include "core/dirty_ram_interp.h"
#include "core/fntrace.h"
#include "core/psx_neighbours.h"
#include "core/psx_ram_geometry.h"
#include "core/psx_runtime.h"
#include "host/host_frame_neighbours.h"
#include "overlays/overlay_capture.h"
#include "overlays/overlay_capture_internal.h"
#include "overlays/overlay_loader.h"

namespace {

// ------------------------------------------------------------------ state

int s_enabled = 0;
// Set by the first transfer recorded after the game has started, and kept until the tests' reset.
// Preservation, the tick's sampling and the manual write wait for it.
int s_active = 0;

struct DmaCaptureEntry {
    uint32_t address;
    uint32_t length;
    // Owned copy of the transferred data, released with delete[] when replaced.
    uint8_t *bytes;
};
// One entry per exact start address, in order of first arrival; overlapping transfers with
// different starts stay separate.
std::vector<DmaCaptureEntry> s_dma;

// The preserve writer and its queue (guarded by s_queue_mutex).
struct PreserveQueueNode {
    // Owned by the node from the push on, and freed with it by free_node.
    CaptureSnapshot *snapshot;
    PreserveQueueNode *next;
    // Failed writes of this snapshot, which set the pause and, after a stop, the point of giving
    // up.
    uint32_t failed;
};
// The threads' handles and the condition are never destroyed: a program
// that exits without the shutdown sequence (a fatal halt) leaves a writer
// running instead of aborting in a joinable thread's destructor.
std::mutex s_queue_mutex;
std::condition_variable &s_queue_cond = *new std::condition_variable;
PreserveQueueNode *s_queue_head = nullptr;
PreserveQueueNode *s_queue_tail = nullptr;
// Counts linked nodes; the one being written has already left the queue.
uint32_t s_queue_waiting = 0;
uint32_t s_queue_most = 0;
uint64_t s_queue_dropped = 0;
// Stays set after the writer was joined, until capture_preserve_writer_start clears it for a new
// thread.
bool s_preserve_stop = false;
std::thread &s_preserve_thread = *new std::thread;
uint32_t s_pause_short_ms = 100;
uint32_t s_pause_long_ms = 1000;

// Auto-capture (main thread, but for the write state).
int s_autocap_enabled = 0;
// The main thread moves it from 0 to 1 and back to 0, the writer from 1 to 2. While it is 1 the
// job belongs to the writer.
std::atomic<int> s_autocap_write_state{0};  // 0 idle, 1 writing, 2 done
// The one auto-capture snapshot in flight or waiting for a retry; sampling for a new one does not
// start before it is gone.
CaptureSnapshot *s_job = nullptr;
std::thread &s_autocap_thread = *new std::thread;
int s_autocap_gate_hit = 0;
uint64_t s_last_check_frame = 0, s_last_check_ms = 0;
uint64_t s_last_dispatches = 0, s_last_insns = 0;
uint64_t s_dispatch_delta = 0, s_insns_delta = 0;
uint64_t s_last_sample_ms = 0;
bool s_sampled = false;
// Earliest frame and time for the next snapshot. Reaching either one is enough.
uint64_t s_next_frame = 0, s_next_ms = 0;
// Multiplies the wait after a futile request; it doubles from 1 up to 64 and returns to 1 when a
// request is accepted.
uint32_t s_autocap_backoff = 1;
uint32_t s_futile_count = 0;
uint32_t s_trigger_count = 0;
// Signature of a written capture the provider has not yet been asked about, 0 for none.
uint64_t s_pending_signature = 0;
uint64_t s_provider_retry_frame = 0;
uint32_t s_provider_attempts = 0;
// What the last accepted request was made for, with the registered count at that moment; the same
// pair again means that asking would bring nothing new.
uint64_t s_request_signature = 0;
int s_request_registered = -1;

uint64_t real_frame() { return s_frame_count; }
// Counts from its own first call, so the value starts near 0.
uint64_t real_ms() {
    static const auto start = std::chrono::steady_clock::now();
    return uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}
uint64_t (*s_frame_fn)() = real_frame;
uint64_t (*s_ms_fn)() = real_ms;

// ------------------------------------------------------------------ helpers

// A writer thread's own name (cut to the system's 15 characters) and low
// priority (nice 10 for this thread only).
void writer_thread_setup(const char *name) {
    // pthread_setname_np refuses longer names, so "overlay-preserve-write" becomes
    // "overlay-preserv".
    char short_name[16] = {};
    std::memcpy(short_name, name, strnlen(name, sizeof short_name - 1));
    pthread_setname_np(pthread_self(), short_name);
    // Linux applies the priority to a single thread when it is given a thread id.
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
}

// Frames to wait after a number of failures: 6, 12, 18 and so on, reaching the limit of 60 at the
// tenth.
uint64_t retry_spacing(uint32_t attempts) {
    const uint64_t spacing = 6ull * attempts;
    return spacing < 60 ? spacing : 60;
}

// A bitmap word has one bit per instruction and so covers 128 bytes. Both bounds must be multiples
// of 128, which the page-aligned caller provides.
bool range_has_executed(uint32_t lo, uint32_t hi) {
    for (uint32_t w = lo / 128u; w < hi / 128u; ++w)
        if (g_dirty_ram_exec_pc_bitmap[w]) return true;
    return false;
}

// Takes an inclusive page range. The execution bits, dispatch bits, three segment maps and page
// summary go together, so that they do not contradict each other.
void clear_evidence_pages(uint32_t first_page, uint32_t last_page) {
    const uint32_t words = 32u;  // bitmap words per page
    for (uint32_t p = first_page; p <= last_page && p < DIRTY_RAM_PAGES; ++p) {
        const size_t at = size_t(p) * words;
        std::memset(&g_dirty_ram_exec_pc_bitmap[at], 0, words * 4u);
        std::memset(&g_dirty_ram_dispatch_pc_bitmap[at], 0, words * 4u);
        for (int s = 0; s < 3; ++s) std::memset(&g_dirty_ram_dispatch_seg_bitmap[s][at], 0, words * 4u);
        g_dirty_ram_exec_page_bitmap[p >> 5] &= ~(1u << (p & 31u));
    }
}

void clear_all_evidence() {
    std::memset(g_dirty_ram_exec_pc_bitmap, 0, sizeof g_dirty_ram_exec_pc_bitmap);
    std::memset(g_dirty_ram_dispatch_pc_bitmap, 0, sizeof g_dirty_ram_dispatch_pc_bitmap);
    std::memset(g_dirty_ram_dispatch_seg_bitmap, 0, sizeof g_dirty_ram_dispatch_seg_bitmap);
    std::memset(g_dirty_ram_exec_page_bitmap, 0, sizeof g_dirty_ram_exec_page_bitmap);
}

// ------------------------------------------------------- the preserve writer

void free_node(PreserveQueueNode *node) {
    capture_snapshot_free(node->snapshot);
    delete node;
}

// Appends at the tail (queue mutex held). A full queue first loses its
// oldest waiting node.
void queue_push_locked(PreserveQueueNode *node) {
    // Losing the oldest node bounds the memory held by snapshots when the disk is slower than the
    // game.
    if (s_queue_waiting >= OVERLAY_CAPTURE_PRESERVE_QUEUE_MAX && s_queue_head) {
        PreserveQueueNode *old = s_queue_head;
        s_queue_head = old->next;
        if (!s_queue_head) s_queue_tail = nullptr;
        --s_queue_waiting;
        ++s_queue_dropped;
        std::fprintf(stderr, "tolvane: ERROR: could not preserve outgoing overlay evidence; discarding stale epoch\n");
        free_node(old);
    }
    node->next = nullptr;
    if (s_queue_tail) s_queue_tail->next = node;
    else s_queue_head = node;
    s_queue_tail = node;
    if (++s_queue_waiting > s_queue_most) s_queue_most = s_queue_waiting;
    s_queue_cond.notify_one();
}

// Queues a snapshot for the preserve writer (which must run): false when
// the node cannot be allocated (the snapshot stays the caller's).
bool queue_snapshot(CaptureSnapshot *snapshot) {
    PreserveQueueNode *node = new (std::nothrow) PreserveQueueNode{snapshot, nullptr, 0};
    if (!node) return false;
    std::lock_guard<std::mutex> lock(s_queue_mutex);
    queue_push_locked(node);
    return true;
}

// Writes the snapshots in queue order with the mutex released, so the main thread can go on
// queueing. A failed one returns to the tail, letting the others have their turn.
void preserve_write_thread_main() {
    writer_thread_setup("overlay-preserve-write");
    for (;;) {
        std::unique_lock<std::mutex> lock(s_queue_mutex);
        s_queue_cond.wait(lock, [] { return s_queue_head || s_preserve_stop; });
        // The wait ends with an empty queue only on a stop, so nodes queued before it are still
        // written.
        if (!s_queue_head) break;  // stopped and drained
        PreserveQueueNode *node = s_queue_head;
        s_queue_head = node->next;
        if (!s_queue_head) s_queue_tail = nullptr;
        --s_queue_waiting;
        lock.unlock();
        const uint64_t signature =
            capture_write_and_commit(capture_view_of(*node->snapshot), "preserve-outgoing", node->snapshot->sequence);
        if (signature) {
            free_node(node);
            continue;
        }
        // A local copy is needed for the pause: once the node is queued again and the lock
        // released, a full queue may free it.
        const uint32_t n = ++node->failed;
        lock.lock();
        // Before a stop a snapshot is retried without limit. After it the fifth failure is final,
        // and failures from before the stop count too.
        if (!s_preserve_stop || n <= 4) {
            queue_push_locked(node);
            // With the default settings the pauses are 100, 200 and 300 ms, then 1000 ms each.
            const uint32_t pause = n <= 3 ? n * s_pause_short_ms : s_pause_long_ms;
            lock.unlock();
            // Sleeps without the mutex. The pause holds up the whole queue, and a stop request
            // does not shorten it.
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        } else {
            lock.unlock();
            std::fprintf(stderr,
                         "tolvane: ERROR: outgoing overlay snapshot could not be retained after shutdown retries\n");
            free_node(node);
        }
    }
}

// Stops the preserve writer after it drained its queue (discard: the
// queue is dropped first, for the tests' reset).
void preserve_writer_stop(bool discard) {
    {
        std::lock_guard<std::mutex> lock(s_queue_mutex);
        // Without a running writer there is nothing to stop, and the stop flag is left as it was.
        if (!s_preserve_thread.joinable()) return;
        if (discard) {
            while (s_queue_head) {
                PreserveQueueNode *node = s_queue_head;
                s_queue_head = node->next;
                free_node(node);
            }
            s_queue_tail = nullptr;
            s_queue_waiting = 0;
        }
        s_preserve_stop = true;
        s_queue_cond.notify_all();
    }
    // Joined after the lock is released, because the writer needs the mutex to drain and leave.
    s_preserve_thread.join();
}

// ------------------------------------------------------------- auto-capture

void autocap_write_thread_main(CaptureSnapshot *job) {
    writer_thread_setup("overlay-capture-write");
    job->result = capture_write_and_commit(capture_view_of(*job), "autocap", job->sequence);
    // Stored after the result, so a main thread that reads 2 also sees the result.
    s_autocap_write_state.store(2);
}

bool start_autocap_writer() {
    try {
        // The previous thread must have been joined, since assigning to a joinable std::thread
        // ends the program. The constructor throws when no thread can be started, which the
        // callers handle like a failed attempt.
        s_autocap_thread = std::thread(autocap_write_thread_main, s_job);
        return true;
    } catch (...) {
        return false;
    }
}

void job_failed(uint64_t frame) {
    const uint32_t n = ++s_job->failed_attempts;
    // A first failure at frame 1000 allows the next try at 1006; a second one at 1006 waits until
    // 1018.
    s_job->next_retry_frame = frame + retry_spacing(n);
}

void provider_forget_pending() {
    s_pending_signature = 0;
    s_provider_retry_frame = 0;
    s_provider_attempts = 0;
}

// Offers a finished capture to the code provider. The signature stays pending while the provider
// is busy or declines, and is forgotten once the request is accepted or found futile.
void autocap_provider_request_try(uint64_t frame, uint64_t now) {
    if (!s_pending_signature || frame < s_provider_retry_frame) return;
    const CodeProvider *provider = code_provider_active();
    if (provider->busy && provider->busy()) return;
    const int registered = overlay_loader_registered_count();
    // The same capture as last time with the same number of registered functions: the earlier
    // request changed nothing, so the next snapshot is put off instead.
    if (s_pending_signature == s_request_signature && registered == s_request_registered) {
        ++s_futile_count;
        if (s_autocap_backoff <= 63) s_autocap_backoff *= 2;
        // The first futile round raises the factor to 2, giving 600 frames or 10 s; at 64 it is
        // 19200 frames or 320 s.
        s_next_frame = frame + 300ull * s_autocap_backoff;
        s_next_ms = now + 5000ull * s_autocap_backoff;
        provider_forget_pending();
        return;
    }
    if (provider->request && provider->request()) {
        ++s_trigger_count;
        s_autocap_backoff = 1;
        s_request_signature = s_pending_signature;
        s_request_registered = registered;
        provider_forget_pending();
    } else {
        // A declined request is tried again after 6 frames, then 12, up to 60.
        ++s_provider_attempts;
        s_provider_retry_frame = frame + retry_spacing(s_provider_attempts);
    }
}

void join_autocap_thread() {
    if (s_autocap_thread.joinable()) s_autocap_thread.join();
}

}  // namespace

// ------------------------------------------------------ the preserve writer

int capture_preserve_writer_start() {
    std::lock_guard<std::mutex> lock(s_queue_mutex);
    // A handle with the stop flag set belongs to a writer that is draining
    // for its stop (which joins it): it takes nothing new.
    if (s_preserve_thread.joinable()) return s_preserve_stop ? 0 : 1;
    s_preserve_stop = false;
    try {
        s_preserve_thread = std::thread(preserve_write_thread_main);
    } catch (...) {
        return 0;
    }
    return 1;
}

// ------------------------------------------------------------ the DMA hooks

void capture_record_dma(uint32_t address, uint32_t length, const uint8_t *bytes) {
    // Keeps the latest data for each transfer address. The loader checks its cache only when an
    // entry is new or its bytes changed, so repeated identical loads cost one comparison.
    if (!s_enabled || length == 0 || !bytes) return;
    if (!s_active) {
        if (!fntrace_is_game_started()) return;
        s_active = 1;
    }
    for (DmaCaptureEntry &e : s_dma) {
        if (e.address != address) continue;
        if (e.length == length && std::memcmp(e.bytes, bytes, length) == 0) return;
        // The new copy exists before the old one is deleted, so a failed allocation leaves the
        // entry intact.
        uint8_t *copy = new (std::nothrow) uint8_t[length];
        if (!copy) return;
        std::memcpy(copy, bytes, length);
        delete[] e.bytes;
        e.bytes = copy;
        e.length = length;
        overlay_loader_check_cache();
        return;
    }
    // A full table still accepts new data for addresses it knows, because those are handled above.
    if (s_dma.size() >= OVERLAY_CAPTURE_DMA_MAX) return;
    uint8_t *copy = new (std::nothrow) uint8_t[length];
    if (!copy) return;
    std::memcpy(copy, bytes, length);
    // Reserving the full capacity once means later additions do not move the entries.
    s_dma.reserve(OVERLAY_CAPTURE_DMA_MAX);
    s_dma.push_back({address, length, copy});
    overlay_loader_check_cache();
}

// Has to run before the transfer writes to RAM, while the executed code is still there to be
// copied. It saves the whole pages touched and then forgets their execution evidence.
void capture_preserve_before_dma(uint32_t address, uint32_t length) {
    if (!s_enabled || !s_active || length == 0) return;
    const uint32_t ram = g_psx_ram_size;
    // Folds segment addresses and mirrors onto RAM, which needs a power-of-two RAM size. With 2
    // MB, 0x80012340 becomes 0x12340.
    const uint32_t start = address & (ram - 1u) & 0x7FFFFFu;
    if (start >= ram) return;
    uint32_t end = start + length;
    // A transfer past the end of RAM, or one whose end wraps around 32 bits, is cut at the end of
    // RAM.
    if (end > ram || end < start) end = ram;
    const uint32_t first = start / kCapturePageBytes, last = (end - 1u) / kCapturePageBytes;
    // For start 0x12340 and length 0x800 the span is page 0x12, so lo is 0x12000 and hi is
    // 0x13000.
    const uint32_t lo = first * kCapturePageBytes, hi = (last + 1u) * kCapturePageBytes;
    // Pages holding pure data leave here, which keeps ordinary transfers cheap.
    if (!range_has_executed(lo, hi)) return;
    bool queued = false;
    if (capture_preserve_writer_start()) {
        CaptureSnapshot *snapshot = capture_snapshot_create(lo, hi, 1);
        if (snapshot) {
            queued = queue_snapshot(snapshot);
            // A failed queue_snapshot leaves ownership here.
            if (!queued) capture_snapshot_free(snapshot);
        }
    }
    // Without a queued copy the live RAM is written on this thread, and the transfer has to wait
    // for it.
    if (!queued) {
        const uint32_t words = dirty_ram_get_bitmap_word_count();
        uint32_t *pages = new (std::nothrow) uint32_t[words]();
        uint64_t signature = 0;
        if (pages) {
            capture_executed_pages(g_dirty_ram_exec_pc_bitmap, ram, lo, hi, 0, pages, words);
            signature = capture_write_and_commit(capture_live_view(pages, words), "preserve-sync-fallback",
                                                 g_capture_snapshot_seq.fetch_add(1) + 1);
            delete[] pages;
        }
        if (!signature)
            std::fprintf(stderr,
                         "tolvane: ERROR: could not preserve outgoing overlay evidence; discarding stale epoch\n");
    }
    // Cleared even when saving failed: the bits describe the outgoing code and would otherwise be
    // credited to the bytes about to arrive.
    clear_evidence_pages(first, last);
}

extern "C" {

// Disabling stops new recording and preservation but keeps the table and s_active.
void overlay_capture_set_enabled(int flag) { s_enabled = flag ? 1 : 0; }
void overlay_autocapture_set_enabled(int flag) { s_autocap_enabled = flag ? 1 : 0; }

// ----------------------------------------------------------- the tick

void overlay_autocapture_tick(void) {
    // Runs one step of the auto-capture cycle: collect a finished write, retry a failed one, offer
    // a signature, or sample the interpreter's load and perhaps start a new snapshot. The earlier
    // steps come first, so work already begun is completed even after auto-capture was disabled.
    const uint64_t frame = s_frame_fn(), now = s_ms_fn();
    // 1: a finished write.
    if (s_autocap_write_state.load() == 2) {
        s_autocap_gate_hit = 1;
        // The thread has stored its last state and is about to end, so the join is short; it must
        // happen before the handle is reused.
        join_autocap_thread();
        s_autocap_write_state.store(0);
        if (!s_job) return;
        if (s_job->result) {
            s_pending_signature = s_job->result;
            // Makes the request due in this same frame.
            s_provider_retry_frame = frame;
            s_provider_attempts = 0;
            capture_snapshot_free(s_job);
            s_job = nullptr;
            autocap_provider_request_try(frame, now);
        } else {
            // The snapshot is kept, because its evidence has already been cleared from the live
            // bitmaps.
            job_failed(frame);
        }
        return;
    }
    // 2: a failed job waiting for its retry.
    if (s_job) {
        // This gate is also reported while the writer is still running, since the job exists
        // during the write.
        s_autocap_gate_hit = 2;
        if (s_autocap_write_state.load() != 0 || frame < s_job->next_retry_frame) return;
        // The old result must be gone and the state set before the thread starts; set afterwards,
        // the state could overwrite the writer's 2.
        s_job->result = 0;
        s_autocap_write_state.store(1);
        if (!start_autocap_writer()) {
            s_autocap_write_state.store(0);
            job_failed(frame);
        }
        return;
    }
    // 3: a signature for the provider.
    if (s_pending_signature) {
        s_autocap_gate_hit = 3;
        autocap_provider_request_try(frame, now);
        return;
    }
    if (!s_autocap_enabled || !s_active) {
        s_autocap_gate_hit = 4;
        return;
    }
    if (s_autocap_write_state.load() != 0) {
        s_autocap_gate_hit = 5;
        return;
    }
    // A clock that went backwards counts as no time passed instead of wrapping to a huge
    // difference.
    const uint64_t frames_since = frame > s_last_check_frame ? frame - s_last_check_frame : 0;
    const uint64_t ms_since = now > s_last_check_ms ? now - s_last_check_ms : 0;
    // Waits while both are short: 60 frames in 2100 ms is enough for a sample, and so are 120
    // frames in 500 ms.
    if (frames_since < 120 && ms_since < 2000) {
        s_autocap_gate_hit = 6;
        return;
    }
    // 7: the sample.
    s_autocap_gate_hit = 0;
    // Updated before the checks below, so a sample that leads to nothing still costs a full
    // interval.
    s_last_check_frame = frame;
    s_last_check_ms = now;
    s_last_sample_ms = now;
    s_sampled = true;
    // Work done since the previous sample; the first sample covers everything since the counters
    // began.
    s_dispatch_delta = g_dirty_window_dispatches - s_last_dispatches;
    s_insns_delta = g_dirty_ram_insns_run - s_last_insns;
    s_last_dispatches = g_dirty_window_dispatches;
    s_last_insns = g_dirty_ram_insns_run;
    // 8: worth a snapshot now?
    if (s_dispatch_delta < 128 && s_insns_delta < 100000) return;
    if (cdrom_load_in_progress()) return;
    const CodeProvider *provider = code_provider_active();
    if (provider->busy && provider->busy()) return;
    // Both limits must lie ahead to hold the snapshot back, so a slow frame rate cannot delay it
    // beyond the time limit.
    if (frame < s_next_frame && now < s_next_ms) return;
    // 9, 10: the snapshot and its writer.
    s_next_frame = frame + 300;
    // Set before the snapshot is made, so failing to allocate it or to start the thread also waits
    // 300 frames or 5 s.
    s_next_ms = now + 5000;
    CaptureSnapshot *snapshot = capture_snapshot_create(0, g_psx_ram_size, 1);
    if (!snapshot) return;
    snapshot->result = 0;
    s_job = snapshot;
    s_autocap_write_state.store(1);
    if (!start_autocap_writer()) {
        s_autocap_write_state.store(0);
        // The job is dropped here, but the evidence stays in the live bitmaps for a later sample.
        s_job = nullptr;
        capture_snapshot_free(snapshot);
        return;
    }
    // Reached only with the writer started; from here on new execution belongs to the next
    // snapshot.
    clear_all_evidence();
}

// ----------------------------------------------------------- shutdown

void overlay_autocapture_shutdown(void) {
    // A job waiting for its retry has state 0 and is left for overlay_capture_wait_pending. One
    // being written is joined and freed whatever its result, so the wait has to come first where a
    // failure should be retried.
    if (s_autocap_write_state.load() == 0) return;
    join_autocap_thread();
    capture_snapshot_free(s_job);
    s_job = nullptr;
    s_autocap_write_state.store(0);
}

void overlay_capture_wait_pending(void) {
    if (s_job) {
        // Does nothing for a job that was merely waiting for its retry, whose result is still 0.
        join_autocap_thread();
        CaptureSnapshot *job = s_job;
        s_job = nullptr;
        s_autocap_write_state.store(0);
        if (job->result) {
            // Written successfully, but the provider is not asked any more.
            capture_snapshot_free(job);
        } else if (!capture_preserve_writer_start() || !queue_snapshot(job)) {
            std::fprintf(stderr, "tolvane: ERROR: periodic overlay snapshot could not be queued for shutdown retry\n");
            capture_snapshot_free(job);
        }
    }
    // Blocks until the queue is written or given up.
    preserve_writer_stop(false);
}

// Writes the executed pages of the live RAM on the calling thread and leaves the evidence in
// place, so it can be called repeatedly.
void overlay_capture_write_json(void) {
    if (!s_active) return;
    const uint32_t words = dirty_ram_get_bitmap_word_count();
    uint32_t *pages = new (std::nothrow) uint32_t[words]();
    if (!pages) return;
    capture_executed_pages(g_dirty_ram_exec_pc_bitmap, g_psx_ram_size, 0, g_psx_ram_size, 0, pages, words);
    capture_write_and_commit(capture_live_view(pages, words), "shutdown-or-manual",
                             g_capture_snapshot_seq.fetch_add(1) + 1);
    delete[] pages;
}

// ----------------------------------------------------------- diagnostics

int overlay_capture_count(void) { return int(s_dma.size()); }

// Null outputs are skipped, as in the getters below; the delta is that of the last sample.
void overlay_autocapture_get_status(int *enabled, uint32_t *triggers, uint64_t *last_dispatch_delta) {
    if (enabled) *enabled = s_autocap_enabled;
    if (triggers) *triggers = s_trigger_count;
    if (last_dispatch_delta) *last_dispatch_delta = s_dispatch_delta;
}

uint64_t overlay_autocapture_last_insns_delta(void) { return s_insns_delta; }

void overlay_autocapture_get_futility(uint32_t *factor, uint32_t *futile_count) {
    if (factor) *factor = s_autocap_backoff;
    if (futile_count) *futile_count = s_futile_count;
}

const char *overlay_autocapture_gate_name(void) {
    // The order follows the numbers the tick stores in s_autocap_gate_hit; 0 means that the last
    // tick got as far as sampling.
    static const char *const kNames[] = {"none", "write-join", "write-retry", "provider-pending",
                                         "disabled", "write-busy", "interval"};
    return s_autocap_gate_hit >= 0 && s_autocap_gate_hit <= 6 ? kNames[s_autocap_gate_hit] : "none";
}

uint64_t overlay_autocapture_ms_since_sample(void) {
    const uint64_t now = s_ms_fn();
    // Also 0 before the first sample, so 0 alone does not prove a recent one.
    return s_sampled && now >= s_last_sample_ms ? now - s_last_sample_ms : 0;
}

void overlay_autocapture_get_gates(int *active, int *write_state, int *has_job, uint32_t *job_attempts,
                                   int *provider_pending, uint32_t *provider_attempts) {
    if (active) *active = s_active;
    if (write_state) *write_state = s_autocap_write_state.load();
    if (has_job) *has_job = s_job ? 1 : 0;
    if (job_attempts) *job_attempts = s_job ? s_job->failed_attempts : 0;
    if (provider_pending) *provider_pending = s_pending_signature ? 1 : 0;
    if (provider_attempts) *provider_attempts = s_provider_attempts;
}

void overlay_capture_get_preserve_queue(uint32_t *waiting, uint32_t *most, uint64_t *dropped) {
    // The preserve writer changes these counters on its own thread.
    std::lock_guard<std::mutex> lock(s_queue_mutex);
    if (waiting) *waiting = s_queue_waiting;
    if (most) *most = s_queue_most;
    if (dropped) *dropped = s_queue_dropped;
}

// Rebuilds the region from the recorded transfers, with zeros where none landed; later table
// entries overwrite earlier ones. Addresses are compared as recorded, without folding segments.
uint32_t overlay_capture_get_region_crc(uint32_t address, uint32_t size) {
    uint8_t *buffer = new (std::nothrow) uint8_t[size ? size : 1]();
    if (!buffer) return 0;
    for (const DmaCaptureEntry &e : s_dma) {
        // An entry has to start inside the region; the first test also keeps the subtraction from
        // wrapping.
        if (e.address < address || e.address - address >= size) continue;
        const uint32_t at = e.address - address;
        // For region 0x10000 of size 0x1000, an entry at 0x10F00 of length 0x200 gives offset
        // 0xF00 and is cut to 0x100 bytes.
        const uint32_t n = e.length < size - at ? e.length : size - at;
        std::memcpy(buffer + at, e.bytes, n);
    }
    const uint32_t crc = crc32_compute(buffer, size);
    delete[] buffer;
    return crc;
}

// ----------------------------------------------------------- test seams

void overlay_autocapture_set_clock_for_tests(uint64_t (*frame)(void), uint64_t (*ms)(void)) {
    // Null brings back the real clock.
    s_frame_fn = frame ? frame : real_frame;
    s_ms_fn = ms ? ms : real_ms;
}

void overlay_capture_set_preserve_pauses_for_tests(uint32_t short_ms, uint32_t long_ms) {
    // The writer reads both pauses under this mutex.
    std::lock_guard<std::mutex> lock(s_queue_mutex);
    s_pause_short_ms = short_ms;
    s_pause_long_ms = long_ms;
}

void overlay_capture_reset_for_tests(void) {
    // The writer uses the job until it ends, so the join must precede the free.
    join_autocap_thread();
    capture_snapshot_free(s_job);
    s_job = nullptr;
    s_autocap_write_state.store(0);
    // Drops the waiting snapshots and joins the writer, so the counters and pauses below are reset
    // with no thread left to change them.
    preserve_writer_stop(true);
    for (DmaCaptureEntry &e : s_dma) delete[] e.bytes;
    s_dma.clear();
    s_enabled = s_active = 0;
    s_autocap_enabled = 0;
    s_autocap_gate_hit = 0;
    s_last_check_frame = s_last_check_ms = 0;
    s_last_dispatches = s_last_insns = s_dispatch_delta = s_insns_delta = 0;
    s_last_sample_ms = 0;
    s_sampled = false;
    s_next_frame = s_next_ms = 0;
    s_autocap_backoff = 1;
    s_futile_count = s_trigger_count = 0;
    provider_forget_pending();
    s_request_signature = 0;
    s_request_registered = -1;
    {
        std::lock_guard<std::mutex> lock(s_queue_mutex);
        s_queue_most = 0;
        s_queue_dropped = 0;
        s_preserve_stop = false;
        s_pause_short_ms = 100;
        s_pause_long_ms = 1000;
    }
    s_frame_fn = real_frame;
    s_ms_fn = real_ms;
    capture_commit_reset();
}

}  // extern "C"
