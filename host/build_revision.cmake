# Writes the short source revision into a header, touching it only when the
# revision changed (so an unchanged tree rebuilds nothing). Run at build time:
#   cmake -DSOURCE_DIR=<tree> -DOUTPUT=<header> -P build_revision.cmake
execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse --short HEAD
                OUTPUT_VARIABLE rev OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR rev STREQUAL "")
  set(rev "unknown")
endif()
set(content "/* Generated at build time. */\n#define PSX_BUILD_REVISION \"${rev}\"\n")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
