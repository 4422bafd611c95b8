// Recursive removal and copying of folder trees inside the mods root, which
// package archives and older catalogs fill: every step goes from an open
// folder to a name inside it, no symbolic link is followed, and the copy
// takes only folders and regular files (a FIFO, device, socket or link
// refuses the copy without being opened).
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "modpkg/mod_package_internal.h"

namespace TolvaneV4 {

namespace {

// Deeper trees are refused: package files sit a few folders deep, and every
// level holds one descriptor while it is walked.
constexpr int kMaxTreeDepth = 64;

bool s_remove_at(int dirfd, const std::string &name, int depth) {
    struct stat st;
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(dirfd, name.c_str(), 0) == 0 || errno == ENOENT;
    if (depth >= kMaxTreeDepth) return false;
    int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    std::vector<std::string> names;
    bool ok = mod_tree_list(fd, names);
    for (const std::string &inner : names) ok = s_remove_at(fd, inner, depth + 1) && ok;
    ::close(fd);
    return ::unlinkat(dirfd, name.c_str(), AT_REMOVEDIR) == 0 && ok;
}

bool s_write_all(int fd, const char *data, size_t size) {
    while (size > 0) {
        ssize_t put = ::write(fd, data, size);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

// One regular file. Opened without following a link and without waiting on
// a FIFO that took its place since the type was read; then checked again.
bool s_copy_file_at(int src_dirfd, const std::string &name, const struct stat &seen, int dst_dirfd) {
    int in = ::openat(src_dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != seen.st_dev || st.st_ino != seen.st_ino) {
        ::close(in);
        return false;
    }
    int out = ::openat(dst_dirfd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       st.st_mode & 0777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (got == 0) break;
        if (!s_write_all(out, buffer, static_cast<size_t>(got))) {
            ok = false;
            break;
        }
    }
    ::close(in);
    return ::close(out) == 0 && ok;
}

// The contents of the open folder src into the open, empty folder dst.
bool s_copy_contents(int src, int dst, int depth) {
    if (depth >= kMaxTreeDepth) return false;
    std::vector<std::string> names;
    if (!mod_tree_list(src, names)) return false;
    for (const std::string &name : names) {
        struct stat st;
        if (::fstatat(src, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
        if (S_ISREG(st.st_mode)) {
            if (!s_copy_file_at(src, name, st, dst)) return false;
            continue;
        }
        if (!S_ISDIR(st.st_mode)) return false;  // a link, FIFO, device or socket
        int inner_src = ::openat(src, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner_src < 0) return false;
        // Owner access at least, so that the copy can be filled and removed.
        if (::mkdirat(dst, name.c_str(), (st.st_mode & 0777) | 0700) != 0) {
            ::close(inner_src);
            return false;
        }
        int inner_dst = ::openat(dst, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        bool ok = inner_dst >= 0 && s_copy_contents(inner_src, inner_dst, depth + 1);
        if (inner_dst >= 0) ::close(inner_dst);
        ::close(inner_src);
        if (!ok) return false;
    }
    return true;
}

}  // namespace

bool mod_tree_list(int dirfd, std::vector<std::string> &names) {
    int fd = ::dup(dirfd);
    if (fd < 0) return false;
    DIR *dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return false;
    }
    ::rewinddir(dir);
    bool ok = true;
    for (;;) {
        errno = 0;
        struct dirent *entry = ::readdir(dir);
        if (entry == nullptr) {
            ok = errno == 0;
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return ok;
}

int mod_tree_open_folder(int dirfd, const std::string &name, bool create) {
    if (create && ::mkdirat(dirfd, name.c_str(), 0755) != 0 && errno != EEXIST) return -1;
    return ::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool mod_tree_remove_at(int dirfd, const std::string &name) { return s_remove_at(dirfd, name, 0); }

bool mod_tree_copy_at(int src_dirfd, const std::string &src_name, int dst_dirfd, const std::string &dst_name) {
    int src = mod_tree_open_folder(src_dirfd, src_name, false);
    if (src < 0) return false;
    if (::mkdirat(dst_dirfd, dst_name.c_str(), 0755) != 0) {
        ::close(src);
        return false;
    }
    int dst = mod_tree_open_folder(dst_dirfd, dst_name, false);
    bool ok = dst >= 0 && s_copy_contents(src, dst, 0);
    if (dst >= 0) ::close(dst);
    ::close(src);
    return ok;
}

}  // namespace TolvaneV4
