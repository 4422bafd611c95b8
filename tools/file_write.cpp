// Whole-file writes for the host tools (see file_write.h).
#include "tools/file_write.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool failed(std::string &error, int err) {
    error = std::strerror(err);
    return false;
}

// Every byte to fd, then the close; answers 0 or the first error number.
int write_and_close(int fd, const void *data, size_t size) {
    const char *p = static_cast<const char *>(data);
    int err = 0;
    while (size) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        if (n == 0) {  // no progress and no reason: the device takes no more
            err = ENOSPC;
            break;
        }
        p += n;
        size -= size_t(n);
    }
    // A file system may report a full disk or a lost server only here.
    if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
    return err;
}

}  // namespace

bool file_write_all(const std::string &path, const void *data, size_t size, std::string &error) {
    std::string target = path;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::error_code ec;
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
        if (ec) {
            error = ec.message();
            return false;
        }
        target = resolved.string();
    }
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return failed(error, errno);
        const int err = write_and_close(fd, data, size);
        return err ? failed(error, err) : true;
    }

    const std::string tmp = target + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return failed(error, errno);
    if (exists) (void)::fchmod(fd, st.st_mode & 07777);  // the replacement keeps the file's mode
    int err = write_and_close(fd, data, size);
    if (!err && ::rename(tmp.c_str(), target.c_str()) != 0) err = errno;
    if (err) {
        ::unlink(tmp.c_str());
        return failed(error, err);
    }
    return true;
}
