// Package archive installation: the archive's directory checked, every
// entry unpacked into a staging folder named after the archive's CRC-32,
// the staged manifest read and stripped of developer features, and the
// folder renamed into installed/<id>/<version> in one step. A failure
// after the staging folder was made removes it again.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/crc32.h"
#include "modpkg/mod_package_internal.h"
#include "modpkg/mod_zip_reader.h"

namespace TolvaneV4 {

namespace {

namespace fs = std::filesystem;

// Creates or truncates the file and writes all bytes; an empty vector still leaves an empty file.
// O_NOFOLLOW makes the open fail if the last path component is a symbolic link. After a failure a
// partial file may remain, which goes when the caller removes the staging folder.
bool s_write_file(const fs::path &path, const std::vector<uint8_t> &bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const uint8_t *data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t put = ::write(fd, data, left);
        if (put < 0) {
            // A signal arrived before anything was written, so the same range is tried again.
            // Short writes are handled below by advancing data and reducing left.
            if (errno == EINTR) continue;
            ::close(fd);
            return false;
        }
        data += put;
        left -= static_cast<size_t>(put);
    }
    // Some file systems report a failed write only at close, so its result counts.
    return ::close(fd) == 0;
}

bool s_exists(const fs::path &path) {
    std::error_code ec;
    // The link itself is examined, not its target, so a dangling symbolic link counts as existing.
    const fs::file_type type = fs::symlink_status(path, ec).type();
    // A path that cannot be looked at counts as taken.
    return type != fs::file_type::not_found || (ec && ec != std::errc::no_such_file_or_directory);
}

// A version text names one folder: no "/" and no control byte.
bool s_one_folder_name(const std::string &text) {
    for (char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and fail the test
        // against 0x20 without this cast.
        const unsigned char b = static_cast<unsigned char>(c);
        if (c == '/' || b < 0x20 || b == 0x7F) return false;
    }
    return true;
}

// Steps that run inside the staging folder; the caller removes it on false.
bool s_unpack_and_check(const std::vector<uint8_t> &archive, const std::vector<ZipEntry> &entries,
                        const fs::path &staging, ModPackage &package, std::string &error) {
    std::vector<uint8_t> bytes;
    for (const ZipEntry &entry : entries) {
        const fs::path target = staging / fs::path(entry.name).lexically_normal();
        std::error_code ec;
        if (entry.is_directory) {
            fs::create_directories(target, ec);
            if (ec) return error = "cannot create archive directory: " + ec.message(), false;
            continue;
        }
        if (!zip_unpack_entry(archive, entry, bytes, error)) return false;
        // An archive need not list its folders, nor list them before their files. Folders that
        // already exist are no error.
        fs::create_directories(target.parent_path(), ec);
        if (ec) return error = "cannot create archive parent directory: " + ec.message(), false;
        if (!s_write_file(target, bytes)) return error = "cannot extract archive entry: " + entry.name, false;
    }
    bytes = {};
    if (!ModPackageManager::read_manifest(staging / "manifest.toml", package, &error)) {
        // The reader's reason alone: the staging path means nothing to the
        // player.
        const std::string prefix = (staging / "manifest.toml").string() + ": ";
        // Cut only when the message really starts with the path, so other messages pass unchanged.
        if (error.compare(0, prefix.size(), prefix) == 0) error.erase(0, prefix.size());
        return false;
    }
    if (!strip_developer_features(package))
        return error = "this package contains only developer-channel features, which are not available in this build",
               false;
    return true;
}

}  // namespace

// Reads and checks the archive in memory before anything is created on disk. On success id and
// version are set and the package is entered in packages; on failure only error is set. Each of
// the three pointers may be null.
bool ModPackageManager::install_archive(const std::filesystem::path &archive_path, std::string *id,
                                        std::string *version, std::string *error) {
    std::string message;
    auto fail = [&](std::string text) {
        if (error != nullptr) *error = std::move(text);
        return false;
    };
    std::vector<uint8_t> archive;
    if (!read_file(archive_path, archive, &message)) return fail(message);
    std::vector<ZipEntry> entries;
    if (!zip_read_directory(archive, entries, message)) return fail(message);
    bool has_manifest = false;
    // Only the exact name at the root counts; "mod/manifest.toml" does not.
    for (const ZipEntry &e : entries) has_manifest |= !e.is_directory && e.name == "manifest.toml";
    if (!has_manifest) return fail("archive root does not contain manifest.toml");

    std::error_code ec;
    // Kept under root, not in a system temporary folder, because the rename at the end fails
    // across file systems.
    const fs::path staging_root = root / ".staging";
    fs::create_directories(staging_root, ec);
    if (ec) return fail("cannot create install staging root: " + ec.message());
    const uint32_t crc = crc32_compute(archive.data(), archive.size());
    // The same archive gives the same name, with the CRC in decimal. A folder left by an
    // interrupted run therefore blocks that archive until it is removed, as the message below
    // says.
    const fs::path staging = staging_root / ("install-" + std::to_string(crc));
    if (s_exists(staging)) return fail("install staging path already exists; remove " + staging.string());
    // A false result without an error means that the folder appeared after the check above. It
    // belongs to someone else then, so this path uses fail and not fail_staged, which would delete
    // it.
    if (!fs::create_directory(staging, ec) || ec)
        return fail("cannot create staging directory: " + (ec ? ec.message() : std::string("it appeared meanwhile")));
    auto fail_staged = [&](std::string text) {
        // A failed cleanup is ignored so that the caller gets the original reason.
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        return fail(std::move(text));
    };

    ModPackage package;
    if (!s_unpack_and_check(archive, entries, staging, package, message)) return fail_staged(message);
    archive = {};
    // The version becomes a single path component below; "1/2" would add a folder level to
    // installed/<id>/<version>.
    if (!s_one_folder_name(package.version)) return fail_staged("unsafe ZIP path: " + package.version);
    const fs::path destination = installed_root() / package.id / package.version;
    if (s_exists(destination)) return fail_staged("package version is already installed");
    fs::create_directories(destination.parent_path(), ec);
    if (ec) return fail_staged("cannot create package directory: " + ec.message());
    // Until this call nothing is visible at the destination, and afterwards the folder is
    // complete.
    if (::rename(staging.c_str(), destination.c_str()) != 0)
        return fail_staged(std::string("cannot publish installed package: ") + std::strerror(errno));

    package.root = destination;
    package.origin = ModPackageOrigin::installed;
    if (id != nullptr) *id = package.id;
    if (version != nullptr) *version = package.version;
    // std::move is only a cast here, so both keys are read before the assignment empties package.
    // The copies to id and version have to come earlier.
    packages[package.id][package.version] = std::move(package);
    return true;
}

}  // namespace TolvaneV4
