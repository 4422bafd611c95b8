// The light gun's two switches (see launcher_ops_profiles.h): mouse aiming
// and the crosshair, both handed to the bindings store after either flips.
// Kept apart from the other rows: only its callers need the store.
#include "launcher/launcher_ops_profiles.h"

// The bindings store's writer of the light-gun switches (the key-binding
// file's "[zapper]" section).
extern "C" void launcher_binds_set_zapper(int mouse_aiming, int crosshair);

extern "C" {

void launcher_model_toggle_zapper_mouse(LauncherModel *m) {
    if (!m || !m->offers_light_gun) return;
    m->zapper_mouse = m->zapper_mouse ? 0 : 1;
    launcher_binds_set_zapper(m->zapper_mouse, m->zapper_crosshair);
}

void launcher_model_toggle_zapper_crosshair(LauncherModel *m) {
    if (!m || !m->offers_light_gun) return;
    m->zapper_crosshair = m->zapper_crosshair ? 0 : 1;
    launcher_binds_set_zapper(m->zapper_mouse, m->zapper_crosshair);
}

}  // extern "C"
