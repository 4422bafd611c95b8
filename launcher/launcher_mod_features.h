/* The Mods view's features page: the list of listed features (grouped,
 * sorted, searched, each with its switch and badges), the bulk switch
 * behind "Enable all" and "Disable all", and the selected feature's
 * detail region (origin, channel, camera note, files, validation and
 * options). UI thread, inside a frame. */
#ifndef PSX_LAUNCHER_LAUNCHER_MOD_FEATURES_H
#define PSX_LAUNCHER_LAUNCHER_MOD_FEATURES_H

#include <cstdint>
#include <string>
#include <vector>

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"

/* One row of the list: the feature's index in the provider's list and a
 * copy of its record. */
struct ModFeatureListItem {
    int32_t index;
    VorlinLauncherCModFeature feature;
};

/* Group, then name, then package id, then feature id, each compared as
 * unsigned bytes. */
bool mod_feature_less(const ModFeatureListItem &a, const ModFeatureListItem &b);
/* Whether the query (empty matches) occurs, ignoring ASCII case, in the
 * feature's name, id, group, author, description, package name, package
 * id and diagnostic joined by spaces, with "DEVELOPER" or "EXPERIMENTAL"
 * after them for channels 2 and 1. */
bool mod_feature_text_matches(const char *query, const VorlinLauncherCModFeature &feature);
/* Switches every unconcealed feature whose state differs to enable, all
 * or nothing: a refusal switches the ones changed before it back. */
void set_all_mod_features(LauncherModel *model, bool enable);

/* The resource picker's patterns: the text split at every comma, empty
 * empty items dropped, items kept as written. */
std::vector<std::string> mod_resource_patterns(const char *text);
/* What a finished resource pick does with its own copies of the ids:
 * nothing for a null path, else the provider's set_path with the outcome
 * in the mods status line. */
void mod_resource_picked(LauncherModel *model, VorlinLauncherCModProvider *mods, const std::string &package_id,
                         const std::string &feature_id, const std::string &resource_id, const std::string &label,
                         const char *path);
/* The detail region "##mod_feature_detail" for the selected feature;
 * listed says whether any feature is listed. */
void draw_mod_feature_detail(LauncherModel *model, const LauncherTheme &theme, bool listed);

#endif
