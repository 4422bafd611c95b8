// Disc path resolution: the disc image a player chose, turned into the path
// the drive should mount and the file that holds the data track. Players
// often pick the wrong file of a set: the first track file of a multi-track
// dump instead of its cue sheet (the sheet that lists it is mounted
// instead, so the CD audio tracks are there), or a cue sheet whose audio
// tracks are missing or stored as WAVE or MP3 (its BINARY data file, or an
// image of the sheet's stem beside it, is mounted instead).
//
// Never fails and changes nothing on disk: it reads cue sheets and lists
// the chosen file's folder; a missing or unreadable file counts as absent,
// a folder that cannot be listed is searched no further. Every outcome is
// in the flags and the message, nothing is logged.
#ifndef PSX_CDROM_DISC_PATH_H
#define PSX_CDROM_DISC_PATH_H

#include <array>
#include <filesystem>
#include <string>

namespace TolvaneV4 {

// The extensions of raw image files, in the order a sibling is looked for.
inline constexpr std::array<const char *, 4> kImageExtensions = {".bin", ".img", ".iso", ".car"};

struct DiscPathResolution {
    std::filesystem::path requested_path;  // the chosen path made absolute
    std::filesystem::path mount_path;      // the path to mount
    std::filesystem::path data_path;       // the image file that holds the data track
    bool mount_is_cue = false;             // mount_path is a usable cue sheet
    bool redirected_to_cue = false;        // a raw image gave way to the sheet that lists it
    bool fell_back_to_image = false;       // an unusable sheet gave way to a raw image
    std::string message;                   // empty, or a sentence for the player
};

// A path with the extension ".chd" (any case), one with no extension of
// the kinds below, or an empty path comes back as chosen (made absolute).
//   .cue: a usable sheet is mounted, with its data track's file as
//     data_path; an unusable one falls back to its data file when that is
//     BINARY and present, else to its first BINARY file present, else to a
//     sibling image of its stem; with none the paths stay on the sheet and
//     the message says what is wrong with it.
//   .bin .img .iso .car (any case): the usable sheet that lists the image
//     (the one of the same stem first, then the others of its folder in
//     listing order) is mounted instead; the message names both files when
//     the sheet has two or more tracks.
DiscPathResolution resolve_disc_path(const std::filesystem::path &path);

} // namespace TolvaneV4

#endif
