// The lenient readers, the escaper, the word arrays, the line framing, the
// token check and the trace-range list parser, as tables of cases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "debug/debug_json.h"
#include "debug/debug_server_io.h"
#include "debug/debug_server_start.h"
#include "tests/core-clock/json_lite.h"

namespace {

// Calls the debug server's parsing and formatting helpers directly on fixed text, without starting
// a server, a socket or a thread. Most tests walk a local table, hand each row to one helper and
// compare the result with the row's expectation, printing the input on failure so the row can be
// found. Output buffers are filled or oversized on purpose, so that a missing terminator or a
// write past the given capacity shows. The tests share no state and can run in any order.
struct IntCase {
    const char *request, *key;
    int def, want;
};

TEST(DebugReaders, IntegerReader) {
    // The defaults differ from what a failed conversion might give: 99 for "true" shows that the
    // default came back, not 0 or 1. Text follows C number prefixes, so "010" is 8 and 0x1F is 31.
    // 4294967295 is 0xFFFFFFFF, which is -1 as a 32-bit int.
    const IntCase cases[] = {
        {R"({"cmd":"x","id":7})", "id", 0, 7},
        {R"({"id":"7"})", "id", 0, 7},
        {R"({"addr":"010"})", "addr", -1, 8},          // octal
        {R"({"addr":0x1F})", "addr", -1, 31},
        {R"({"n": : -12})", "n", 0, -12},
        {R"({"n":true})", "n", 99, 99},
        {R"({"n":"x"})", "n", 99, 99},
        {R"({"m":1})", "n", 42, 42},                   // absent
        {R"({"n":4294967295})", "n", 0, -1},           // narrowed to 32 bits
        {R"({"a":{"n":5}})", "n", 0, 5},               // nesting does not matter
    };
    for (const IntCase &c : cases) EXPECT_EQ(json_get_int(c.request, c.key, c.def), c.want) << c.request;
}

struct StrCase {
    const char *request, *key;
    size_t capacity;
    const char *want;  // null: absent
};

TEST(DebugReaders, StringReader) {
    // Rows are raw strings, so a\b is a backslash and a b, not a control character. Only an
    // unquoted number is rewritten: 4096 becomes 0x1000, while "4096" stays as typed.
    const StrCase cases[] = {
        {R"({"addr":4096})", "addr", 64, "0x1000"},       // bare number rewritten in hex
        {R"({"addr":"4096"})", "addr", 64, "4096"},       // quoted number kept
        {R"({"addr":"010"})", "addr", 64, "010"},
        {R"({"cmd":read_ram,"id":1})", "cmd", 64, "read_ram"},
        {R"({"p":"a\b"})", "p", 64, "a\\b"},              // backslash copied
        {R"({"p":"a\"b"})", "p", 64, "a\\"},              // a quote ends the value
        {R"({"p":"abcdef"})", "p", 4, "abc"},             // capacity n keeps n - 1
        {R"({"p":abcdef})", "p", 4, "abc"},
        {R"({"p":})", "p", 16, ""},
        {R"({"q":1})", "p", 16, nullptr},
        {R"({"p":"x)", "p", 16, "x"},                     // unterminated
    };
    for (const StrCase &c : cases) {
        char out[512];
        // With no zero byte left in the buffer, a reader that forgets its terminator cannot pass
        // by luck.
        std::memset(out, '#', sizeof out);
        const char *got = json_get_str(c.request, c.key, out, c.capacity);
        if (!c.want) {
            EXPECT_EQ(got, nullptr) << c.request;
            continue;
        }
        // This has to be fatal: after a null return the buffer would hold only '#' and no
        // terminator for the next check to stop at.
        ASSERT_EQ(got, out) << c.request;
        EXPECT_STREQ(out, c.want) << c.request;
    }
    // The capacities the handlers use: never more than n - 1 characters.
    const std::string long_value = "{\"k\":\"" + std::string(600, 'v') + "\"}";
    // The value's 600 characters exceed the largest capacity, 512, so each round truncates;
    // capacity 16 must leave 15 characters.
    for (size_t cap : {16, 32, 40, 64, 256, 512}) {
        char out[512];
        json_get_str(long_value.c_str(), "k", out, cap);
        EXPECT_EQ(std::strlen(out), cap - 1);
    }
}

TEST(DebugReaders, EscaperNeverSplitsAnEscape) {
    // The UTF-8 bytes stand in a literal of their own because a hex escape takes every hex digit
    // after it, and the "e" of "end" would join \xA9.
    const std::string input = std::string("a\"b\\c\x01\x1F\n") + "\xC3\xA9" + "end";
    std::string full;
    {
        char out[256];
        json_escape_string(out, sizeof out, input.c_str());
        full = out;
        EXPECT_EQ(full, "a\\\"b\\\\c\\u0001\\u001F\\u000A\xC3\xA9" "end");
    }
    for (size_t size = 1; size <= 64; ++size) {
        char out[64];
        json_escape_string(out, size, input.c_str());
        const std::string got = out;
        ASSERT_LT(got.size(), size);
        EXPECT_EQ(full.compare(0, got.size(), got), 0) << size;  // a prefix of the whole escape
        JsonValue v;
        std::string error;
        ASSERT_TRUE(json_parse("\"" + got + "\"", &v, &error)) << size << ": " << got << " " << error;
        EXPECT_EQ(input.compare(0, v.text.size(), v.text), 0) << size;
    }
    // The old text makes the check meaningful: a null input must still write the terminator.
    char out[4] = "xyz";
    json_escape_string(out, sizeof out, nullptr);
    EXPECT_STREQ(out, "");
}

TEST(DebugReaders, WordArrayStopsWithSixteenBytesLeft) {
    // An element takes 12 characters, plus a comma from the second on. Three fill 39 of the 64
    // bytes, leaving 25, so the fourth goes in; the closing bracket then brings pos to 53, without
    // the terminator.
    const uint32_t words[] = {1, 2, 3, 4, 5, 6, 7, 8};
    char buf[64];
    size_t pos = 0;
    append_word_array(buf, sizeof buf, &pos, words, 8);
    // After the fourth word 12 bytes remain: no fifth.
    EXPECT_STREQ(buf, R"(["0x00000001","0x00000002","0x00000003","0x00000004"])");
    EXPECT_EQ(pos, std::strlen(buf));
    char wide[256];
    pos = 0;
    append_word_array(wide, sizeof wide, &pos, words, 2);
    EXPECT_STREQ(wide, R"(["0x00000001","0x00000002"])");
}

TEST(DebugReaders, Framing) {
    struct Case {
        std::string bytes;
        int kind;
        std::string line;
    };
    // A line holds up to 8191 characters, and neither the line feed nor a carriage return before
    // it counts. One more character is too long with or without a line feed, and the buffer is
    // then cut to 8191.
    const Case cases[] = {
        {"abc\n", DEBUG_FRAME_LINE, "abc"},
        {"abc\r\nmore", DEBUG_FRAME_LINE, "abc"},
        {"abc", DEBUG_FRAME_NONE, ""},
        {"\n", DEBUG_FRAME_LINE, ""},
        {std::string(8191, 'a') + "\n", DEBUG_FRAME_LINE, std::string(8191, 'a')},
        {std::string(8191, 'a') + "\r\n", DEBUG_FRAME_LINE, std::string(8191, 'a')},
        {std::string(8192, 'a') + "\n", DEBUG_FRAME_TOO_LONG, std::string(8191, 'a')},
        {std::string(8193, 'a'), DEBUG_FRAME_TOO_LONG, std::string(8191, 'a')},
    };
    for (const Case &c : cases) {
        std::string buf = c.bytes;
        // The extra byte is not counted in the length passed. Reading the line back through
        // c_str() below shows that the framer ended it in place.
        buf.push_back('\0');
        size_t len = 0;
        const int kind = debug_server_frame_line(buf.data(), c.bytes.size(), &len);
        EXPECT_EQ(kind, c.kind) << c.bytes.size();
        if (kind != DEBUG_FRAME_NONE) {
            EXPECT_EQ(std::string(buf.c_str()), c.line);
            EXPECT_EQ(len, c.line.size());
        }
    }
}

TEST(DebugReaders, TokenCheck) {
    // The token has 32 characters and must match in full: a 31-character prefix, a 33-character
    // extension and a change in the last character alone are each refused.
    const std::string t = "0123456789abcdef0123456789abcdef";
    EXPECT_TRUE(debug_server_token_ok(("{\"token\":\"" + t + "\"}").c_str(), t.c_str()));
    EXPECT_FALSE(debug_server_token_ok("{\"cmd\":\"x\"}", t.c_str()));
    EXPECT_FALSE(debug_server_token_ok(("{\"token\":\"" + t.substr(0, 31) + "\"}").c_str(), t.c_str()));
    EXPECT_FALSE(debug_server_token_ok(("{\"token\":\"" + t + "0\"}").c_str(), t.c_str()));
    std::string wrong = t;
    wrong[31] = '0';
    EXPECT_FALSE(debug_server_token_ok(("{\"token\":\"" + wrong + "\"}").c_str(), t.c_str()));
}

TEST(DebugReaders, TraceRangeList) {
    struct Case {
        const char *text;
        int capacity, want;
    };
    // A result of 0 or more is the number of ranges, -1 is malformed text and -2 is more ranges
    // than the capacity. Blank text is a valid empty list, but a semicolon must be followed by
    // another range.
    const Case cases[] = {
        {"0x1000,0x2000; 0x3000,0x3004", 1, -2},
        {"0x1000,0x2000; 0x3000,0x3004", 4, 2},
        {"  ", 4, 0},
        {"", 4, 0},
        {"0x1000,0x2000;", 4, -1},
        {"0x1000,0x2000; \t", 4, -1},
        {"0x2000,0x1000", 4, -1},
        {"-1,0x1000", 4, -1},
        {"0x100000000,0x100000001", 4, -1},
        {"0x80001000 , 0x80002000", 4, 1},
        {"1000", 4, -1},
    };
    for (const Case &c : cases) {
        DebugTraceRange out[4] = {};
        EXPECT_EQ(psx_debug_parse_trace_ranges(c.text, out, c.capacity), c.want) << c.text;
    }
    // The array is larger than the capacity passed, so a write beyond it would show in out[1]. On
    // -2 the ranges that fitted are still stored.
    DebugTraceRange out[2] = {};
    EXPECT_EQ(psx_debug_parse_trace_ranges("0x1000,0x2000; 0x3000,0x3004", out, 1), -2);
    EXPECT_EQ(out[0].lo, 0x1000u);
    EXPECT_EQ(out[0].hi, 0x2000u);
    EXPECT_EQ(out[1].lo, 0u);
    // The top address bits are dropped on storing: 0x80001000 comes back as 0x1000.
    EXPECT_EQ(psx_debug_parse_trace_ranges("0x80001000,0x80002000", out, 1), 1);
    EXPECT_EQ(out[0].lo, 0x1000u);
    EXPECT_EQ(psx_debug_parse_trace_ranges(nullptr, out, 1), -1);
    EXPECT_EQ(psx_debug_parse_trace_ranges("1,2", nullptr, 1), -1);
    EXPECT_EQ(psx_debug_parse_trace_ranges("1,2", out, -1), -1);
}

}  // namespace
