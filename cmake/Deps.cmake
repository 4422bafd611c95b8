# Third-party dependencies: Debian 12 packages, plus the libraries that the
# bootstrap builds from newer Debian source packages into PSX_DEPS_PREFIX.

# A configure that does not name the prefix (the code generator's rebuild
# of a fresh build folder, say) takes it from the environment.
set(PSX_DEPS_PREFIX "$ENV{PSX_DEPS_PREFIX}" CACHE PATH "Prefix holding SDL3, toml11, libchdr and the ImGui sources")
if(PSX_DEPS_PREFIX)
  list(PREPEND CMAKE_PREFIX_PATH "${PSX_DEPS_PREFIX}")
endif()

find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(fmt REQUIRED)
find_package(GTest REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
find_package(SDL3 3.2 REQUIRED CONFIG)

# toml11 is used header-only.
find_path(TOML11_INCLUDE_DIR toml.hpp PATHS "${PSX_DEPS_PREFIX}/include" NO_DEFAULT_PATH)
if(NOT TOML11_INCLUDE_DIR)
  message(FATAL_ERROR "toml11 4.x headers not found under PSX_DEPS_PREFIX (run tools/bootstrap.sh)")
endif()
add_library(dep_toml11 INTERFACE)
target_include_directories(dep_toml11 SYSTEM INTERFACE "${TOML11_INCLUDE_DIR}")

find_library(CHDR_LIBRARY chdr PATHS "${PSX_DEPS_PREFIX}/lib" "${PSX_DEPS_PREFIX}/lib64" NO_DEFAULT_PATH)
find_path(CHDR_INCLUDE_DIR libchdr/chd.h PATHS "${PSX_DEPS_PREFIX}/include" NO_DEFAULT_PATH)
if(NOT CHDR_LIBRARY OR NOT CHDR_INCLUDE_DIR)
  message(FATAL_ERROR "libchdr not found under PSX_DEPS_PREFIX (run tools/bootstrap.sh)")
endif()
add_library(dep_chdr INTERFACE)
target_include_directories(dep_chdr SYSTEM INTERFACE "${CHDR_INCLUDE_DIR}")
target_link_libraries(dep_chdr INTERFACE "${CHDR_LIBRARY}")

# chdman (Debian's mame-tools) makes the CHD images of the tests and the
# disc benchmark from their own cue sheets.
find_program(PSX_CHDMAN chdman)
if(NOT PSX_CHDMAN)
  message(FATAL_ERROR "chdman not found (package mame-tools; run tools/bootstrap.sh)")
endif()

find_path(STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)
add_library(dep_stb INTERFACE)
target_include_directories(dep_stb SYSTEM INTERFACE "${STB_INCLUDE_DIR}")

# Dear ImGui core with its SDL3 and OpenGL3 backends, compiled here with
# 32-bit characters (Debian's prebuilt library uses 16-bit ones).
set(IMGUI_DIR "${PSX_DEPS_PREFIX}/imgui")
if(NOT EXISTS "${IMGUI_DIR}/imgui.cpp")
  message(FATAL_ERROR "Dear ImGui sources not found under PSX_DEPS_PREFIX (run tools/bootstrap.sh)")
endif()
add_library(dep_imgui STATIC
  ${IMGUI_DIR}/imgui.cpp ${IMGUI_DIR}/imgui_draw.cpp ${IMGUI_DIR}/imgui_tables.cpp
  ${IMGUI_DIR}/imgui_widgets.cpp ${IMGUI_DIR}/imgui_demo.cpp
  ${IMGUI_DIR}/backends/imgui_impl_sdl3.cpp ${IMGUI_DIR}/backends/imgui_impl_opengl3.cpp)
target_include_directories(dep_imgui SYSTEM PUBLIC ${IMGUI_DIR} ${IMGUI_DIR}/backends)
target_compile_definitions(dep_imgui PUBLIC IMGUI_USE_WCHAR32)
# The library's item hooks feed our UI probe (launcher/launcher_ui_probe.*),
# which every user of the library links with it.
target_compile_definitions(dep_imgui PUBLIC IMGUI_ENABLE_TEST_ENGINE)
target_link_libraries(dep_imgui PUBLIC psx_ui_probe)
target_compile_options(dep_imgui PRIVATE -w)
target_link_libraries(dep_imgui PUBLIC SDL3::SDL3 ${CMAKE_DL_LIBS})
