// Inside the BIOS backend module code: the overlay toolchain beside the
// executable, the builder's argument vector and its run, and the note and
// progress routines that both halves report through.
#ifndef PSX_CORE_PSX_BIOS_MODULE_BUILD_H
#define PSX_CORE_PSX_BIOS_MODULE_BUILD_H

#include <string>
#include <vector>

// What the toolchain probe found under "<root>/overlay_toolchain".
struct BiosModuleToolchain {
    std::string dir;
    std::string python;    // python/bin/python3
    std::string codegen;   // tolvane-bios
    std::string tcc;       // tcc/tcc
    std::string builder;   // bios_module_build.py
    std::string compiler_file;  // compiler.txt
    std::string gcc;       // the compiler compiler.txt names, when it exists
    bool have_tcc = false;
    bool have_gcc = false;  // gcc named, or the overlay compiler's toolchain present
};

// Fails for an empty root, or when the interpreter, the builder or the code
// generator is not a regular file, or when no compiler is available.
bool bios_module_probe_toolchain(const char *root, BiosModuleToolchain &tc);

// The builder's argument vector (the interpreter first), every path made
// absolute; false with the reason when its text is too long.
bool bios_module_builder_argv(const BiosModuleToolchain &tc, const std::string &bios_path, const std::string &stem,
                              const std::string &module_path, std::vector<std::string> &argv, std::string &reason);

// Runs the builder with progress from its output lines; the exit status, or
// -1 when it could not be started or was killed by a signal.
int bios_module_run_builder(const std::vector<std::string> &argv);

void bios_module_note(const char *format, ...) __attribute__((format(printf, 1, 2)));
void bios_module_progress(const char *text, float fraction);

// A path made absolute against the working directory (lexically: no link is
// resolved), so that no argument can be read as an option.
std::string bios_module_absolute(const std::string &path);

#endif
