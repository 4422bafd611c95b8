// The mod runtime's disc images: the SHA-256 fingerprint of a disc image or
// file (a CHD by its decoded raw sectors, anything else by the bytes of its
// data file), the data file a cue sheet names, the digest of a range of the
// stock disc that an overlay replaces, and the derived disc a plan asks
// for, built with the trusted xdelta3 decoder into the mods root's cache
// and reused from there.
//
// Digests are 64 lowercase hex digits; an empty text means none is known.
// Each operation answers true or false and on false leaves one line of
// player-facing text in *error. Nothing here throws.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "modpkg/mod_package_manager.h"

namespace TolvaneV4 {

// An empty path answers true with an empty digest.
bool sha256_file(const std::filesystem::path &path, std::string &digest, std::string &error);

// The data file of a cue sheet (its first FILE line, joined to the sheet's
// folder and lexically normalised); any other path comes back as given.
// Empty with *error set when the sheet cannot be read or names no file.
std::filesystem::path raw_image_path(const std::filesystem::path &image, std::string &error);

// The digest of length bytes of the stock disc at offset, counted in raw
// 2,352-byte sectors (disc_raw) or 2,048-byte user data (disc_user).
bool sha256_disc_range(const std::filesystem::path &image, ModPatchTarget target, uint64_t offset, uint64_t length,
                       std::string &digest, std::string &error);

// The plan's derived disc for the stock disc: from the cache when a file
// of the plan's fingerprint has the output size, else decoded, checked and
// published there. out is empty for a plan without one.
bool materialize_derived_disc(const std::filesystem::path &mods_root, const std::filesystem::path &disc_path,
                              const ModResolution &plan, std::filesystem::path &out, std::string &error);

// The number of sha256_file calls with a non-empty path since start: the
// tests' view of how often an image was hashed.
uint64_t mod_disc_images_fingerprint_count();

}  // namespace TolvaneV4
