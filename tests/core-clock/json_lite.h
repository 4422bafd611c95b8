// A small strict JSON parser for the report tests: the whole grammar of
// RFC 8259 (objects, arrays, strings with escapes, numbers, literals), no
// extensions. parse() fails on anything else, so a report that is not valid
// JSON fails the test that reads it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

struct JsonValue {
    enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
    bool boolean = false;
    double number = 0;
    std::string text;  // strings; for numbers, the literal as written
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;
    std::vector<std::string> keys;  // the object's keys in the order written

    bool has(const std::string &key) const { return kind == kObject && members.count(key); }
    const JsonValue &operator[](const std::string &key) const;
    const JsonValue &operator[](size_t index) const;
};

// Parses text; on failure returns false with the reason and byte offset in error.
bool json_parse(const std::string &text, JsonValue *out, std::string *error);
