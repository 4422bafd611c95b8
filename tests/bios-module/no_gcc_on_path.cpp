// The toolchain probe's answer for PATH, wrapped at link time
// (--wrap=autocompile_toolchain_available): no gcc-class compiler there, so
// that the cases with and without a named compiler do not depend on the
// machine that runs them.
extern "C" int __wrap_autocompile_toolchain_available(void) { return 0; }
