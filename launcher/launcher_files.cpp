// The launcher's file utilities (see launcher_files.h).
#include "launcher/launcher_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/file_write.h"

namespace {

// Small file and path helpers with C linkage, built on stdio and a few POSIX calls, which keep no
// state between calls. Arguments are checked before a file is touched, and results go back through
// caller buffers. The bounded text copy ends both the first-line reader and the executable-folder
// lookup, and the name-part search feeds the stem. The copier and the whole-file reader share one
// block size and work through a stack buffer of that length.
constexpr size_t kCopyBlock = 8192;

bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

extern "C" {

void launcher_files_copy_text(char *dst, size_t capacity, const char *src) {
    if (!dst || capacity == 0) return;
    if (!src) src = "";
    // Stopping at capacity - 1 leaves room for the terminator: with capacity 4, "abcdef" gives n =
    // 3 and "abc". The memmove below lets src and dst overlap.
    const size_t n = strnlen(src, capacity - 1);
    std::memmove(dst, src, n);
    dst[n] = 0;
}

int launcher_files_copy(const char *src, const char *dst) {
    if (!src || !*src || !dst || !*dst) return 0;
    FILE *in = std::fopen(src, "rb");
    if (!in) return 0;
    const std::string tmp = std::string(dst) + ".tmp";
    FILE *out = std::fopen(tmp.c_str(), "wb");
    if (!out) {
        std::fclose(in);
        return 0;
    }
    unsigned char block[kCopyBlock];
    bool ok = true;
    for (;;) {
        const size_t got = std::fread(block, 1, sizeof block, in);
        if (got && std::fwrite(block, 1, got, out) != got) {
            ok = false;
            break;
        }
        // A short read means the end or an error, and only ferror tells them apart. A file of
        // exactly 8192 bytes needs a second read, which gets 0.
        if (got < sizeof block) {
            ok = !std::ferror(in);
            break;
        }
    }
    std::fclose(in);
    // Closing flushes buffered bytes, so a full disk may show only here; it must be checked before
    // the rename puts the copy in place.
    if (std::fclose(out) != 0) ok = false;
    if (ok && std::rename(tmp.c_str(), dst) == 0) return 1;
    std::remove(tmp.c_str());
    return 0;
}

int launcher_files_read_all(const char *path, unsigned char **data, size_t *size) {
    if (data) *data = nullptr;
    if (size) *size = 0;
    if (!path || !*path || !data || !size) return 0;
    FILE *f = std::fopen(path, "rb");
    if (!f) return 0;
    std::string bytes;
    char block[kCopyBlock];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0) bytes.append(block, got);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return 0;
    // The extra byte holds the terminator and also keeps the request above zero for an empty file,
    // so null here means out of memory.
    unsigned char *out = static_cast<unsigned char *>(std::malloc(bytes.size() + 1));
    if (!out) return 0;
    std::memcpy(out, bytes.data(), bytes.size());
    out[bytes.size()] = 0;
    *data = out;
    *size = bytes.size();
    return 1;
}

int launcher_files_read_first_line(const char *path, char *out, size_t capacity) {
    if (out && capacity) out[0] = 0;
    if (!path || !*path || !out || capacity == 0) return 0;
    FILE *f = std::fopen(path, "rb");
    if (!f) return 0;
    std::string line;
    int c;
    while ((c = std::fgetc(f)) != EOF && c != '\n') line.push_back(char(c));
    std::fclose(f);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    launcher_files_copy_text(out, capacity, line.c_str());
    return 1;
}

int launcher_files_write_sidecar(const char *dir, const char *name, const char *text) {
    if (!name || !*name) return 0;
    std::string path = dir && *dir ? std::string(dir) : std::string();
    if (!path.empty() && !is_separator(path.back())) path += '/';
    path += name;
    // The file being absent is the wanted result, so ENOENT counts as success; other errors answer
    // 0.
    if (!text || !*text) return std::remove(path.c_str()) == 0 || errno == ENOENT ? 1 : 0;
    const std::string body = std::string(text) + "\n";
    return file_write_all(path.c_str(), body.data(), body.size(), 0, nullptr, 0);
}

const char *launcher_files_name_part(const char *path) {
    if (!path) return "";
    const char *name = path;
    for (const char *p = path; *p; ++p)
        if (is_separator(*p)) name = p + 1;
    return name;
}

void launcher_files_stem_lower(const char *path, char *out, size_t capacity) {
    if (!out || capacity == 0) return;
    const char *name = launcher_files_name_part(path);
    // Only the last dot of the name part cuts: "/games/Foo.Bar.CUE" gives "foo.bar", and a dot in
    // a folder name is not seen.
    const char *dot = std::strrchr(name, '.');
    size_t n = dot ? size_t(dot - name) : std::strlen(name);
    if (n > 127) n = 127;
    if (n > capacity - 1) n = capacity - 1;
    for (size_t i = 0; i < n; ++i) {
        const char c = name[i];
        out[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    out[n] = 0;
}

int launcher_files_opens(const char *path) {
    if (!path || !*path) return 0;
    FILE *f = std::fopen(path, "rb");
    if (!f) return 0;
    struct stat st {};
    const bool folder = fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode);  // a folder opens, but holds no bytes
    std::fclose(f);
    return folder ? 0 : 1;
}

int launcher_files_exe_dir(char *out, size_t capacity) {
    if (!out || capacity == 0) return 0;
    out[0] = 0;
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return 0;
    // readlink writes no terminator; the byte held back in its size argument makes room for this
    // one.
    exe[n] = 0;
    char *slash = std::strrchr(exe, '/');
    if (!slash) return 0;
    *slash = 0;
    // A folder that does not fit is refused rather than cut, since a shortened path would name
    // another place.
    if (std::strlen(exe) >= capacity) return 0;
    launcher_files_copy_text(out, capacity, exe[0] ? exe : "/");
    return 1;
}

}  // extern "C"
