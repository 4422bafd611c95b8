// Finding BIOS images and deciding whether this build accepts one (see
// bios_find.h).
#include "cdrom/bios_find.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/crc32.h"
#include "core/psx_bios_backend.h"
#include "core/psx_bios_module.h"
#include "host/runtime_files.h"
#include "host/startup_globals.h"
#include "host/startup_strings.h"

namespace fs = std::filesystem;

// Maps BIOS names to files and files to backends, trusting contents over names. bios_file_read
// yields a size and CRC-32, and registered_image looks that pair up in the registry for both
// bios_backend_for_file and the first-run search. Path lookups only propose files, so their
// results still need that check. The order of this table matters: its first entry supplies the
// expected file name and is the one image a setup build takes.
const PsxKnownBiosImage psx_known_bios_images[] = {
    {"SCPH1001", "SCPH-1001", 0x37157331u, kBiosImageBytes},
    {"SCPH5552", "SCPH-5552", 0xD786F0B9u, kBiosImageBytes},
};
const unsigned psx_known_bios_image_count = sizeof psx_known_bios_images / sizeof psx_known_bios_images[0];

namespace {

// The folders tried under every folder on the way up, the folder itself first.
constexpr const char *kSubdirs[] = {"", "bios", "system", "firmware", "tolvane/bios", "tolvane-v4/bios"};

bool path_exists(const fs::path &p) {
    std::error_code ec;
    return fs::exists(fs::status(p, ec));
}

// Status follows links, so a link to a file passes while folders and devices fail.
bool is_regular(const fs::path &p) {
    std::error_code ec;
    return fs::is_regular_file(fs::status(p, ec));
}

// On failure the path comes back as it was, so callers still have something to test or show.
fs::path absolute_or_same(const fs::path &p) {
    std::error_code ec;
    fs::path abs = TolvaneV4::host_absolute(p, ec);
    return ec ? p : abs;
}

// The first registered backend with an image of this size and CRC-32.
const PsxBiosBackend *registered_image(uint64_t size, uint32_t crc) {
    psx_bios_registry_seeded_count();  // seeds the registry when nothing has yet
    for (uint32_t i = 0; i < psx_bios_registry_count; ++i) {
        const PsxBiosBackend *b = psx_bios_registry[i];
        if (b && b->image && b->image->size == size && b->image->crc32 == crc) return b;
    }
    return nullptr;
}

// Seeds before reading, so callers cannot mistake an unseeded registry for a setup build.
uint32_t registered_count() {
    psx_bios_registry_seeded_count();
    return psx_bios_registry_count;
}

// Depends on s_bios_exe_dir being recorded first; until then known images without a compiled-in
// backend are neither accepted nor listed.
bool modules_supported() {
    return !s_bios_exe_dir.empty() && psx_bios_module_supported(s_bios_exe_dir.c_str());
}

// Whether the start-up's first-run search takes the file.
bool retail_acceptable(const fs::path &file) {
    const BiosFileRead read = bios_file_read(file);
    if (registered_count() == 0)  // a setup build: only the retail image it will be translated from
        return read.whole && read.size == kBiosImageBytes && read.crc32 == psx_known_bios_images[0].crc32;
    if (!read.opened || read.size < 1 || !read.whole) return false;
    // A match settles the answer here: the bundled image is turned down at once and never reaches
    // the module test.
    if (const PsxBiosBackend *b = registered_image(read.size, read.crc32)) return !b->image->bundled;
    return read.size == kBiosImageBytes && modules_supported() &&
           psx_bios_module_known_id(read.crc32, kBiosImageBytes) != nullptr;
}

}  // namespace

const char *psx_expected_bios_label() {
    // Static, so the returned pointer stays valid after the call.
    static const std::string label = std::string(psx_known_bios_images[0].id) + ".BIN";
    return label.c_str();
}

BiosFileRead bios_file_read(const fs::path &path) {
    BiosFileRead r;
    // Non-blocking: opening a FIFO must not wait for a writer (it is then
    // refused as no regular file).
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return r;
    struct stat st;
    // Checks the open descriptor rather than the path, so the verdict applies to the same file
    // that is read below.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        close(fd);
        return r;
    }
    // Set before the size limit is tested, so an oversized file still reports its size while whole
    // stays false.
    r.opened = true;
    r.size = uint64_t(st.st_size);
    if (r.size <= kBiosReadLimit) {
        std::vector<unsigned char> buf(64 * 1024);
        // CRC-32 starts from all ones and is inverted at the end, with the register carried across
        // pieces. An empty file skips the loop and comes out whole with CRC 0, which is why
        // callers also reject sizes below 1.
        uint32_t reg = 0xFFFFFFFFu;
        uint64_t left = r.size;
        bool ok = true;
        while (left > 0) {
            // Asks for no more than remains, so a file that grows meanwhile is read only to its
            // first size. A 524,288-byte image takes eight full 65,536-byte reads.
            const ssize_t n = read(fd, buf.data(), left < buf.size() ? size_t(left) : buf.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {  // shorter than it said, or unreadable
                ok = false;
                break;
            }
            reg = crc32_update(reg, buf.data(), size_t(n));
            left -= uint64_t(n);
        }
        if (ok) {
            r.whole = true;
            r.crc32 = ~reg;
        }
    }
    close(fd);
    return r;
}

fs::path resolve_bios_path(const std::string &bios, const char *argv0) {
    if (bios.empty()) return {};
    const fs::path given(bios);
    if (path_exists(given)) return absolute_or_same(given);
    const fs::path by_token = TolvaneV4::resolve_bios_rom(given);
    // resolve_bios_rom returns its argument when nothing matches, so a different path means a file
    // was found.
    if (by_token != given) return absolute_or_same(by_token);
    if (given.has_root_directory()) return given;

    const fs::path exe_dir = exe_dir_from_argv(argv0);
    const fs::path holder = find_upward(exe_dir, given);
    if (!holder.empty()) return holder / given;
    std::error_code ec;
    // Exact names were tried above; this walk matches by model token, so bios/scph1001.bin can
    // find bios/SCPH1001.BIN in a parent folder.
    for (fs::path dir = TolvaneV4::host_absolute(exe_dir, ec); !ec && !dir.empty();) {
        const fs::path wanted = dir / given;
        const fs::path found = TolvaneV4::resolve_bios_rom(wanted);
        if (found != wanted && path_exists(found)) return found;
        fs::path parent = dir.parent_path();
        // A root folder is its own parent, so without this test the walk would not end.
        if (parent.empty() || parent == dir) break;
        dir = std::move(parent);
    }
    const fs::path v4 = find_upward(exe_dir, fs::path("tolvane-v4") / given);
    if (!v4.empty()) return v4 / "tolvane-v4" / given;
    return given;
}

fs::path discover_retail_bios_near(const char *argv0) {
    std::vector<std::string> names;
    // Gives four spellings, as file names may be case-sensitive; with six subfolders that is up to
    // 24 probes per folder.
    for (const char *stem : {"SCPH1001", "SCPH-1001"}) {
        names.push_back(std::string(stem) + ".BIN");
        names.push_back(lower_copy(stem) + ".bin");
    }
    for (fs::path dir = exe_dir_from_argv(argv0); !dir.empty();) {
        for (const char *sub : kSubdirs) {
            for (const std::string &name : names) {
                const fs::path file = *sub ? dir / sub / name : dir / name;
                // The cheap file test goes first, so only existing candidates are read and
                // checksummed.
                if (!is_regular(file) || !retail_acceptable(file)) continue;
                std::error_code ec;
                fs::path canonical = fs::weakly_canonical(file, ec);
                return ec ? absolute_or_same(file) : canonical;
            }
        }
        if (!dir.has_parent_path() || dir == dir.root_path()) break;
        dir = dir.parent_path();
    }
    return {};
}

const PsxBiosBackend *bios_backend_for_file(const fs::path &path, uint32_t *crc_out, uint64_t *size_out) {
    const BiosFileRead read = bios_file_read(path);
    if (!read.opened) return nullptr;
    // Stored before the checks below, so a caller can report the size of a file that was not read
    // whole.
    if (size_out) *size_out = read.size;
    if (read.size < 1 || !read.whole) return nullptr;
    if (crc_out) *crc_out = read.crc32;
    return registered_image(read.size, read.crc32);
}

std::string bios_accepted_images() {
    std::string text;
    const uint32_t count = registered_count();
    for (uint32_t i = 0; i < count; ++i) {
        const PsxBiosImage *image = psx_bios_registry[i] ? psx_bios_registry[i]->image : nullptr;
        if (!image || image->bundled) continue;
        if (!text.empty()) text += ", ";
        text += std::string(image->image_id ? image->image_id : "") + " (" + std::to_string(image->size / 1024) +
                " KB)";
    }
    if (modules_supported()) {
        for (unsigned i = 0; i < psx_known_bios_image_count; ++i) {
            const PsxKnownBiosImage &known = psx_known_bios_images[i];
            // Skips a known image whose label already appears among the compiled-in ones, so it is
            // not listed twice.
            if (text.find(known.label) != std::string::npos) continue;
            if (!text.empty()) text += ", ";
            text += std::string(known.label) + " (" + std::to_string(known.size / 1024) + " KB, built on first use)";
        }
    }
    return text.empty() ? "(this build ships its own BIOS)" : text;
}
