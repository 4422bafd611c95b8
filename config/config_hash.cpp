// The code generator configuration hash: 32-bit FNV-1a over a fixed byte
// sequence of the game.toml values that change the code the code generator
// emits. The overlay cache folder is named after it, and the code generator
// computes the same number for the shards it builds, so the sequence (its
// order, encodings and tag texts) is a contract between the two and never
// changes without a new first tag.
//
// Items: a tag is its text and one zero byte; a word is four bytes, least
// significant first; a flag is the word 1 or 0; a word list is its tag, then
// the count and the values after sorting ascending and dropping repeats.
// Every list is sorted on a copy, so entry order never matters and the record
// is never changed.
#include <algorithm>
#include <string_view>
#include <tuple>
#include <vector>

#include "config/config_loader.h"

namespace TolvaneV4 {

namespace {

constexpr uint32_t kFnvOffset = 2166136261u;  // 0x811C9DC5
constexpr uint32_t kFnvPrime = 16777619u;     // 0x01000193
constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;
constexpr uint32_t kScreenWidth = 320;  // the clip edge when nothing names it

// The running FNV-1a value.
class ConfigHash {
public:
    void bytes(const void *data, size_t size) {
        const auto *p = static_cast<const unsigned char *>(data);
        for (size_t i = 0; i < size; i++) value_ = (value_ ^ p[i]) * kFnvPrime;
    }
    void tag(std::string_view text) {
        bytes(text.data(), text.size());
        const unsigned char zero = 0;
        bytes(&zero, 1);
    }
    void word(uint32_t w) {
        const unsigned char le[4] = {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
        bytes(le, sizeof le);
    }
    void word(int32_t w) { word(uint32_t(w)); }  // its two's-complement pattern
    void flag(bool b) { word(uint32_t(b ? 1 : 0)); }
    // The list under its tag: sorted, repeats dropped, on this copy.
    void words(std::string_view name, std::vector<uint32_t> list) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        tag(name);
        count(list.size());
        for (uint32_t w : list) word(w);
    }
    void count(size_t n) { word(uint32_t(n)); }
    uint32_t value() const { return value_; }

private:
    uint32_t value_ = kFnvOffset;
};

// Records in ascending order of their fields, unsigned, first field first.
template <class Record, class Key> std::vector<Record> sorted_by(std::vector<Record> records, Key key) {
    std::sort(records.begin(), records.end(), [&](const Record &a, const Record &b) { return key(a) < key(b); });
    return records;
}

} // namespace

uint32_t overlay_codegen_config_hash(const GameConfig &config) {
    ConfigHash h;
    h.tag("tolvane-overlay-config-v1");
    h.words("sprite_tag_funcs", config.sprite_tag_funcs);
    h.words("mod_function_entry_funcs", config.mod_function_entry_funcs);
    h.words("cull_bias", config.bias_sites);
    if (!config.bias_lower_sites.empty()) h.words("cull_bias_lower", config.bias_lower_sites);
    const std::pair<std::string_view, const std::vector<uint32_t> *> always[] = {
        {"cull_range", &config.range_sites},
        {"cull_a1", &config.a1_sites},
        {"cull_screen_x", &config.screen_x_sites},
        {"cull_slti", &config.slti_sites},
        {"cull_slti_lower", &config.slti_lower_sites},
        {"cull_bltz", &config.bltz_sites},
        {"cull_negsub", &config.negsub_sites},
        {"cull_vxrange", &config.vxrange_sites},
        {"cull_depth", &config.depth_sites},
        {"cull_plane_nx", &config.plane_nx_sites},
        {"cull_xclip_load", &config.xclip_load_sites},
        {"cull_nclip_keep", &config.nclip_keep_sites},
        {"cull_nclip_exact", &config.nclip_exact_sites},
        {"cull_branch_keep", &config.branch_keep_sites},
        {"cull_w_imms", &config.screen_w_imms},
        {"cull_h_imms", &config.screen_h_imms},
        {"backdrop_x", &config.backdrop_x_sites},
        {"backdrop_unsquash", &config.backdrop_unsquash_funcs},
    };
    for (const auto &[name, list] : always) h.words(name, *list);
    if (!config.bgez_sites.empty()) h.words("cull_bgez", config.bgez_sites);
    if (!config.clip_edge_x_load_sites.empty()) {
        h.words("cull_clip_edge_x_load", config.clip_edge_x_load_sites);
        // The width the start-up hands the machinery: the file's, else the
        // game's first screen width immediate as stored, else 320.
        uint32_t width = kScreenWidth;
        if (config.clip_edge_width != 0) width = uint32_t(config.clip_edge_width);
        else if (!config.screen_w_imms.empty()) width = config.screen_w_imms.front();
        h.word(width);
    }

    h.tag("flags");
    h.flag(config.auto_screen_x);
    h.flag(config.auto_backdrop);
    h.word(config.init_func);
    h.word(config.guard_pixels);
    h.word(config.activation_guard_pixels);

    h.tag("signed_x_bounds");
    h.count(config.signed_x_bound.size());
    for (const WidescreenSignedBoundSite &s :
         sorted_by(config.signed_x_bound, [](const auto &s) { return std::tuple(s.address, s.expected); })) {
        h.word(s.address);
        h.word(s.expected);
    }

    h.tag("cull_keep");
    h.count(config.cull_keep.size());
    for (const WidescreenCullKeepSite &s : sorted_by(config.cull_keep, [](const auto &s) {
             return std::tuple(s.address, s.expected, uint32_t(s.result));
         })) {
        h.word(s.address);
        h.word(s.expected);
        h.word(s.result);
    }

    h.tag("cull_angle");
    h.count(config.cull_angle.size());
    for (const WidescreenAngleSite &s :
         sorted_by(config.cull_angle, [](const auto &s) { return std::tuple(s.address, s.expected); })) {
        h.word(s.address);
        h.word(s.expected);
    }

    const WidescreenAspectCone &cone = config.aspect_cone;
    h.tag("aspect_cone");
    h.count(cone.sites.size());
    for (const WidescreenAspectConeSite &s :
         sorted_by(cone.sites, [](const auto &s) { return std::tuple(s.address, s.expected); })) {
        h.word(s.address);
        h.word(s.expected);
        h.word(s.cosine_threshold);
        h.word(s.object_reg);
        h.word(s.x_reg);
        h.word(s.z_reg);
        h.word(s.y_reg);
        h.flag(s.queue_guard);
    }
    h.word(cone.forward_addr);
    h.word(cone.object_type_offset);
    h.word(cone.object_reg);
    h.word(cone.x_reg);
    h.word(cone.z_reg);
    h.word(cone.y_reg);
    h.word(cone.hysteresis_pixels);
    h.word(cone.queue_reserve);
    for (uint32_t a : cone.queue_count_addrs) h.word(a);
    for (int32_t c : cone.queue_capacities) h.word(c);
    for (uint32_t m : cone.queue_type_masks) h.word(m);

    // Patches by physical address: a KUSEG, KSEG0 or KSEG1 form of one site
    // hashes alike. Their id and note change no code.
    h.tag("instruction_patches");
    h.count(config.patches.size());
    for (const RecompilerPatch &p : sorted_by(config.patches, [](const auto &p) {
             return std::tuple(p.address & kPhysicalMask, p.expected, p.replacement);
         })) {
        h.word(p.address & kPhysicalMask);
        h.word(p.expected);
        h.word(p.replacement);
    }

    // The batched functions keep their repeats.
    h.tag("load_charge_batch");
    h.flag(config.load_charge_batch);
    std::vector<uint32_t> batch = config.load_charge_batch_funcs;
    std::sort(batch.begin(), batch.end());
    h.count(batch.size());
    for (uint32_t f : batch) h.word(f);
    return h.value();
}

} // namespace TolvaneV4
