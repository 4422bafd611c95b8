// ZIP archives written byte by byte for the package archive tests: entries
// with chosen names, methods, flags, CRCs, both sizes, local-header offsets,
// "made by" host and external attributes; an archive comment and chosen
// record counts. Deflated data comes from zlib (raw, window 15, chosen
// level and strategy) or is given as it is (the bit writer's streams).
//
//   ZipWriter zip;
//   zip.add(ZipWriterEntry::text("manifest.toml", manifest));
//   zip.add(ZipWriterEntry::text("data/a.bin", bytes).stored());
//   std::vector<uint8_t> archive = zip.bytes();
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/zlib_raw.h"

struct ZipWriterEntry {
    std::string name;
    std::vector<uint8_t> data;  // the content the entry stands for
    uint16_t method = 8;
    int level = 6;
    int strategy = Z_DEFAULT_STRATEGY;
    uint16_t flags = 0;
    uint8_t host = 3;                     // Unix
    uint32_t external = 0100644u << 16;   // a regular file's mode
    std::optional<std::vector<uint8_t>> payload;  // the stored bytes as they are
    std::optional<uint32_t> crc, compressed_size, uncompressed_size, local_offset;
    std::optional<std::string> local_name;  // the local header's name
    std::optional<uint32_t> local_signature;

    static ZipWriterEntry bytes(std::string name, std::vector<uint8_t> data) {
        ZipWriterEntry e;
        e.name = std::move(name);
        e.data = std::move(data);
        return e;
    }
    static ZipWriterEntry text(std::string name, const std::string &content) {
        return bytes(std::move(name), std::vector<uint8_t>(content.begin(), content.end()));
    }
    static ZipWriterEntry folder(std::string name) {
        ZipWriterEntry e;
        e.name = std::move(name);
        e.method = 0;
        e.external = 040755u << 16;
        return e;
    }
    ZipWriterEntry &stored() {
        method = 0;
        return *this;
    }
    ZipWriterEntry &deflated(int lvl, int strat = Z_DEFAULT_STRATEGY) {
        method = 8;
        level = lvl;
        strategy = strat;
        return *this;
    }
    // A deflate entry whose stream is given (data: what it stands for).
    ZipWriterEntry &stream(std::vector<uint8_t> deflated_bytes) {
        method = 8;
        payload = std::move(deflated_bytes);
        return *this;
    }
};

class ZipWriter {
public:
    void add(ZipWriterEntry entry) { entries_.push_back(std::move(entry)); }
    std::string comment;
    std::optional<uint16_t> records;  // the end record's count, else the entries'
    std::optional<uint32_t> directory_size, directory_offset;
    std::vector<uint8_t> trailing;  // after the end record and its comment

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out, central;
        for (const ZipWriterEntry &e : entries_) {
            std::vector<uint8_t> payload;
            if (e.payload) payload = *e.payload;
            else if (e.method == 8) payload = zlib_deflate_raw(e.data, e.level, e.strategy);
            else payload = e.data;
            const uint32_t crc =
                e.crc ? *e.crc : static_cast<uint32_t>(crc32(0, e.data.data(), static_cast<uInt>(e.data.size())));
            const uint32_t csize = e.compressed_size ? *e.compressed_size : static_cast<uint32_t>(payload.size());
            const uint32_t usize = e.uncompressed_size ? *e.uncompressed_size : static_cast<uint32_t>(e.data.size());
            const uint32_t offset = static_cast<uint32_t>(out.size());
            const std::string &lname = e.local_name ? *e.local_name : e.name;
            u32(out, e.local_signature ? *e.local_signature : 0x04034B50);
            u16(out, 20);
            u16(out, e.flags);
            u16(out, e.method);
            u32(out, 0);  // time and date
            u32(out, crc);
            u32(out, csize);
            u32(out, usize);
            u16(out, static_cast<uint16_t>(lname.size()));
            u16(out, 0);
            out.insert(out.end(), lname.begin(), lname.end());
            out.insert(out.end(), payload.begin(), payload.end());

            u32(central, 0x02014B50);
            central.push_back(20);
            central.push_back(e.host);
            u16(central, 20);
            u16(central, e.flags);
            u16(central, e.method);
            u32(central, 0);
            u32(central, crc);
            u32(central, csize);
            u32(central, usize);
            u16(central, static_cast<uint16_t>(e.name.size()));
            u16(central, 0);  // extra
            u16(central, 0);  // comment
            u16(central, 0);  // disk
            u16(central, 0);  // internal attributes
            u32(central, e.external);
            u32(central, e.local_offset ? *e.local_offset : offset);
            central.insert(central.end(), e.name.begin(), e.name.end());
        }
        const uint32_t dir_offset = static_cast<uint32_t>(out.size());
        out.insert(out.end(), central.begin(), central.end());
        const uint16_t count = records ? *records : static_cast<uint16_t>(entries_.size());
        u32(out, 0x06054B50);
        u16(out, 0);
        u16(out, 0);
        u16(out, count);
        u16(out, count);
        u32(out, directory_size ? *directory_size : static_cast<uint32_t>(central.size()));
        u32(out, directory_offset ? *directory_offset : dir_offset);
        u16(out, static_cast<uint16_t>(comment.size()));
        out.insert(out.end(), comment.begin(), comment.end());
        out.insert(out.end(), trailing.begin(), trailing.end());
        return out;
    }

private:
    static void u16(std::vector<uint8_t> &b, uint32_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    }
    static void u32(std::vector<uint8_t> &b, uint32_t v) {
        u16(b, v & 0xFFFF);
        u16(b, v >> 16);
    }
    std::vector<ZipWriterEntry> entries_;
};
