// Whole-file writes (see file_write.h).
#include "core/file_write.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The test seam's pending failure: a step, and the error number it gives.
std::atomic<int> s_fail_step{FILE_WRITE_STEP_NONE};
std::atomic<int> s_fail_error{0};

// The injected error number when this step is the armed one (taken once),
// else 0.
int injected(FileWriteStep step) {
    int armed = step;
    if (!s_fail_step.compare_exchange_strong(armed, FILE_WRITE_STEP_NONE)) return 0;
    return s_fail_error.load();
}

int failed(char *reason, size_t reason_size, const char *text) {
    if (reason && reason_size) std::snprintf(reason, reason_size, "%s", text);
    return 0;
}

int failed(char *reason, size_t reason_size, int err) { return failed(reason, reason_size, std::strerror(err)); }

// Every byte to fd; answers 0 or the error number.
int write_bytes(int fd, const void *data, size_t size) {
    if (const int err = injected(FILE_WRITE_STEP_WRITE)) return err;
    const char *p = static_cast<const char *>(data);
    while (size) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;  // no progress and no reason: the device takes no more
        p += n;
        size -= size_t(n);
    }
    return 0;
}

// The bytes, the optional sync and the close; the descriptor is closed
// whatever happens. Answers 0 or the first error number;
// *step follows the steps reached, so a failure leaves the failing one.
int fill_and_close(int fd, const void *data, size_t size, unsigned flags, FileWriteStep *step) {
    *step = FILE_WRITE_STEP_WRITE;
    int err = write_bytes(fd, data, size);
    if (!err && (flags & FILE_WRITE_SYNC)) {
        *step = FILE_WRITE_STEP_SYNC;
        err = injected(FILE_WRITE_STEP_SYNC);
        if (!err && ::fsync(fd) != 0 && errno != EINVAL) err = errno;  // EINVAL: nothing to sync (a pipe)
    }
    // A file system may report a full disk or a lost server only here.
    const int close_err = ::close(fd) != 0 && errno != EINTR ? errno : 0;
    if (!err) {
        *step = FILE_WRITE_STEP_CLOSE;
        err = close_err;
    }
    if (!err) err = injected(FILE_WRITE_STEP_CLOSE);
    return err;
}

}  // namespace

extern "C" {

void file_write_inject_failure(FileWriteStep step, int error) {
    s_fail_error.store(error);
    s_fail_step.store(step);
}

int file_write_all(const char *path, const void *data, size_t size, unsigned flags, char *reason,
                   size_t reason_size) {
    return file_write_all_report(path, data, size, flags, reason, reason_size, nullptr);
}

int file_write_all_report(const char *path, const void *data, size_t size, unsigned flags, char *reason,
                          size_t reason_size, FileWriteStep *failed_step) {
    FileWriteStep unused;
    FileWriteStep &step = failed_step ? *failed_step : unused;
    step = FILE_WRITE_STEP_NONE;
    if (!path || !*path) return failed(reason, reason_size, ENOENT);
    if (!data && size) return failed(reason, reason_size, EINVAL);
    std::string target = path;
    struct stat st;
    if (::lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        std::error_code ec;
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
        if (ec) return failed(reason, reason_size, ec.message().c_str());
        target = resolved.string();
    }
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        step = FILE_WRITE_STEP_CREATE;
        int err = injected(FILE_WRITE_STEP_CREATE);
        const int fd = err ? -1 : ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return failed(reason, reason_size, err ? err : errno);
        err = fill_and_close(fd, data, size, flags, &step);
        if (err) return failed(reason, reason_size, err);
        step = FILE_WRITE_STEP_NONE;
        return 1;
    }

    const std::string tmp = target + ".tmp";
    step = FILE_WRITE_STEP_CREATE;
    int err = injected(FILE_WRITE_STEP_CREATE);
    const int fd = err ? -1 : ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return failed(reason, reason_size, err ? err : errno);
    if (exists) (void)::fchmod(fd, st.st_mode & 07777);  // the replacement keeps the file's mode
    err = fill_and_close(fd, data, size, flags, &step);
    if (!err) {
        step = FILE_WRITE_STEP_RENAME;
        err = injected(FILE_WRITE_STEP_RENAME);
        if (!err && ::rename(tmp.c_str(), target.c_str()) != 0) err = errno;
    }
    if (err) {
        ::unlink(tmp.c_str());
        return failed(reason, reason_size, err);
    }
    step = FILE_WRITE_STEP_NONE;
    return 1;
}

}  // extern "C"
