// The walk the sequence-numbered ring dumps share: a reply buffer of its
// own size, and a visit of a window of sequences (oldest or newest first)
// in which each slot's record is taken through the dump's own test (filter,
// slot validity by its stored sequence), emitted through the dump's own
// printer with commas between, until count were emitted or the text has
// reached the dump's limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "debug/reply_text.h"

struct SeqRingReply {
    struct Free {
        void operator()(char *p) const { std::free(p); }
    };
    std::unique_ptr<char, Free> text;
    size_t size = 0, pos = 0;

    bool open(size_t bytes) {
        size = bytes;
        pos = 0;
        text.reset(static_cast<char *>(std::malloc(bytes)));
        if (text) text.get()[0] = '\0';
        return bool(text);
    }
    char *buf() { return text.get(); }
};

// Visits the sequences lo .. hi - 1 (newest_first: hi - 1 down to lo), the
// record of s in ring[s & mask]. pass(record, s) says whether it is listed,
// print(reply, record, s) appends it. No record is added once the text has
// reached stop_at. Returns the number emitted.
template <typename Record, typename Pass, typename Print>
uint32_t seq_ring_walk(SeqRingReply &r, const Record *ring, uint64_t mask, uint64_t lo, uint64_t hi, bool newest_first,
                       uint64_t count, size_t stop_at, Pass pass, Print print) {
    uint32_t emitted = 0;
    if (hi <= lo) return 0;
    for (uint64_t i = 0; i < hi - lo && emitted < count; ++i) {
        if (r.pos >= stop_at) break;
        const uint64_t s = newest_first ? hi - 1 - i : lo + i;
        const Record &rec = ring[s & mask];
        if (!pass(rec, s)) continue;
        if (emitted) reply_text_put(r.buf(), r.size, &r.pos, ",");
        print(r, rec, s);
        ++emitted;
    }
    return emitted;
}
