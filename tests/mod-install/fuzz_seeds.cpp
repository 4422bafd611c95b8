// Writes the seeds of the two fuzz targets: for the decoder, zlib's streams
// at several levels and strategies and the bit writer's streams, each
// behind its four-byte expected size; for installation, every archive of
// the refusal table, a good archive from the ZIP writer and one made by
// Info-ZIP zip.
//   mod_install_fuzz_seeds OUTPUT_DIR
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/mod-install/refusal_cases.h"
#include "tests/support/deflate_bit_writer.h"

using namespace mod_install;
namespace fs = std::filesystem;

namespace {

void put(const fs::path &file, const Bytes &bytes) { write_bytes(file, bytes); }

// Puts the stream behind its size in the layout the decoder's fuzz target reads, low byte first:
// 3000 is 0x0BB8 and gives B8 0B 00 00. The target takes the number modulo 1 MiB + 1, so a size up
// to 1 MiB comes through unchanged.
Bytes sized(size_t size, const Bytes &stream) {
    Bytes b(4 + stream.size());
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(size >> (8 * i));
    std::copy(stream.begin(), stream.end(), b.begin() + 4);
    return b;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mod_install_fuzz_seeds OUTPUT_DIR\n");
        return 2;
    }
    const fs::path out = argv[1];
    const fs::path inflate = out / "mod_inflate", archive = out / "mod_archive";
    // Everything under OUTPUT_DIR is deleted first, so that seeds of an earlier run do not linger;
    // the folder must hold nothing else of value.
    fs::remove_all(out);
    fs::create_directories(inflate);
    fs::create_directories(archive);

    // Five contents, three levels and four strategies give 60 files, zlib-0 to zlib-59.
    int n = 0;
    const Bytes contents[] = {{}, text_bytes(3000), random_bytes(2000, 5), Bytes(5000, 0), text_bytes(40000, 3)};
    for (const Bytes &c : contents)
        for (int level : {0, 1, 9})
            for (int strategy : {Z_DEFAULT_STRATEGY, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED})
                put(inflate / ("zlib-" + std::to_string(n++)), sized(c.size(), zlib_deflate_raw(c, level, strategy)));
    DeflateBitWriter fixed;
    fixed.fixed_block(true);
    for (int i = 0; i < 300; ++i) fixed.literal(static_cast<uint8_t>(i * 13));
    // Distance 300 reaches back to the very first literal, the farthest that is valid here; the
    // next match overlaps itself, repeating the last byte three times.
    fixed.match(258, 300);
    fixed.match(3, 1);
    fixed.end_of_block();
    put(inflate / "writer-fixed", sized(fixed.output().size(), fixed.bytes()));
    DeflateBitWriter stored;
    stored.stored_block(false, {});
    stored.stored_block(true, text_bytes(700));
    put(inflate / "writer-stored", sized(stored.output().size(), stored.bytes()));

    n = 0;
    for (const Refusal &r : refusals()) {
        const Bytes b = r.archive();
        // The number advances only when a seed is written, so an archive skipped for its size
        // leaves no gap, and the number is not the row in the table.
        if (b.size() <= (1u << 20)) put(archive / ("refusal-" + std::to_string(n++)), b);
    }
    ZipWriter good;
    good.add(ZipWriterEntry::folder("data/"));
    good.add(ZipWriterEntry::text("data/a.txt", "text").stored());
    good.add(ZipWriterEntry::bytes("data/b.bin", text_bytes(2000)).deflated(9));
    good.add(ZipWriterEntry::text("manifest.toml", manifest()));
    put(archive / "good", good.bytes());

    const fs::path src = out / "infozip-src";
    mod_catalog_tree::write_text(src / "manifest.toml", manifest("zipped", "1.0.0"));
    write_bytes(src / "payload/words.txt", text_bytes(5000));
    write_bytes(src / "payload/raw.bin", random_bytes(500, 2));
    // Changing into the folder first makes the entry names relative to it, with manifest.toml at
    // the root. The -n option stores .bin files uncompressed, so that raw.bin is a stored entry
    // beside the compressible words.txt.
    const std::string cmd = "cd '" + src.string() + "' && zip -q -r -n .bin '" + (archive / "infozip").string() + "' .";
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "mod_install_fuzz_seeds: zip failed\n");
        return 1;
    }
    // The source tree is no seed; only the two seed folders stay.
    fs::remove_all(src);
    return 0;
}
