// The launcher-managed settings file (see launcher_settings_file.h).
#include "launcher/launcher_settings_file.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "input/launcher_ini.h"
#include "launcher/launcher_files.h"

namespace {

// Moves settings between an INI file and a settings record, driven by one table whose rows pair a
// section and key with a byte offset, type and range. Loading reads the file line by line,
// remembers the current section, finds the row for each key and stores the parsed value at its
// offset. Saving walks the same table and writes just the rows whose edited value differs from the
// snapshot. A row whose configuration flag is zero is passed over both ways, and neither direction
// runs for an unsupported platform.
constexpr size_t kNoGate = size_t(-1);
// Both limits leave out the terminator, so the buffers are declared one byte larger.
constexpr size_t kLineMax = 2047;
constexpr size_t kSectionMax = 63;

// Expands to two initializers, filling field_offset and field_size of a row together; S_ELEM does
// the same for one element of an array field.
#define S_FIELD(f) offsetof(VorlinLauncherCSettings, f), sizeof(VorlinLauncherCSettings::f)
#define S_ELEM(f, i) offsetof(VorlinLauncherCSettings, f) + sizeof(VorlinLauncherCSettings::f[0]) * (i), \
                     sizeof(VorlinLauncherCSettings::f[0])
#define GATE(g) offsetof(VorlinLauncherCConfig, g)

}  // namespace

// Non-text rows are read and written as int, so their record fields must be int. For the output,
// VSync and aspect types the range also bounds an index into the word lists in value_word, so
// widen both together. The row count must match LAUNCHER_SETTING_ROWS: with fewer entries the rest
// would be zero-filled, and find_row would compare null names.
extern "C" const LauncherSettingRow kSettings[LAUNCHER_SETTING_ROWS] = {
    {"Graphics", "WindowScale", S_FIELD(WindowScale), kNoGate, LAUNCHER_SETTING_INT, 1, 8},
    {"Graphics", "Fullscreen", S_FIELD(Fullscreen), kNoGate, LAUNCHER_SETTING_INT, 0, 2},
    {"Graphics", "IgnoreAspectRatio", S_FIELD(IgnoreAspectRatio), kNoGate, LAUNCHER_SETTING_BOOL, 0, 1},
    {"Graphics", "LinearFiltering", S_FIELD(LinearFiltering), kNoGate, LAUNCHER_SETTING_BOOL, 0, 1},
    {"Graphics", "OutputMethod", S_FIELD(OutputMethod), kNoGate, LAUNCHER_SETTING_OUTPUT, 0, 2},
    {"Graphics", "Shader", S_FIELD(Shader), GATE(offers_shader), LAUNCHER_SETTING_TEXT, 0, 0},
    {"Graphics", "DisplayAspect", S_FIELD(DisplayAspect), GATE(offers_display_aspect), LAUNCHER_SETTING_ASPECT, 0, 2},
    {"Graphics", "FrameBlend", S_FIELD(FrameBlend), GATE(offers_frame_blend), LAUNCHER_SETTING_BOOL, 0, 1},
    {"Graphics", "VSync", S_FIELD(VSync), GATE(offers_vsync), LAUNCHER_SETTING_VSYNC, 1, 3},
    {"Graphics", "Renderer", S_FIELD(Renderer), GATE(offers_renderer), LAUNCHER_SETTING_TEXT, 0, 0},
    {"Sound", "EnableAudio", S_FIELD(EnableAudio), kNoGate, LAUNCHER_SETTING_BOOL, 0, 1},
    {"Sound", "AudioFreq", S_FIELD(AudioFreq), kNoGate, LAUNCHER_SETTING_INT, 8000, 96000},
    {"Sound", "Volume", S_FIELD(Volume), kNoGate, LAUNCHER_SETTING_INT, 0, 100},
    {"Sound", "Msu1Enabled", S_FIELD(Msu1Enabled), GATE(offers_audio_pack), LAUNCHER_SETTING_BOOL, 0, 1},
    {"Sound", "Msu1Dir", S_FIELD(Msu1Dir), GATE(offers_audio_pack), LAUNCHER_SETTING_TEXT, 0, 0},
    {"General", "SkipLauncher", S_FIELD(SkipLauncher), kNoGate, LAUNCHER_SETTING_BOOL, 0, 1},
    {"General", "RunAhead", S_FIELD(RunAhead), GATE(offers_run_ahead), LAUNCHER_SETTING_INT, 0, 4},
    {"Rewind", "Enabled", S_FIELD(rewind_enabled), GATE(offers_rewind), LAUNCHER_SETTING_BOOL, 0, 1},
    {"Rewind", "Depth", S_FIELD(rewind_depth), GATE(offers_rewind), LAUNCHER_SETTING_INT, 1, 600},
    {"Rewind", "Interval", S_FIELD(rewind_interval), GATE(offers_rewind), LAUNCHER_SETTING_INT, 1, 60},
    {"Controller", "SourceP1", S_ELEM(player_source, 0), kNoGate, LAUNCHER_SETTING_INT, 0, 2},
    {"Controller", "SourceP2", S_ELEM(player_source, 1), kNoGate, LAUNCHER_SETTING_INT, 0, 2},
    {"GamepadMap", "Deadzone", S_FIELD(Deadzone), kNoGate, LAUNCHER_SETTING_INT, 0, 100},
    {"GamepadMap", "DeadzoneP2", S_FIELD(DeadzoneP2), kNoGate, LAUNCHER_SETTING_INT, 0, 100},
    {"Controller", "GuidP1", S_ELEM(pad_guid, 0), kNoGate, LAUNCHER_SETTING_TEXT, 0, 0},
    {"Controller", "GuidP2", S_ELEM(pad_guid, 1), kNoGate, LAUNCHER_SETTING_TEXT, 0, 0},
};

namespace {

// A null or empty path falls back to config.ini in the working directory.
const char *ini_path(const VorlinLauncherCConfig *c) {
    return c->config_ini_path && *c->config_ini_path ? c->config_ini_path : "config.ini";
}

bool gate_open(const LauncherSettingRow &row, const VorlinLauncherCConfig *c) {
    // The sentinel is needed because 0 is a valid offset, that of the configuration's first
    // member.
    if (row.gate_offset == kNoGate) return true;
    int flag = 0;
    std::memcpy(&flag, reinterpret_cast<const char *>(c) + row.gate_offset, sizeof flag);
    return flag != 0;
}

int *int_field(VorlinLauncherCSettings *s, const LauncherSettingRow &row) {
    return reinterpret_cast<int *>(reinterpret_cast<char *>(s) + row.field_offset);
}
int int_value(const VorlinLauncherCSettings *s, const LauncherSettingRow &row) {
    int v = 0;
    std::memcpy(&v, reinterpret_cast<const char *>(s) + row.field_offset, sizeof v);
    return v;
}
const char *text_field(const VorlinLauncherCSettings *s, const LauncherSettingRow &row) {
    return reinterpret_cast<const char *>(s) + row.field_offset;
}

// Spaces (and tabs, CR) trimmed at both ends, in place.
char *trim(char *text) {
    while (*text && std::isspace(static_cast<unsigned char>(*text))) ++text;
    // Measured after the leading blanks are skipped, so text of blanks alone gives length 0 and
    // returns an empty string. The result may point past the start of the buffer, so callers must
    // use it and not the pointer they passed.
    size_t n = std::strlen(text);
    while (n > 0 && std::isspace(static_cast<unsigned char>(text[n - 1]))) text[--n] = '\0';
    return text;
}

// A whole decimal number (optional sign, digits, nothing else).
bool parse_int(const char *text, int *out) {
    if (!*text) return false;
    const char *p = text;
    if (*p == '-' || *p == '+') ++p;
    // A lone sign has no digits and is refused.
    if (!*p) return false;
    // strtol would stop quietly at the first odd character, so this scan is what refuses "12px" or
    // "1 2".
    for (const char *q = p; *q; ++q)
        if (!std::isdigit(static_cast<unsigned char>(*q))) return false;
    errno = 0;
    const long v = std::strtol(text, nullptr, 10);
    // Where long has 64 bits, 3000000000 converts without ERANGE, so the int limits are checked as
    // well.
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    *out = int(v);
    return true;
}

bool word_is(const char *value, const char *word) { return strcasecmp(value, word) == 0; }

// The value of a non-text row, false when it reads as nothing.
bool parse_value(const LauncherSettingRow &row, const char *v, int *out) {
    switch (row.type) {
    case LAUNCHER_SETTING_OUTPUT:
        if (word_is(v, "SDL")) return *out = 0, true;
        if (word_is(v, "SDL-Software")) return *out = 1, true;
        if (word_is(v, "OpenGL")) return *out = 2, true;
        return false;
    case LAUNCHER_SETTING_VSYNC:
        // The stored numbers differ from the words in the file: "0" becomes 2 and "1" stays 1. A
        // bare "2" or "3" is refused.
        if (word_is(v, "adaptive")) return *out = 3, true;
        if (word_is(v, "0") || word_is(v, "false")) return *out = 2, true;
        if (word_is(v, "1") || word_is(v, "true")) return *out = 1, true;
        return false;
    case LAUNCHER_SETTING_ASPECT:
        if (word_is(v, "4:3") || word_is(v, "CRT") || word_is(v, "0")) return *out = 0, true;
        if (word_is(v, "8:7") || word_is(v, "SquarePixels") || word_is(v, "1")) return *out = 1, true;
        if (word_is(v, "1:1") || word_is(v, "SquareFrame") || word_is(v, "2")) return *out = 2, true;
        return false;
    case LAUNCHER_SETTING_BOOL:
        if (word_is(v, "true")) return *out = 1, true;
        if (word_is(v, "false")) return *out = 0, true;
        // Other spellings are tried as a number, so "1" and "0" work too, while "2" fails the
        // row's 0 to 1 range.
        [[fallthrough]];
    default: {
        int n = 0;
        // Out of range values are refused, not clamped: WindowScale = 9 exceeds 8 and leaves the
        // field as it was.
        if (!parse_int(v, &n) || n < row.min || n > row.max) return false;
        *out = n;
        return true;
    }
    }
}

const LauncherSettingRow *find_row(const char *section, const char *key, const VorlinLauncherCConfig *c) {
    // A row with a closed gate counts as not found, so its line in the file is ignored on load.
    for (const LauncherSettingRow &row : kSettings)
        if (strcasecmp(row.section, section) == 0 && strcasecmp(row.key, key) == 0 && gate_open(row, c)) return &row;
    return nullptr;
}

// Parses one line in place, cutting it up with terminators. The section buffer belongs to the
// caller and carries the current section from one call to the next.
void load_line(char *line, char *section, VorlinLauncherCSettings *s, const VorlinLauncherCConfig *c) {
    char *text = trim(line);
    if (!*text || *text == '#' || *text == ';') return;
    if (*text == '[') {
        char *close = std::strchr(text + 1, ']');
        if (!close) {
            // A header without its closing bracket clears the section, so the keys below it match
            // no row until the next good header, rather than landing in the previous section.
            section[0] = '\0';
            return;
        }
        *close = '\0';
        launcher_files_copy_text(section, kSectionMax + 1, trim(text + 1));
        return;
    }
    // The first "=" splits the line, so a text value may itself contain "=".
    char *eq = std::strchr(text, '=');
    if (!eq) return;
    *eq = '\0';
    const char *key = trim(text);
    char *value = trim(eq + 1);
    const LauncherSettingRow *row = find_row(section, key, c);
    if (!row) return;
    if (row->type == LAUNCHER_SETTING_TEXT) {
        // Text keeps everything after the "=", comment signs included.
        if (std::strlen(value) < row->field_size)
            std::memcpy(reinterpret_cast<char *>(s) + row->field_offset, value, std::strlen(value) + 1);
        return;
    }
    // Cuts a trailing comment, then trims again: "3 # big" becomes "3 " and then "3".
    value[std::strcspn(value, "#;")] = '\0';
    value = trim(value);
    int n = 0;
    // A value that doesn't parse leaves the field with what it held before loading.
    if (parse_value(*row, value, &n)) *int_field(s, *row) = n;
}

// Turns a stored number into its file word, the reverse of parse_value. The number must already
// lie within the row's range because it indexes the lists unchecked. Booleans take the default
// branch and are written as "1" or "0". The result may be buf itself, so it lasts only as long as
// that buffer.
const char *value_word(const LauncherSettingRow &row, int v, char *buf, size_t size) {
    static const char *const kOutput[] = {"SDL", "SDL-Software", "OpenGL"};
    // VSync values start at 1, so slot 0 is never a valid choice.
    static const char *const kVsync[] = {nullptr, "1", "0", "adaptive"};
    static const char *const kAspect[] = {"4:3", "8:7", "1:1"};
    switch (row.type) {
    case LAUNCHER_SETTING_OUTPUT: return kOutput[v];
    case LAUNCHER_SETTING_VSYNC: return kVsync[v];
    case LAUNCHER_SETTING_ASPECT: return kAspect[v];
    default: std::snprintf(buf, size, "%d", v); return buf;
    }
}

}  // namespace

extern "C" {

int launcher_settings_supported(const VorlinLauncherCConfig *c) {
    return c && c->platform_name && strcasecmp(c->platform_name, "SUPER NINTENDO") == 0 ? 1 : 0;
}

void launcher_settings_load(VorlinLauncherCSettings *s, const VorlinLauncherCConfig *c) {
    if (!s || !launcher_settings_supported(c)) return;
    // Binary mode may leave a CR at the end of a line; trim removes it.
    FILE *file = std::fopen(ini_path(c), "rb");
    if (!file) return;
    char line[kLineMax + 1];
    // Starts empty, so keys above the first header match no row.
    char section[kSectionMax + 1] = "";
    for (;;) {
        size_t n = 0;
        bool too_long = false;
        int ch = 0;
        while ((ch = std::fgetc(file)) != EOF && ch != '\n') {
            // An overlong line is read to its end but dropped whole, so its tail isn't taken for a
            // line of its own.
            if (n < kLineMax)
                line[n++] = char(ch);
            else
                too_long = true;  // skipped to its end
        }
        line[n] = '\0';
        // A last line without a newline is still parsed; just the empty remainder at the end of
        // the file is skipped.
        if (!too_long && !(ch == EOF && n == 0)) load_line(line, section, s, c);
        if (ch == EOF) break;
    }
    std::fclose(file);
}

void launcher_settings_save(const VorlinLauncherCSettings *edited, const VorlinLauncherCSettings *snapshot,
                            const VorlinLauncherCConfig *c) {
    if (!edited || !snapshot || !launcher_settings_supported(c)) return;
    const char *path = ini_path(c);
    for (const LauncherSettingRow &row : kSettings) {
        if (!gate_open(row, c)) continue;
        if (row.type == LAUNCHER_SETTING_TEXT) {
            const char *now = text_field(edited, row), *before = text_field(snapshot, row);
            // Both texts must end within their field before strcmp and strpbrk may run over them.
            if (!std::memchr(now, '\0', row.field_size) || !std::memchr(before, '\0', row.field_size)) continue;
            // A line break inside a value would split it into two lines of the file, so such a
            // text isn't written.
            if (std::strcmp(now, before) == 0 || std::strpbrk(now, "\r\n")) continue;
            launcher_ini_kv_write(path, row.section, row.key, now);
            continue;
        }
        const int now = int_value(edited, row), before = int_value(snapshot, row);
        // The range test also protects value_word, which uses the number as an index.
        if (now == before || now < row.min || now > row.max) continue;
        // The longest 32-bit int, "-2147483648", needs 12 bytes with its terminator.
        char buf[16];
        launcher_ini_kv_write(path, row.section, row.key, value_word(row, now, buf, sizeof buf));
    }
    // A changed pad source is also written as an on/off key, with source 2 giving "true" and any
    // other "false". These keys have no row in the table, so loading doesn't read them back.
    for (int p = 0; p < 2; ++p) {
        if (edited->player_source[p] == snapshot->player_source[p]) continue;
        launcher_ini_kv_write(path, "GamepadMap", p == 0 ? "EnableGamepad1" : "EnableGamepad2",
                              edited->player_source[p] == 2 ? "true" : "false");
    }
}

}  // extern "C"
