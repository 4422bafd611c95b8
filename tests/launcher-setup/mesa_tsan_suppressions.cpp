// The ThreadSanitizer build's suppressions for this test: only races
// inside Mesa's software rasteriser (its own worker threads against its
// own context teardown), never a frame of ours. Read by the sanitizer's
// runtime at start; no other build calls it.
extern "C" const char *__tsan_default_suppressions() { return "race:swrast_dri.so\n"; }
