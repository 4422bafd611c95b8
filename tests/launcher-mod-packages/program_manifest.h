// The one package of the program run's mods folder.
#pragma once

namespace mods_program {

inline const char *const kManifest =
    "format_version = 7\nid = \"shown\"\nversion = \"1.0.0\"\nname = \"shown mod\"\n"
    "author = \"Ann Example\"\nlicense = \"MIT\"\ndescription = \"Shown by the program run.\"\n"
    "[[target]]\ngame_id = \"*\"\n[[feature]]\nid = \"f\"\nname = \"Feature f\"\n";

}  // namespace mods_program
