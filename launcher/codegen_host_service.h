// The inner steps of installing, downloading and the update check,
// shared by their units, the fuzz target and the tests.
#pragma once

#include <stddef.h>

#include <string>

// The version tag an install takes from the "version" of a
// quensel-toolchain.json text: at most 63 characters of the value, every
// character outside A-Z, a-z, 0-9, ".", "-", "_" made "_", at most 79
// kept; empty, "latest" or beginning with "." gives "offline".
void toolchain_tag_from_json(const char *text, char *out, size_t size);
// The same from a pack root's file (its first 2,047 bytes).
void toolchain_pack_tag(const char *pack_root, char *out, size_t size);

// The release tag in the service's answer (text: a NUL ends it): after
// "tag_name" in double quotes the text between the next two double quotes,
// else the text after "/releases/tag/" up to '"', CR, LF, space, '#', '\''
// or '?'. At most size - 1 characters; 1 when non-empty.
int toolchain_answer_tag(const char *text, size_t length, char *out, size_t size);

// Removes from the cache root the older installs the host made: entries
// named like a tag (or ending ".broken") that are pack roots or links to
// one, except "latest", dot names and whatever holds, is or lies inside
// the new pack. Only when the new pack lies inside the cache root.
void toolchain_cleanup_older_installs(const char *cache_root, const char *new_root);

enum ToolchainServiceSetting {
    TOOLCHAIN_SERVICE_WEB = 0,     // QUENSEL_TOOLCHAIN_WEB
    TOOLCHAIN_SERVICE_API = 1,     // QUENSEL_TOOLCHAIN_API
    TOOLCHAIN_SERVICE_REPO = 2,    // QUENSEL_TOOLCHAIN_REPO
    TOOLCHAIN_SERVICE_SHA256 = 3,  // QUENSEL_TOOLCHAIN_SHA256
};
// The host environment's value when set and non-empty, else the build's.
std::string toolchain_service_setting(int which);

inline constexpr const char *kToolchainAssetName = "cmake-clang-v1-linux-x64.zip";
