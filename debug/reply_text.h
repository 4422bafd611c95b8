// Building a command's reply in a caller's fixed buffer: formatted text
// appended at a position, cut at the buffer's end (always terminated).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

__attribute__((format(printf, 4, 5))) inline void reply_text_put(char *buf, size_t size, size_t *pos,
                                                                 const char *format, ...) {
    if (size == 0 || *pos >= size - 1) return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf + *pos, size - *pos, format, args);
    va_end(args);
    if (n > 0) *pos += size_t(n) < size - *pos ? size_t(n) : size - *pos - 1;
}
