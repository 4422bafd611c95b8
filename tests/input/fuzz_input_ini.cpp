// Fuzz target: the input written as input.ini beside a program in a scratch
// folder, then load_input_config. Whatever the file holds, the maps keep
// their fixed names and bits, every source is a real SDL button or axis
// direction, the dead zone stays in range, GUID keys are lower case, and
// the player's file is never rewritten; otherwise the target aborts.
#include <SDL3/SDL_gamepad.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "input/controller_map.h"
#include "input/host_pad.h"
#include "input/input_ini.h"
#include "tests/support/scratch_dir.h"

namespace {

void require(bool ok, const char *what) {
    if (ok) return;
    std::fprintf(stderr, "input.ini fuzz: %s\n", what);
    std::abort();
}

struct Folder {
    ScratchDir dir{"input_ini_fuzz"};
    std::string ini = dir.file("input.ini");
    std::string argv0 = dir.file("runner");
    ControllerMap fixed;  // names and bits as built
    Folder() {
        unsetenv("APPIMAGE");
        for (size_t i = 0; i < fixed.size(); i++)
            fixed[i] = {controller_map[i].pad_bit, controller_map[i].name, {}, controller_map[i].digital_bit};
    }
};

void check_map(const ControllerMap &map, const ControllerMap &fixed) {
    for (size_t i = 0; i < map.size(); i++) {
        require(map[i].name == fixed[i].name && map[i].pad_bit == fixed[i].pad_bit &&
                    map[i].digital_bit == fixed[i].digital_bit,
                "an entry's name or bits changed");
        for (const ControllerSource &s : map[i].sources) {
            if (s.kind == CONTROLLER_SOURCE_BUTTON)
                require(s.index >= 0 && s.index < SDL_GAMEPAD_BUTTON_COUNT, "no such button");
            else
                require((s.kind == CONTROLLER_SOURCE_AXIS_POSITIVE || s.kind == CONTROLLER_SOURCE_AXIS_NEGATIVE) &&
                            s.index >= 0 && s.index < SDL_GAMEPAD_AXIS_COUNT,
                        "no such axis direction");
        }
    }
}

std::string read_all(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Folder folder;
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    {
        std::error_code ec;
        std::filesystem::remove(folder.ini, ec);
        std::ofstream(folder.ini, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    load_input_config(folder.argv0.c_str());

    check_map(controller_map, folder.fixed);
    for (const auto &[guid, map] : controller_maps_by_guid) {
        require(!guid.empty(), "an empty GUID");
        for (char c : guid) require(!(c >= 'A' && c <= 'Z'), "a GUID key not lower-cased");
        check_map(map, folder.fixed);
    }
    require(controller_deadzone >= 0 && controller_deadzone <= 32767, "dead zone out of range");
    require(read_all(folder.ini) == bytes, "input.ini was rewritten");
    return 0;
}
