// The ROM patch engine (see ips_patch.h): format detection, the IPS and
// IPS32 applier with its growing working image, and the BPS applier with
// its footer checks, numbers, actions and cursors. Every read of the patch
// and the source is checked against its end before it is made.
#include "launcher/ips_patch.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "launcher/vorlinui_digests.h"

namespace {

constexpr uint64_t kFirstCapacity = 4096;
constexpr uint64_t kBpsFooter = 12;       // source, target and patch CRC-32s
constexpr int kBpsNumberBytes = 10;       // a 64-bit number needs at most ten
constexpr uint64_t kSignedMax = uint64_t(INT64_MAX);

std::atomic<uint64_t> s_image_limit{ROM_PATCH_IMAGE_LIMIT};

bool over_limit(uint64_t bytes) {
    const uint64_t limit = s_image_limit.load(std::memory_order_relaxed);
    return limit && bytes > limit;
}

bool starts_with(const uint8_t *data, uint64_t size, const char *magic) {
    const size_t n = std::strlen(magic);
    return data && size >= n && std::memcmp(data, magic, n) == 0;
}

uint32_t le32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// ---- IPS ------------------------------------------------------------------------------------

// The working image: its bytes, their count and the block's capacity.
struct Image {
    uint8_t *data = nullptr;
    uint64_t length = 0, capacity = 0;

    ~Image() { std::free(data); }

    // The first block: exactly n bytes.
    bool allocate(uint64_t n) {
        if (over_limit(n)) return false;
        data = static_cast<uint8_t *>(std::malloc(size_t(n)));
        capacity = data ? n : 0;
        return data != nullptr;
    }

    // Capacity for end bytes, doubling; false when the block cannot grow.
    bool reserve(uint64_t end) {
        if (end <= capacity) return true;
        uint64_t want = capacity ? capacity : kFirstCapacity;
        while (want < end) {
            if (want > UINT64_MAX / 2) return false;
            want *= 2;
        }
        if (over_limit(want)) {
            // The doubled block may pass the limit while the image itself does not.
            if (over_limit(end)) return false;
            want = s_image_limit.load(std::memory_order_relaxed);
        }
        uint8_t *grown = static_cast<uint8_t *>(std::realloc(data, size_t(want)));
        if (!grown) return false;
        data = grown;
        capacity = want;
        return true;
    }

    // Bytes [0, end) exist, the new ones zero.
    bool extend(uint64_t end) {
        if (!reserve(end)) return false;
        if (end > length) {
            std::memset(data + length, 0, size_t(end - length));
            length = end;
        }
        return true;
    }

    uint8_t *release() {
        uint8_t *out = data;
        data = nullptr;
        return out;
    }
};

uint64_t big_endian(const uint8_t *p, int width) {
    uint64_t v = 0;
    for (int i = 0; i < width; ++i) v = v << 8 | p[i];
    return v;
}

// ---- BPS ------------------------------------------------------------------------------------

// A reader of the patch's numbers and bytes up to the footer.
struct BpsReader {
    const uint8_t *patch;
    uint64_t pos, end;  // end: where the footer begins

    // A number: seven bits a byte, the last byte marked by bit 7, each
    // continuation adding the next shift. False past ten bytes, on a carry
    // out of 64 bits, or at the footer.
    bool number(uint64_t *out) {
        uint64_t value = 0, shift = 1;
        for (int count = 1;; ++count) {
            if (count > kBpsNumberBytes || pos >= end) return false;
            const uint8_t x = patch[pos++];
            uint64_t part;
            if (__builtin_mul_overflow(uint64_t(x & 0x7F), shift, &part) ||
                __builtin_add_overflow(value, part, &value))
                return false;
            if (x & 0x80) break;
            if (__builtin_mul_overflow(shift, uint64_t(128), &shift) || __builtin_add_overflow(value, shift, &value))
                return false;
        }
        *out = value;
        return true;
    }

    uint64_t left() const { return end - pos; }
};

// A copy cursor moved by a signed step (bit 0 of m the sign, the rest the
// magnitude); false when it would go negative or past the signed range.
bool move_cursor(uint64_t *cursor, uint64_t m) {
    const uint64_t magnitude = m >> 1;
    if (m & 1) {
        if (magnitude > *cursor) return false;
        *cursor -= magnitude;
    } else {
        if (magnitude > kSignedMax - *cursor) return false;
        *cursor += magnitude;
    }
    return true;
}

// The actions into out (target_size bytes); true when they fill it.
bool bps_actions(BpsReader &r, const uint8_t *source, uint64_t source_size, uint8_t *out, uint64_t target_size) {
    uint64_t written = 0, source_cursor = 0, target_cursor = 0;
    while (written < target_size) {
        uint64_t n;
        if (!r.number(&n)) return false;
        const uint64_t length = (n >> 2) + 1;
        if (length > target_size - written) return false;
        switch (n & 3) {
        case 0:  // source read: the source's bytes at the output position
            if (written + length > source_size) return false;
            std::memcpy(out + written, source + written, size_t(length));
            break;
        case 1:  // target read: the patch's next bytes
            if (length > r.left()) return false;
            std::memcpy(out + written, r.patch + r.pos, size_t(length));
            r.pos += length;
            break;
        case 2: {  // source copy from the source cursor
            uint64_t m;
            if (!r.number(&m) || !move_cursor(&source_cursor, m)) return false;
            if (source_cursor > source_size || length > source_size - source_cursor) return false;
            for (uint64_t i = 0; i < length; ++i) out[written + i] = source[source_cursor++];
            break;
        }
        default: {  // target copy from the output already written, byte by byte
            uint64_t m;
            if (!r.number(&m) || !move_cursor(&target_cursor, m)) return false;
            // The cursor stays behind the output position as both advance, so
            // a copy that overlaps its own output repeats a pattern.
            if (target_cursor >= written) return false;
            for (uint64_t i = 0; i < length; ++i) out[written + i] = out[target_cursor++];
            break;
        }
        }
        written += length;
    }
    return true;
}

}  // namespace

extern "C" {

void rom_patch_limit_image(uint64_t bytes) { s_image_limit.store(bytes, std::memory_order_relaxed); }

int ips_detect_format(const uint8_t *patch, uint64_t patch_size) {
    if (!patch || patch_size < 4) return IPS_FORMAT_NONE;
    if (starts_with(patch, patch_size, "PATCH")) return IPS_FORMAT_IPS;
    if (starts_with(patch, patch_size, "IPS32")) return IPS_FORMAT_IPS32;
    if (starts_with(patch, patch_size, "BPS1")) return IPS_FORMAT_BPS;
    return IPS_FORMAT_NONE;
}

int ips_apply(const uint8_t *source, uint64_t source_size, const uint8_t *patch, uint64_t patch_size,
              uint8_t **out_data, uint64_t *out_size) {
    if (!out_data || !out_size || (!source && source_size) || !patch || patch_size < 5) return 0;
    const bool wide = starts_with(patch, patch_size, "IPS32");
    if (!wide && !starts_with(patch, patch_size, "PATCH")) return 0;
    // The terminator is as long as a record's offset.
    const int width = wide ? 4 : 3;
    const char *terminator = wide ? "EEOF" : "EOF";
    if (patch_size < uint64_t(5 + width)) return 0;

    Image image;
    // A copy of the source as large as the source; 4 KiB for an empty one.
    if (!image.allocate(source_size ? source_size : kFirstCapacity)) return 0;
    if (source_size) std::memcpy(image.data, source, size_t(source_size));
    image.length = source_size;

    uint64_t pos = 5;
    for (;;) {
        const uint64_t left = patch_size - pos;
        if (left < uint64_t(width) || std::memcmp(patch + pos, terminator, size_t(width)) == 0) break;
        if (left < uint64_t(width) + 2) return 0;
        const uint64_t offset = big_endian(patch + pos, width);
        const uint64_t size = big_endian(patch + pos + width, 2);
        pos += uint64_t(width) + 2;
        if (size > 0) {
            if (size > patch_size - pos) return 0;
            const uint64_t end = offset + size;
            if (!image.extend(end)) return 0;
            std::memcpy(image.data + offset, patch + pos, size_t(size));
            pos += size;
        } else {
            if (patch_size - pos < 3) return 0;
            const uint64_t count = big_endian(patch + pos, 2);
            const uint8_t fill = patch[pos + 2];
            pos += 3;
            // A run of 0 still extends the image up to its offset.
            const uint64_t end = offset + count;
            if (!image.extend(end)) return 0;
            if (count) std::memset(image.data + offset, fill, size_t(count));
        }
    }
    *out_size = image.length;
    *out_data = image.release();
    return 1;
}

int bps_apply(const uint8_t *source, uint64_t source_size, const uint8_t *patch, uint64_t patch_size,
              uint8_t **out_data, uint64_t *out_size) {
    if (!out_data || !out_size || (!source && source_size) || !patch || patch_size <= 18 ||
        !starts_with(patch, patch_size, "BPS1"))
        return 0;
    const uint8_t *footer = patch + patch_size - kBpsFooter;
    if (vorlinui_crc32_compute(patch, patch_size - 4) != le32(footer + 8)) return 0;
    if (vorlinui_crc32_compute(source, source_size) != le32(footer)) return 0;

    BpsReader r{patch, 4, patch_size - kBpsFooter};
    uint64_t declared_source, target_size, metadata;
    if (!r.number(&declared_source) || !r.number(&target_size) || !r.number(&metadata)) return 0;
    if (declared_source != source_size || metadata > r.left()) return 0;
    r.pos += metadata;

    if (over_limit(target_size ? target_size : 1)) return 0;
    uint8_t *out = static_cast<uint8_t *>(std::malloc(target_size ? size_t(target_size) : 1));
    if (!out) return 0;
    if (!bps_actions(r, source, source_size, out, target_size) || r.pos != r.end ||
        vorlinui_crc32_compute(out, target_size) != le32(footer + 4)) {
        std::free(out);
        return 0;
    }
    *out_data = out;
    *out_size = target_size;
    return 1;
}

int rom_patch_apply(const uint8_t *source, uint64_t source_size, const uint8_t *patch, uint64_t patch_size,
                    uint8_t **out_data, uint64_t *out_size) {
    if (starts_with(patch, patch_size, "BPS1"))
        return bps_apply(source, source_size, patch, patch_size, out_data, out_size);
    return ips_apply(source, source_size, patch, patch_size, out_data, out_size);
}

}  // extern "C"
