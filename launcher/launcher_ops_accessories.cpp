// The cartridge profiles' accessory rows (see launcher_ops_profiles.h):
// Transfer Pak ports, the battery save with its backup copy, the audio
// pack's switch and folder, the solar sensor, integer scaling, the
// high-definition pack and the virtual stylus.
#include "launcher/launcher_ops_profiles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/file_write.h"
#include "launcher/launcher_files.h"
#include "launcher/launcher_ops.h"

namespace {

// Edits the accessory fields of the launcher model and answers whether a port or stylus is in use.
// The Transfer Pak setters go through one port check, and a change of ROM or save path runs the
// host's inspector again so the result on show belongs to the current paths. The battery save
// operations work on files instead, and copy an existing save aside before they replace or remove
// it. The remaining setters write fields of m->settings, many of them behind one of the model's
// offers_ flags.
constexpr int kPakSlots = 4;

template <size_t N>
void put(char (&field)[N], const char *text) {
    launcher_files_copy_text(field, N, text);
}

int clamp_int(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Bounds the port for the Transfer Pak calls: launcher_model_pak_ports stops at kPakSlots, so an
// accepted port can index the per-port arrays.
bool pak_port(const LauncherModel *m, int port) { return m && port >= 0 && port < launcher_model_pak_ports(m); }

// The pak of the port looked at again through the host's inspector.
void inspect_pak(LauncherModel *m, int port) {
    auto &pak = m->pak[port];
    // Cleared before the early return, so a port without a ROM or inspector does not keep the
    // previous result.
    pak.inspected = pak.ok = 0;
    std::memset(pak.result, 0, sizeof pak.result);
    const VorlinLauncherCSettings &s = m->settings;
    if (!m->pak_inspect || !s.tpak_rom[port][0]) return;
    pak.inspected = 1;
    // The inspector gets a null save path, not an empty string, when no save is chosen.
    pak.ok = m->pak_inspect(s.tpak_rom[port], s.tpak_save[port][0] ? s.tpak_save[port] : nullptr, pak.result,
                            int(sizeof pak.result));
}

// The battery save kept as "<save>.bak" when one exists; false when it
// exists and could not be copied.
bool back_up_save(const char *save) {
    if (!launcher_files_opens(save)) return true;
    const std::string backup = std::string(save) + ".bak";
    return launcher_files_copy(save, backup.c_str()) != 0;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// text without leading and trailing spaces and tabs, cut to capacity - 1.
void put_trimmed(char *field, size_t capacity, const char *text) {
    if (!text) text = "";
    while (blank(*text)) ++text;
    size_t n = std::strlen(text);
    while (n > 0 && blank(text[n - 1])) --n;
    // With capacity 4, " ab cd" is trimmed to "ab cd", cut to "ab " and then trimmed again to
    // "ab". The capacity must be at least 1, or the subtraction wraps.
    if (n > capacity - 1) n = capacity - 1;
    while (n > 0 && blank(text[n - 1])) --n;  // the cut may end on a blank
    // memcpy requires that text does not overlap the field.
    std::memcpy(field, text, n);
    field[n] = 0;
}

}  // namespace

extern "C" {

int launcher_model_pak_ports(const LauncherModel *m) {
    if (!m) return 0;
    int ports = launcher_model_visible_player_count(m);
    // Two visible players with pak_ports 1 give one port; a profile with pak_every_port gives
    // both.
    if (!(m->profile && m->profile->pak_every_port) && ports > m->pak_ports) ports = m->pak_ports;
    return clamp_int(ports, 0, kPakSlots);
}

void launcher_model_set_tpak_rom(LauncherModel *m, int port, const char *path) {
    if (!pak_port(m, port)) return;
    put(m->settings.tpak_rom[port], path);
    // Choosing a ROM switches the pak on even if the player had switched it off; an empty path
    // leaves the state alone.
    if (m->settings.tpak_rom[port][0]) m->settings.tpak_state[port] = 1;
    inspect_pak(m, port);
}

void launcher_model_set_tpak_save(LauncherModel *m, int port, const char *path) {
    if (!pak_port(m, port)) return;
    put(m->settings.tpak_save[port], path);
    inspect_pak(m, port);
}

void launcher_model_clear_tpak(LauncherModel *m, int port) {
    if (!pak_port(m, port)) return;
    m->settings.tpak_rom[port][0] = 0;
    m->settings.tpak_save[port][0] = 0;
    m->settings.tpak_state[port] = 0;
    // With the ROM path now empty, this only wipes the old inspection result.
    inspect_pak(m, port);
}

int launcher_model_tpak_enabled(const LauncherModel *m, int port) {
    if (!pak_port(m, port)) return 0;
    const int state = m->settings.tpak_state[port];
    // A positive state is on, a negative one off, and 0 follows the ROM: on exactly when one is
    // chosen.
    return state > 0 || (state == 0 && m->settings.tpak_rom[port][0]);
}

void launcher_model_toggle_tpak(LauncherModel *m, int port) {
    if (!pak_port(m, port)) return;
    int &state = m->settings.tpak_state[port];
    // The toggle leaves state 0 for an explicit choice opposite to what
    // launcher_model_tpak_enabled reports, so 0 with a ROM becomes -1 and 0 without one becomes 1.
    if (state > 0) state = -1;
    else if (state < 0) state = 1;
    else state = m->settings.tpak_rom[port][0] ? -1 : 1;
}

int launcher_model_import_sram(LauncherModel *m, const char *path) {
    if (!m || !m->save_path[0] || !path || !*path) return 0;
    unsigned char *data = nullptr;
    size_t size = 0;
    // The import is read in full before the save is touched, so an unreadable file changes
    // nothing.
    if (!launcher_files_read_all(path, &data, &size)) return 0;
    // The order matters: the write is skipped when the backup fails.
    const int ok = back_up_save(m->save_path) && file_write_all(m->save_path, data, size, 0, nullptr, 0);
    std::free(data);
    return ok;
}

int launcher_model_clear_sram(LauncherModel *m) {
    if (!m || !m->save_path[0]) return 0;
    if (!back_up_save(m->save_path)) return 0;
    // A failed remove still counts as success when the save cannot be opened afterwards, as when
    // there was none.
    return std::remove(m->save_path) == 0 || !launcher_files_opens(m->save_path);
}

void launcher_model_toggle_msu1(LauncherModel *m) {
    if (m && m->offers_audio_pack) m->settings.Msu1Enabled = m->settings.Msu1Enabled ? 0 : 1;
}

void launcher_model_set_msu1_dir(LauncherModel *m, const char *dir) {
    if (m) put(m->settings.Msu1Dir, dir);
}

void launcher_model_set_solar_zip(LauncherModel *m, const char *text) {
    if (m && m->offers_solar) put_trimmed(m->settings.solar_zip, sizeof m->settings.solar_zip, text);
}

void launcher_model_set_solar_country(LauncherModel *m, const char *text) {
    if (m && m->offers_solar) put_trimmed(m->settings.solar_country, sizeof m->settings.solar_country, text);
}

void launcher_model_set_solar_source(LauncherModel *m, int live) {
    if (m && m->offers_solar) m->settings.solar_source = live != 0;
}

void launcher_model_set_solar_manual_step(LauncherModel *m, int step) {
    if (m && m->offers_solar) m->settings.solar_manual_step = clamp_int(step, 0, 8);
}

void launcher_model_set_solar_full_sun(LauncherModel *m, int level) {
    if (m && m->offers_solar) m->settings.solar_full_sun = clamp_int(level, 300, 1200);
}

void launcher_model_toggle_integer_scale(LauncherModel *m) {
    if (m && m->offers_integer_scale) m->settings.integer_scale = m->settings.integer_scale ? 0 : 1;
}

void launcher_model_toggle_hdpack(LauncherModel *m) {
    if (m && m->offers_hd_pack) m->settings.hdpack_enabled = m->settings.hdpack_enabled ? 0 : 1;
}

void launcher_model_set_hdpack_dir(LauncherModel *m, const char *dir) {
    if (m) put(m->settings.hdpack_dir, dir);
}

int launcher_model_virtual_stylus_available(const LauncherModel *m) { return m && m->offers_virtual_stylus; }

int launcher_model_virtual_stylus_enabled(const LauncherModel *m) {
    // Only a negative value is off, so 0 counts as on and the first toggle from 0 gives -1.
    return launcher_model_virtual_stylus_available(m) && m->settings.stylus >= 0;
}

void launcher_model_toggle_virtual_stylus(LauncherModel *m) {
    if (launcher_model_virtual_stylus_available(m)) m->settings.stylus = m->settings.stylus < 0 ? 1 : -1;
}

}  // extern "C"
