// Windows over the sequence-numbered rings the debug commands list (the
// record of sequence s sits in slot s modulo the ring's size; a slot holds
// the record looked for when its stored sequence is s), and the reply
// buffer their listings fill: put appends cut at the buffer's end, entry
// goes in whole or not at all, so a listing cut at its budget still closes
// as JSON.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "debug/reply_text.h"

// The oldest sequence a ring of `capacity` records still holds.
inline uint64_t ring_oldest(uint64_t total, uint64_t capacity) { return total >= capacity ? total - capacity : 0; }

// The first sequence of the newest `count` records, not below the oldest.
inline uint64_t ring_newest_start(uint64_t total, uint64_t capacity, uint64_t count) {
    const uint64_t start = count >= total ? 0 : total - count;
    const uint64_t oldest = ring_oldest(total, capacity);
    return start < oldest ? oldest : start;
}

// Visits the sequences first .. end - 1 (upward, or downward from end - 1
// when newest_first), handing visit(record, seq) every slot's record;
// visit returns false to end the walk.
template <typename Record, typename Visit>
void ring_visit(const Record *ring, uint64_t capacity, uint64_t first, uint64_t end, bool newest_first, Visit visit) {
    if (!ring || end <= first) return;
    for (uint64_t k = 0; k < end - first; ++k) {
        const uint64_t s = newest_first ? end - 1 - k : first + k;
        if (!visit(ring[s % capacity], s)) return;
    }
}

// ring_visit, handing visit only the slots whose stored sequence matches.
template <typename Record, typename SeqOf, typename Visit>
void ring_walk(const Record *ring, uint64_t capacity, uint64_t first, uint64_t end, bool newest_first, SeqOf seq_of,
               Visit visit) {
    ring_visit(ring, capacity, first, end, newest_first,
               [&](const Record &r, uint64_t s) { return uint64_t(seq_of(r)) != s || visit(r, s); });
}

// A malloc'd reply text of a fixed size.
class ReplyBuffer {
public:
    bool open(size_t size) {
        size_ = size;
        text_.reset(static_cast<char *>(std::malloc(size ? size : 1)));
        if (text_) text_.get()[0] = '\0';
        pos_ = 0;
        return bool(text_);
    }
    __attribute__((format(printf, 2, 3))) void put(const char *format, ...) {
        va_list args;
        va_start(args, format);
        vput(format, args);
        va_end(args);
    }
    // One entry, kept only when it fits whole with `reserve` bytes left
    // for the closing text; false (nothing written) when it does not.
    __attribute__((format(printf, 3, 4))) bool entry(size_t reserve, const char *format, ...) {
        const size_t before = pos_;
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(text_.get() + pos_, size_ - pos_, format, args);
        va_end(args);
        if (n < 0 || pos_ + size_t(n) + reserve >= size_) {
            pos_ = before;
            text_.get()[pos_] = '\0';
            return false;
        }
        pos_ += size_t(n);
        return true;
    }
    // Lower-case hexadecimal of the bytes, as many as fit with `reserve`
    // bytes left.
    void hex(const uint8_t *bytes, size_t count, size_t reserve) {
        for (size_t i = 0; i < count && pos_ + 2 + reserve < size_; ++i) put("%02x", bytes[i]);
    }
    char *text() { return text_.get(); }
    size_t size() const { return size_; }
    size_t pos() const { return pos_; }
    size_t *pos_ptr() { return &pos_; }

private:
    void vput(const char *format, va_list args) {
        if (size_ == 0 || pos_ >= size_ - 1) return;
        const int n = std::vsnprintf(text_.get() + pos_, size_ - pos_, format, args);
        if (n > 0) pos_ += size_t(n) < size_ - pos_ ? size_t(n) : size_ - pos_ - 1;
    }
    struct FreeDeleter {
        void operator()(void *p) const { std::free(p); }
    };
    std::unique_ptr<char, FreeDeleter> text_;
    size_t size_ = 0, pos_ = 0;
};

// Lists the window first .. end - 1 (ring_visit's order) into the reply:
// each record pass(record, seq) accepts is appended by print(reply,
// record, seq), commas between, until count were listed or, before a slot,
// the text has reached stop_at. Returns the number listed.
template <typename Record, typename Pass, typename Print>
uint32_t ring_list(ReplyBuffer &r, const Record *ring, uint64_t capacity, uint64_t first, uint64_t end,
                   bool newest_first, uint64_t count, size_t stop_at, Pass pass, Print print) {
    uint32_t listed = 0;
    ring_visit(ring, capacity, first, end, newest_first, [&](const Record &rec, uint64_t s) {
        if (listed >= count || r.pos() >= stop_at) return false;
        if (!pass(rec, s)) return true;
        if (listed) r.put(",");
        print(r, rec, s);
        ++listed;
        return true;
    });
    return listed;
}
