// The moderation list and its file (see vorlin_moderation.h).
#include "launcher/vorlin_moderation.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/file_write.h"

namespace {

struct ModerationEntry {
    char id[VORLIN_MODERATION_ID_MAX + 1];
    char label[VORLIN_MODERATION_LABEL_MAX + 1];
    int level;
};

constexpr size_t kPathMax = 1023;
constexpr size_t kLineMax = 511;

ModerationEntry s_entries[VORLIN_MODERATION_MAX];
int s_count = 0;
bool s_loaded = false;
char s_path[kPathMax + 1] = "";
bool s_warned = false;  // the write failure was reported since the load

const char kHeader[] =
    "# Players you have chosen not to hear from, or not to meet.\n"
    "#\n"
    "# The key on the left is an opaque account id from the lobby server.\n"
    "# The name on the right is only a LABEL, so this file is readable --\n"
    "# it is never matched on, and it is whatever the player was last\n"
    "# called. Renaming does not escape this list, and nobody inherits an\n"
    "# entry by taking a name.\n"
    "#\n"
    "#   [ignored]  their chat is hidden\n"
    "#   [blocked]  hidden everywhere, and the matchmaker is asked not to\n"
    "#              pair you\n"
    "#\n"
    "# Written by the launcher; safe to edit by hand while it is closed.\n";

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Leading spaces and tabs, then trailing spaces, tabs, CR and LF, removed
// in place; answers the new start.
char *trim(char *s) {
    while (is_blank(*s)) s++;
    size_t n = std::strlen(s);
    while (n > 0 && (is_blank(s[n - 1]) || s[n - 1] == '\r' || s[n - 1] == '\n')) s[--n] = '\0';
    return s;
}

// Copies at most max bytes of src into dst (max + 1 bytes), terminated.
void copy_cut(char *dst, const char *src, size_t max) {
    size_t n = std::strlen(src);
    if (n > max) n = max;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// One line of at most kLineMax bytes into line (the rest of a longer line
// is dropped); false at the end of the file.
bool read_line(FILE *f, char (&line)[kLineMax + 1]) {
    size_t n = 0;
    int c = std::fgetc(f);
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = std::fgetc(f))
        if (n < kLineMax) line[n++] = char(c);
    line[n] = '\0';
    return true;
}

void read_file(FILE *f) {
    char buffer[kLineMax + 1];
    int level = 0;  // the section's level; 0 outside [ignored] and [blocked]
    while (read_line(f, buffer)) {
        char *line = trim(buffer);
        if (line[0] == '\0' || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            level = std::strcmp(line, "[ignored]") == 0   ? VORLIN_MODERATION_IGNORED
                    : std::strcmp(line, "[blocked]") == 0 ? VORLIN_MODERATION_BLOCKED
                                                          : 0;
            continue;
        }
        if (level == 0) continue;
        if (s_count >= VORLIN_MODERATION_MAX) return;
        const char *label = "";
        if (char *eq = std::strchr(line, '=')) {
            *eq = '\0';
            label = trim(eq + 1);
        }
        const char *id = trim(line);
        const size_t id_len = std::strlen(id);
        if (id_len == 0 || id_len > VORLIN_MODERATION_ID_MAX) continue;
        ModerationEntry &e = s_entries[s_count++];
        copy_cut(e.id, id, VORLIN_MODERATION_ID_MAX);
        copy_cut(e.label, label, VORLIN_MODERATION_LABEL_MAX);
        e.level = level;
    }
}

int find(const char *id) {
    if (!id || !id[0]) return -1;
    for (int i = 0; i < s_count; i++)
        if (std::strcmp(s_entries[i].id, id) == 0) return i;
    return -1;
}

// An id the loader reads back as it is: one that survives the trim, the
// split at "=" and the comment and section tests unchanged.
bool id_writable(const char *id) {
    if (!id[0] || is_blank(id[0]) || is_blank(id[std::strlen(id) - 1])) return false;
    if (id[0] == '#' || id[0] == ';' || id[0] == '[') return false;
    for (const char *p = id; *p; p++)
        if (*p == '=' || is_control(static_cast<unsigned char>(*p))) return false;
    return true;
}

// The label cut to its field, every control character a space, so that the
// entry stays one line.
void set_label(ModerationEntry &e, const char *label) {
    copy_cut(e.label, label, VORLIN_MODERATION_LABEL_MAX);
    for (char *p = e.label; *p; p++)
        if (is_control(static_cast<unsigned char>(*p))) *p = ' ';
}

void append_section(std::string &text, const char *name, int level) {
    bool opened = false;
    for (int i = 0; i < s_count; i++) {
        if (s_entries[i].level != level) continue;
        if (!opened) {
            text += "\n";
            text += name;
            text += "\n";
            opened = true;
        }
        text += s_entries[i].id;
        text += " = ";
        text += s_entries[i].label;
        text += "\n";
    }
}

}  // namespace

extern "C" void vorlin_moderation_load(const char *folder) {
    s_count = 0;
    s_loaded = true;
    s_warned = false;
    if (!folder || !folder[0]) folder = ".";
    const int n = std::snprintf(s_path, sizeof s_path, "%s/moderation.ini", folder);
    if (n < 0 || size_t(n) >= sizeof s_path) {
        s_path[0] = '\0';  // no file of a folder this long: saves fail
        return;
    }
    if (FILE *f = std::fopen(s_path, "rb")) {
        read_file(f);
        std::fclose(f);
    }
}

extern "C" int vorlin_moderation_save(void) {
    if (!s_loaded) return -1;
    std::string text = kHeader;
    append_section(text, "[ignored]", VORLIN_MODERATION_IGNORED);
    append_section(text, "[blocked]", VORLIN_MODERATION_BLOCKED);
    char reason[256] = "the folder's path is too long";
    if (s_path[0] && file_write_all(s_path, text.data(), text.size(), 0, reason, sizeof reason)) return 0;
    if (!s_warned) {
        std::fprintf(stderr, "moderation: cannot write %s: %s\n", s_path[0] ? s_path : "moderation.ini", reason);
        std::fflush(stderr);
        s_warned = true;
    }
    return -1;
}

extern "C" int vorlin_moderation_level(const char *id) {
    const int i = find(id);
    return i < 0 ? 0 : s_entries[i].level;
}

extern "C" int vorlin_moderation_is_ignored(const char *id) { return vorlin_moderation_level(id) != 0; }

extern "C" int vorlin_moderation_is_blocked(const char *id) {
    return vorlin_moderation_level(id) == VORLIN_MODERATION_BLOCKED;
}

extern "C" void vorlin_moderation_set(const char *id, const char *label, int level) {
    if (!id || !id[0]) return;
    char cut[VORLIN_MODERATION_ID_MAX + 1];
    copy_cut(cut, id, VORLIN_MODERATION_ID_MAX);
    const bool has_label = label && label[0];
    const int i = find(cut);  // the id as it is stored, so a long id set twice stays one entry
    if (i >= 0 && level != 0) {
        if (has_label) set_label(s_entries[i], label);
        s_entries[i].level = level;
    } else if (i >= 0) {
        s_entries[i] = s_entries[s_count - 1];
        s_count--;
    } else {
        // Only new ids are checked: one read from the file can always be
        // changed or removed.
        if (level == 0 || s_count >= VORLIN_MODERATION_MAX || !id_writable(cut)) return;
        ModerationEntry &e = s_entries[s_count++];
        std::memset(&e, 0, sizeof e);
        std::memcpy(e.id, cut, sizeof cut);
        if (has_label) set_label(e, label);
        e.level = level;
    }
    vorlin_moderation_save();
}

extern "C" int vorlin_moderation_count(void) { return s_count; }

extern "C" int vorlin_moderation_get(int index, char *id, size_t id_size, char *label, size_t label_size,
                                     int *level) {
    if (index < 0 || index >= s_count) return 0;
    const ModerationEntry &e = s_entries[index];
    if (id && id_size) copy_cut(id, e.id, id_size - 1);
    if (label && label_size) copy_cut(label, e.label, label_size - 1);
    if (level) *level = e.level;
    return 1;
}

extern "C" int vorlin_moderation_blocked_list(char *buffer, size_t size) {
    const bool fill = buffer && size;
    if (fill) buffer[0] = '\0';
    size_t total = 0, written = 0;
    bool writing = fill;
    for (int i = 0; i < s_count; i++) {
        if (s_entries[i].level != VORLIN_MODERATION_BLOCKED) continue;
        const size_t n = std::strlen(s_entries[i].id);
        const size_t sep = total ? 1 : 0;
        if (writing && total + sep + n + 1 <= size) {
            if (sep) buffer[written++] = ';';
            std::memcpy(buffer + written, s_entries[i].id, n + 1);
            written += n;
        } else {
            writing = false;
        }
        total += sep + n;
    }
    return int(total);
}
