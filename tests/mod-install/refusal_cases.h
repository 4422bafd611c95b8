// The malformed archives of the refusal tests, each with the message its
// installation must give; the archive fuzz target's seeds come from here
// too.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/mod-install/install_support.h"

namespace mod_install {

// Builds faulty archives and pairs each with the exact error text expected for it. The helpers add
// entries to a ZipWriter and may override single header fields, while put16 and get32 work on
// finished bytes, in the little-endian order that ZIP uses. refusals() gathers the cases as name,
// archive function and message: an archive is built when its function is called, but the expected
// texts are ready as soon as the list is. Some rows sit just inside a limit and must be refused by
// a later check, so the messages also pin down the order of the checks.
inline void put16(Bytes &b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The top byte is widened before its shift, because a byte promotes to int and a value of 0x80 or
// more would reach the sign bit.
inline uint32_t get32(const Bytes &b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// The archive with manifest.toml and one more entry.
inline Bytes with_manifest(ZipWriterEntry entry, const std::string &manifest_text = manifest()) {
    ZipWriter zip;
    // A good manifest goes in so that the refusal comes from the other entry and not from a
    // missing manifest.toml.
    zip.add(ZipWriterEntry::text("manifest.toml", manifest_text));
    zip.add(std::move(entry));
    return zip.bytes();
}

// Adds no manifest of its own, so the rows about a missing or misplaced manifest.toml use it, even
// with an empty list.
inline Bytes only(std::vector<ZipWriterEntry> entries) {
    ZipWriter zip;
    for (ZipWriterEntry &e : entries) zip.add(std::move(e));
    return zip.bytes();
}

// Writes the folders "0/" to "4095/", always 4096 of them, and then overrides the announced count.
// With 4097 the entries are the same, so the count alone decides between the two messages.
inline Bytes many_folders(uint16_t announced) {
    ZipWriter zip;
    for (int i = 0; i < 4096; ++i) {
        std::string name = std::to_string(i);
        name += '/';
        zip.add(ZipWriterEntry::folder(name));
    }
    zip.records = announced;
    return zip.bytes();
}

// Both entries are empty and only claim their sizes, so the total limit is tested without large
// data. 0x8000000 twice is 0x10000000, or 256 MiB, which passes; one byte more is refused. The
// passing pair then fails for its missing manifest, before its claimed sizes are held against the
// empty payloads.
inline Bytes announced_sizes(uint32_t first, uint32_t second) {
    ZipWriterEntry a = ZipWriterEntry::text("a.bin", "").stored(), b = ZipWriterEntry::text("b.bin", "").stored();
    a.uncompressed_size = first;
    b.uncompressed_size = second;
    return only({a, b});
}

// The reader's reason for a manifest text, without the path in front.
inline std::string reader_reason(const std::string &text) {
    ScratchDir dir("mod_install_reason");
    const std::string path = dir.file("manifest.toml");
    mod_catalog_tree::write_text(path, text);
    TolvaneV4::ModPackage package;
    std::string error;
    // The bracketed texts stand in for a reason when the reader accepts the text or leaves out the
    // path, so the row using it fails with a visible hint.
    if (TolvaneV4::ModPackageManager::read_manifest(path, package, &error)) return "(read)";
    // The 2 covers the colon and space. This test also guards the substr below, since an error
    // shorter than the prefix can't compare equal.
    if (error.compare(0, path.size() + 2, path + ": ") != 0) return "(no path in front) " + error;
    return error.substr(path.size() + 2);
}

struct Refusal {
    const char *name;
    // A function, so each archive is made only when its case runs.
    std::function<Bytes()> archive;
    // Compared whole with the installer's error, so it must match to the last character.
    std::string message;
};

// The expected texts assume the folder made by ModsRoot: the row for an installed version counts
// on old 2.0.0 being there already. The two rows with odd versions expect a path error, because
// the version, like an entry name, becomes part of a path.
inline std::vector<Refusal> refusals() {
    const std::string long_name(513, 'n');
    // The expected text for this version is asked of the manifest reader itself, so the row checks
    // that the installer passes the reason on without the path.
    const std::string broken = manifest("demo", "one.two");
    std::vector<Refusal> list = {
        {"21 bytes", [] { return Bytes(21, 'P'); }, "not a ZIP archive"},
        {"22 zero bytes", [] { return Bytes(22, 0); }, "ZIP end record is missing"},
        {"end record one byte beyond the search",
         [] {
             ZipWriter zip;
             zip.add(ZipWriterEntry::text("manifest.toml", manifest()));
             // A comment length is 16 bits, so 65535 is the longest. With the extra trailing byte
             // the 22-byte end record starts 65558 bytes from the end, one further than any valid
             // archive needs.
             zip.comment = std::string(65535, 'c');
             zip.trailing = {'c'};
             return zip.bytes();
         },
         "ZIP end record is missing"},
        {"4096 records pass the count", [] { return many_folders(4096); },
         "archive root does not contain manifest.toml"},
        {"4097 records", [] { return many_folders(4097); }, "ZIP central directory is invalid"},
        {"directory past the end",
         [] {
             ZipWriter zip;
             zip.add(ZipWriterEntry::text("manifest.toml", manifest()));
             // One record for this name takes 46 + 13 = 59 bytes and the end record 22, so 1000
             // bytes from the directory's start run beyond the file.
             zip.directory_size = 1000;
             return zip.bytes();
         },
         "ZIP central directory is invalid"},
        {"bad record signature",
         [] {
             ZipWriter zip;
             zip.add(ZipWriterEntry::text("manifest.toml", manifest()));
             zip.directory_offset = 0;  // a local header
             return zip.bytes();
         },
         "ZIP entry record is invalid"},
        {"encryption bit",
         [] {
             ZipWriterEntry e = ZipWriterEntry::text("x.bin", "secret");
             // Bit 0 of the flags marks encryption; the data stays plain, as the flag alone must
             // be enough.
             e.flags = 1;
             return with_manifest(e);
         },
         "encrypted ZIP entries are not supported"},
        {"method 12",
         [] {
             ZipWriterEntry e = ZipWriterEntry::text("x.bin", "bzip2");
             e.method = 12;
             // These bytes needn't be a valid stream: the method has to be refused before any
             // decoding.
             e.payload = Bytes{1, 2, 3};
             return with_manifest(e);
         },
         "ZIP compression method is not supported"},
        {"truncated name",
         [] {
             Bytes b = only({ZipWriterEntry::text("manifest.toml", manifest())});
             // With no comment the end record is the last 22 bytes, and the directory's offset is
             // at byte 16 of it. Byte 28 of a directory record holds the name length, which now
             // claims 65535 bytes.
             const size_t directory = get32(b, b.size() - 22 + 16);
             put16(b, directory + 28, 0xFFFF);
             return b;
         },
         "ZIP entry name is truncated"},
        {"only sub/manifest.toml", [] { return only({ZipWriterEntry::text("sub/manifest.toml", manifest())}); },
         "archive root does not contain manifest.toml"},
        {"manifest.toml as a folder", [] { return only({ZipWriterEntry::folder("manifest.toml/")}); },
         "archive root does not contain manifest.toml"},
        {"no records", [] { return only({}); }, "archive root does not contain manifest.toml"},
        {"sizes summing to exactly the limit", [] { return announced_sizes(0x8000000, 0x8000000); },
         "archive root does not contain manifest.toml"},
        {"sizes one byte past the limit", [] { return announced_sizes(0x8000000, 0x8000001); },
         "expanded archive exceeds the size limit"},
        {"bad local header",
         [] {
             ZipWriterEntry e = ZipWriterEntry::text("x.bin", "data");
             e.local_signature = 0x08074B50;
             return with_manifest(e);
         },
         "ZIP local entry is invalid"},
        {"local header past the end",
         [] {
             ZipWriterEntry e = ZipWriterEntry::text("x.bin", "data");
             e.local_offset = 0x7FFFFFF0;
             return with_manifest(e);
         },
         "ZIP local entry is invalid"},
        {"payload past the end",
         [] {
             ZipWriterEntry e = ZipWriterEntry::text("x.bin", "data").stored();
             // Both sizes are raised alike, to 1 MiB, so the check for unequal stored sizes can't
             // fire in place of the payload check.
             e.compressed_size = 0x100000;
             e.uncompressed_size = 0x100000;
             return with_manifest(e);
         },
         "ZIP entry payload is invalid"},
        {"stored entry with two sizes",
         [] {
             ZipWriterEntry e = ZipWriterEntry::text("x.bin", "data").stored();
             // The payload is 4 bytes, and a stored entry must have equal sizes.
             e.uncompressed_size = 5;
             return with_manifest(e);
         },
         "stored ZIP entry has inconsistent size"},
        {"corrupted stored byte",
         [] {
             ZipWriterEntry e = ZipWriterEntry::text("x.bin", "data").stored();
             // Still four bytes long, so the sizes agree and only the checksum can tell.
             e.payload = Bytes{'d', 'a', 't', 'b'};
             return with_manifest(e);
         },
         "ZIP entry checksum failed: x.bin"},
        {"corrupted deflate CRC",
         [] {
             ZipWriterEntry e = ZipWriterEntry::bytes("x.bin", text_bytes(3000));
             e.crc = 0x12345678;
             return with_manifest(e);
         },
         "ZIP entry checksum failed: x.bin"},
        {"broken manifest", [broken] { return only({ZipWriterEntry::text("manifest.toml", broken)}); },
         reader_reason(broken)},
        {"only developer features",
         [] {
             return only({ZipWriterEntry::text("manifest.toml", mod_catalog_tree::head("demo", "1.0.0") +
                                                                     mod_catalog_tree::feature("d", false, "developer"))});
         },
         "this package contains only developer-channel features, which are not available in this build"},
        {"version with a slash",
         [] { return only({ZipWriterEntry::text("manifest.toml", manifest("demo", "1.0.0-a/b"))}); },
         "unsafe ZIP path: 1.0.0-a/b"},
        {"version with a control character",
         [] { return only({ZipWriterEntry::text("manifest.toml", manifest("demo", "1.0.0-a\\u0001b"))}); },
         "unsafe ZIP path: 1.0.0-a\x01" "b"},
        {"a version already installed",
         [] { return only({ZipWriterEntry::text("manifest.toml", manifest("old", "2.0.0"))}); },
         "package version is already installed"},
        {"a link entry",
         [] {
             ZipWriterEntry e = ZipWriterEntry::text("link", "/etc/passwd").stored();
             // The upper 16 bits hold the Unix mode: 0120000 marks a symbolic link and 0777 its
             // permissions.
             e.external = 0120777u << 16;
             return with_manifest(e);
         },
         "unsafe ZIP path: link"},
    };
    // The length passed for "a\0b" matters: without it the string would end at the null byte and
    // become the harmless name "a".
    const std::string unsafe[] = {"/etc/x", "\\evil", "Z:x", "../x", "a/../../x", long_name,
                                  std::string("a\0b", 3), "a\nb", "./", "a//", "."};
    for (const std::string &name : unsafe) {
        std::string shown = name;
        // The message shows the name after backslashes have become slashes, so "\evil" is reported
        // as "/evil".
        for (char &c : shown)
            if (c == '\\') c = '/';
        // Captures a copy of the name, since the array is gone by the time the caller runs the
        // function.
        list.push_back({"unsafe name", [name] { return with_manifest(ZipWriterEntry::text(name, "x")); },
                        "unsafe ZIP path: " + shown});
    }
    return list;
}

}  // namespace mod_install
