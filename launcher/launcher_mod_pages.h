/* The Mods view's package widgets shared by its two pages: the option
 * editors (a feature's option row and the integer field), the package
 * search rule, the author line with its links, the links themselves
 * (only http:// and https:// addresses open, through the UI library's
 * shell-open function) and the install request. Texts pass through
 * launcher_i18n_text. UI thread, inside a frame. */
#ifndef PSX_LAUNCHER_LAUNCHER_MOD_PAGES_H
#define PSX_LAUNCHER_LAUNCHER_MOD_PAGES_H

#include <cstddef>

#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"

constexpr size_t kModValueBytes = 128;

/* One option row of a feature: the editor its kind chooses, inert when
 * the option is disabled; a change goes to the provider's
 * feature_set_option, a refusal into the mods status line. */
void draw_mod_feature_option(LauncherModel *model, const VorlinLauncherCModFeature &feature,
                             const VorlinLauncherCModOption &option);
/* The integer row: label, field at x = 260, 230 wide, with step buttons.
 * True once a value is committed into value (kModValueBytes bytes): the
 * field left after an edit, or a step button. */
bool draw_mod_integer_option(const VorlinLauncherCModOption &option, char *value);

/* Whether the query (empty matches) occurs, ignoring ASCII case, in the
 * package's name, id, author and description joined by spaces. */
bool mod_text_matches(const char *query, const VorlinLauncherCModPackage &package);

/* An address that may be handed to the desktop's opener: it begins with
 * "http://" or "https://". */
bool mod_link_url_safe(const char *url);
/* label as a link that opens url (its tooltip the address) when the
 * address is safe; plain text in the theme's text_dim otherwise. */
void draw_mod_link(const char *label, const char *url, const LauncherTheme &theme);
/* "by: " and the author text, each link name found in it (earliest
 * first, list order for ties) drawn as its link. */
void draw_linkified_mod_author(const char *author, const VorlinLauncherCModAuthorLink *links, int count,
                               const LauncherTheme &theme);

/* The package file extension and description: the provider's, else
 * ".tolmod" and "Tolvane mod package (.tolmod)". */
const char *mod_package_extension(const VorlinLauncherCModProvider *mods);
const char *mod_package_description(const VorlinLauncherCModProvider *mods);
/* What a finished install pick does: nothing for a null path, else the
 * provider's install with the outcome in the mods status line. */
void mod_install_picked(LauncherModel *model, VorlinLauncherCModProvider *mods, const char *path);
/* The "Install Mod Package" file pick with that callback. */
void mod_request_install(LauncherModel *model);

#endif
