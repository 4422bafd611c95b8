// The active code provider: the autocompile provider, the only one there
// is. An object of its own, so that a test can put its own provider in its
// place.
#include "overlays/autocompile.h"

extern "C" {

const CodeProvider g_autocompile_provider = {"gcc", autocompile_configured, autocompile_request, autocompile_busy,
                                             autocompile_poll_main};

const CodeProvider *code_provider_active(void) { return &g_autocompile_provider; }

}  // extern "C"
