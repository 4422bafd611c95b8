// The mod runtime's plan steps of the launch probe, recorded (link-time
// --wrap of their C++ names): each says on standard output that it ran;
// NETPLAY_PROBE_CLEAR_ERROR set makes clearing fail with its text.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

bool wrap_mod_commit(const std::filesystem::path &, std::string *) __asm__(
    "__wrap__ZN9TolvaneV418mod_runtime_commitERKNSt10filesystem7__cxx114pathEPNSt7__cxx1112basic_stringIcSt11"
    "char_traitsIcESaIcEEE");
bool wrap_mod_clear(std::string *) __asm__(
    "__wrap__ZN9TolvaneV429mod_runtime_clear_for_netplayEPNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE");

bool wrap_mod_commit(const std::filesystem::path &, std::string *) {
    std::printf("mods double: commit\n");
    return true;
}

bool wrap_mod_clear(std::string *error) {
    std::printf("mods double: clear for netplay\n");
    const char *refusal = std::getenv("NETPLAY_PROBE_CLEAR_ERROR");
    if (!refusal) return true;
    if (error) *error = refusal;
    return false;
}
