// The guarded write of one patch in its three forms: a literal replacement,
// an integer option's value encoded into a copy of the guard, or the sparse
// fields that change bytes of the guard, and the encoding of a value.
#include <algorithm>

#include "modpkg/mod_package_internal.h"
#include "modpkg/mod_resolve_internal.h"

namespace TolvaneV4 {

namespace {

constexpr int64_t kU32Largest = 0xFFFFFFFF;

// The option's value plus the addend, when the value is a canonical integer
// and the sum does not overflow.
bool s_value_plus(const std::string &text, int64_t addend, int64_t &v) {
    int64_t value = 0;
    if (!parse_canonical_int64(text, value)) return false;
    return !__builtin_add_overflow(value, addend, &v);
}

// The guard bytes from offset on equal bytes; false too when they would run
// past the guard (the write is then refused as invalid later).
bool s_matches_guard(const ModBytes &guard, uint64_t offset, const uint8_t *bytes, size_t length) {
    if (offset > guard.size() || guard.size() - offset < length) return false;
    return std::equal(bytes, bytes + length, guard.begin() + static_cast<std::ptrdiff_t>(offset));
}

// The immediates of a LUI/ORI pair: the high halfword in bytes 0 and 1,
// the low halfword in bytes 4 and 5 (the low halfword of each little-endian
// instruction word).
void s_lui_ori_halves(int64_t v, uint8_t high[2], uint8_t low[2]) {
    const uint32_t u = static_cast<uint32_t>(v);
    high[0] = uint8_t(u >> 16);
    high[1] = uint8_t(u >> 24);
    low[0] = uint8_t(u);
    low[1] = uint8_t(u >> 8);
}

bool s_fail(std::vector<std::string> &errors, std::string message) {
    errors.push_back(std::move(message));
    return false;
}

bool s_replace_from(const ModPackage &package, const ModSelection &selection, const ModPatch &patch,
                    ModResolution::Write &write, std::vector<std::string> &errors) {
    const std::string &option_id = patch.replace_from_option;
    const std::string value = effective_option_value(package, selection, patch.feature, option_id);
    const ModOption *option = find_option(package, patch.feature, option_id);
    if (patch.omit_when_default && option != nullptr && value == option->default_value) return false;
    const std::string failure =
        package.id + "/" + patch.feature + ": could not encode replace_from option " + option_id;
    int64_t v = 0;
    if (!s_value_plus(value, patch.replace_from_addend, v)) return s_fail(errors, failure);
    write.replace = patch.expected;
    if (patch.replace_from_encoding == ModValueEncoding::mips_lui_ori_u32) {
        // The reader keeps the pair at offset 0 of an 8-byte guard.
        if (v < 0 || v > kU32Largest || write.replace.size() < 6) return s_fail(errors, failure);
        s_lui_ori_halves(v, &write.replace[0], &write.replace[4]);
    } else {
        ModBytes encoded;
        if (!encode_unsigned_value(patch.replace_from_encoding, v, encoded)) return s_fail(errors, failure);
        const uint64_t at = static_cast<uint64_t>(patch.replace_from_offset);
        if (patch.replace_from_offset < 0 || at > write.replace.size() || write.replace.size() - at < encoded.size())
            return s_fail(errors, failure);
        std::copy(encoded.begin(), encoded.end(), write.replace.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return !(write.replace == write.expected && !patch.omit_when_default);
}

bool s_sparse(const ModPackage &package, const ModSelection &selection, const ModPatch &patch,
              ModResolution::Write &write, std::vector<std::string> &errors) {
    std::vector<ModResolution::Write::Field> fields;
    auto keep = [&](uint64_t offset, const uint8_t *bytes, size_t length) {
        if (!s_matches_guard(patch.expected, offset, bytes, length)) fields.push_back({offset, ModBytes(bytes, bytes + length)});
    };
    for (const ModPatchField &field : patch.fields) {
        const uint64_t offset = static_cast<uint64_t>(field.offset);
        if (!field.replace.empty()) {
            keep(offset, field.replace.data(), field.replace.size());
            continue;
        }
        const std::string failure =
            package.id + "/" + patch.feature + ": could not encode sparse field option " + field.option;
        int64_t v = 0;
        if (!s_value_plus(effective_option_value(package, selection, patch.feature, field.option), field.addend, v))
            return s_fail(errors, failure);
        if (field.encoding == ModValueEncoding::mips_lui_ori_u32) {
            if (v < 0 || v > kU32Largest) return s_fail(errors, failure);
            uint8_t high[2], low[2];
            s_lui_ori_halves(v, high, low);
            keep(offset, high, 2);
            keep(offset + 4, low, 2);
            continue;
        }
        ModBytes encoded;
        if (!encode_unsigned_value(field.encoding, v, encoded)) return s_fail(errors, failure);
        keep(offset, encoded.data(), encoded.size());
    }
    if (fields.empty()) return false;
    std::stable_sort(fields.begin(), fields.end(),
                     [](const auto &a, const auto &b) { return a.offset < b.offset; });
    write.fields = std::move(fields);
    return true;
}

}  // namespace

bool encode_unsigned_value(ModValueEncoding encoding, int64_t value, ModBytes &out) {
    if (value < 0) return false;
    size_t width = 0;
    int64_t largest = 0;
    switch (encoding) {
    case ModValueEncoding::u8: width = 1, largest = 0xFF; break;
    case ModValueEncoding::u16le: width = 2, largest = 0xFFFF; break;
    case ModValueEncoding::u32le: width = 4, largest = kU32Largest; break;
    case ModValueEncoding::mips_lui_ori_u32: width = 8, largest = kU32Largest; break;
    default:
        if (value != 0) return false;
        out.clear();
        return true;
    }
    if (value > largest) return false;
    out.assign(width, 0);
    if (encoding == ModValueEncoding::mips_lui_ori_u32) return false;
    for (size_t i = 0; i < width; i++) out[i] = uint8_t(static_cast<uint64_t>(value) >> (8 * i));
    return true;
}

bool mod_resolve_patch_write(const ModPackage &package, const ModSelection &selection, const ModPatch &patch,
                             ModResolution::Write &write, std::vector<std::string> &errors) {
    write = ModResolution::Write();
    write.target = patch.target;
    write.address_or_offset = static_cast<uint64_t>(patch.address_or_offset);
    write.expected = patch.expected;
    write.package_id = package.id;
    write.feature_id = patch.feature;
    if (!patch.replace_from_option.empty()) return s_replace_from(package, selection, patch, write, errors);
    if (!patch.fields.empty()) return s_sparse(package, selection, patch, write, errors);
    write.replace = patch.replace;
    return true;
}

}  // namespace TolvaneV4
