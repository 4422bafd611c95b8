/* Which mod packages and features the Mods pages list: hidden features
 * stay out of sight while the provider hides them. */
#ifndef PSX_LAUNCHER_LAUNCHER_MOD_VISIBILITY_H
#define PSX_LAUNCHER_LAUNCHER_MOD_VISIBILITY_H

#include "launcher/launcher_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the feature is hidden and the provider hides hidden features. */
int launcher_mod_feature_concealed(const VorlinLauncherCModProvider *provider, const VorlinLauncherCModFeature *feature);
/* 0 for null; 1 when not hidden; a hidden one only when nothing hides it
 * (no provider, or hiding off) and it is enabled. */
int launcher_mod_feature_listed(const VorlinLauncherCModProvider *provider, const VorlinLauncherCModFeature *feature);
/* 0 only while hiding is on and every feature of the package is hidden
 * (a package without features is listed). */
int launcher_mod_package_listed(const VorlinLauncherCModProvider *provider, const char *package_id);
/* How many of the provider's features launcher_mod_feature_listed lists. */
int launcher_mod_listed_feature_count(const VorlinLauncherCModProvider *provider);

#ifdef __cplusplus
}
#endif

#endif
