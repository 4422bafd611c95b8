// The drive from the outside: the multi-disc roster and its swaps, the tray
// cycle, the savestate boost and warm routes, on the real controller with
// the real interrupt controller (tests/cdrom-stream/stream_world.h: images
// in a scratch folder, the registers driven as the guest drives them,
// guest time moved in the steps the drive asks for). Savestate slots are
// configured in the scratch folder, so that the disc scope a swap hands
// them shows in their file names.
#pragma once

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cdrom/cdrom_state.h"
#include "state/savestate.h"
#include "tests/cdrom-stream/stream_world.h"

namespace drivetest {

using namespace streamtest;

// The tray stays open two seconds.
constexpr uint64_t kTrayOpen = 67737600;

// The scope each test starts with: no swap has handed the slots one.
constexpr int kUntouchedScope = 7;

// The disc number in the slot files' names (0 for none).
inline int disc_scope() {
    char path[600];
    if (!savestate_slot_path(0, path, sizeof path)) return -1;
    const char *at = std::strstr(path, "_disc");
    return at ? std::atoi(at + 5) : 0;
}

// Getstat's status byte (its INT3 taken and acknowledged).
inline uint8_t getstat() {
    const Bytes r = acked_command(0x01);
    return r.empty() ? 0xFF : r[0];
}

// A command answered with INT5 at once: its response bytes, acknowledged.
inline Bytes refused(uint8_t cmd, std::initializer_list<uint8_t> p = {}) {
    command(cmd, p);
    EXPECT_EQ(flag(), 5) << "command 0x" << std::hex << int(cmd);
    Bytes r = response();
    acknowledge();
    return r;
}

// The interrupt now set (its code and bytes), acknowledged.
struct Interrupt {
    uint8_t code;
    Bytes bytes;
};
inline Interrupt take_interrupt() {
    Interrupt i{flag(), response()};
    acknowledge();
    return i;
}

// The warm-route fragment as key -> decimal value.
inline std::string warm_stats() {
    char buf[512];
    cdrom_warm_route_stats_json(buf, sizeof buf);
    return buf;
}
inline std::map<std::string, long long> warm_values() {
    std::map<std::string, long long> v;
    const std::string text = warm_stats();
    size_t at = 0;
    while (at < text.size()) {
        const size_t colon = text.find(':', at), comma = text.find(',', at);
        const std::string key = text.substr(at + 1, colon - at - 2);  // without the quotes
        v[key] = std::stoll(text.substr(colon + 1, comma == std::string::npos ? std::string::npos : comma - colon - 1));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return v;
}

// Two cooked discs told apart by the region of their boot serial (GetID's
// last letter) and their size: a.iso (PAL, 24 sectors) and b.iso (NTSC-J,
// 40 sectors); the raw image of StreamWorld is the mounted one.
class DriveWorld : public StreamWorld {
protected:
    void SetUp() override {
        StreamWorld::SetUp();
        disc_a = cdtest::make_iso(scratch.path(), "a.iso", cdtest::system_cnf("SLES_990.02"));
        disc_b = cdtest::make_iso(scratch.path(), "b.iso", cdtest::system_cnf("SLPS_990.03"));
        fs::resize_file(disc_b, 40u * 2048u);
        savestate_configure((scratch.path() + "/states").c_str(), 0, 0x80010000u, "scph1001", 0);
        savestate_set_disc_scope(kUntouchedScope);
    }
    void TearDown() override {
        cdrom_disc_roster_set(nullptr, 0, 0);
        StreamWorld::TearDown();
    }
    // The roster of these paths, the first selected.
    void roster(const std::vector<fs::path> &paths) {
        std::vector<std::string> texts;
        for (const fs::path &p : paths) texts.push_back(p.string());
        std::vector<const char *> list;
        for (const std::string &t : texts) list.push_back(t.c_str());
        cdrom_disc_roster_set(list.data(), int(list.size()), 1);
    }

    fs::path disc_a, disc_b;
};

} // namespace drivetest
