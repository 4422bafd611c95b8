// Cue sheets: the text file that names a disc image's track files and places
// the tracks inside them. parse_cue_sheet reads one into a CueSheet, finding
// each named file beside the sheet (without regard to case when the exact
// name is missing). Nothing here logs or throws: an unreadable sheet is one
// whose `parsed` flag is false, a malformed line is passed over.
//
// Positions are CD frames (1/75 second) from the start of the track's file:
// mm:ss:ff is (mm x 60 + ss) x 75 + ff. Only INDEX 00 and INDEX 01 matter;
// a PREGAP counts between a TRACK line and its INDEX 01, a POSTGAP after
// the INDEX 01 and before the next TRACK or FILE line; a track without
// INDEX 01, or before any FILE line, is dropped. A position, PREGAP or
// POSTGAP with a negative field or more than 2,147,483,647 frames is a
// malformed line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace TolvaneV4 {

struct CueFileRef {
    std::string name;             // as written in the sheet
    std::filesystem::path path;   // resolved against the sheet's folder
    bool is_binary = false;       // the type word is BINARY, in any case
    bool exists = false;          // path exists and is not a folder
    std::string type;             // the type word as written; empty when missing
};

struct CueTrackRef {
    int32_t number = 0;       // as written on the TRACK line
    bool is_audio = false;    // the TRACK type word contains AUDIO
    size_t file_index = 0;    // the FILE line last before the track's INDEX 01
    int32_t index01 = 0;
    int32_t index00 = 0;      // 0 when there is none
    bool has_index00 = false;
    int32_t pregap = 0;       // frames; 0 when there is none
    int32_t postgap = 0;      // frames; 0 when there is none
};

struct CueSheet {
    bool parsed = false;  // the file could be opened and was read
    std::vector<CueFileRef> files;    // one per accepted FILE line, in order
    std::vector<CueTrackRef> tracks;  // one per track that reached INDEX 01

    // Mountable unchanged: parsed, at least one file, every file binary and present.
    bool usable() const;
    bool has_non_binary_file() const;
    // The file of the first data track (whose file index is valid); 0 without one.
    size_t data_file_index() const;
};

CueSheet parse_cue_sheet(const std::filesystem::path &cue_path);

// `name` as a sheet in `base` names it: backslashes become slashes; a name
// with a root directory stands alone; a missing file is looked for in its
// folder by a case-blind comparison of file names. The candidate unchanged
// when nothing is found.
std::filesystem::path resolve_cue_relative_file(const std::filesystem::path &base,
                                                const std::string &name);

// The path's extension (as std::filesystem defines it: none for ".cue" or
// "..") equals `ext` without regard to ASCII case.
bool path_has_extension_ci(const std::filesystem::path &path, std::string_view ext);

} // namespace TolvaneV4
