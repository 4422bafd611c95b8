// Fuzz target: one input as a slot's thumbnail file, as its slot file and
// as a legacy slot file in the root of a scratch folder. The thumbnail is
// read back only when the input is a whole thumbnail with the exact
// header, and then pixel for pixel; the slot's compatibility check answers
// with a reason; the migration moves the legacy file into one of the two
// BIOS folders by its first 12 bytes, and then leaves the root alone.
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "state/savestate.h"
#include "tests/disc/fuzz_scratch.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kBios = 0x1234ABCDu, kEntry = 0x80010000u, kWordSum = 0x0BADF00Du;

uint32_t le32(const uint8_t *b) { return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24; }

void put(const fs::path &path, const uint8_t *data, size_t size) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    if (!f) discfuzz::broken("the scratch file could not be written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static discfuzz::Scratch scratch("fuzz_slot_files");
    const fs::path root = scratch.dir() / "root";
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(root / "scph1001");
    const std::string legacy = "state_80010000_slot04.pst";
    put(root / legacy, data, size);
    put(root / "scph1001" / "state_80010000_slot02.thumb", data, size);
    put(root / "scph1001" / "state_80010000_slot02.pst", data, size);

    savestate_reset_for_tests();
    savestate_set_disc_scope(0);
    savestate_configure(root.c_str(), kBios, kEntry, "scph1001", int(kWordSum));

    // The thumbnail: whole and with its header, or not at all.
    static uint32_t pixels[SAVESTATE_THUMB_W * SAVESTATE_THUMB_H];
    const bool whole = size == SAVESTATE_THUMB_BYTES && le32(data) == SAVESTATE_THUMB_MAGIC &&
                       le32(data + 4) == SAVESTATE_THUMB_W && le32(data + 8) == SAVESTATE_THUMB_H;
    const int read = savestate_read_thumb(2, pixels, SAVESTATE_THUMB_W, SAVESTATE_THUMB_H);
    if (read != (whole ? 1 : 0)) discfuzz::broken("a thumbnail was read that is not a whole one, or the reverse");
    if (read)
        for (size_t i = 0; i < SAVESTATE_THUMB_W * SAVESTATE_THUMB_H; ++i)
            if (pixels[i] != le32(data + 12 + 4 * i)) discfuzz::broken("a thumbnail pixel read back otherwise");

    // The slot file: an answer and a reason for a refusal.
    char reason[256] = "";
    if (!savestate_slot_compatible(2, reason, sizeof reason) && !reason[0])
        discfuzz::broken("a slot file was refused without a reason");

    // The legacy file went into exactly one BIOS folder.
    const bool openbios = size >= 12 && le32(data) == 0x50535842u && (le32(data + 4) == 7 || le32(data + 4) == 8) &&
                          le32(data + 8) == kWordSum;
    const fs::path moved = root / (openbios ? "openbios" : "scph1001") / legacy;
    if (fs::exists(root / legacy) || !fs::exists(moved)) discfuzz::broken("the legacy slot file was not sorted");
    if (fs::file_size(moved) != size) discfuzz::broken("the legacy slot file changed on its way");
    return 0;
}
