// The password save's commit (see launcher_ops_profiles.h): the text file's
// line, or the binary save's record written into the file whole through
// the shared writer after the file is grown to its size with zero bytes.
#include "launcher/launcher_ops_profiles.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/file_write.h"
#include "launcher/launcher_files.h"
#include "launcher/launcher_password_record.h"

namespace {

namespace pw = launcher_password;

// Twelve digits 1..8 with only spaces, tabs, CR, LF and "-" between them.
bool parse_digits(const char *text, uint8_t digits[pw::kDigits]) {
    size_t n = 0;
    for (const char *p = text; *p; ++p) {
        const char c = *p;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '-') continue;
        if (c < '1' || c > '8' || n == pw::kDigits) return false;
        digits[n++] = uint8_t(c - '0');
    }
    return n == pw::kDigits;
}

// The save file with the record at its offset: the old bytes (none when
// the file does not open), grown with zero bytes to the configured size
// (at least offset + 22), written back whole.
bool write_record(const LauncherModel *m, const uint8_t digits[pw::kDigits]) {
    const size_t offset = m->password_save_offset > 0 ? size_t(m->password_save_offset) : 0;
    size_t wanted = m->password_save_size > 0 ? size_t(m->password_save_size) : size_t(pw::kDefaultFileBytes);
    if (wanted < offset + pw::kRecordBytes) wanted = offset + pw::kRecordBytes;

    std::string bytes;
    unsigned char *old = nullptr;
    size_t old_size = 0;
    if (launcher_files_read_all(m->password_save_path, &old, &old_size)) {
        bytes.assign(reinterpret_cast<const char *>(old), old_size);
        std::free(old);
    } else if (launcher_files_opens(m->password_save_path)) {
        return false;  // there, but unreadable: leave it alone
    }
    if (bytes.size() < wanted) bytes.resize(wanted, '\0');

    uint8_t record[pw::kRecordBytes];
    std::memcpy(record, pw::kMagic, sizeof pw::kMagic);
    record[8] = pw::kVersion;
    std::memcpy(record + pw::kDigitsAt, digits, pw::kDigits);
    record[pw::kCheckAt] = pw::check_byte(digits);
    bytes.replace(offset, pw::kRecordBytes, reinterpret_cast<const char *>(record), pw::kRecordBytes);
    return file_write_all(m->password_save_path, bytes.data(), bytes.size(), 0, nullptr, 0) != 0;
}

}  // namespace

extern "C" void launcher_model_password_commit(LauncherModel *m, const char *text) {
    if (!m) return;
    if (!text) text = "";
    if (!m->password_save_path[0]) {
        if (m->password_text_path[0]) {
            const std::string line = std::string(text) + "\n";
            file_write_all(m->password_text_path, line.data(), line.size(), 0, nullptr, 0);
        }
        launcher_model_password_reload(m);
        return;
    }
    uint8_t digits[pw::kDigits];
    if (!parse_digits(text, digits)) return;
    write_record(m, digits);
    launcher_model_password_reload(m);
}
