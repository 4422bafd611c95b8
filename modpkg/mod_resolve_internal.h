// Inside resolution (ModPackageManager::resolve): the canonical text of a
// plan and its byte notation, the encoding of an option value, the owned
// spans of a write and the tests over them, and the name of a one-byte
// place where two owners disagree. The tests and psx-modpkg reach them too.
// Not for use elsewhere outside modpkg/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "modpkg/mod_package_manager.h"

namespace TolvaneV4 {

// The text whose SHA-256 identifies a plan: "source_disc=" and the disc
// hash; each package version with every feature's state and every option's
// value as the selections hold them (unvalidated); then every write,
// overlay, derived disc, plugin and resource in list order. One line each,
// every line ended by a line feed; hex numbers lowercase without leading
// zeros. Pure: no file access.
std::string canonical_resolution(const std::vector<const ModPackage *> &packages,
                                 const std::map<std::string, ModSelection> &selections,
                                 const std::vector<ModResolution::Write> &writes,
                                 const std::vector<ModResolution::Overlay> &overlays,
                                 const std::vector<ModResolution::DerivedDisc> &derived_discs,
                                 const std::vector<ModResolution::Plugin> &plugins,
                                 const std::vector<ModResolution::Resource> &resources,
                                 const std::string &source_disc);

// Two lowercase hex digits per byte, nothing between them.
std::string hex_bytes(const ModBytes &bytes);

// "main_exe", "disc_raw", and "disc_user" for any other value.
const char *mod_target_name(ModPatchTarget target);

// The value little-endian over the encoding's width (1, 2 or 4 bytes). False
// for a negative value, one above the encoding's largest, and for
// mips_lui_ori_u32 (which has its own layout); an encoding outside the four
// takes only 0, with out emptied.
bool encode_unsigned_value(ModValueEncoding encoding, int64_t value, ModBytes &out);

// Called once per owned span: the span's first address, the guard bytes
// from there on, the span's new bytes and its length. Full form: the whole
// guard; sparse form: one span per field, in field order.
using ModOwnedSpanVisitor =
    std::function<void(uint64_t address, const uint8_t *guard, const uint8_t *bytes, size_t length)>;
void for_each_owned_span(const ModResolution::Write &write, const ModOwnedSpanVisitor &visitor);

// Some owned span of a meets some owned span of b.
bool writes_overlap(const ModResolution::Write &a, const ModResolution::Write &b);
// The first address where an owned span of a meets one of b and their guard
// bytes or new bytes differ: a's spans in order, for each b's spans in
// order, each intersection in ascending address order. False when they
// agree everywhere they meet.
bool write_overlap_mismatch(const ModResolution::Write &a, const ModResolution::Write &b, uint64_t &at);

// The target's name, ":0x", the address in lowercase hex, "-0x" and the
// next address.
std::string overlap_resource(ModPatchTarget target, uint64_t address);

// ---- the steps of resolve, one file each -------------------------------------

// The write that one patch of the package gives under the selection, if
// any; a value that cannot be encoded appends its message to errors.
bool mod_resolve_patch_write(const ModPackage &package, const ModSelection &selection, const ModPatch &patch,
                             ModResolution::Write &write, std::vector<std::string> &errors);

// Plugin uniqueness, write validity, write collisions and overlay
// collisions over the record's lists, in that order.
void mod_resolve_check_plan(ModResolution &record);

}  // namespace TolvaneV4
