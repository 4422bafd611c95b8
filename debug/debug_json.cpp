// The lenient request readers, the escaper and the word-array writer of
// the debug protocol.
#include "debug/debug_json.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The first character after "key" and the spaces and colons behind it
// (and one opening quote when quoted is null, else reported there); null
// when the key is absent.
const char *json_find_value(const char *request, const char *key, bool *quoted) {
    // Both are checked before the needle is built, and a null request takes the same path as a
    // missing key.
    if (!request || !key) return nullptr;
    char needle[132];
    // The quotes are part of the needle, so id does not match inside "pid". At most 127 key
    // characters and two quotes make 129, which fits in 132 with the terminator, so n is also the
    // length to step over.
    const int n = std::snprintf(needle, sizeof needle, "\"%.127s\"", key);
    if (n <= 0) return nullptr;
    const char *p = std::strstr(request, needle);
    if (!p) return nullptr;
    p += n;
    while (*p == ' ' || *p == ':') ++p;
    *quoted = *p == '"';
    if (*quoted) ++p;
    return p;
}

}  // namespace

extern "C" {

int json_get_int(const char *request, const char *key, int default_value) {
    bool quoted = false;
    const char *p = json_find_value(request, key, &quoted);
    if (!p) return default_value;
    if (!((*p >= '0' && *p <= '9') || *p == '-')) return default_value;
    // Base 0 reads 0x10 as 16 and 010 as 8. Going through 64 bits and uint32_t lets a full 32-bit
    // word through: 0xFFFFFFFF comes back as -1.
    return int(uint32_t(std::strtoll(p, nullptr, 0)));
}

char *json_get_str(const char *request, const char *key, char *out, size_t capacity) {
    bool quoted = false;
    const char *p = json_find_value(request, key, &quoted);
    if (!p) return nullptr;
    if (!out || capacity == 0) return out;
    size_t n = 0;
    if (quoted) {
        // n + 1 < capacity keeps the last byte for the terminator.
        while (p[n] && p[n] != '"' && p[n] != '\n' && n + 1 < capacity) {
            out[n] = p[n];
            ++n;
        }
        out[n] = '\0';
        return out;
    }
    bool digits = true;
    while (p[n] && p[n] != ',' && p[n] != '}' && p[n] != ' ' && p[n] != '\n' && n + 1 < capacity) {
        out[n] = p[n];
        if (p[n] < '0' || p[n] > '9') digits = false;
        ++n;
    }
    out[n] = '\0';
    // Only plain decimal is rewritten: 16 becomes 0x10, while 0x10 and -5 each hold a non-digit
    // and stay as they are.
    if (n > 0 && digits) {
        const unsigned long long v = std::strtoull(out, nullptr, 10);
        std::snprintf(out, capacity, "0x%llX", v);
    }
    return out;
}

void json_escape_string(char *out, size_t out_size, const char *in) {
    if (!out || out_size == 0) return;
    size_t o = 0;
    if (in) {
        // Read as unsigned so that bytes from 0x80 up are not negative and do not pass the test
        // for control characters.
        for (const unsigned char *p = reinterpret_cast<const unsigned char *>(in); *p; ++p) {
            char piece[8];
            size_t len;
            if (*p == '"' || *p == '\\') {
                piece[0] = '\\';
                piece[1] = char(*p);
                len = 2;
            } else if (*p < 0x20) {
                std::snprintf(piece, sizeof piece, "\\u00%02X", unsigned(*p));
                len = 6;
            } else {
                piece[0] = char(*p);
                len = 1;
            }
            // The 1 is the terminator. With out_size 4 and the input ab", the quote would need 2 +
            // 2 + 1 = 5 bytes, so the result is ab.
            if (o + len + 1 > out_size) break;
            std::memcpy(out + o, piece, len);
            o += len;
        }
    }
    out[o] = '\0';
}

void append_word_array(char *buf, size_t size, size_t *pos, const uint32_t *words, int count) {
    if (!buf || !pos || *pos >= size) return;
    size_t p = *pos;
    auto room = [&] { return size - p; };
    if (room() < 2) return;
    buf[p++] = '[';
    for (int i = 0; i < count && words; ++i) {
        // A word after the first takes 13 characters with its comma and quotes. From 16 bytes that
        // leaves 3, enough for the closing bracket and the terminator.
        if (room() < 16) break;
        const int n = std::snprintf(buf + p, room(), "%s\"0x%08X\"", i ? "," : "", words[i]);
        if (n < 0 || size_t(n) >= room()) break;
        p += size_t(n);
    }
    if (room() >= 2) {
        buf[p++] = ']';
        // The terminator is not counted in *pos, so the next append overwrites it.
        buf[p] = '\0';
    }
    *pos = p;
}

}  // extern "C"
