// The start-up's memory-card folder and game options.
//
// --memcard-dir D (relative to the executable's folder, made lexically
// normal) is created with its parents and becomes the folder; both card
// paths are cleared so the cards default to files inside it. When it
// cannot be created the start-up ends with exit code 1. Without it, and
// without a folder from game.toml or settings.toml, the executable's
// folder holds the cards.
//
// With a game.toml, the options of game_options.toml beside it are armed
// (config/game_options.h): their saved values live in "<game id>.options"
// ("game.options" for an empty id) in the memory-card folder. An invalid
// file is reported and start-up goes on without options.
#include <climits>
#include <cstdio>
#include <exception>
#include <string>
#include <system_error>
#include <vector>

#include "config/config_loader.h"
#include "config/game_options.h"
#include "host/runtime_files.h"
#include "host/startup_phases.h"

namespace fs = std::filesystem;

namespace {

int32_t clamp_i32(int64_t v) { return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int32_t(v); }

void arm_game_options(const StartupValues &v) {
    if (g_active_config_path.empty()) return;
    const fs::path file = fs::path(g_active_config_path).parent_path() / "game_options.toml";
    std::vector<TolvaneV4::GameOption> options;
    try {
        options = TolvaneV4::load_game_options(file);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "tolvane: game_options.toml ignored: %s\n", e.what());
        return;
    }
    if (options.empty()) return;

    const size_t n = options.size();
    std::vector<uint32_t> addrs(n);
    std::vector<uint8_t> sizes(n);
    std::vector<const char *> names(n);
    std::vector<int32_t> mins(n), maxs(n);
    for (size_t i = 0; i < n; i++) {
        const TolvaneV4::GameOption &o = options[i];
        addrs[i] = o.addr;
        sizes[i] = uint8_t(o.size);
        names[i] = o.name.c_str();
        mins[i] = o.has_range ? clamp_i32(o.min) : INT32_MIN;
        maxs[i] = o.has_range ? clamp_i32(o.max) : INT32_MAX;
    }
    const fs::path store = v.memcard_dir / ((v.game_id.empty() ? std::string("game") : v.game_id) + ".options");
    const int count = n > size_t(INT_MAX) ? INT_MAX : int(n);
    game_options_configure(store.c_str(), addrs.data(), sizes.data(), names.data(), mins.data(), maxs.data(),
                           count);
    std::printf("tolvane: game options persistence armed (%d field(s)) -> %s\n", count, store.c_str());
}

}  // namespace

fs::path startup_cli_memcard_dir(const StartupValues &values) {
    const char *argv0 = values.argc > 0 && values.argv ? values.argv[0] : nullptr;
    fs::path dir(values.cli_memcard_dir ? values.cli_memcard_dir : "");
    if (!dir.is_absolute()) dir = exe_dir_from_argv(argv0) / dir;
    return dir.lexically_normal();
}

StartupPhaseAnswer startup_memcard_phase(StartupValues &values) {
    const char *argv0 = values.argc > 0 && values.argv ? values.argv[0] : nullptr;
    const fs::path exe_dir = exe_dir_from_argv(argv0);
    if (values.cli_memcard_dir) {
        const fs::path dir = startup_cli_memcard_dir(values);
        values.card1_path.clear();
        values.card2_path.clear();
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec) {
            std::fprintf(stderr, "tolvane: cannot create --memcard-dir %s: %s\n", dir.c_str(), ec.message().c_str());
            values.exit_code = 1;
            return STARTUP_PHASE_END;
        }
        values.memcard_dir = dir;
        std::printf("tolvane: CLI writable-state directory = %s\n", dir.c_str());
    }
    if (values.memcard_dir.empty()) values.memcard_dir = exe_dir;
    arm_game_options(values);
    return STARTUP_PHASE_NEXT;
}
