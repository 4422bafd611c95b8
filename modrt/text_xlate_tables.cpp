// The translation tables: the module state, the choice of language and
// folder, the loading of the ".toml" table files, the key hash and the
// hexadecimal fields.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "config/toml_access.h"
#include "modrt/text_xlate.h"
#include "modrt/text_xlate_internal.h"

extern "C" {
// Reads rows from the table files of one folder into in-memory tables and decides whether
// translation is applied. The two entry points settle the language and then, holding an XlateLock,
// run load_tables_locked, which empties the tables, hands each row to a reader function and
// finally sets the pending counts and flags. A row that fails a check is dropped without a
// message, so one bad row does not stop the rest. Either flag can open the gate variable below,
// which has to be recomputed through publish_gate after a flag changes.
int g_text_xlate_active = 0;
}

namespace text_xlate {

std::unordered_map<uint64_t, TableEntry> g_table;
// Uses the same hash keys as g_table. A reload keeps these records and only recomputes their xl
// flags.
std::unordered_map<uint64_t, CapRec> g_inv;
std::vector<GlyphLabel> g_glyph_labels;
std::vector<VramPatch> g_vram_patches;
std::vector<MsgInplace> g_msg_inplace;
std::vector<NulSep> g_msg_seps;
// Doubles as the name of the text field looked up in a row and, with "_hex" appended, of the pixel
// field of a VRAM patch.
std::string g_lang = "en";
// Stays empty until text_xlate_init receives a base folder; a load with an empty folder leaves the
// tables empty and disarms them.
std::string g_dir;
int g_glyph_pending = 0, g_msg_inplace_pending = 0, g_msg_sep_pending = 0;
std::atomic<int> g_vram_patch_n{0};
std::mutex g_mtx;

std::atomic<bool> g_capture_on{false};
std::atomic<bool> g_apply_armed{false};
std::atomic<uint64_t> g_calls{0};
std::atomic<uint64_t> g_hits{0};
std::atomic<uint64_t> g_lock_count{0};

// Capture alone also opens the gate, so an active gate does not imply that there are tables to
// apply.
void publish_gate() {
    g_text_xlate_active = (g_capture_on.load() || g_apply_armed.load()) ? 1 : 0;
}

// XORs each byte in before multiplying, the FNV-1a order, with the product wrapping modulo 2^64.
// Zero length returns kKeyBasis unchanged. The tables are keyed by this value, so a lookup must
// hash exactly the bytes that src_hex spells out.
uint64_t key_hash(const uint8_t *bytes, size_t length) {
    uint64_t h = kKeyBasis;
    for (size_t i = 0; i < length; ++i) {
        h ^= bytes[i];
        h *= 0x100000001B3ull;
    }
    return h;
}

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Takes digits in pairs, high digit first: "8140" gives 0x81, 0x40. An unpaired last digit is
// ignored, so "814" gives only 0x81. One bad character, even a space between pairs, discards the
// whole result, and callers treat an empty result as a bad field.
std::vector<uint8_t> hex_to_bytes(std::string_view text) {
    std::vector<uint8_t> out;
    if (text.size() < 2) return out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        const int hi = hex_digit(text[i]), lo = hex_digit(text[i + 1]);
        if (hi < 0 || lo < 0) return {};
        out.push_back(uint8_t(hi << 4 | lo));
    }
    return out;
}

// Pairs bytes with the low one first: "3412" gives 0x1234. An odd number of bytes gives an empty
// result.
std::vector<uint16_t> hex_to_halfwords(std::string_view text) {
    const std::vector<uint8_t> bytes = hex_to_bytes(text);
    std::vector<uint16_t> out;
    if (bytes.empty() || bytes.size() % 2 != 0) return out;
    out.reserve(bytes.size() / 2);
    for (size_t i = 0; i < bytes.size(); i += 2) out.push_back(uint16_t(bytes[i] | bytes[i + 1] << 8));
    return out;
}

namespace {

using TolvaneV4::TomlDocument;
using TolvaneV4::TomlValue;
using TolvaneV4::toml_find_lenient;

// What one load counted, for its line.
struct LoadCounts {
    size_t entries = 0, glyphs = 0, vram = 0, files = 0;
};

bool has_string(const TomlValue &row, const std::string &key) {
    std::optional<TomlValue> v = row.find(key);
    return v && v->is_string();
}

bool has_integer(const TomlValue &row, const std::string &key) {
    std::optional<TomlValue> v = row.find(key);
    return v && v->is_integer();
}

// The row's text in the current language, else its "en" text, else "".
std::string row_text(const TomlValue &row) {
    // A present but empty text is returned as it is, without trying "en"; the readers then skip
    // the row.
    if (has_string(row, g_lang)) return row.at(g_lang).as_string();
    return toml_find_lenient<std::string>(row, "en", "");
}

// An unknown word counts as "nul", the same as the default for a missing field.
Term term_of(const std::string &s) {
    if (s == "ffff" || s == "FFFF") return Term::ffff;
    if (s == "none") return Term::none;
    return Term::nul;
}

// The tables of one array of tables at the root; anything else gives none.
template <class F> void each_row(const TomlValue &root, const char *name, F &&f) {
    std::optional<TomlValue> array = root.find(name);
    if (!array || !array->is_array()) return;
    for (size_t i = 0; i < array->size(); ++i) {
        const TomlValue row = (*array)[i];
        if (row.is_table()) f(row);
    }
}

// Fills g_table and, for a row with a nonzero ram_addr, the in-place list too. When two rows have
// the same source bytes the later one replaces the earlier in g_table, while both stay in the
// in-place list and in the count.
void read_entry(const TomlValue &row, LoadCounts &counts) {
    if (!has_string(row, "src_hex")) return;
    std::vector<uint8_t> src = hex_to_bytes(row.at("src_hex").as_string());
    if (src.empty()) return;
    std::string text = row_text(row);
    if (text.empty()) return;
    const Term term = term_of(toml_find_lenient<std::string>(row, "term", "nul"));
    const uint32_t ram_addr = uint32_t(toml_find_lenient<int64_t>(row, "ram_addr", 0));
    // Hashed before src is moved into the in-place record below; the text is copied there because
    // the table entry still needs it.
    const uint64_t key = key_hash(src);
    if (ram_addr != 0) g_msg_inplace.push_back(MsgInplace{ram_addr, std::move(src), text, term, false});
    g_table[key] = TableEntry{std::move(text), term};
    ++counts.entries;
}

void read_glyph_label(const TomlValue &row, LoadCounts &counts) {
    if (!has_integer(row, "addr") || !has_string(row, "src_hex")) return;
    std::vector<uint8_t> src = hex_to_bytes(row.at("src_hex").as_string());
    if (src.empty()) return;
    std::string text = row_text(row);
    if (text.empty()) return;
    const uint32_t addr = uint32_t(row.at("addr").as_integer());
    // Without a width the label is as wide as its source bytes. A width below the source length is
    // rejected, a larger one leaves room for longer text.
    const uint32_t width = uint32_t(toml_find_lenient<int64_t>(row, "width", int64_t(src.size())));
    if (addr == 0 || width == 0 || width < src.size()) return;
    g_glyph_labels.push_back(GlyphLabel{addr, width, std::move(src), std::move(text), false});
    ++counts.glyphs;
}

void read_vram_patch(const TomlValue &row, LoadCounts &counts) {
    if (!has_string(row, "src_hex")) return;
    const int32_t x = int32_t(toml_find_lenient<int64_t>(row, "x", -1));
    const int32_t y = int32_t(toml_find_lenient<int64_t>(row, "y", -1));
    const int32_t w = int32_t(toml_find_lenient<int64_t>(row, "w", 0));
    const int32_t h = int32_t(toml_find_lenient<int64_t>(row, "h", 0));
    // The rectangle must lie inside 1024 by 512 halfwords. The sums are 64-bit so that large
    // fields cannot wrap: x=1000 with w=24 ends at 1024 and passes, w=25 is dropped.
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || int64_t(x) + w > 1024 || int64_t(y) + h > 512) return;
    std::vector<uint16_t> src = hex_to_halfwords(row.at("src_hex").as_string());
    const std::string lang_key = g_lang + "_hex";
    std::vector<uint16_t> dst;
    // "en_hex" is used only when the language has no string field. A malformed language field does
    // not fall back: it decodes to nothing and fails the size check below.
    if (has_string(row, lang_key)) dst = hex_to_halfwords(row.at(lang_key).as_string());
    else if (has_string(row, "en_hex")) dst = hex_to_halfwords(row.at("en_hex").as_string());
    const size_t pixels = size_t(w) * size_t(h);
    // Both images need exactly one halfword per pixel, so a 16 by 2 patch takes 32 halfwords, or
    // 128 hex digits, in each field.
    if (src.size() != pixels || dst.size() != pixels) return;
    g_vram_patches.push_back(VramPatch{x, y, w, h, std::move(src), std::move(dst), 0});
    ++counts.vram;
}

void read_msg_sep(const TomlValue &row) {
    if (!has_integer(row, "addr")) return;
    const uint32_t addr = uint32_t(row.at("addr").as_integer());
    if (addr != 0) g_msg_seps.push_back(NulSep{addr, false});
}

// The table files of the folder, by file name: regular files (links by
// their target) named "*.toml", not looking into sub-folders.
std::vector<std::filesystem::path> table_files(const std::filesystem::path &dir) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec), end;
    // A folder that cannot be opened gives an empty list, and an error while advancing ends the
    // walk with the files found so far.
    while (!ec && it != end) {
        const std::filesystem::path &p = it->path();
        std::error_code sec;
        if (p.extension() == ".toml" && std::filesystem::is_regular_file(p, sec)) files.push_back(p);
        it.increment(ec);
    }
    // Directory order is unspecified. Sorting makes the load repeatable and settles which file
    // wins for a duplicate entry: the one whose name sorts last.
    std::sort(files.begin(), files.end(),
              [](const std::filesystem::path &a, const std::filesystem::path &b) { return a.filename() < b.filename(); });
    return files;
}

// For these languages entries are still loaded, but applying stays off.
bool disarmed_language(const std::string &lang) { return lang.empty() || lang == "jp" || lang == "off"; }

}  // namespace

// The caller must hold an XlateLock. Safe to call again at any time under it, since each load
// starts from empty tables and zero counts.
void load_tables_locked() {
    g_table.clear();
    g_glyph_labels.clear();
    g_vram_patches.clear();
    g_msg_inplace.clear();
    g_msg_seps.clear();
    g_glyph_pending = g_msg_inplace_pending = g_msg_sep_pending = 0;
    g_vram_patch_n.store(0);
    // Cleared up front because the early return below skips the pass that sets the flags again.
    for (auto &rec : g_inv) rec.second.xl = false;

    std::error_code ec;
    if (g_dir.empty() || !std::filesystem::exists(g_dir, ec)) {
        g_apply_armed.store(false);
        publish_gate();
        return;
    }
    const bool disarmed = disarmed_language(g_lang);
    LoadCounts counts;
    for (const std::filesystem::path &file : table_files(g_dir)) {
        std::optional<TomlDocument> doc;
        try {
            doc = TomlDocument::parse_file(file);
        } catch (...) {
            // Only this file is skipped; rows from the other files still load.
            continue;  // not a table file after all
        }
        ++counts.files;
        const TomlValue root = doc->root();
        if (!root.is_table()) continue;
        each_row(root, "entry", [&](const TomlValue &row) { read_entry(row, counts); });
        // Entries are read even when disarmed, because the xl flags of the g_inv records are
        // derived from them; the other row kinds serve only applying.
        if (disarmed) continue;
        each_row(root, "glyph_label", [&](const TomlValue &row) { read_glyph_label(row, counts); });
        each_row(root, "vram_patch", [&](const TomlValue &row) { read_vram_patch(row, counts); });
        each_row(root, "msg_sep", [&](const TomlValue &row) { read_msg_sep(row); });
    }

    g_glyph_pending = int(g_glyph_labels.size());
    g_vram_patch_n.store(int(g_vram_patches.size()));
    g_msg_inplace_pending = int(g_msg_inplace.size());
    g_msg_sep_pending = int(g_msg_seps.size());
    const bool rows = !g_table.empty() || !g_glyph_labels.empty() || !g_vram_patches.empty() ||
                      !g_msg_inplace.empty() || !g_msg_seps.empty();
    // Needs at least one usable row as well as an arming language, so a folder of empty or
    // rejected tables leaves applying off.
    g_apply_armed.store(!disarmed && rows);
    publish_gate();
    for (auto &rec : g_inv) rec.second.xl = g_table.count(rec.first) != 0;

    std::fprintf(stderr,
                 "[xlate] loaded %zu entries + %zu glyph-labels + %zu vram-patches + %zu msg-inplace from %zu file(s) "
                 "in %s (lang=%s apply=%s)\n",
                 counts.entries, counts.glyphs, counts.vram, g_msg_inplace.size(), counts.files, g_dir.c_str(),
                 g_lang.c_str(), g_apply_armed.load() ? "on" : "off");
    std::fflush(stderr);
}

}  // namespace text_xlate

using namespace text_xlate;

namespace {

const char *env_language() {
    const char *env = std::getenv("PSX_LANG");
    return env && *env ? env : nullptr;
}

}  // namespace

extern "C" void text_xlate_init(const char *base_dir, const char *language) {
    XlateLock lock;
    // A nonempty PSX_LANG wins over the argument. With neither, the current language is kept,
    // which is "en" at start.
    if (const char *env = env_language()) g_lang = env;
    else if (language && *language) g_lang = language;
    if (base_dir && *base_dir) g_dir = (std::filesystem::path(base_dir) / "translations").string();
    // Only the first character counts; a value starting with anything but '0' or '1' leaves
    // capturing as it was.
    if (const char *cap = std::getenv("PSX_XLATE_CAPTURE")) {
        if (cap[0] == '0') g_capture_on.store(false);
        else if (cap[0] == '1') g_capture_on.store(true);
    }
    publish_gate();
    load_tables_locked();
}

extern "C" void text_xlate_set_language(const char *language) {
    const char *env = env_language();
    // While PSX_LANG is set it replaces the request, so the call cannot switch away from it. A
    // null request becomes the empty language, which disarms.
    const std::string lang = env ? env : language ? language : "";
    XlateLock lock;
    // An unchanged language returns without a reload, so edited table files are not picked up this
    // way.
    if (lang == g_lang) return;
    g_lang = lang;
    load_tables_locked();
}

extern "C" uint64_t text_xlate_lock_count(void) { return g_lock_count.load(); }
