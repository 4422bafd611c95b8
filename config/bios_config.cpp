// BIOS profiles: the TOML file that describes one BIOS image for the code
// generator (where the image is, its identity, how its kernel is laid out in
// RAM and what the translated BIOS offers the runtime), read with game.toml's
// conventions. The BIOS images the program runs come with their descriptions
// compiled in; this reader serves the tools and the tests.
#include <optional>
#include <stdexcept>

#include <fmt/format.h>

#include "cdrom/bios_rom_path.h"
#include "config/config_loader.h"
#include "config/config_loader_internal.h"

namespace fs = std::filesystem;

namespace TolvaneV4 {

namespace {

// The physical-address mask the translated BIOS's address model assumes.
constexpr uint32_t kNormalizeMask = 0x1FFFFFFFu;

// Being noreturn, it lets the reader test an optional, fail, and then dereference it without an
// else branch.
[[noreturn]] void fail(const std::string &message) { throw std::runtime_error(message); }

// Copies one parsed profile into the caller's BiosConfig. config_path and project_root must be set
// before read(), since error texts and path resolution use them. A failure throws with the record
// half filled, which is harmless in load_bios_config because its local record is then discarded.
class BiosProfileReader {
public:
    BiosProfileReader(const TomlValue &root, BiosConfig &cfg) : root_(root), cfg_(cfg) {}

    void read() {
        // Refused before anything else is read. Only a table counts: a plain value named runtime
        // does not trigger this error.
        if (std::optional<TomlValue> runtime = root_.find("runtime"); runtime && runtime->is_table()) {
            fail_in("a BIOS profile has no [runtime] block — it describes an image, not a preference. Runtime "
                    "options belong in game.toml / settings.toml. (The BIOS-dependent HLE gating is expressed by "
                    "[recompiler.runtime_exports]: shell_entry_phys enables the boot-skip, deliver_event_ret "
                    "enables the kernel-call HLE tier.)");
        }
        // The program block comes first because the recompiler block may derive the output stem
        // from the ROM name stored there.
        read_program();
        read_recompiler();
    }

private:
    std::string path_text() const { return cfg_.config_path.string(); }
    // Puts the profile's path in front of the message, so the user can tell which file is at
    // fault.
    [[noreturn]] void fail_in(const std::string &what) const { fail(path_text() + ": " + what); }
    fs::path resolve(const std::string &name) const { return host_resolve(cfg_.project_root, name); }

    void read_program() {
        std::optional<TomlValue> program = root_.find_table("program");
        // [game] is looked at only when [program] is absent, and the two are not merged. Field
        // labels in errors say "program" in both cases.
        if (!program) program = root_.find_table("game");
        if (!program) fail_in("missing [program] (or [game]) block");
        const TomlValue &t = *program;
        cfg_.name = toml_find<std::string>(t, "name");
        cfg_.id = toml_find_or<std::string>(t, "id", "");
        std::optional<TomlValue> rom = t.find("rom");
        // 'rom' wins when both keys are present.
        if (!rom) rom = t.find("exe");
        if (!rom) fail_in("[program] missing 'rom' or 'exe' field");
        // The written name is kept because the lookup below may return a file with another name.
        // The derived output stem then depends on the profile's text and not on what the image is
        // called on this disk.
        rom_as_written_ = rom->as_string();
        // A name of another case or extension finds the image by its model token.
        cfg_.rom = resolve_bios_rom(resolve(rom_as_written_));
        cfg_.load_address = read_hex(t, "load_address", "program.load_address");
        // Execution starts at the load address unless the profile says otherwise: a load_address
        // of 0xBFC00000 without entry_pc gives an entry_pc of 0xBFC00000.
        cfg_.entry_pc = find_hex(t, "entry_pc", "program.entry_pc").value_or(cfg_.load_address);
        cfg_.text_size = read_hex(t, "text_size", "program.text_size");
        // The block is optional. Without it both fields keep the defaults of BiosConfig.
        if (std::optional<TomlValue> image = t.find_table("image")) {
            cfg_.sha256 = toml_find_or<std::string>(*image, "sha256", "");
            cfg_.redistributable = toml_find_or<bool>(*image, "redistributable", false);
        }
    }

    void read_recompiler() {
        std::optional<TomlValue> recompiler = root_.find_table("recompiler");
        if (!recompiler) fail_in("missing [recompiler] block");
        const TomlValue &t = *recompiler;
        // Tested by hand so that the error carries the profile's path and the block's name.
        if (!t.contains("seeds")) fail_in("[recompiler] missing 'seeds' field");
        cfg_.seeds = resolve(toml_find<std::string>(t, "seeds"));
        // The default goes through the same resolution as a written value.
        cfg_.out_dir = resolve(toml_find_or<std::string>(t, "out_dir", "generated"));
        cfg_.strict = toml_find_or<bool>(t, "strict", true);
        if (std::optional<TomlValue> stem = t.find("out_stem")) {
            cfg_.out_stem = stem->as_string();
        } else {
            // Only the last path component is used: "bios/ABC.BIN" hands "ABC.BIN" to
            // derive_out_stem. An explicit out_stem is taken exactly as written.
            cfg_.out_stem = derive_out_stem(fs::path(rom_as_written_).filename().string());
        }

        // An absent array leaves the list empty. Entries are appended in file order.
        if (std::optional<TomlValue> vectors = t.find("bios_vectors")) {
            for (size_t i = 0; i < vectors->size(); i++) {
                const TomlValue v = (*vectors)[i];
                BiosVectorTable table;
                table.ram_addr = read_hex(v, "ram_addr", "bios_vectors.ram_addr");
                table.index_reg = int32_t(toml_find<int64_t>(v, "index_reg"));
                table.table_rom_addr = read_hex(v, "table_rom_addr", "bios_vectors.table_rom_addr");
                table.table_count = int32_t(toml_find<int64_t>(v, "table_count"));
                // The only optional field of a vector entry; 0 stands for a missing address.
                table.table_ram_addr = find_hex(v, "table_ram_addr", "bios_vectors.table_ram_addr").value_or(0);
                cfg_.bios_vectors.push_back(table);
            }
        }
        if (std::optional<TomlValue> aliases = t.find("bios_aliases")) {
            for (size_t i = 0; i < aliases->size(); i++) {
                const TomlValue a = (*aliases)[i];
                BiosAlias alias;
                alias.ram_addr = read_hex(a, "ram_addr", "bios_aliases.ram_addr");
                alias.target_key = read_hex(a, "target_key", "bios_aliases.target_key");
                cfg_.bios_aliases.push_back(alias);
            }
        }
        if (std::optional<TomlValue> model = t.find_table("address_model")) read_address_model(*model);
        if (std::optional<TomlValue> slots = t.find("install_slots")) read_install_slots(*slots);
        // An export that is not named becomes 0. Since these addresses switch on the boot-skip and
        // the kernel-call HLE tier, a profile has to name them to get those features.
        if (std::optional<TomlValue> exports = t.find_table("runtime_exports")) {
            cfg_.shell_entry_phys =
                find_hex(*exports, "shell_entry_phys", "runtime_exports.shell_entry_phys").value_or(0);
            cfg_.deliver_event_ret =
                find_hex(*exports, "deliver_event_ret", "runtime_exports.deliver_event_ret").value_or(0);
        }
    }

    void read_address_model(const TomlValue &model) {
        // The mask may be left out, but a written one must equal the built-in constant, because it
        // is only checked and not stored. The constant turns 0xBFC00000 into 0x1FC00000.
        if (std::optional<uint32_t> mask = find_hex(model, "normalize_mask", "address_model.normalize_mask");
            mask && *mask != kNormalizeMask) {
            fail_in("address_model.normalize_mask must be 0x1FFFFFFF");
        }
        std::optional<TomlValue> copies = model.find("copy");
        // A model without copies is valid and leaves address_copies as it was.
        if (!copies) return;
        for (size_t i = 0; i < copies->size(); i++) {
            const TomlValue c = (*copies)[i];
            BiosAddrCopy copy;
            copy.name = toml_find<std::string>(c, "name");
            copy.rom_lo = read_hex(c, "rom_lo", "address_model.copy.rom_lo");
            copy.rom_hi = read_hex(c, "rom_hi", "address_model.copy.rom_hi");
            copy.ram_lo = read_hex(c, "ram_lo", "address_model.copy.ram_lo");
            copy.runtime_base = read_hex(c, "runtime_base", "address_model.copy.runtime_base");
            const std::string key = toml_find<std::string>(c, "dispatch_key");
            // The comparison is exact, so "RAM" is refused. Since other texts stop here, the bool
            // below can treat everything that is not "ram" as "rom".
            if (key != "ram" && key != "rom") {
                fail_in(fmt::format("address_model.copy '{}': dispatch_key must be \"ram\" or \"rom\", got '{}'",
                                    copy.name, key));
            }
            copy.dispatch_key = key == "ram";
            // Off unless the profile asks for it.
            copy.kernel_bless = toml_find_or<bool>(c, "kernel_bless", false);
            cfg_.address_copies.push_back(std::move(copy));
        }
    }

    void read_install_slots(const TomlValue &slots) {
        // The position in this list is the number stored in slot.resume: jalr 0, fallthrough 1,
        // none 2. Reordering the names changes the meaning of the stored values, and a new name
        // also needs a higher loop bound below.
        static constexpr const char *kResumes[] = {"jalr", "fallthrough", "none"};
        for (size_t i = 0; i < slots.size(); i++) {
            const TomlValue s = slots[i];
            BiosInstallSlot slot;
            slot.ram_addr = read_hex(s, "ram_addr", "install_slots.ram_addr");
            // A missing length keeps the default that BiosInstallSlot itself sets.
            slot.len = find_hex(s, "len", "install_slots.len").value_or(slot.len);
            const std::string resume = toml_find_or<std::string>(s, "resume", "jalr");
            // Starts at -1 so that a text matching no name can be told from index 0. A slot
            // without the key reads as "jalr" and gets 0.
            slot.resume = -1;
            for (int32_t r = 0; r < 3; r++)
                if (resume == kResumes[r]) slot.resume = r;
            if (slot.resume < 0) {
                fail_in(fmt::format("install_slots 0x{:08X}: resume must be \"jalr\", \"fallthrough\" or \"none\", "
                                    "got '{}'",
                                    slot.ram_addr, resume));
            }
            cfg_.install_slots.push_back(slot);
        }
    }

    // Both are references, so the parsed root and the record must outlive the reader.
    const TomlValue &root_;
    BiosConfig &cfg_;
    std::string rom_as_written_;
};

} // namespace

// Fixes the path, finds the project root from it, parses the file and lets the reader fill the
// record. Failures detected here and in the reader are thrown as std::runtime_error.
BiosConfig load_bios_config(const fs::path &path) {
    BiosConfig cfg;
    // A path that already has a root directory is used unchanged; "bios.toml" is completed from
    // the current directory. This comes first because the project root search starts from the
    // result.
    cfg.config_path = path.has_root_directory() ? path : fs::absolute(path);
    // symlink_status does not follow links, so a link whose target is gone passes this test and
    // fails only when the file is parsed.
    if (!fs::exists(fs::symlink_status(cfg.config_path)))
        fail(fmt::format("config file not found: {}", cfg.config_path.string()));
    cfg.project_root = find_project_root(cfg.config_path);

    // Declared outside the try block so that the document is still alive while the reader walks
    // its root.
    std::optional<TomlDocument> doc;
    try {
        doc = TomlDocument::parse_file(cfg.config_path);
    } catch (const TomlSyntaxError &e) {
        // Adds the path to the parser's text. Other exception types pass through unchanged.
        fail(fmt::format("TOML syntax error in {}: {}", cfg.config_path.string(), e.what()));
    }
    const TomlValue root = doc->root();
    BiosProfileReader(root, cfg).read();
    return cfg;
}

} // namespace TolvaneV4
