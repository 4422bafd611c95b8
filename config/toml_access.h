// The one door to the TOML library for every configuration reader (game.toml,
// settings.toml, game_options.toml, BIOS profiles): parse a file, look keys
// up, read typed values, test types. Only toml_access.cpp includes the
// library, so its version and its API live in that one file.
//
// Errors keep the library's own exceptions and texts: a missing required key,
// a value of another type or a key looked up in something that is not a table
// throws the library's error, whose message names the key and the place in the
// file. A file that cannot be read throws std::runtime_error naming the file;
// a syntax error throws TomlSyntaxError carrying the library's text, and so
// does a document nested more than 64 levels deep (refused before the
// library's recursive parser sees it). A file over the size a caller allows
// throws TomlFileTooLarge before any byte is parsed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace TolvaneV4 {

// A file that is not valid TOML; what() is the library's error text (or the
// depth refusal, with its line).
class TomlSyntaxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file larger than the limit given to TomlDocument::parse_file.
class TomlFileTooLarge : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A read-only view of one value of a parsed document, valid while the
// document lives.
class TomlValue {
public:
    bool is_table() const;
    bool is_array() const;
    bool is_string() const;
    bool is_integer() const;
    bool is_boolean() const;
    bool is_float() const;

    // Tables. contains, at and find throw the library's type error when this
    // value is not a table; at throws its key error when the key is absent.
    bool contains(std::string_view key) const;
    TomlValue at(std::string_view key) const;
    std::optional<TomlValue> find(std::string_view key) const;
    // A sub-table: absent gives nullopt, a key of another type the library's
    // type error.
    std::optional<TomlValue> find_table(std::string_view key) const;
    // The keys of a table in byte order (the library's type error for
    // another value).
    std::vector<std::string> keys() const;

    // Arrays: the library's type error when this value is not an array.
    size_t size() const;
    TomlValue operator[](size_t index) const;

    // Scalars: the library's type error for another type. Integers are
    // 64-bit signed; an integer is not a float.
    const std::string &as_string() const;
    int64_t as_integer() const;
    bool as_boolean() const;
    double as_float() const;

private:
    friend class TomlDocument;
    explicit TomlValue(const void *value) : value_(value) {}
    const void *value_;
};

// A parsed file. Parsing reads the whole file first, so a folder or an
// unreadable file is refused by name before the library sees any byte.
class TomlDocument {
public:
    static TomlDocument parse_file(const std::filesystem::path &path);
    // The same, refusing with TomlFileTooLarge a file of more than max_bytes
    // (read no further than one byte past the limit).
    static TomlDocument parse_file(const std::filesystem::path &path, size_t max_bytes);
    // Text parsed as if it were the named file (the name appears in errors).
    static TomlDocument parse_text(std::string_view text, const std::string &name);

    TomlValue root() const;

private:
    std::shared_ptr<const void> value_;
};

// Typed reads of a value: std::string, int64_t, bool, double or TomlValue.
template <class T> T toml_as(const TomlValue &value);
template <> std::string toml_as<std::string>(const TomlValue &value);
template <> int64_t toml_as<int64_t>(const TomlValue &value);
template <> bool toml_as<bool>(const TomlValue &value);
template <> double toml_as<double>(const TomlValue &value);
template <> TomlValue toml_as<TomlValue>(const TomlValue &value);

// A required key of a table: the library's error when absent or mistyped.
template <class T> T toml_find(const TomlValue &table, std::string_view key) {
    return toml_as<T>(table.at(key));
}

// An optional key: the fallback when absent, the library's type error when it
// is present with another type (a mistyped key is never silently defaulted).
template <class T> T toml_find_or(const TomlValue &table, std::string_view key, T fallback) {
    std::optional<TomlValue> value = table.find(key);
    return value ? toml_as<T>(*value) : fallback;
}

// A lenient key: the fallback when absent and when present with another
// type, silently.
template <class T> T toml_find_lenient(const TomlValue &table, std::string_view key, T fallback) {
    std::optional<TomlValue> value = table.find(key);
    if (!value) return fallback;
    bool fits = false;
    if constexpr (std::is_same_v<T, std::string>) fits = value->is_string();
    else if constexpr (std::is_same_v<T, int64_t>) fits = value->is_integer();
    else if constexpr (std::is_same_v<T, bool>) fits = value->is_boolean();
    else if constexpr (std::is_same_v<T, double>) fits = value->is_float();
    else static_assert(std::is_same_v<T, std::string>, "a scalar type");
    return fits ? toml_as<T>(*value) : fallback;
}

// A message of the library (or of the access layer) as one line: each line
// trimmed, blank lines and the excerpt's bare "|" gutters dropped, the rest
// joined with single spaces and other control bytes shown as '?'. The
// summary, the " --> file:line:column" place and the excerpt with the key
// stay in it.
std::string toml_message_line(std::string_view message);

} // namespace TolvaneV4
