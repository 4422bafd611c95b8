// Inside the manifest reader (ModPackageManager::read_manifest): the value
// grammars of manifest.toml, the encodings and predicates by name, the
// encodability test of an option's range, the LUI/ORI guard test, the
// conditions of one entry, and the two halves of the reading, which the
// tests reach too. A broken rule throws ModManifestError with the
// user-facing message; the TOML library's own errors pass through as they
// are; read_manifest turns either into the one-line error text.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "config/toml_access.h"
#include "modpkg/mod_package_manager.h"

namespace TolvaneV4 {

// A manifest rule that does not hold; what() is the message.
class ModManifestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Largest manifest read: hand-written files are a few kilobytes, and the
// TOML library's tree of a large file takes many times its size.
inline constexpr size_t kModManifestLimit = 1048576;

// Throws ModManifestError with the message.
[[noreturn]] void mod_manifest_fail(const std::string &message);

// 1 to 96 bytes of a-z, 0-9, ".", "_" and "-", not starting or ending in ".".
bool valid_id(std::string_view text);

// Exactly 64 lowercase hex digits.
bool valid_sha256(std::string_view text);

// Hex digit pairs (either case) after removing every "_" and blank anywhere;
// false for an odd count or another character, out then untouched. An empty
// text gives no bytes.
bool parse_hex_bytes(std::string_view text, ModBytes &out);

// "u8", "u16le", "u32le", "mips_lui_ori_u32" exactly; false otherwise.
bool parse_value_encoding(std::string_view text, ModValueEncoding &out);
// "eq", "ne", "lt", "le", "gt", "ge" exactly; false otherwise.
bool parse_integer_predicate_op(std::string_view text, ModIntegerPredicateOp &out);

// Bytes an encoding writes: 1, 2, 4, or 8 for the LUI/ORI pair.
size_t mod_encoding_width(ModValueEncoding encoding);

// Every value min..max plus the addend fits the encoding: no signed
// overflow, not negative, at most the encoding's largest value.
bool option_range_fits_encoding(int64_t min, int64_t max, ModValueEncoding encoding, int64_t addend);

// The 8 bytes at bytes are a LUI on a non-zero register (source field 0)
// followed by an ORI of that register into itself, little-endian words.
bool mod_linked_lui_ori(const uint8_t *bytes);

// The option of the feature with that id when it is an integer option, else
// null.
const ModOption *mod_manifest_integer_option(const ModPackage &package, const std::string &feature_id,
                                             const std::string &option_id);

// when_option, when_value and the when table of one entry into out,
// checked against the options of feature_id; context is the entry's word
// ("patch", "overlay", "plugin", "requirement", "derived_disc") leading the
// messages.
void read_conditions(const TomlValue &table, const ModPackage &package, const std::string &feature_id,
                     ModConditions &out, const char *context);

// The package keys, [[target]], [[dependency]], conflicts, [[feature]] and
// [[option]] (mod_manifest.cpp), then the tables after the options
// (mod_manifest_tables.cpp), each in file order; feature_style says the
// manifest has a feature key.
void mod_manifest_read_head(const TomlValue &root, const std::filesystem::path &path, ModPackage &out,
                            bool &feature_style);
void mod_manifest_read_tables(const TomlValue &root, ModPackage &out, bool feature_style);

}  // namespace TolvaneV4
