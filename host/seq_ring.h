// A ring of fixed-size entries that one thread writes and any thread reads
// (the present ring, the load-transition ring, the stack profile).
//
// Each slot carries a version counter that the writer makes odd before it
// changes the slot and even again after, and the sequence number of the
// entry it holds. A reader copies a slot until its version is the same
// even value before and after the copy, so it never sees an entry half
// rewritten, and the writer never waits for it. Every field a reader
// copies is an atomic word, so a copy that races with a rewrite is a stale
// copy (and retried), never undefined.
#ifndef PSX_HOST_SEQ_RING_H
#define PSX_HOST_SEQ_RING_H

#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

template <class Entry, uint64_t N>
class SeqRing {
    static_assert(std::is_trivially_copyable_v<Entry> && sizeof(Entry) % 4 == 0);
    static_assert(N > 0 && (N & (N - 1)) == 0, "a power of two");
    static constexpr int kWords = sizeof(Entry) / 4;

    struct Slot {
        std::atomic<uint32_t> version{0};  // odd while the writer changes the slot
        std::atomic<uint64_t> seq{0};
        std::atomic<uint32_t> words[kWords] = {};
    };

public:
    static constexpr uint64_t kEntries = N;

    // Read answers.
    enum Read { kCopied, kGone, kBusy };

    // Appends an entry; returns its sequence number. Writer only.
    uint64_t push(const Entry &e) {
        const uint64_t seq = total_.load(std::memory_order_relaxed);
        store(slots_[seq % N], seq, e);
        total_.store(seq + 1, std::memory_order_release);
        return seq;
    }

    // Rewrites entry seq through edit(Entry &) while it is still in the
    // ring; false when it is not. Writer only.
    template <class Edit>
    bool rewrite(uint64_t seq, Edit edit) {
        Slot &slot = slots_[seq % N];
        if (seq >= total_.load(std::memory_order_relaxed) || slot.seq.load(std::memory_order_relaxed) != seq)
            return false;
        Entry e = words_of(slot);  // no other thread writes the slot
        edit(e);
        store(slot, seq, e);
        return true;
    }

    // Entries written so far. Any thread.
    uint64_t total() const { return total_.load(std::memory_order_acquire); }

    // Copies entry seq while seq < total and total - seq <= N. A reader
    // that may have interrupted the writer itself (a signal handler) gives
    // a bound on its tries: it then answers kBusy rather than wait for a
    // write that cannot finish. Any thread.
    Read read(uint64_t seq, Entry *out, uint32_t tries = UINT32_MAX) const {
        const Slot &slot = slots_[seq % N];
        for (uint32_t t = 0; t < tries; ++t) {
            const uint64_t total = total_.load(std::memory_order_acquire);
            if (seq >= total || total - seq > N) return kGone;
            const uint32_t before = slot.version.load(std::memory_order_acquire);
            if (before & 1) continue;  // being rewritten
            const uint64_t held = slot.seq.load(std::memory_order_relaxed);
            uint32_t w[kWords];
            for (int i = 0; i < kWords; ++i) w[i] = slot.words[i].load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (slot.version.load(std::memory_order_relaxed) != before) continue;
            // A newer entry took the slot since the bounds were read.
            if (held != seq) return kGone;
            std::memcpy(static_cast<void *>(out), w, sizeof w);
            return kCopied;
        }
        return kBusy;
    }

    // 1 and the entry when it is still in the ring, else 0 (also for a
    // null out). Any thread.
    int get(uint64_t seq, Entry *out) const { return out && read(seq, out) == kCopied ? 1 : 0; }

private:
    static void store(Slot &slot, uint64_t seq, const Entry &e) {
        uint32_t w[kWords];
        std::memcpy(w, &e, sizeof w);
        const uint32_t v = slot.version.load(std::memory_order_relaxed);
        slot.version.store(v + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        slot.seq.store(seq, std::memory_order_relaxed);
        for (int i = 0; i < kWords; ++i) slot.words[i].store(w[i], std::memory_order_relaxed);
        slot.version.store(v + 2, std::memory_order_release);
    }

    static Entry words_of(const Slot &slot) {
        uint32_t w[kWords];
        for (int i = 0; i < kWords; ++i) w[i] = slot.words[i].load(std::memory_order_relaxed);
        Entry e;
        std::memcpy(static_cast<void *>(&e), w, sizeof e);
        return e;
    }

    Slot slots_[N];
    std::atomic<uint64_t> total_{0};
};

#endif
