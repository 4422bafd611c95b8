// The value grammars of manifest.toml (ids, SHA-256 texts, hex bytes), the
// encodings and integer predicates by name, the encodability of an option's
// range, the linked LUI/ORI guard, and the conditions of one entry.
#include <limits>

#include "modpkg/mod_manifest_internal.h"
#include "modpkg/mod_package_internal.h"

namespace TolvaneV4 {

namespace {

// Turns manifest text into checked values and reports trouble in two ways. The parsers and
// validity tests return false, and the parsers write their output only on success, so a caller
// keeps its old value after a failure. read_conditions instead throws through mod_manifest_fail,
// and relies on find_option and valid_option_value to check each condition against options already
// present in the package. The helpers for hex digits, blanks and little-endian words hold no
// state.
int s_hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool s_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Each byte is widened to uint32_t before its shift, because a promoted signed int could overflow
// when the top byte moves up 24 bits.
uint32_t s_word_le(const uint8_t *b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

}  // namespace

void mod_manifest_fail(const std::string &message) { throw ModManifestError(message); }

// The empty test must come first, since front() and back() need at least one character. Uppercase
// letters are refused, so two ids cannot differ by case alone.
bool valid_id(std::string_view text) {
    if (text.empty() || text.size() > 96) return false;
    if (text.front() == '.' || text.back() == '.') return false;
    for (char c : text) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// Lowercase digits only, which gives each digest a single spelling and lets texts be compared
// directly.
bool valid_sha256(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Separators are dropped before digits are paired, so "1 2_3F" gives the two bytes 0x12 and 0x3F.
// Text without digits succeeds with an empty result.
bool parse_hex_bytes(std::string_view text, ModBytes &out) {
    std::string digits;
    for (char c : text)
        if (c != '_' && !s_blank(c)) digits.push_back(c);
    // An odd count would leave the last digit without a partner and make digits[i + 1] below read
    // past the pairs.
    if (digits.size() % 2 != 0) return false;
    ModBytes bytes;
    bytes.reserve(digits.size() / 2);
    for (size_t i = 0; i < digits.size(); i += 2) {
        int high = s_hex_digit(digits[i]), low = s_hex_digit(digits[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes.push_back(uint8_t(high << 4 | low));
    }
    out = std::move(bytes);
    return true;
}

bool parse_value_encoding(std::string_view text, ModValueEncoding &out) {
    static const struct {
        const char *name;
        ModValueEncoding encoding;
    } names[] = {{"u8", ModValueEncoding::u8},
                 {"u16le", ModValueEncoding::u16le},
                 {"u32le", ModValueEncoding::u32le},
                 {"mips_lui_ori_u32", ModValueEncoding::mips_lui_ori_u32}};
    for (const auto &n : names) {
        if (text == n.name) {
            out = n.encoding;
            return true;
        }
    }
    return false;
}

bool parse_integer_predicate_op(std::string_view text, ModIntegerPredicateOp &out) {
    static const char *const names[] = {"eq", "ne", "lt", "le", "gt", "ge"};
    // The index is cast straight to the enum, so the order of names must match the enumerator
    // values 0 to 5. Adding a name also means raising the loop bound.
    for (int i = 0; i < 6; i++) {
        if (text == names[i]) {
            out = static_cast<ModIntegerPredicateOp>(i);
            return true;
        }
    }
    return false;
}

size_t mod_encoding_width(ModValueEncoding encoding) {
    switch (encoding) {
    case ModValueEncoding::u8: return 1;
    case ModValueEncoding::u16le: return 2;
    case ModValueEncoding::u32le: return 4;
    // Two 4-byte instruction words, although the value they carry is only 32 bits wide.
    case ModValueEncoding::mips_lui_ori_u32: return 8;
    }
    return 8;
}

// Tests only the two ends, so it relies on min <= max. For u8 with a maximum of 250, an addend of
// 5 reaches 255 and fits, while 6 reaches 256 and does not.
bool option_range_fits_encoding(int64_t min, int64_t max, ModValueEncoding encoding, int64_t addend) {
    int64_t low = 0, high = 0;
    if (__builtin_add_overflow(min, addend, &low) || __builtin_add_overflow(max, addend, &high)) return false;
    // The limit for both u32le and the LUI/ORI pair, which the branches below leave unchanged.
    int64_t largest = 0xFFFFFFFF;
    if (encoding == ModValueEncoding::u8) largest = 0xFF;
    else if (encoding == ModValueEncoding::u16le) largest = 0xFFFF;
    return low >= 0 && high <= largest;
}

// The caller must supply 8 readable bytes. The words 0x3C080000 and 0x35080000 pass: opcodes 15
// and 13, with register 8 written by the first and both read and written by the second.
bool mod_linked_lui_ori(const uint8_t *bytes) {
    // R3000A I-type words: opcode in bits 26-31, rs in 21-25, rt in 16-20.
    const uint32_t lui = s_word_le(bytes), ori = s_word_le(bytes + 4);
    const uint32_t lui_rt = (lui >> 16) & 31u;
    // LUI has no source register, so rs must be zero. Register 0 is refused as a target because
    // MIPS discards writes to it.
    if (lui >> 26 != 15u || ((lui >> 21) & 31u) != 0 || lui_rt == 0) return false;
    return ori >> 26 == 13u && ((ori >> 21) & 31u) == lui_rt && ((ori >> 16) & 31u) == lui_rt;
}

// A missing option and one of another type both give nullptr, so callers need a single test.
const ModOption *mod_manifest_integer_option(const ModPackage &package, const std::string &feature_id,
                                             const std::string &option_id) {
    const ModOption *option = find_option(package, feature_id, option_id);
    return option != nullptr && option->type == ModOptionType::integer ? option : nullptr;
}

void read_conditions(const TomlValue &table, const ModPackage &package, const std::string &feature_id,
                     ModConditions &out, const char *context) {
    const std::string word = context;
    out.clear();
    const std::string when_option = toml_find_or<std::string>(table, "when_option", "");
    const std::string when_value = toml_find_or<std::string>(table, "when_value", "");
    // An absent key reads as empty here, so an explicitly empty string counts as absent too.
    if (when_option.empty() != when_value.empty())
        mod_manifest_fail(word + " condition requires both when_option and when_value");
    if (!when_option.empty()) out[when_option] = when_value;
    if (std::optional<TomlValue> when = table.find_table("when")) {
        for (const std::string &key : when->keys()) {
            std::string value = toml_as<std::string>(when->at(key));
            auto it = out.find(key);
            // Repeating a condition in both forms is accepted when the values agree. With
            // when_option "mode" and when_value "a", a when table holding mode = "b" fails.
            if (it != out.end() && it->second != value) mod_manifest_fail(word + " has conflicting conditions for " + key);
            out[key] = std::move(value);
        }
    }
    // Checking after the merge covers both forms at once. Lookup uses feature_id, so a condition
    // can only name an option of its own feature.
    for (const auto &[option_id, value] : out) {
        const ModOption *option = find_option(package, feature_id, option_id);
        if (option == nullptr) mod_manifest_fail(word + " references unknown option");
        if (!valid_option_value(*option, value)) mod_manifest_fail(word + " condition has invalid option value");
    }
}

}  // namespace TolvaneV4
