// One generator command: started through the host's spawn routine with
// both output streams in one pipe, its lines turned into progress reports
// (compact JSON objects, or plain text), its exit status and last output
// into a one-line message.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/codegen_host_env.h"
#include "launcher/codegen_host_runs.h"
#include "launcher/codegen_host_state.h"

namespace {

// What one run gathers from its output. last holds the newest message, last_error the newest one
// that counted as an error, so a harmless closing line cannot hide the cause. Both have the same
// size, which on_line relies on when it copies one over the other.
struct RunLines {
    CodegenProgressFn progress;
    void *user;
    char last[CODEGEN_RUN_LAST_BYTES];
    char last_error[CODEGEN_RUN_LAST_BYTES];
};

// Case-sensitive search anywhere in the text. "rror" and "ailed" lack their first letter so that
// "Error" and "error", "Failed" and "failed" match alike.
bool looks_like_error(const char *text) {
    for (const char *word : {"rror", "ailed", "FAILED", "Traceback", "fatal", "Fatal"})
        if (std::strstr(text, word)) return true;
    return false;
}

void copy_cut(char *out, size_t size, const std::string &text) {
    codegen_copy(out, size, text.c_str());
}

// Handles one JSON line in two passes: first the event is acted on, then its message is remembered
// for the final error text. The second pass also runs for result events and when there is no
// progress callback.
void on_json_line(RunLines &run, const char *line) {
    char event[CODEGEN_RUN_FIELD_BYTES] = "";
    json_get_string(line, "event", event);
    if (std::strcmp(event, "result") == 0) {
        char bin[CODEGEN_BIN_BYTES] = "";
        json_get_string_sized(line, "toolchain_bin", bin, sizeof bin);
        if (bin[0]) codegen_host_note_cli_toolchain_bin(bin);
    } else if (run.progress) {
        char message[CODEGEN_RUN_MESSAGE_BYTES] = "";
        json_get_string_sized(line, "message", message, sizeof message);
        if (std::strcmp(event, "phase") == 0) {
            char phase[CODEGEN_RUN_FIELD_BYTES] = "";
            json_get_string(line, "phase", phase);
            // The message wins over the phase name. With neither, the callback gets a null text
            // but still the percentage, so it must accept null.
            const char *text = message[0] ? message : phase[0] ? phase : nullptr;
            run.progress(run.user, text, json_get_pct(line));
        } else if ((std::strcmp(event, "log") == 0 || std::strcmp(event, "error") == 0) && message[0]) {
            // Log and error events carry no percentage; -1 is the same "none" value json_get_pct
            // gives.
            run.progress(run.user, message, -1.0f);
        }
    }
    // Read again because this buffer holds 480 bytes, while the one for progress holds 240.
    char message[CODEGEN_RUN_LAST_BYTES] = "";
    json_get_string_sized(line, "message", message, sizeof message);
    if (!message[0]) return;
    codegen_copy(run.last, sizeof run.last, message);
    // An error event counts whatever its wording; other events count only if their message looks
    // like an error.
    if (std::strstr(line, "\"event\":\"error\"") || looks_like_error(message))
        codegen_copy(run.last_error, sizeof run.last_error, message);
}

void on_line(void *user, const std::string &raw) {
    RunLines &run = *static_cast<RunLines *>(user);
    // One line of at most 16,383 characters, without its CR and LF.
    std::string line = raw.size() < CODEGEN_RUN_LINE_BYTES ? raw : raw.substr(0, CODEGEN_RUN_LINE_BYTES - 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.empty()) return;
    // A NUL inside the line ends it, as it would for a C string.
    line.resize(std::strlen(line.c_str()));
    // Empty again when the line began with a NUL; line[0] below needs a real character.
    if (line.empty()) return;
    if (line[0] == '{') {
        on_json_line(run, line.c_str());
        return;
    }
    // Plain text is only remembered; the progress callback is called for JSON lines alone.
    copy_cut(run.last, sizeof run.last, line);
    if (looks_like_error(run.last)) std::memcpy(run.last_error, run.last, sizeof run.last);
}

void failed(char *err, size_t size, const char *label, long code, const char *detail) {
    if (detail[0]) std::snprintf(err, size, "%s failed (exit %ld): %s", label, code, detail);
    else std::snprintf(err, size, "%s failed (exit %ld).", label, code);
}

}  // namespace

// Takes the first place where the key text appears, without parsing the object, so nesting is not
// considered. Callers set out to "" beforehand to tell an absent key from a value.
void json_get_string_sized(const char *line, const char *key, char *out, size_t size) {
    if (!line || !key || !out || !size) return;
    const std::string needle = std::string("\"") + key + "\":\"";
    const char *at = std::strstr(line, needle.c_str());
    if (!at) return;
    const char *p = at + needle.size();
    size_t n = 0;
    while (*p && *p != '"') {
        char c = *p;
        // An escaped quote does not end the value: a\"b gives a"b. Other escapes are not decoded,
        // so \n gives the letter n. The p[1] test keeps p from stepping over the terminator when
        // the backslash is the last character.
        if (c == '\\' && p[1]) {
            c = p[1];
            p += 2;
        } else {
            ++p;
        }
        // Characters that do not fit are dropped while the scan goes on; one byte stays free for
        // the terminator.
        if (n + 1 < size) out[n++] = c;
    }
    out[n] = '\0';
}

void json_get_string(const char *line, const char *key, char out[CODEGEN_RUN_FIELD_BYTES]) {
    json_get_string_sized(line, key, out, CODEGEN_RUN_FIELD_BYTES);
}

float json_get_pct(const char *line) {
    const char *at = line ? std::strstr(line, "\"pct\":") : nullptr;
    if (!at) return -1.0f;
    // 6 is the length of "pct": with its quotes and colon.
    const char *p = at + 6;
    while (*p == ' ') ++p;
    char *end = nullptr;
    const double value = std::strtod(p, &end);
    // strtod leaves end at p when it finds no number, so "pct":null gives -1 and "pct": 42.5 gives
    // 42.5.
    return end == p ? -1.0f : float(value);
}

int run_cli_posix(const char *const *argv, CodegenProgressFn progress, void *user, char *err, size_t err_size,
                  const char *label) {
    if (err && err_size) err[0] = '\0';
    char scratch[256];
    if (!err || !err_size) {
        err = scratch;
        err_size = sizeof scratch;
    }
    if (!label) label = "tolvane";
    RunLines run{progress, user, "", ""};
    CodegenSpawn spawn;
    spawn.argv = argv;
    spawn.output = CODEGEN_OUTPUT_CAPTURE;
    spawn.on_line = on_line;
    // run lives in this stack frame, so lines may be delivered only until codegen_spawn_run
    // returns; its texts are read right after.
    spawn.user = &run;
    CodegenSpawnResult result;
    if (codegen_spawn_run(spawn, &result)) return 1;
    const char *detail = run.last_error[0] ? run.last_error : run.last;
    switch (result.end) {
    case CODEGEN_SPAWN_EXITED:
        // Exit status 3 is reported as a failed disc verification, without the label. Any other
        // status goes through failed, for example "tolvane failed (exit 2): message".
        if (result.status == 3) {
            if (detail[0]) std::snprintf(err, err_size, "Disc verification failed: %s", detail);
            else std::snprintf(err, err_size, "Disc verification failed (wrong dump).");
        } else {
            failed(err, err_size, label, result.status, detail);
        }
        break;
    case CODEGEN_SPAWN_SIGNALLED:
        // A process ended by a signal has no exit status; the message shows 1 in its place.
        failed(err, err_size, label, 1, detail);
        break;
    case CODEGEN_SPAWN_PIPE_FAILED:
        std::snprintf(err, err_size, "pipe() failed: %s", std::strerror(result.error));
        break;
    case CODEGEN_SPAWN_WAIT_FAILED:
        std::snprintf(err, err_size, "waitpid failed: %s", std::strerror(result.error));
        break;
    default:
        // EINVAL stands in for an error of 0, which strerror would describe as success.
        std::snprintf(err, err_size, "Failed to spawn %s: %s", label,
                      std::strerror(result.error ? result.error : EINVAL));
        break;
    }
    return 0;
}
