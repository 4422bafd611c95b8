// Toolchain pack archives: their member listings read and checked before
// anything is extracted, and the extraction into a staging folder with
// unzip, or tar when unzip cannot read the archive.
//
// A member is refused when its name is absolute or has a ".." component
// ("/" and "\" both separate), when it passes through a link member, when
// its name comes twice, when it is neither a file, a folder nor a link (tar
// hard links count as links whose target is a member name), or when a
// link's target is absolute or leads out of the extraction folder.
#pragma once

#include <string>
#include <vector>

enum ToolchainListingKind {
    TOOLCHAIN_LISTING_ZIP = 0,  // what "unzip -Z" prints
    TOOLCHAIN_LISTING_TAR = 1,  // what "tar -tvf" prints
};

struct ToolchainArchiveMember {
    char type = '-';      // '-' file, 'd' folder, 'l' link, 'h' hard link, other: refused
    std::string name;     // as listed, a folder's trailing "/" kept
    std::string target;   // a link's target (tar: from the listing)
    bool target_known = false;
};

// The members of a listing; lines that are not members (headers, totals)
// are skipped.
std::vector<ToolchainArchiveMember> toolchain_listing_parse(int kind, const std::string &listing);

// Whether a member name is relative and free of ".." components (and
// not empty).
bool toolchain_member_name_safe(const std::string &name);

// The index of the first refused member, or -1 when all are safe. A link
// whose target is not known is refused.
int toolchain_members_first_unsafe(const std::vector<ToolchainArchiveMember> &members);

enum ToolchainExtractResult {
    TOOLCHAIN_EXTRACT_DONE = 0,
    TOOLCHAIN_EXTRACT_FAILED = 1,  // neither unzip nor tar read and extracted it
    TOOLCHAIN_EXTRACT_UNSAFE = 2,  // a refused member (named in *unsafe); nothing extracted
};

// Lists the archive with unzip (else tar), checks every member and only
// then extracts it into staging with the same program.
int toolchain_archive_extract(const char *archive, const char *staging, std::string *unsafe);
