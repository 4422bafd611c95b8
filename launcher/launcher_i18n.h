/* The launcher's UI text service: English only, texts pass through. */
#ifndef PSX_LAUNCHER_LAUNCHER_I18N_H
#define PSX_LAUNCHER_LAUNCHER_I18N_H

#ifdef __cplusplus
extern "C" {
#endif

const char *launcher_i18n_language(void);          /* "en" */
const char *launcher_i18n_text(const char *text);  /* the text itself; "" for null */

#ifdef __cplusplus
}
#endif

#endif
