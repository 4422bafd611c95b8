// Small text helpers of the start-up, and its reader of numeric
// environment variables.
#ifndef PSX_HOST_STARTUP_STRINGS_H
#define PSX_HOST_STARTUP_STRINGS_H

#include <cstdint>
#include <string>
#include <string_view>

// text without leading and trailing white space (space, tab, line feed,
// vertical tab, form feed, carriage return).
std::string trim_copy(std::string_view text);

// text with A-Z lowered / a-z raised; every other byte is kept, so UTF-8
// and other bytes above 127 pass unchanged.
std::string lower_copy(std::string text);
std::string uppercase_ascii(std::string text);

// The variable as an unsigned number with base detection ("0x" hexadecimal,
// a leading 0 octal, else decimal; trailing characters ignored, text that
// is no number reads 0, values past 32 bits clamp to 0xFFFFFFFF), or
// fallback when it is unset or empty.
uint32_t env_u32_or(const char *name, uint32_t fallback);

#endif
