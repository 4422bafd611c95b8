// Fuzz target: one snapshot section read into a freshly initialised drive
// with the target's disc mounted. A refused section must leave the drive
// as it was (the section written before and after compares equal); an
// accepted one must have the section's length, write a section that reads
// back to the same bytes, and survive guest time: interrupts taken with
// their responses, sector bytes through the data register and the word
// port, commands that read the restored positions.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/disc/fuzz_scratch.h"
#include "snapshot_fuzz_disc.h"

using namespace snapfuzz;

namespace {

std::vector<uint8_t> section() {
    std::vector<uint8_t> b(cdrom_snapshot_bytes());
    cdrom_snapshot_write(b.data());
    return b;
}

void serve() {
    for (int i = 0; i < 256; ++i) {
        step(200000);
        if (flag()) {
            drain_response();
            reg_write(0, 0);
            reg_write(3, 0x80);
            for (int b = 0; b < 16; ++b) reg_read(2);
            for (int w = 0; w < 64 && cdrom_dma_ready(); ++w) cdrom_dma_read();
            acknowledge();
        }
        if (i % 64 == 32) command(i % 128 == 32 ? 0x10 : 0x11);  // GetlocL, GetlocP
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static discfuzz::Scratch scratch("cdrom_snapshot_fuzz");
    static std::filesystem::path cue;
    if (cue.empty() && !write_disc(scratch.dir(), cue)) discfuzz::broken("cannot write the disc");
    psx_cycle_count = 50000000;
    cdrom_init(cue.c_str());
    cdrom_set_speed(1);
    cdrom_set_instant_rate(32);

    const std::vector<uint8_t> before = section();
    if (!cdrom_snapshot_read(data, uint32_t(std::min<size_t>(size, UINT32_MAX)))) {
        if (section() != before) discfuzz::broken("a refused section changed the drive");
        return 0;
    }
    if (size != cdrom_snapshot_bytes()) discfuzz::broken("a section of the wrong length was accepted");
    const std::vector<uint8_t> written = section();
    if (!cdrom_snapshot_read(written.data(), uint32_t(written.size())))
        discfuzz::broken("the drive refused a section it wrote");
    if (section() != written) discfuzz::broken("a section read back writes other bytes");
    serve();
    return 0;
}
