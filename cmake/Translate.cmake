# The build's own translated code, made by the code generator (tolvane/)
# from the guest kit's BIOS and guest programs, compiled as C11 with
# warnings as errors.
#
# psx_translate_kit_bios()
#   Library psx_kit_bios_units: the BIOS units of guest/kit_bios.bin (the
#   KitBIOS backend) and their builtin registry.
#
# psx_translate_program(<program> [EVERY <n>] [PASS_BY_PASS] [CONFIG <game.toml> <target>])
#   Library psx_game_units_<program>: the game units of guest
#   <program>.exe (its dispatch rows, index, code ranges and text window).
#   EVERY n translates only every n-th function (the others are left to the
#   interpreter); the library is then psx_game_units_<program>_every<n>.
#   PASS_BY_PASS compiles the units with the passes of spin loops run one by
#   one (PSX_SPIN_TAKE=0), for the test that compares them with the passes
#   taken at once; the library is then psx_game_units_<program>_pass_by_pass.
#   CONFIG translates from a game.toml of the program's own (naming the EXE
#   by its absolute path), made by <target>, instead of a plain one.

set(PSX_TRANSLATED "${CMAKE_BINARY_DIR}/translated")
set(PSX_TOLVANE_CLI "${PROJECT_SOURCE_DIR}/tolvane/tolvane_cli.py")
file(GLOB PSX_TOLVANE_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tolvane/*.py")
find_program(PSX_PYTHON3 python3 REQUIRED)

# Translated units go into executables only: compiled position-independent
# for an executable, they reach the runtime's globals directly rather than
# through the global offset table, which every cycle step and block end
# reads several times (about a tenth fewer host instructions).
function(_psx_translated_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -Wall -Werror -fPIE)
  set_target_properties(${name} PROPERTIES C_STANDARD 11 C_EXTENSIONS OFF POSITION_INDEPENDENT_CODE OFF)
endfunction()

function(psx_translate_kit_bios)
  set(out "${PSX_TRANSLATED}/kit_bios")
  set(units "${out}/KitBIOS_full.c" "${out}/KitBIOS_dispatch.c" "${out}/psx_bios_builtin_registry.c")
  add_custom_command(
    OUTPUT ${units}
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${out}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${out}"
    COMMAND ${PSX_PYTHON3} "${PSX_TOLVANE_CLI}" bios --bios "${PSX_GUEST_OUT}/kit_bios.bin" --out "${out}"
    DEPENDS kit_bios_profile "${PSX_GUEST_OUT}/kit_bios.bin" "${PSX_GUEST_OUT}/kit_bios.toml" ${PSX_TOLVANE_SOURCES}
    COMMENT "Translating the guest kit's BIOS"
    VERBATIM)
  _psx_translated_library(psx_kit_bios_units ${units})
endfunction()

function(psx_translate_program program)
  cmake_parse_arguments(T "PASS_BY_PASS" "EVERY" "CONFIG" ${ARGN})
  set(lib psx_game_units_${program})
  set(env "")
  if(T_EVERY)
    set(lib ${lib}_every${T_EVERY})
    set(env "TOLVANE_TRANSLATE_EVERY=${T_EVERY}")
  endif()
  if(T_PASS_BY_PASS)
    set(lib ${lib}_pass_by_pass)
  endif()
  set(root "${PSX_TRANSLATED}/${lib}")
  set(exe "${PSX_GUEST_OUT}/${program}.exe")
  set(units "${root}/generated/${program}_full.c" "${root}/generated/${program}_dispatch.c")
  # A project of its own for the generator: game.toml naming the program
  # (its own, or a plain one written only when its text changes, so that a
  # configure run alone does not make every program translate again).
  if(T_CONFIG)
    list(GET T_CONFIG 0 config)
    list(GET T_CONFIG 1 config_target)
  else()
    set(config "${root}.toml")
    set(config_target "")
    file(CONFIGURE OUTPUT "${config}"
         CONTENT "[game]\nname = \"@program@\"\nexe = \"@exe@\"\n\n[recompiler]\nseeds = \"none\"\nout_dir = \"generated\"\n"
         @ONLY)
  endif()
  add_custom_command(
    OUTPUT ${units}
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${root}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${root}"
    COMMAND ${CMAKE_COMMAND} -E touch "${root}/.gitignore"
    COMMAND ${CMAKE_COMMAND} -E copy "${config}" "${root}/game.toml"
    COMMAND ${CMAKE_COMMAND} -E env ${env} ${PSX_PYTHON3} "${PSX_TOLVANE_CLI}" generate
            --project-root "${root}" --config game.toml
    DEPENDS guest_${program} "${exe}" "${config}" ${config_target} ${PSX_TOLVANE_SOURCES}
    COMMENT "Translating guest program ${program}"
    VERBATIM)
  _psx_translated_library(${lib} ${units})
  if(T_PASS_BY_PASS)
    target_compile_definitions(${lib} PRIVATE PSX_SPIN_TAKE=0)
  endif()
endfunction()
