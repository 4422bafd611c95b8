/* The debug protocol's lenient request readers and reply helpers: keys
 * found by text search (order, nesting and unknown keys do not matter, the
 * request need not be valid JSON), string escaping, word arrays. C linkage. */
#ifndef PSX_DEBUG_DEBUG_JSON_H
#define PSX_DEBUG_DEBUG_JSON_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The number after "key" (a quote before it is stepped over; base
 * detection), narrowed to 32 bits; default_value when the key is absent or
 * the value does not start with a digit or a minus sign. */
int json_get_int(const char *request, const char *key, int default_value);
/* The value after "key" in out (at most capacity - 1 characters, always
 * terminated): quoted values copied up to the closing quote with no escape
 * read; bare values up to a comma, brace, space or the end, all-digit ones
 * rewritten as "0x%llX". Null when the key is absent. */
char *json_get_str(const char *request, const char *key, char *out, size_t capacity);
/* in escaped for a JSON string: quote and backslash after a backslash,
 * bytes below 0x20 as \u00XX, others unchanged; out always terminated and
 * no escape cut in half. */
void json_escape_string(char *out, size_t out_size, const char *in);
/* "[" "0x%08X",... "]" at *pos, stopping with 16 bytes left. */
void append_word_array(char *buf, size_t size, size_t *pos, const uint32_t *words, int count);

#ifdef __cplusplus
}
#endif

#endif
