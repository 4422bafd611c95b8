// Fuzz target: the input written as input.ini, then the PSX pad's store
// loads it. Whatever the file holds, the store keeps at most 16 pads, every
// text it answers with fits its cap and stays on one line, dead zones stay
// in 0..100, and what it writes it reads back with the same pads and the
// same default mapping; otherwise the target aborts.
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

std::string trimmed(const std::string &s) {
    const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

struct Pad {
    std::string guid, name;
    int custom, deadzone;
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
        m.pads.push_back({guid, name, vui_psx_pad_binds_name_is_custom(ini, guid), dz});
        for (int in = 0; in < PSX_PAD_BINDS_INPUTS; in++) {
            vui_psx_pad_binds_label(ini, guid, in, label, sizeof label);
            require(*label && std::strlen(label) <= 47 && one_line(label), "a bad source of a pad");
        }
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

    // A write of the store's own, read again: the same default mapping and,
    // when every GUID can stand as a key and a section name (no "=", "]",
    // blank, or leading ";", "#" or "[", which would start a comment or a
    // section: real GUIDs are hex digits), the same pads.
    // Names are compared without the blanks around them, which a line drops.
    if (!first.pads.empty()) vui_psx_pad_binds_rename(ini.c_str(), first.pads[0].guid.c_str(), "Renamed");
    else vui_psx_pad_binds_remember(ini.c_str(), "fuzzpad", "Fuzz", 50);
    vui_psx_pad_binds_init(ini.c_str());
    const Model second = read_model(ini.c_str());
    require(first.labels == second.labels, "a rewrite changed the default mapping");
    bool plain = true;
    for (const Pad &p : first.pads)
        plain &= p.guid.find_first_of("=] \t") == std::string::npos && p.guid[0] != ';' && p.guid[0] != '#' &&
                 p.guid[0] != '[';
    if (plain) {
        std::map<std::string, Pad> expected, got;
        for (const Pad &p : first.pads) expected[p.guid] = {p.guid, trimmed(p.name), p.custom, p.deadzone};
        if (first.pads.empty()) expected["fuzzpad"] = {"fuzzpad", "Fuzz", 0, 50};
        else expected[first.pads[0].guid].name = "Renamed", expected[first.pads[0].guid].custom = 1;
        for (const Pad &p : second.pads) got[p.guid] = {p.guid, trimmed(p.name), p.custom, p.deadzone};
        require(expected == got, "a rewrite changed the pads");
    }
    return 0;
}
