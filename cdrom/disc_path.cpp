// Disc path resolution (see disc_path.h).
#include "cdrom/disc_path.h"

#include <optional>
#include <system_error>

#include "cdrom/bios_find.h"
#include "cdrom/cue_sheet.h"

namespace fs = std::filesystem;

namespace TolvaneV4 {

namespace {

// A path with a root directory unchanged, else its absolute form against
// the current folder; the path itself when that fails.
fs::path absolute_or_self(const fs::path &path) {
    std::error_code ec;
    fs::path abs = host_absolute(path, ec);
    return ec ? path : abs;
}

bool exists_as_file(const fs::path &path) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    return !ec && fs::exists(st) && !fs::is_directory(st);
}

bool exists_at_all(const fs::path &path) {
    std::error_code ec;
    return fs::exists(fs::status(path, ec));
}

// One file, as the file system knows it when both exist; otherwise by
// their lexically normal forms.
bool same_file_path(const fs::path &a, const fs::path &b) {
    if (exists_at_all(a) && exists_at_all(b)) {
        std::error_code ec;
        if (fs::equivalent(a, b, ec) && !ec) return true;
    }
    return a.lexically_normal() == b.lexically_normal();
}

bool has_image_extension(const fs::path &path) {
    for (const char *ext : kImageExtensions)
        if (path_has_extension_ci(path, ext)) return true;
    return false;
}

// The entries of a folder in listing order, up to the first listing error;
// calls visit(entry) until it answers true.
template <typename Visit>
void scan_folder(const fs::path &folder, Visit visit) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec) || ec) return;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec))
        if (visit(it->path())) return;
}

// An image beside `path` named after its stem: each raw image extension
// as written, then a folder entry of the same stem (case counts) with a
// raw image extension in any case. Empty when there is none.
fs::path find_sibling_image(const fs::path &path) {
    for (const char *ext : kImageExtensions) {
        fs::path candidate = path;
        candidate.replace_extension(ext);
        if (exists_as_file(candidate)) return candidate;
    }
    const fs::path stem = path.stem();
    fs::path found;
    scan_folder(path.parent_path(), [&](const fs::path &entry) {
        if (entry.stem() != stem || !has_image_extension(entry)) return false;
        found = entry;
        return true;
    });
    return found;
}

std::string quoted(const std::string &text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out += text;
    out += '"';
    return out;
}

// The file name part only, in double quotes.
std::string quoted_name(const fs::path &path) { return quoted(path.filename().string()); }

// The sheet owns the image: usable, and one of its files is the image.
bool sheet_owns(const CueSheet &sheet, const fs::path &image) {
    if (!sheet.usable()) return false;
    for (const CueFileRef &f : sheet.files)
        if (same_file_path(f.path, image)) return true;
    return false;
}

// The BINARY file present that an unusable sheet falls back to: its data
// file, else its first; else an image named after the sheet.
fs::path cue_fallback(const CueSheet &sheet, const fs::path &cue) {
    const size_t data = sheet.data_file_index();
    if (data < sheet.files.size() && sheet.files[data].is_binary && sheet.files[data].exists)
        return sheet.files[data].path;
    for (const CueFileRef &f : sheet.files)
        if (f.is_binary && f.exists) return f.path;
    return find_sibling_image(cue);
}

// Why an unusable sheet without a fallback cannot be mounted.
std::string cue_problem(const CueSheet &sheet, const fs::path &cue) {
    const std::string head = "The cue sheet " + quoted_name(cue);
    if (!sheet.parsed) return head + " could not be read.";
    if (sheet.has_non_binary_file())
        return head + " references a non-BINARY track payload (WAVE/MP3), which has no fixed sector geometry "
                      "and cannot be mounted.";
    if (sheet.files.empty()) return head + " names no FILE.";
    std::string missing;
    for (const CueFileRef &f : sheet.files) {
        if (f.exists) continue;
        if (!missing.empty()) missing += ", ";
        missing += quoted(f.name);
    }
    return head + " references files that are not next to it: " + missing + ".";
}

void resolve_cue(DiscPathResolution &r) {
    const CueSheet sheet = parse_cue_sheet(r.requested_path);
    if (sheet.usable()) {
        r.mount_is_cue = true;
        const size_t data = sheet.data_file_index();
        r.data_path = data < sheet.files.size() ? sheet.files[data].path : r.requested_path;
        return;
    }
    const fs::path fallback = cue_fallback(sheet, r.requested_path);
    if (fallback.empty()) {
        r.message = cue_problem(sheet, r.requested_path);
        return;
    }
    r.mount_path = absolute_or_self(fallback);
    r.data_path = r.mount_path;
    r.fell_back_to_image = true;
    r.message = "The cue sheet " + quoted_name(r.requested_path) +
                " does not resolve to a usable BINARY payload; falling back to " + quoted_name(fallback) +
                ". CD audio tracks described by the cue will not be available.";
}

void resolve_image(DiscPathResolution &r) {
    const fs::path &image = r.requested_path;
    fs::path same_stem = image;
    same_stem.replace_extension(".cue");

    std::optional<CueSheet> owner_sheet;
    fs::path owner;
    if (exists_at_all(same_stem)) {
        CueSheet sheet = parse_cue_sheet(same_stem);
        if (sheet_owns(sheet, image)) {
            owner_sheet = std::move(sheet);
            owner = same_stem;
        }
    }
    if (!owner_sheet) {
        scan_folder(image.parent_path(), [&](const fs::path &entry) {
            if (!path_has_extension_ci(entry, ".cue") || same_file_path(entry, same_stem)) return false;
            CueSheet sheet = parse_cue_sheet(entry);
            if (!sheet_owns(sheet, image)) return false;
            owner_sheet = std::move(sheet);
            owner = entry;
            return true;
        });
    }
    if (!owner_sheet) return;

    const CueSheet &sheet = *owner_sheet;
    r.mount_path = absolute_or_self(owner);
    const size_t data = sheet.data_file_index();
    r.data_path = data < sheet.files.size() ? sheet.files[data].path : image;
    r.mount_is_cue = true;
    r.redirected_to_cue = true;
    if (sheet.tracks.size() >= 2)
        r.message = "Mounting " + quoted_name(owner) + " instead of " + quoted_name(image) + " so the disc's " +
                    std::to_string(sheet.tracks.size()) + " tracks (including CD audio) are available.";
}

} // namespace

DiscPathResolution resolve_disc_path(const fs::path &path) {
    DiscPathResolution r;
    r.requested_path = absolute_or_self(path);
    r.mount_path = r.requested_path;
    r.data_path = r.requested_path;
    if (r.requested_path.empty() || path_has_extension_ci(r.requested_path, ".chd")) return r;
    if (path_has_extension_ci(r.requested_path, ".cue"))
        resolve_cue(r);
    else if (has_image_extension(r.requested_path))
        resolve_image(r);
    return r;
}

} // namespace TolvaneV4
