// Fuzz target: the input written as a shard's manifest in a scratch folder
// and read by parse_manifest, then the structural check on every record
// returned. A rejected manifest must leave the outputs at their start
// values; an accepted one must hold what acceptance promises (at least one
// record, the last one structurally valid, every record with 1 to 16
// ranges inside 8 MiB, its physical entry inside one of them and unique,
// its entry in the manifest's segment). Otherwise the target aborts.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "overlays/overlay_manifest.h"
#include "tests/disc/fuzz_scratch.h"

namespace {

constexpr uint32_t kRamBytes = 0x800000;

uint32_t physical(uint32_t address) { return address & 0x1FFFFFFFu; }

void check_accepted(const PsxOverlayManifestFunc *funcs, int count, uint64_t pair, int has_pair, int provenance,
                    uint32_t segment) {
    if (count < 1) discfuzz::broken("an accepted manifest without records");
    if (segment != 0 && segment != 0x80000000u && segment != 0xA0000000u)
        discfuzz::broken("a segment other than KUSEG, KSEG0 or KSEG1");
    if (provenance < -1 || provenance > 2) discfuzz::broken("a provenance out of range");
    if (has_pair != 0 && has_pair != 1) discfuzz::broken("the pair flag is not 0 or 1");
    if (!has_pair && pair != 0) discfuzz::broken("a pair id without a P line");
    if (!man_structurally_valid(&funcs[count - 1])) discfuzz::broken("the last record is not structurally valid");
    for (int i = 0; i < count; i++) {
        const PsxOverlayManifestFunc &f = funcs[i];
        (void)man_structurally_valid(&f);
        if (f.present != 1) discfuzz::broken("a record not marked present");
        if (f.range_count < 1 || f.range_count > OVERLAY_MANIFEST_MAX_RANGES)
            discfuzz::broken("a record with no range or more than 16");
        if ((f.entry & 0xE0000000u) != segment) discfuzz::broken("an entry outside the manifest's segment");
        const uint32_t entry = physical(f.entry);
        bool inside = false;
        for (int k = 0; k < f.range_count; k++) {
            const uint64_t start = physical(f.range_start[k]), end = start + f.range_len[k];
            if (f.range_len[k] == 0) discfuzz::broken("a range of length 0");
            if (start >= kRamBytes || end > kRamBytes) discfuzz::broken("a range past 8 MiB");
            inside = inside || (entry >= start && entry < end);
        }
        if (!inside) discfuzz::broken("an entry outside its ranges");
        for (int j = 0; j < i; j++) {
            if (physical(funcs[j].entry) == entry) discfuzz::broken("two records with one physical entry");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static discfuzz::Scratch dir("manifest_fuzz");
    static const std::string path = (dir.dir() / "0010A000_1234ABCD.ranges").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(data), std::streamsize(size));

    int count = -1, has_pair = -1, provenance = -9;
    uint64_t pair = ~0ull;
    uint32_t segment = 1;
    PsxOverlayManifestFunc *funcs = parse_manifest(path.c_str(), &count, &pair, &has_pair, &provenance, &segment);
    if (!funcs) {
        if (count != 0 || pair != 0 || has_pair != 0 || provenance != 0 || segment != 0x80000000u)
            discfuzz::broken("a rejected manifest changed its outputs");
        if (!*overlay_manifest_last_error()) discfuzz::broken("a rejection without a message");
        return 0;
    }
    check_accepted(funcs, count, pair, has_pair, provenance, segment);
    std::free(funcs);
    return 0;
}
