// What the files of the text translation module share: the table rows, the
// module state under its lock, the key hash, the hexadecimal fields, the
// Shift-JIS encoders and the record reader. Nothing outside the module (and
// its tests) includes this.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/psx_runtime.h"

namespace text_xlate {

// How a text record ends in guest RAM.
enum class Term : int32_t { none = 0, nul = 1, ffff = 2 };

struct TableEntry {
    std::string xl;  // translated text, UTF-8
    Term term = Term::nul;
};

struct GlyphLabel {
    uint32_t addr = 0;
    uint32_t width = 0;
    std::vector<uint8_t> src;
    std::string en;
    bool patched = false;
};

struct VramPatch {
    int32_t x = -1, y = -1, w = 0, h = 0;
    std::vector<uint16_t> src;
    std::vector<uint16_t> dst;
    uint64_t applied = 0;
};

struct MsgInplace {
    uint32_t ram_addr = 0;
    std::vector<uint8_t> src;
    std::string xl;
    Term term = Term::nul;
    bool patched = false;
};

struct NulSep {
    uint32_t addr = 0;
    bool done = false;
};

// One record seen in an argument register.
struct CapRec {
    uint8_t bytes[96] = {};
    uint8_t stored = 0;
    uint16_t len = 0;
    uint32_t addr = 0, pc = 0, ra = 0, frame = 0;
    uint64_t count = 0;
    Term term = Term::nul;
    bool xl = false;
};

// Guarded by g_mtx (taken through XlateLock).
extern std::unordered_map<uint64_t, TableEntry> g_table;
extern std::unordered_map<uint64_t, CapRec> g_inv;
extern std::vector<GlyphLabel> g_glyph_labels;
extern std::vector<VramPatch> g_vram_patches;
extern std::vector<MsgInplace> g_msg_inplace;
extern std::vector<NulSep> g_msg_seps;
extern std::string g_lang;
extern std::string g_dir;
extern int g_glyph_pending, g_msg_inplace_pending, g_msg_sep_pending;
// Read without the lock by the upload hook, so an atomic.
extern std::atomic<int> g_vram_patch_n;
extern std::mutex g_mtx;

extern std::atomic<bool> g_capture_on;
extern std::atomic<bool> g_apply_armed;
extern std::atomic<uint64_t> g_calls;
extern std::atomic<uint64_t> g_hits;
extern std::atomic<uint64_t> g_lock_count;

// The scratch copies written most recently, and the next slot (mod 32).
extern uint32_t g_scratch_ring[32];
extern std::atomic<uint32_t> g_scratch_pos;

// Environment switches read once (-1: not read yet).
extern int s_le_env;         // PSX_XLATE_LE
extern int s_allow_nul_env;  // PSX_XLATE_ALLOW_NUL

// g_mtx held for a scope, counted.
class XlateLock {
public:
    XlateLock() : lock_(g_mtx) { g_lock_count.fetch_add(1, std::memory_order_relaxed); }

private:
    std::lock_guard<std::mutex> lock_;
};

// g_text_xlate_active made equal to "capture on or armed".
void publish_gate();

// The loader; the caller holds g_mtx.
void load_tables_locked();

// 64-bit FNV-1a with the module's own offset basis.
constexpr uint64_t kKeyBasis = 0x14650FB0739D0383ull;
uint64_t key_hash(const uint8_t *bytes, size_t length);
inline uint64_t key_hash(const std::vector<uint8_t> &bytes) { return key_hash(bytes.data(), bytes.size()); }

std::vector<uint8_t> hex_to_bytes(std::string_view text);
std::vector<uint16_t> hex_to_halfwords(std::string_view text);

// Shift-JIS encoders of table text (UTF-8).
void sj_transcode(std::string_view text, std::vector<uint8_t> &out);
std::vector<uint8_t> sj_encode_glyph_label(std::string_view text, uint32_t budget);
std::vector<uint8_t> sj_encode_message(std::string_view text);
// The full-width code of one code point (controls included: 0x8140).
uint16_t sj_map_code_point(uint32_t c);
// The code of '!' + index, index 0..62.
uint16_t sj_punctuation_code(int index);

// Records in guest RAM.
bool sj_first_byte_textish(uint8_t b);
bool sj_read_record(const uint8_t *ram, uint32_t p, uint8_t buffer[512], uint32_t *length, Term *term);
bool sj_capture_worthy(const uint8_t *bytes, uint32_t length);

// Applies the VRAM patches inside the rectangle (all with force); the caller
// holds g_mtx. Answers how many were applied.
int vram_patches_apply_locked(int x, int y, int w, int h, bool force);

}  // namespace text_xlate
