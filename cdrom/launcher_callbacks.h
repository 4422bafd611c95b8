// The host callbacks through which the launcher checks the player's BIOS
// and disc choices as soon as they are made, and prepares a BIOS backend
// for a known retail image that is not compiled in. The start-up installs
// them in the launcher's configuration record (the disc conversion job is
// in disc_prepare.h); they read the launcher globals of
// host/startup_globals.h (g_lnch_*), which the start-up sets before the
// launcher opens.
//
// The checks run on the launcher's main thread and report everything in
// the record they fill; the preparation runs on its job thread and reports
// through its error buffer.
#ifndef PSX_CDROM_LAUNCHER_CALLBACKS_H
#define PSX_CDROM_LAUNCHER_CALLBACKS_H

#include <cstddef>

#include "launcher/launcher_records.h"

// Fills the record for the chosen BIOS (null or empty: the player cleared
// the field); 0 only for a null record.
int ae_bios_verify(const char *path, VorlinLauncherCBiosVerify *out);

// Fills the record for the chosen disc, and sets g_session_disc_fp and
// g_session_netplay_disc_ok; 0 (nothing written) for an empty path or a
// null record.
int ae_disc_verify(const char *path, VorlinLauncherCDiscVerify *out);

// Builds (or takes from the cache) and loads the backend module for the
// BIOS at path, handing the builder's progress on, and ending with
// (1.0, "BIOS ready."); 1 on success, else 0 with the reason in error. It
// does not activate the backend: the run's start-up validation does.
int ae_bios_prepare(const char *path, char *error, size_t error_size, VorlinLauncherCBiosPrepareProgress progress,
                    void *user);

// The launcher's progress function and its user data, as the BIOS
// preparation hands them to its progress adapter.
struct AeBiosPrepareContext {
    VorlinLauncherCBiosPrepareProgress progress;
    void *user;
};

// The progress adapter: calls the context's function with its user data,
// the fraction and the text when both the context and the function are
// there; otherwise nothing.
void ae_bios_prepare_progress(void *context, float fraction, const char *text);

#endif
