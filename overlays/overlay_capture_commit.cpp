// The commit of capture files: the capture path, the content-addressed
// history folder beside it, the latest file, the immutable copies and the
// addendum log. Every commit, from any thread, runs under the commit lock.
//
// Names are built in buffers sized for the longest capture path (767
// bytes) and the longest folder plus their suffixes; a name that does not
// fit fails its commit rather than being cut.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "overlays/overlay_capture.h"
#include "overlays/overlay_capture_internal.h"

namespace {

// The sizes below count the longest text plus one terminator, which each later size inherits from
// the one it builds on. The 20s hold a 64-bit decimal, the 10s a 32-bit one and the 16 a signature
// in hex. Change them together with the format strings they describe.
constexpr size_t kPathBuf = OVERLAY_CAPTURE_PATH_MAX + 1;                // 768
constexpr size_t kFolderMax = 599;                                       // immutable-copy folder
constexpr size_t kTempBuf = kPathBuf + 1 + 20 + 1 + 20 + 4;              // "%s.%lu.%llu.tmp"
constexpr size_t kHistoryDirBuf = kPathBuf + 2;                          // "%s.d"
constexpr size_t kHistoryBuf = kHistoryDirBuf + 1 + 16 + 1 + 10 + 5;     // "%s/%016llX-%u.json"
constexpr size_t kHistoryTempBuf = kHistoryBuf + 1 + 20 + 1 + 20 + 4;    // "%s.%lu.%llu.tmp"
constexpr size_t kImmutableBuf = kFolderMax + 1 + 1 + 63 + 1 + 63 + 1 + 10 + 1 + 16 + 5;
constexpr size_t kImmutableTempBuf = kImmutableBuf + 6 + 11;             // "%s.tmp-p%d"
constexpr size_t kAddendumBuf = kPathBuf + 32;                           // "<folder>/overlay_captures.addendum.jsonl"

// Guards s_path, s_latest_commit_seq and s_history. It is not recursive, so the helpers that touch
// this state expect it to be held already and must not take it again.
std::mutex s_commit_lock;
char s_path[kPathBuf] = "overlay_captures.json";
// The sequence of the commit that last became the latest file. A commit with a lower number goes
// into the history but does not replace that file.
uint64_t s_latest_commit_seq = 0;

struct History {
    int enabled = 0;
    // Advances before the record is written, so a failed append leaves a gap in the numbers rather
    // than a number used twice.
    uint32_t sequence = 0;
    // Signature of the last record appended, meaningful only once written is set. Only a direct
    // repeat is skipped: contents A, B, A give three records.
    uint64_t last_signature = 0;
    int written = 0;
    char game[64] = "UNKNOWN";
    // UTC time and process id, set when history is configured. It keeps the immutable names of
    // separate runs apart, since sequence starts again from 1.
    char label[64] = "";
    char immutable_dir[kFolderMax + 1] = "";
    // Derived from the folder of s_path at configuration time; a later change of path does not
    // move it.
    char addendum[kAddendumBuf] = "";
};
History s_history;

// snprintf that refuses to cut: false when the text does not fit.
__attribute__((format(printf, 3, 4))) bool format_name(char *out, size_t size, const char *format, ...) {
    // vsnprintf returns the length the whole text would need, without the terminator, so a result
    // equal to size already means a cut.
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(out, size, format, args);
    va_end(args);
    return n >= 0 && size_t(n) < size;
}

bool exists(const char *path) {
    struct stat st;
    return stat(path, &st) == 0;
}

// Both files read in 64 KiB blocks: equal only when every block and the
// lengths match and neither read fails.
bool capture_files_equal(const char *a, const char *b) {
    FILE *fa = std::fopen(a, "rb");
    if (!fa) return false;
    FILE *fb = std::fopen(b, "rb");
    if (!fb) {
        std::fclose(fa);
        return false;
    }
    // Static storage keeps these 128 KiB off the thread's stack, and each thread has its own pair.
    static thread_local char ba[65536], bb[65536];
    bool equal = true;
    for (;;) {
        const size_t na = std::fread(ba, 1, sizeof ba, fa), nb = std::fread(bb, 1, sizeof bb, fb);
        // The lengths are compared before memcmp, so it looks only at bytes that both reads
        // delivered.
        if (std::ferror(fa) || std::ferror(fb) || na != nb || std::memcmp(ba, bb, na) != 0) {
            equal = false;
            break;
        }
        // A short block is the end of both files. Files of exactly 131072 bytes take a third round
        // that reads 0 bytes from each and ends here.
        if (na < sizeof ba) break;
    }
    std::fclose(fa);
    std::fclose(fb);
    return equal;
}

// A copy with flush and fsync.
bool capture_copy_file(const char *from, const char *to) {
    FILE *in = std::fopen(from, "rb");
    if (!in) return false;
    FILE *out = std::fopen(to, "wb");
    if (!out) {
        std::fclose(in);
        return false;
    }
    static thread_local char block[65536];
    bool ok = true;
    for (;;) {
        const size_t n = std::fread(block, 1, sizeof block, in);
        if (n && std::fwrite(block, 1, n, out) != n) ok = false;
        if (!ok || n < sizeof block) break;
    }
    ok = ok && !std::ferror(in) && !std::ferror(out);
    // From here the call stands before "&& ok" so that it runs even after an earlier failure;
    // otherwise the stream would stay open. The flush must precede fsync, which only reaches data
    // that stdio has already handed to the kernel.
    ok = std::fflush(out) == 0 && ok;
    ok = fsync(fileno(out)) == 0 && ok;
    ok = std::fclose(out) == 0 && ok;
    std::fclose(in);
    return ok;
}

// The temporary name lies in the destination's own folder, so the rename stays on one file system
// and readers see either no new file or a complete one. The process id keeps two processes from
// sharing a temporary file.
bool copy_file_atomic(const char *from, const char *to) {
    char temp[kImmutableTempBuf];
    if (!format_name(temp, sizeof temp, "%s.tmp-p%d", to, int(getpid()))) return false;
    if (capture_copy_file(from, temp) && std::rename(temp, to) == 0) return true;
    std::remove(temp);
    return false;
}

void append_json_string(std::string &out, const char *text) {
    out += '"';
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        if (*p < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04X", *p);
            out += esc;
        } else {
            if (*p == '"' || *p == '\\') out += '\\';
            out += char(*p);
        }
    }
    out += '"';
}

// The capture file's characters with every whitespace character outside
// strings dropped; strings and their escapes copied as they are.
bool append_compact_file(std::string &out, const char *path) {
    FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    static thread_local char block[65536];
    // Both flags live outside the read loop because a string or an escape may straddle two blocks.
    // The escaped flag keeps the quote in \" from ending the string.
    bool in_string = false, escaped = false;
    for (;;) {
        const size_t n = std::fread(block, 1, sizeof block, f);
        for (size_t i = 0; i < n; ++i) {
            const char c = block[i];
            if (in_string) {
                out += c;
                if (escaped) escaped = false;
                else if (c == '\\') escaped = true;
                else if (c == '"') in_string = false;
            } else if (c == '"') {
                in_string = true;
                out += c;
            } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') {
                out += c;
            }
        }
        if (n < sizeof block) break;
    }
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// Appends one record to the addendum log, a line feed first when the file
// does not end with one.
bool append_addendum(const std::string &record) {
    // Append mode puts every write at the end of the file, while the plus allows the last byte to
    // be read back.
    FILE *f = std::fopen(s_history.addendum, "a+b");
    if (!f) return false;
    bool ok = true;
    if (std::fseek(f, 0, SEEK_END) == 0 && std::ftell(f) > 0) {
        ok = std::fseek(f, -1, SEEK_END) == 0;
        const int last = ok ? std::fgetc(f) : EOF;
        // C requires a reposition between reading and writing on the same stream, so this seek is
        // needed even though the position is already at the end.
        ok = ok && std::fseek(f, 0, SEEK_END) == 0;
        if (ok && last != '\n') ok = std::fputc('\n', f) != EOF;
    }
    ok = ok && std::fwrite(record.data(), 1, record.size(), f) == record.size();
    ok = ok && !std::ferror(f);
    ok = std::fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

// The history record of a committed file (under the commit lock).
void record_history(const char *history_name, const char *reason, uint64_t signature) {
    // Called with the history file's name, because the temporary file has been renamed or removed
    // by then.
    if (!s_history.enabled || (s_history.written && signature == s_history.last_signature)) return;
    const uint32_t sequence = ++s_history.sequence;
    char sig[20], num[16];
    std::snprintf(sig, sizeof sig, "%016llX", (unsigned long long)signature);
    std::snprintf(num, sizeof num, "%u", sequence);
    std::string record = "{\"schema\":\"tolvane overlay capture addendum v";
    bool copied = false, copy_failed = false;
    char immutable[kImmutableBuf];
    if (s_history.immutable_dir[0]) {
        // Sequence 7 appears as 0007 in the name; numbers above 9999 simply grow longer.
        copied = format_name(immutable, sizeof immutable, "%s/%s_%s_%04u_%s.json", s_history.immutable_dir,
                             s_history.game, s_history.label, sequence, sig) &&
                 copy_file_atomic(history_name, immutable);
        if (!copied) {
            copy_failed = true;
            std::fprintf(stderr, "tolvane: failed to persist overlay capture snapshot %s\n", immutable);
        }
    }
    // Completes the schema string begun above. Version 2 points to the immutable copy by name,
    // version 1 carries the capture itself, and a failed copy falls back to version 1 so the
    // content still reaches the log.
    record += copied ? "2\"" : "1\"";
    record += ",\"game\":";
    append_json_string(record, s_history.game);
    record += ",\"session\":";
    append_json_string(record, s_history.label);
    record += ",\"sequence\":";
    record += num;
    record += ",\"reason\":";
    append_json_string(record, reason);
    record += ",\"fnv64\":\"";
    record += sig;
    record += '"';
    bool ok = true;
    if (copied) {
        record += ",\"snapshot\":";
        append_json_string(record, immutable);
    } else {
        record += ",\"captures\":";
        ok = append_compact_file(record, history_name);
    }
    record += "}\n";
    if (!ok || !append_addendum(record)) {
        std::fprintf(stderr, "tolvane: failed to append overlay capture history %s\n", s_history.addendum);
        return;
    }
    // After a failed copy the signature is not remembered, so the next commit of the same content
    // records again and retries the copy.
    if (!copy_failed) {
        s_history.last_signature = signature;
        s_history.written = 1;
    }
}

// Commits a written temporary file: the signature, 0 on failure.
uint64_t capture_commit_temp(const char *temp, const char *reason, uint64_t sequence) {
    std::lock_guard<std::mutex> lock(s_commit_lock);
    const uint64_t signature = capture_file_signature(temp);
    if (!signature) {
        std::remove(temp);
        return 0;
    }
    char dir[kHistoryDirBuf], name[kHistoryBuf], copy[kHistoryTempBuf];
    if (!format_name(dir, sizeof dir, "%s.d", s_path)) {
        std::remove(temp);
        return 0;
    }
    // The result is ignored because the folder usually exists already; if it cannot be created,
    // the copy into it fails below and is reported there.
    mkdir(dir, 0755);
    bool present = false, found = false;
    // Looks for a file with equal content or the first free name. If 00000000000000AB.json holds
    // different bytes under the same signature, the next candidate is 00000000000000AB-1.json, so
    // existing history is not overwritten.
    for (uint32_t n = 0; !found; ++n) {
        const bool fits = n == 0 ? format_name(name, sizeof name, "%s/%016llX.json", dir, (unsigned long long)signature)
                                 : format_name(name, sizeof name, "%s/%016llX-%u.json", dir,
                                               (unsigned long long)signature, n);
        if (!fits) {
            std::remove(temp);
            return 0;
        }
        if (!exists(name)) found = true;
        else if (capture_files_equal(temp, name)) found = present = true;
        // Stops before the counter wraps to 0, which would start the search over without end.
        if (n == 0xFFFFFFFFu && !found) {
            std::remove(temp);
            return 0;
        }
    }
    bool history_failed = false;
    if (!present) {
        const bool fits = format_name(copy, sizeof copy, "%s.%lu.%llu.tmp", name, (unsigned long)getpid(),
                                      (unsigned long long)sequence);
        // Copied rather than renamed, since the temporary file is still needed for the latest
        // file. The extra rename keeps a half-written copy from appearing under a signature name.
        if (!fits || !capture_copy_file(temp, copy) || std::rename(copy, name) != 0) {
            if (fits) std::remove(copy);
            std::fprintf(stderr, "tolvane: ERROR: additive capture history write failed: %s\n", name);
            history_failed = true;
        }
    }
    // Writers can finish out of order. If sequence 8 commits before 7, then 7 is kept in the
    // history and its temporary file dropped, leaving 8 as the latest.
    if (sequence < s_latest_commit_seq) {
        std::remove(temp);
    } else if (std::rename(temp, s_path) != 0) {
        std::remove(temp);
        std::fprintf(stderr, "tolvane: ERROR: latest capture write failed: %s\n", s_path);
    } else {
        s_latest_commit_seq = sequence;
    }
    if (history_failed) return 0;
    record_history(name, reason, signature);
    return signature;
}

// Makes the id usable inside a file name: "ab:c/1" becomes "ab_c_1", so it cannot add a folder
// level. Null or empty gives UNKNOWN, and longer ids are cut to size - 1 characters.
void sanitise_game_id(const char *id, char *out, size_t size) {
    size_t n = 0;
    for (; id && id[n] && n + 1 < size; ++n) {
        const char c = id[n];
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_';
        out[n] = keep ? c : '_';
    }
    out[n] = 0;
    if (n == 0) std::snprintf(out, size, "UNKNOWN");
}

void set_path_cut(const char *dir) {
    std::lock_guard<std::mutex> lock(s_commit_lock);
    std::snprintf(s_path, sizeof s_path, "%s/overlay_captures.json", dir ? dir : ".");
}

}  // namespace

// The sequence orders commits and also makes the temporary name unique within the process, so
// concurrent calls need different numbers.
uint64_t capture_write_and_commit(const CaptureView &view, const char *reason, uint64_t sequence) {
    char temp[kTempBuf];
    {
        // The lock covers only the reading of s_path. It is released before the file is written,
        // so a slow write does not hold up other commits, and before capture_commit_temp, which
        // takes it again.
        std::lock_guard<std::mutex> lock(s_commit_lock);
        if (!format_name(temp, sizeof temp, "%s.%lu.%llu.tmp", s_path, (unsigned long)getpid(),
                         (unsigned long long)sequence))
            return 0;
    }
    if (!capture_write_file(temp, view)) {
        std::remove(temp);
        return 0;
    }
    return capture_commit_temp(temp, reason, sequence);
}

extern "C" {

int overlay_capture_set_path(const char *path) {
    if (!path || !*path) path = "overlay_captures.json";
    const size_t length = std::strlen(path);
    // A rejected path leaves the previous one in place and does not start the preserve writer.
    if (length > OVERLAY_CAPTURE_PATH_MAX) {
        std::fprintf(stderr, "tolvane: overlay capture path is too long (%zu bytes)\n", length);
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(s_commit_lock);
        std::memcpy(s_path, path, length + 1);
    }
    capture_preserve_writer_start();
    return 1;
}

void overlay_capture_set_out_dir(const char *dir) {
    set_path_cut(dir);
    capture_preserve_writer_start();
}

void overlay_capture_init(const char *dir) { overlay_capture_set_out_dir(dir); }

void overlay_capture_configure_history(int enabled, const char *immutable_dir, const char *game_id) {
    std::lock_guard<std::mutex> lock(s_commit_lock);
    History &h = s_history;
    // Configuring again starts afresh: the sequence returns to 0 and the last signature is
    // forgotten, so content already logged can be recorded once more.
    h = History{};
    h.enabled = enabled ? 1 : 0;
    if (immutable_dir && std::strlen(immutable_dir) > kFolderMax) {
        std::fprintf(stderr, "tolvane: overlay capture history folder is too long (%zu bytes)\n",
                     std::strlen(immutable_dir));
        // An overlong folder only turns off immutable copies; history stays on and its records
        // embed the captures.
        immutable_dir = nullptr;
    }
    if (immutable_dir) std::snprintf(h.immutable_dir, sizeof h.immutable_dir, "%s", immutable_dir);
    sanitise_game_id(game_id, h.game, sizeof h.game);
    // For "out/cap.json" the log is "out/overlay_captures.addendum.jsonl". For "/cap.json" the
    // prefix is empty and the log lands in the root folder.
    const char *slash = std::strrchr(s_path, '/');
    if (slash)
        std::snprintf(h.addendum, sizeof h.addendum, "%.*s/overlay_captures.addendum.jsonl", int(slash - s_path),
                      s_path);
    else
        std::snprintf(h.addendum, sizeof h.addendum, "./overlay_captures.addendum.jsonl");
    char when[32];
    const time_t now = std::time(nullptr);
    struct tm utc;
    gmtime_r(&now, &utc);
    std::strftime(when, sizeof when, "%Y%m%dT%H%M%SZ", &utc);
    std::snprintf(h.label, sizeof h.label, "%s-p%d", when, int(getpid()));
    if (h.enabled)
        std::printf("tolvane: durable overlay capture history enabled (%s%s%s)\n", h.addendum,
                    h.immutable_dir[0] ? "; immutable dir=" : "", h.immutable_dir);
}

}  // extern "C"

// The commit state of a fresh process (for the tests' reset).
void capture_commit_reset() {
    std::lock_guard<std::mutex> lock(s_commit_lock);
    s_history = History{};
    // Without this, captures numbered again from a low sequence would be taken for late ones and
    // would not replace the latest file.
    s_latest_commit_seq = 0;
    std::snprintf(s_path, sizeof s_path, "overlay_captures.json");
}
