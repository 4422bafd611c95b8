// game_options.toml read into GameOption records: one [[option]] table per
// value that the game keeps in guest RAM and the system keeps between runs.
#include <optional>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "config/config_loader.h"
#include "config/config_loader_internal.h"

namespace fs = std::filesystem;

namespace TolvaneV4 {

// Turns each [[option]] table into a record, in file order, and throws at the first bad one, so a
// caller gets the whole list or an exception. An empty path, a path whose status is missing or
// unreadable, and a document with no option key each give an empty list.
std::vector<GameOption> load_game_options(const fs::path &path) {
    std::vector<GameOption> options;
    if (path.empty()) return options;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || status.type() == fs::file_type::not_found) return options;

    const TomlDocument doc = TomlDocument::parse_file(path);
    const std::optional<TomlValue> list = doc.root().find("option");
    if (!list) return options;
    for (size_t i = 0; i < list->size(); i++) {
        const TomlValue table = (*list)[i];
        GameOption o;
        o.name = toml_find<std::string>(table, "name");
        o.addr = parse_hex(toml_find<std::string>(table, "addr"), fmt::format("game_options [[option]] '{}' addr", o.name));
        const int64_t size = toml_find<int64_t>(table, "size");
        // Tested while still 64 bits wide: 4294967297 is refused here, whereas the narrowing below
        // would turn it into 1.
        if (size != 1 && size != 2)
            throw std::runtime_error(fmt::format("game_options [[option]] '{}' size must be 1 or 2: {}", o.name, size));
        o.size = int32_t(size);
        if (std::optional<TomlValue> pc = table.find("init_store_pc"))
            o.init_store_pc = parse_hex(toml_as<std::string>(*pc), fmt::format("game_options '{}' init_store_pc", o.name));
        // A min is looked at only beside a max; alone it is ignored and sets no range. With max =
        // 3 and no min the range is 0..3, and max = -1 needs a min of -1 or lower to pass.
        if (std::optional<TomlValue> max = table.find("max")) {
            o.max = toml_as<int64_t>(*max);
            o.min = toml_find_or<int64_t>(table, "min", 0);
            if (o.max < o.min)
                throw std::runtime_error(fmt::format("game_options '{}' max ({}) < min ({})", o.name, o.max, o.min));
            o.has_range = true;
        }
        options.push_back(std::move(o));
    }
    return options;
}

} // namespace TolvaneV4
