// Windows over the sequence-numbered device rings the device commands
// list (a slot holds the record whose stored sequence is the one looked
// for, the slot being the sequence modulo the ring's size), and the reply
// buffer their one-line listings fill: an entry goes in whole or not at
// all, so a listing cut at its budget still closes as JSON.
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
// when newest_first), handing visit(record, seq) each slot whose stored
// sequence matches; visit returns false to end the walk.
template <typename Record, typename SeqOf, typename Visit>
void ring_walk(const Record *ring, uint64_t capacity, uint64_t first, uint64_t end, bool newest_first, SeqOf seq_of,
               Visit visit) {
    if (!ring || end <= first) return;
    for (uint64_t k = 0; k < end - first; ++k) {
        const uint64_t s = newest_first ? end - 1 - k : first + k;
        const Record &r = ring[s % capacity];
        if (uint64_t(seq_of(r)) != s) continue;
        if (!visit(r, s)) return;
    }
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
