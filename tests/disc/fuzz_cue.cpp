// Fuzz target: cue sheet text, written to a scratch file beside generated
// track files (a raw data track, an audio track, a cooked image, a raw track
// in a subfolder), parsed, and mounted. A sheet that mounts has its track
// table queried and the sectors around every track's start and the ends of
// the layout read cooked and raw; one that does not must leave the reader
// closed with a reason naming the sheet.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "cdrom/cue_sheet.h"
#include "cdrom/iso_reader.h"
#include "disc_fixtures.h"
#include "fuzz_scratch.h"

namespace {

discfuzz::Scratch &scratch() {
    static discfuzz::Scratch s("disc_fuzz_cue");
    return s;
}

const std::filesystem::path &sheet_path() {
    static const std::filesystem::path path = [] {
        if (!discfix::write_cue_fuzz_tracks(scratch().dir())) discfuzz::broken("cannot write the track files");
        return scratch().dir() / "fuzz.cue";
    }();
    return path;
}

void read_around(PS1::ISOReader &reader, uint32_t lba) {
    static uint8_t sector[PS1::kCdRawSize];
    const uint64_t first = lba > 0 ? uint64_t(lba) - 1 : 0;
    for (uint64_t at = first; at <= uint64_t(lba) + 1 && at <= 0xFFFFFFFFu; at++) {
        reader.ReadSector(uint32_t(at), sector);
        reader.ReadRawSector(uint32_t(at), sector);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::filesystem::path &cue = sheet_path();
    {
        std::ofstream f(cue, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    }
    const TolvaneV4::CueSheet sheet = TolvaneV4::parse_cue_sheet(cue);
    if (!sheet.parsed) discfuzz::broken("a written sheet did not read");
    for (const TolvaneV4::CueTrackRef &t : sheet.tracks) {
        if (t.file_index >= sheet.files.size()) discfuzz::broken("a track names no file");
        if (t.index01 < 0 || t.index00 < 0 || t.pregap < 0 || t.postgap < 0) discfuzz::broken("a negative position");
    }
    (void)sheet.usable();
    (void)sheet.has_non_binary_file();
    if (sheet.data_file_index() > 0 && sheet.data_file_index() >= sheet.files.size())
        discfuzz::broken("the data file index is past the files");

    PS1::ISOReader reader;
    if (!reader.Open(cue.string())) {
        if (reader.GetSectorCount() != 0 || reader.TrackCount() != 0) discfuzz::broken("a failed open left a layout");
        if (reader.LastOpenError().rfind(cue.string() + ": ", 0) != 0) discfuzz::broken("a reason without the sheet");
        return 0;
    }
    if (reader.TrackCount() == 0) discfuzz::broken("an open disc without tracks");
    const uint32_t count = reader.GetSectorCount();
    for (const TolvaneV4::CueTrackRef &t : sheet.tracks) {
        read_around(reader, reader.TrackStartLBA(t.number));
        read_around(reader, reader.TrackPregapLBA(t.number));
        (void)reader.TrackIsAudio(t.number);
    }
    read_around(reader, 0);
    read_around(reader, count);
    PS1::ISOFileEntry entry;
    static uint8_t file[8192];
    reader.FindFile("SYSTEM.CNF", entry);
    reader.ReadFile("DIR/INNER.TXT", file, sizeof file);
    return 0;
}
