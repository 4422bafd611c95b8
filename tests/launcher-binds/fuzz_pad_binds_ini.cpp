// Fuzz target: the input written as input.ini, then the PSX pad's store
// loads it. Whatever the file holds, the store keeps at most 16 pads, every
// text it answers with fits its cap and stays on one line, dead zones stay
// in 0..100, and what it writes it reads back with the same pads (GUIDs,
// names, dead zones, mappings) and the same default mapping; otherwise the
// target aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "input/psx_pad_binds.h"
#include "tests/support/scratch_dir.h"

namespace {

void require(bool ok, const char *what) {
    if (ok) return;
    std::fprintf(stderr, "input.ini store fuzz: %s\n", what);
    std::abort();
}

bool one_line(const char *s) {
    for (; *s; s++)
        if (static_cast<unsigned char>(*s) < 0x20 || *s == 0x7F) return false;
    return true;
}

struct Pad {
    std::string guid, name;
    int custom, deadzone;
    std::vector<std::string> labels;  // of its mapping
    bool operator==(const Pad &) const = default;
};

// What the store answers, checked as it is read.
struct Model {
    std::vector<Pad> pads;
    std::vector<std::string> labels;  // of the default mapping
};

Model read_model(const char *ini) {
    Model m;
    const int count = vui_psx_pad_binds_known_count(ini);
    require(count >= 0 && count <= 16, "more than 16 pads");
    for (int i = 0; i < count; i++) {
        char guid[64], label[96], name[96];
        require(vui_psx_pad_binds_known_at(ini, i, guid, sizeof guid, label, sizeof label) == 1, "a pad went missing");
        require(*guid && std::strlen(guid) <= 39 && one_line(guid), "a bad GUID");
        require(*label && one_line(label), "a bad pad label");
        vui_psx_pad_binds_name(ini, guid, name, sizeof name);
        require(std::strlen(name) <= 63 && one_line(name), "a bad name");
        const int dz = vui_psx_pad_binds_deadzone(ini, guid);
        require(dz >= 0 && dz <= 100, "dead zone out of range");
        Pad pad{guid, name, vui_psx_pad_binds_name_is_custom(ini, guid), dz, {}};
        for (int in = 0; in < PSX_PAD_BINDS_INPUTS; in++) {
            vui_psx_pad_binds_label(ini, guid, in, label, sizeof label);
            require(*label && std::strlen(label) <= 47 && one_line(label), "a bad source of a pad");
            pad.labels.push_back(label);
        }
        m.pads.push_back(pad);
    }
    require(vui_psx_pad_binds_known_at(ini, count, nullptr, 0, nullptr, 0) == 0, "a pad past the count");
    for (int in = 0; in < PSX_PAD_BINDS_INPUTS; in++) {
        char label[96];
        vui_psx_pad_binds_label(ini, "", in, label, sizeof label);
        require(*label && std::strlen(label) <= 47 && one_line(label), "a bad source");
        m.labels.push_back(label);
    }
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static ScratchDir dir("pad_binds_ini_fuzz");
    static const std::string ini = dir.file("input.ini");
    {
        std::error_code ec;
        std::filesystem::remove(ini, ec);
        std::ofstream(ini, std::ios::binary).write(reinterpret_cast<const char *>(data), std::streamsize(size));
    }
    require(vui_psx_pad_binds_init(ini.c_str()) != nullptr, "no store");
    const Model first = read_model(ini.c_str());

    // An edit, which rewrites the file: a rename of the first pad, or a new
    // pad. It changes only that pad, and the file it wrote reads back with
    // what the store held: the same default mapping and the same pads.
    if (!first.pads.empty()) vui_psx_pad_binds_rename(ini.c_str(), first.pads[0].guid.c_str(), "Renamed");
    else vui_psx_pad_binds_remember(ini.c_str(), "fuzzpad", "Fuzz", 50);
    const Model edited = read_model(ini.c_str());
    std::map<std::string, Pad> expected, held, got;
    for (const Pad &p : first.pads) expected[p.guid] = p;
    for (const Pad &p : edited.pads) held[p.guid] = p;
    if (first.pads.empty()) {
        expected["fuzzpad"] = {"fuzzpad", "Fuzz", 0, 50, held["fuzzpad"].labels};
    } else {
        expected[first.pads[0].guid].name = "Renamed";
        expected[first.pads[0].guid].custom = 1;
    }
    require(first.labels == edited.labels && expected == held, "an edit changed what it did not touch");

    vui_psx_pad_binds_init(ini.c_str());
    const Model second = read_model(ini.c_str());
    require(edited.labels == second.labels, "a rewrite changed the default mapping");
    for (const Pad &p : second.pads) got[p.guid] = p;
    require(held == got, "a rewrite changed the pads");
    return 0;
}
