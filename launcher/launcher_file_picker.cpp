// Native file pickers on Linux: zenity (GTK desktops) or kdialog (KDE,
// Plasma, LXQt), started through the host's spawn routine with both
// output streams on pipes of their own and an environment without the
// variables that point a program at other libraries, plug-ins, fonts or
// interpreters (and those of an application image).
#include "launcher/launcher_file_picker.h"

#include <errno.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/codegen_host_env.h"

// Runs a desktop dialog program and turns its exit into one of three answers: 1 with a path, 0
// when the user cancelled, -1 when no dialog could do the job. The exported calls meet in
// try_pick, which fills a PickRequest; run_pickers chooses the program, zenity_args or
// kdialog_args writes its command line, and linux_spawn_capture runs it and reads the path. The
// launcher_try_ functions pass all three answers on, so a caller can tell a cancel from a failure,
// while the launcher_pick_ functions reduce them to picked or not.
extern char **environ;

namespace {

// Each entry ends in "=" so that it matches a whole variable name: "GTK_PATH=" leaves a variable
// such as GTK_PATH_EXTRA alone.
const char *const kLinuxSpawnDropPrefixes[] = {
    "LD_LIBRARY_PATH=", "LD_PRELOAD=", "LD_AUDIT=", "GTK_PATH=", "GTK_EXE_PREFIX=", "GTK_DATA_PREFIX=",
    "GTK_IM_MODULE_FILE=", "GDK_PIXBUF_MODULE_FILE=", "GDK_PIXBUF_MODULEDIR=", "GIO_MODULE_DIR=",
    "GSETTINGS_SCHEMA_DIR=", "GST_PLUGIN_SYSTEM_PATH=", "GST_PLUGIN_SYSTEM_PATH_1_0=", "GST_PLUGIN_PATH=",
    "QT_PLUGIN_PATH=", "QML2_IMPORT_PATH=", "QML_IMPORT_PATH=", "FONTCONFIG_FILE=", "FONTCONFIG_PATH=",
    "PYTHONHOME=", "PYTHONPATH=", "PERLLIB=", "PERL5LIB=", "APPDIR=", "APPIMAGE=", "ARGV0=", "OWD=",
    "VORLIN_HOST_LD_LIBRARY_PATH=",
};

constexpr const char *kWrongTypeText =
    "That file type is not allowed for this picker.\nPlease choose a file matching the filter (for PlayStation "
    "discs, select the .cue sheet).";

// The order matters: kdialog_args uses the value as an index into kVerbs.
enum PickKind { PICK_OPEN, PICK_FOLDER, PICK_SAVE };

// Text cut to at most limit characters (a buffer of limit + 1 bytes).
std::string bounded(std::string text, size_t limit) {
    if (text.size() > limit) text.resize(limit);
    return text;
}

// XDG_CURRENT_DESKTOP is read only when XDG_SESSION_DESKTOP is unset or empty. The match is a
// substring in any case, so "plasmawayland" counts. This is only a preference; run_pickers still
// checks that kdialog is installed.
bool linux_desktop_prefers_kdialog() {
    const char *desktop = std::getenv("XDG_SESSION_DESKTOP");
    if (!desktop || !desktop[0]) desktop = std::getenv("XDG_CURRENT_DESKTOP");
    if (!desktop || !desktop[0]) return false;
    return strcasestr(desktop, "KDE") || strcasestr(desktop, "plasma") || strcasestr(desktop, "LXQt");
}

// Searches PATH for an executable regular file. The file type is tested too because a directory
// can also pass the X_OK check.
bool linux_have_cmd(const char *name) {
    const char *path = std::getenv("PATH");
    if (!path || !path[0]) return false;
    std::string dirs = path;
    size_t start = 0;
    // For "/usr/bin:/bin" (13 characters) the pieces start at 0 and 9; start then becomes 14 and
    // the loop ends. Since end is set to the full size when no colon is left, the last directory
    // is tried as well.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        struct stat st;
        if (candidate.size() <= 511 && stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

std::vector<std::string> cleaned_environment() {
    std::vector<std::string> env;
    for (char **e = environ; e && *e; ++e) {
        bool drop = false;
        for (const char *prefix : kLinuxSpawnDropPrefixes) drop = drop || std::strncmp(*e, prefix, std::strlen(prefix)) == 0;
        if (!drop) env.emplace_back(*e);
    }
    // The loop above has already dropped any LD_LIBRARY_PATH, so the host's value is added without
    // creating a duplicate.
    const char *host = std::getenv("VORLIN_HOST_LD_LIBRARY_PATH");
    if (host && host[0]) env.push_back(std::string("LD_LIBRARY_PATH=") + host);
    return env;
}

// The non-empty patterns joined with spaces (a pattern that would pass
// 255 characters ends the list), or "*".
std::string pattern_text(const char *const *patterns, int count) {
    std::string text;
    for (int i = 0; patterns && i < count; ++i) {
        if (!patterns[i] || !patterns[i][0]) continue;
        // Counts the joining space too, and the limit is tested before anything is appended, so a
        // pattern goes in whole or not at all.
        size_t grown = text.size() + (text.empty() ? 0 : 1) + std::strlen(patterns[i]);
        if (grown > 255) break;
        if (!text.empty()) text += ' ';
        text += patterns[i];
    }
    return text.empty() ? "*" : text;
}

// A list holding only null or empty strings counts as no filter, the same as a null list.
bool has_patterns(const char *const *patterns, int count) {
    for (int i = 0; patterns && i < count; ++i)
        if (patterns[i] && patterns[i][0]) return true;
    return false;
}

// Borrows the caller's pointers, so it must not outlive the try_pick call that builds it. The
// title is never null or empty, because try_pick puts in its fallback; patterns and label may be
// null.
struct PickRequest {
    PickKind kind;
    const char *title;
    const char *const *patterns;
    int count;
    const char *label;
};

std::vector<std::string> zenity_args(const PickRequest &r) {
    std::vector<std::string> args = {"zenity", "--file-selection"};
    if (r.kind == PICK_FOLDER) args.push_back("--directory");
    if (r.kind == PICK_SAVE) {
        args.push_back("--save");
        args.push_back("--confirm-overwrite");
    }
    args.push_back(bounded(std::string("--title=") + r.title, 639));
    if (r.kind != PICK_FOLDER) {
        const std::string patterns = pattern_text(r.patterns, r.count);
        // zenity wants the name before the patterns, as in "Discs | *.cue *.bin".
        if (r.label && r.label[0]) args.push_back(bounded(std::string("--file-filter=") + r.label + " | " + patterns, 767));
        else args.push_back(bounded("--file-filter=" + patterns, 767));
        if (!has_patterns(r.patterns, r.count)) args.push_back("--file-filter=All files | *");
    }
    return args;
}

// kdialog takes its start folder and filter by position, so the filter has to follow "." directly.
// The filter is the reverse of zenity's, patterns first and then the label: "*.cue *.bin | Discs".
std::vector<std::string> kdialog_args(const PickRequest &r) {
    static const char *const kVerbs[] = {"--getopenfilename", "--getexistingdirectory", "--getsavefilename"};
    std::vector<std::string> args = {"kdialog", kVerbs[r.kind], "."};
    if (r.kind != PICK_FOLDER) {
        const std::string patterns = pattern_text(r.patterns, r.count);
        args.push_back(bounded(r.label && r.label[0] ? patterns + " | " + r.label : patterns, 767));
    }
    args.push_back("--title");
    args.push_back(bounded(r.title, 511));
    return args;
}

void report_failure(const char *program, const char *reason, const std::string &detail) {
    std::fprintf(stderr, "[launcher] file picker: %s %s; falling back to the built-in browser%s%s\n",
                 program && program[0] ? program : "(picker)", reason, detail.empty() ? "" : " \xE2\x80\x94 ",
                 detail.c_str());
}

// Returns 1 with the path in out, 0 for a cancel, or -1 after reporting why the program gave no
// usable answer. out is written only in the first case.
int linux_spawn_capture(const std::vector<std::string> &args, char *out, size_t out_size) {
    std::vector<const char *> argv;
    // Iterates by reference because argv keeps pointers into these strings; a copy would be gone
    // before the program starts.
    for (const std::string &a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    std::vector<std::string> env = cleaned_environment();
    std::string text, err;
    CodegenSpawn spawn;
    spawn.argv = argv.data();
    spawn.env = &env;
    // Toolkits often print warnings to the error stream; keeping it apart stops them from being
    // taken for the path.
    spawn.output = CODEGEN_OUTPUT_SPLIT;
    spawn.out_text = &text;
    spawn.err_text = &err;
    spawn.out_limit = 4095;
    spawn.err_limit = 511;
    CodegenSpawnResult result;
    codegen_spawn_run(spawn, &result);
    const char *program = args.empty() ? "" : args[0].c_str();
    switch (result.end) {
    case CODEGEN_SPAWN_PIPE_FAILED:
        report_failure(program, "could not be piped", std::strerror(result.error));
        return -1;
    case CODEGEN_SPAWN_START_FAILED:
        // An error of 0 would read as "Success", so the message says that the file was not found
        // instead.
        report_failure(program, "could not be started", std::strerror(result.error ? result.error : ENOENT));
        return -1;
    case CODEGEN_SPAWN_WAIT_FAILED:
        report_failure(program, "could not be waited on", std::strerror(result.error));
        return -1;
    case CODEGEN_SPAWN_PREPARE_FAILED:
        report_failure(program, "could not be prepared", "");
        return -1;
    default:
        break;
    }
    while (!err.empty() && std::strchr(" \t\r\n", err.back())) err.pop_back();
    char reason[64];
    // Must come before the exit code tests: status holds the signal number here, and signal 1
    // would otherwise look like a cancel.
    if (result.end == CODEGEN_SPAWN_SIGNALLED) {
        std::snprintf(reason, sizeof reason, "was killed by signal %d", result.status);
        report_failure(program, reason, err);
        return -1;
    }
    if (result.status == 0) {
        // Keeps only the first line, so "/games/a.cue\n" becomes "/games/a.cue". Without a line
        // break the whole text is taken.
        std::string path = text.substr(0, text.find_first_of("\r\n"));
        if (path.empty()) {
            report_failure(program, "exited 0 without printing a path", err);
            return -1;
        }
        std::snprintf(out, out_size, "%s", path.c_str());
        return 1;
    }
    // Both programs exit with 1 when the user cancels, which is a normal answer and is not
    // reported.
    if (result.status == 1) return 0;
    std::snprintf(reason, sizeof reason, "exited %d", result.status);
    report_failure(program, reason, err);
    return -1;
}

// The second program is tried only after a -1. A cancel ends the search, so the user never has to
// dismiss two dialogs for one request. KDE-like desktops start with kdialog when it is installed;
// otherwise zenity goes first.
int run_pickers(const PickRequest &r, char *out, size_t out_size) {
    const bool zenity = linux_have_cmd("zenity"), kdialog = linux_have_cmd("kdialog");
    if (linux_desktop_prefers_kdialog() && kdialog) {
        int answer = linux_spawn_capture(kdialog_args(r), out, out_size);
        if (answer == -1 && zenity) answer = linux_spawn_capture(zenity_args(r), out, out_size);
        return answer;
    }
    if (zenity) {
        int answer = linux_spawn_capture(zenity_args(r), out, out_size);
        if (answer == 0 || answer == 1) return answer;
    }
    if (kdialog) return linux_spawn_capture(kdialog_args(r), out, out_size);
    return -1;
}

// The text from the last dot of the last path component on, or "".
std::string extension_of(const char *path) {
    // Looks at the last path component only, so the dot in "/games.old/disc" does not count and
    // the result is "".
    const char *name = std::strrchr(path, '/');
    name = name ? name + 1 : path;
    const char *dot = std::strrchr(name, '.');
    return dot ? dot : "";
}

// Compares just the last extension, ignoring case: "*.cue" accepts "Game.CUE". Patterns need the
// form "*.ext"; one with two dots, such as "*.tar.gz", matches nothing because the extension is
// then ".gz".
bool file_type_allowed(const char *path, const char *const *patterns, int count) {
    if (!has_patterns(patterns, count)) return true;
    const std::string ext = extension_of(path);
    for (int i = 0; i < count; ++i) {
        const char *p = patterns[i];
        if (!p || !p[0]) continue;
        if (std::strcmp(p, "*") == 0 || std::strcmp(p, "*.*") == 0) return true;
        if (p[0] == '*' && !ext.empty() && strcasecmp(p + 1, ext.c_str()) == 0) return true;
    }
    return false;
}

int try_pick(PickKind kind, const char *title, const char *fallback, const char *const *patterns, int count,
             const char *label, char *out, size_t out_size) {
    if (!out || out_size == 0) return -1;
    // Cleared before anything can fail, so out is an empty string whenever the answer is 0 or -1.
    out[0] = '\0';
    PickRequest r{kind, title && title[0] ? title : fallback, patterns, count, label};
    int answer = run_pickers(r, out, out_size);
    // Only files to open are checked. A refused file counts as a cancel (0) rather than a failure
    // (-1), so callers do not go on to another picker after the warning.
    if (answer == 1 && kind == PICK_OPEN && !file_type_allowed(out, patterns, count)) {
        if (g_launcher_picker_warning) g_launcher_picker_warning(r.title, kWrongTypeText);
        out[0] = '\0';
        return 0;
    }
    return answer;
}

}  // namespace

extern "C" {

// Tells only that a program is installed. It can still fail to start or to open a dialog, so
// callers of the launcher_try_ functions must expect -1 even after a 1 here.
int launcher_native_file_picker_available(void) { return linux_have_cmd("zenity") || linux_have_cmd("kdialog"); }

int launcher_try_pick_file(const char *title, const char *const *patterns, int count, const char *label, char *out,
                           size_t out_size) {
    return try_pick(PICK_OPEN, title, "Select file", patterns, count, label, out, out_size);
}

int launcher_try_pick_folder(const char *title, char *out, size_t out_size) {
    return try_pick(PICK_FOLDER, title, "Select folder", nullptr, 0, nullptr, out, out_size);
}

int launcher_try_pick_save_file(const char *title, const char *const *patterns, int count, const char *label,
                                char *out, size_t out_size) {
    return try_pick(PICK_SAVE, title, "Save file", patterns, count, label, out, out_size);
}

// Gives 0 for both a cancel and a failure; use launcher_try_pick_file where the difference
// matters.
int launcher_pick_file(const char *title, const char *const *patterns, int count, const char *label, char *out,
                       size_t out_size) {
    return launcher_try_pick_file(title, patterns, count, label, out, out_size) == 1;
}

int launcher_pick_folder(const char *title, char *out, size_t out_size) {
    return launcher_try_pick_folder(title, out, out_size) == 1;
}

int launcher_pick_save_file(const char *title, const char *const *patterns, int count, const char *label, char *out,
                            size_t out_size) {
    return launcher_try_pick_save_file(title, patterns, count, label, out, out_size) == 1;
}

int launcher_pick_rom(char *out, size_t out_size) {
    return launcher_pick_file("Select game file", nullptr, 0, nullptr, out, out_size);
}

// Returns 1 when the test ran, whatever its outcome, and 0 when it is switched off. Unset, empty,
// "0" and "false" switch it off; the comparison is exact, so "FALSE" runs it.
int launcher_file_picker_selftest(void) {
    const char *value = std::getenv("VORLIN_UI_PICKER_SELFTEST");
    if (!value || !value[0] || std::strcmp(value, "0") == 0 || std::strcmp(value, "false") == 0) return 0;
    char path[4096] = "";
    int available = launcher_native_file_picker_available();
    std::printf("[picker-selftest] native_available=%d\n", available ? 1 : 0);
    // Flushed before the dialog opens, so a reader on a pipe sees this line while the dialog is
    // still waiting.
    std::fflush(stdout);
    // Stays -1 when no program is installed, which the last line then prints as a fallback; a
    // cancel gives 0 and prints "no".
    int result = -1;
    if (available) result = launcher_try_pick_file("Select game file", nullptr, 0, nullptr, path, sizeof path);
    std::printf("[picker-selftest] result=%d path=[%s]\n", result, path);
    std::printf("[picker-selftest] builtin_fallback=%s\n", result == -1 ? "yes" : "no");
    std::fflush(stdout);
    return 1;
}

}  // extern "C"
