// The cue-sheet scanner on any input: the bytes are written as a cue sheet
// and its data file looked up. A failure must be one of the two texts with
// an empty result; a success a path with the error text left empty.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "modrt/mod_disc_images.h"

namespace {

// The folder of the sheet, made at the first input and removed at exit.
struct SheetFolder {
    std::filesystem::path dir;
    SheetFolder() {
        char tmpl[] = "/tmp/fuzz_mod_cue_XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        dir = tmpl;
    }
    ~SheetFolder() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

const std::filesystem::path &s_sheet() {
    static const SheetFolder folder;
    static const std::filesystem::path path = folder.dir / "disc.cue";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::filesystem::path &sheet = s_sheet();
    FILE *out = std::fopen(sheet.c_str(), "wb");
    if (!out) std::abort();
    if (size) std::fwrite(data, 1, size, out);
    std::fclose(out);
    std::string error;
    const std::filesystem::path file = TolvaneV4::raw_image_path(sheet, error);
    if (file.empty()) {
        if (error != "disc CUE has no source file: " + sheet.string() &&
            error != "cannot open disc CUE: " + sheet.string())
            std::abort();
    } else if (!error.empty()) {
        std::abort();
    }
    return 0;
}
