// The older catalog layout kept every version under the mods root's
// "packages" folder. At each scan its versions move into "installed":
// versions that "bundled" or "installed" already hold are deleted, the rest
// renamed, or copied when the rename fails (another file system). A copy is
// made under ".staging" as "migrate-<id>-<version>" and renamed into place
// only when complete, so a failed copy never leaves a broken version in
// "installed" (the next scan would take it for the migrated one and delete
// the original). When everything moved the older tree is deleted; otherwise
// one line in problems says how many versions stayed.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "modpkg/mod_package_internal.h"

namespace TolvaneV4 {

namespace {

namespace fs = std::filesystem;

// An open folder, closed when it goes out of scope.
class s_Folder {
public:
    explicit s_Folder(int fd = -1) : fd_(fd) {}
    ~s_Folder() {
        if (fd_ >= 0) ::close(fd_);
    }
    s_Folder(const s_Folder &) = delete;
    s_Folder &operator=(const s_Folder &) = delete;
    int fd() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

// One of the mods root's fixed folders, created when missing. The mods root
// and its fixed folders are the program's own and followed as they are;
// only the names below them come from packages.
int s_open_fixed(const fs::path &folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Whether the entry is a folder, a link to a folder counting as one (as in
// the scan). A vanished entry or a link that leads nowhere is no folder; any
// other failure sets walk_error.
bool s_is_folder(int dirfd, const std::string &name, bool &walk_error) {
    struct stat st;
    if (::fstatat(dirfd, name.c_str(), &st, 0) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) walk_error = true;
        return false;
    }
    return S_ISDIR(st.st_mode);
}

bool s_is_link(int dirfd, const std::string &name) {
    struct stat st;
    return ::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

bool s_holds(const fs::path &tree, const std::string &id, const std::string &version) {
    std::error_code ec;
    return fs::exists(tree / id / version, ec);
}

struct s_Migration {
    fs::path shipped, installed, staging;
};

// Moves one legacy version (the folder version inside package_fd) into
// installed/id/version; false when it could not.
bool s_move_version(const s_Migration &m, int package_fd, const std::string &id, const std::string &version) {
    if (s_holds(m.shipped, id, version) || s_holds(m.installed, id, version)) {
        mod_tree_remove_at(package_fd, version);  // errors ignored
        return true;
    }
    s_Folder installed(s_open_fixed(m.installed));
    if (!installed.ok()) return false;
    s_Folder id_folder(mod_tree_open_folder(installed.fd(), id, true));
    if (!id_folder.ok()) return false;
    if (::renameat(package_fd, version.c_str(), id_folder.fd(), version.c_str()) == 0) return true;

    // Another file system: copy beside the installed tree, then rename the
    // complete copy into place.
    s_Folder staging(s_open_fixed(m.staging));
    if (!staging.ok()) return false;
    const std::string temporary = "migrate-" + id + "-" + version;
    mod_tree_remove_at(staging.fd(), temporary);  // left by an interrupted run
    if (!mod_tree_copy_at(package_fd, version, staging.fd(), temporary) ||
        ::renameat(staging.fd(), temporary.c_str(), id_folder.fd(), version.c_str()) != 0) {
        mod_tree_remove_at(staging.fd(), temporary);
        return false;
    }
    mod_tree_remove_at(package_fd, version);  // errors ignored
    return true;
}

}  // namespace

void ModPackageManager::migrate_legacy_root() {
    const fs::path legacy = root / "packages";
    s_Migration m{root / "bundled", root / "installed", root / ".staging"};
    std::error_code ec;
    fs::file_status status = fs::status(legacy, ec);
    if (ec || !fs::exists(status)) return;

    size_t failed = 0;
    bool walk_error = false;
    s_Folder legacy_folder(::open(legacy.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<std::string> ids;
    if (!legacy_folder.ok() || !mod_tree_list(legacy_folder.fd(), ids)) walk_error = true;
    for (size_t i = 0; i < ids.size() && !walk_error; i++) {
        const std::string &id = ids[i];
        if (!s_is_folder(legacy_folder.fd(), id, walk_error)) continue;
        // Walked through a link like the scan does, but nothing is moved
        // or deleted through one: its versions count as not migrated.
        const bool linked = s_is_link(legacy_folder.fd(), id);
        s_Folder package(::openat(legacy_folder.fd(), id.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        std::vector<std::string> versions;
        if (!package.ok() || !mod_tree_list(package.fd(), versions)) {
            walk_error = true;
            break;
        }
        for (const std::string &version : versions) {
            if (!s_is_folder(package.fd(), version, walk_error)) {
                if (walk_error) break;
                continue;
            }
            if (linked || !s_move_version(m, package.fd(), id, version)) failed++;
        }
    }

    if (failed == 0 && !walk_error) {
        // The tree with what is left (empty package folders, stray files);
        // a link named "packages" is removed itself. Errors are ignored.
        s_Folder root_folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (root_folder.ok()) mod_tree_remove_at(root_folder.fd(), "packages");
        return;
    }
    problems.push_back(legacy.string() + ": could not migrate " + std::to_string(failed) +
                       " package version(s) to " + m.installed.string() + "; the old catalog was left in place");
}

}  // namespace TolvaneV4
