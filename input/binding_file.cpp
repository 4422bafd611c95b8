// Whole binding files, read and written.
#include "input/binding_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/file_write.h"

namespace {

// Moves whole files between disk and strings, reporting failure as a status or 0 with a reason
// text. The injected error is shared state: it waits through reads whose open fails and is used up
// by the first one that opens.
int s_read_failure = 0;  // the test seam's pending error number

BindingFileRead unreadable(std::string &reason, int err) {
    reason = std::strerror(err);
    return BindingFileRead::Unreadable;
}

}  // namespace

void binding_file_inject_read_failure(int error) { s_read_failure = error; }

BindingFileRead binding_file_read(const std::string &path, std::string &text, std::string &reason) {
    text.clear();
    reason.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return BindingFileRead::Missing;
        return unreadable(reason, errno);
    }
    int err = 0;
    // Cleared as it is taken, so the read after this one works; the loop is skipped but the
    // descriptor is still closed.
    if (s_read_failure) {
        err = s_read_failure;
        s_read_failure = 0;
    }
    char buf[8192];
    while (!err) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            text.append(buf, size_t(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            err = errno;  // a folder of that name reads EISDIR
        }
    }
    ::close(fd);
    if (err) {
        // A failure partway through must not pass half a file to the caller.
        text.clear();
        return unreadable(reason, err);
    }
    return BindingFileRead::Read;
}

int binding_file_write(const std::string &path, const std::string &text, std::string &reason) {
    char why[128] = "";
    const int ok = file_write_all(path.c_str(), text.data(), text.size(), 0, why, sizeof why);
    reason = ok ? "" : why;
    return ok;
}
