// This game's table for the code-generation host and its three
// forwarders: the self-check, the launcher's slots and the relaunch.
#include "launcher/codegen_setup.h"

extern "C" {

// Entries are found by position, following CodegenConfigEntry, so their order must not change.
// Adjacent literals join into one text: the last three entries are the notes, each spread over two
// source lines. A comma lost between entries would merge them and shift the rest.
const char *const kCodegenConfig[CODEGEN_CONFIG_ENTRIES] = {
    "Brimwald - Gate of Ostermere",
    "BRIMWALD___GATE_OF_OSTERMERE_PROJECT_ROOT",
    "BRIMWALD___GATE_OF_OSTERMERE_BUILD_DIR",
    "BRIMWALD___GATE_OF_OSTERMERE_FORCE_SETUP",
    "tolvane/tolvane_cli.py",
    "game.toml",
    "game.toml",
    "generated/SLUS_907.13_dispatch.c",
    "build-release",
    "psx-runtime",
    "Brimwald___Gate_of_Ostermere",
    "Uses your legal disc with the local tolvane SDK to generate BIOS + game C, then cmake --build. The product "
    "lives under build-release/; reopening this setup exe forwards there.",
    "Uses your legal disc with the local tolvane SDK to generate BIOS + game C, then quits and rebuilds via a "
    "helper. Afterward, this setup exe forwards to build-release/ (bios, mods, settings).",
    "Uses your legal disc with the local tolvane SDK to generate BIOS + game C. Rebuild into build-release/, then "
    "relaunch this setup exe (it forwards to the product build).",
};

void psx_game_codegen_forward_if_built(int argc, char **argv) {
    tolvane_codegen_host_forward_if_built(kCodegenConfig, argc, argv);
}

// The table goes second here but first in the self-check call above.
void psx_game_codegen_setup_apply(VorlinLauncherCConfig *config) { tolvane_codegen_host_apply(config, kCodegenConfig); }

// Passes the disc path alone; unlike the other two forwarders, it hands over no table.
void psx_game_codegen_relaunch_or_exit(const char *disc_path) { tolvane_codegen_host_relaunch_or_exit(disc_path); }

}
