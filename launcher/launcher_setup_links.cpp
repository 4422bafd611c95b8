// The setup wizard's three links: the toolchain packs' source repository,
// its releases page and the disc-dumping tool's page. The addresses are
// build settings; an empty one leaves the link's text as plain text.
#include <imgui.h>

#include "launcher/launcher_setup_pages.h"
#include "launcher/launcher_shell.h"
#include "launcher/launcher_shell_widgets.h"

#ifndef PSX_SETUP_TOOLCHAIN_REPO_URL
#define PSX_SETUP_TOOLCHAIN_REPO_URL ""
#endif
#ifndef PSX_SETUP_TOOLCHAIN_RELEASES_URL
#define PSX_SETUP_TOOLCHAIN_RELEASES_URL ""
#endif
#ifndef PSX_SETUP_REDUMPER_URL
#define PSX_SETUP_REDUMPER_URL ""
#endif

const char *setup_link_url(int which) {
    switch (which) {
    case SetupLinkToolchainRepo: return PSX_SETUP_TOOLCHAIN_REPO_URL;
    case SetupLinkToolchainReleases: return PSX_SETUP_TOOLCHAIN_RELEASES_URL;
    case SetupLinkRedumper: return PSX_SETUP_REDUMPER_URL;
    default: return "";
    }
}

const char *setup_link_repo_name(void) { return "quensel-toolchains"; }

void setup_link(const char *label, int which) {
    const char *url = setup_link_url(which);
    if (!url || !url[0]) {
        ImGui::TextUnformatted(label);
        return;
    }
    shell_text_link(label, url);
}
