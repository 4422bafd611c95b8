# Helpers shared by the subsystem folders.
#
# psx_module(<name> [SOURCES ...] [DEPS ...])
#   The library of one subsystem folder. With no sources it is an interface
#   target, so a folder may stay empty until its first module lands.
#
# psx_standin(<module> SOURCES ... [DEPS ...])
#   A stand-in for a module that does not exist yet: target standin_<module>,
#   answering inert values. The issue that builds the module deletes it, so
#   the program never links a stand-in for a module that exists.
#
# psx_export_translated_interface(<executable>)
#   Exports and links the translated-code interface (below).
#
# psx_link_runtime(<target> [EXCLUDE standin_x ...] [WITH lib ...])
#   Links every subsystem library and every stand-in (minus the excluded
#   ones, which a test replaces with its own fakes) as one rescanned group,
#   since the subsystems call each other; WITH adds libraries to the group
#   (translated units in place of the generated ones).

set_property(GLOBAL PROPERTY PSX_RUNTIME_LIBS "")
set_property(GLOBAL PROPERTY PSX_STANDINS "")

function(psx_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  if(M_SOURCES)
    add_library(${name} STATIC ${M_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${M_DEPS})
    set_property(GLOBAL APPEND PROPERTY PSX_RUNTIME_LIBS ${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${M_DEPS})
  endif()
endfunction()

function(psx_standin module)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  add_library(standin_${module} STATIC ${M_SOURCES})
  target_include_directories(standin_${module} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(standin_${module} PUBLIC ${M_DEPS})
  set_property(GLOBAL APPEND PROPERTY PSX_STANDINS standin_${module})
endfunction()

function(psx_link_runtime target)
  cmake_parse_arguments(M "" "" "EXCLUDE;WITH" ${ARGN})
  get_property(libs GLOBAL PROPERTY PSX_RUNTIME_LIBS)
  get_property(standins GLOBAL PROPERTY PSX_STANDINS)
  set(all ${libs} ${standins})
  if(M_EXCLUDE)
    list(REMOVE_ITEM all ${M_EXCLUDE})
  endif()
  list(APPEND all ${M_WITH})
  if(all)
    list(JOIN all "," joined)
    target_link_libraries(${target} PRIVATE "$<LINK_GROUP:RESCAN,${joined}>")
  endif()
endfunction()

# psx_export_translated_interface(<executable>)
#   The executable exports the translated-code interface (every function and
#   global core/psx_runtime.h and its gate header declare) and links each of them, so that BIOS
#   backend modules built at run time bind to its runtime when they are
#   loaded. Only those names: nothing else of the program can interpose on
#   a module's own symbols.
find_program(PSX_PYTHON3 python3 REQUIRED)
set(PSX_TRANSLATED_INTERFACE_DYNLIST "${CMAKE_BINARY_DIR}/psx_translated_interface.dynlist")
set(PSX_TRANSLATED_INTERFACE_EXTERN "${CMAKE_BINARY_DIR}/psx_translated_interface.ld")
add_custom_command(
  OUTPUT "${PSX_TRANSLATED_INTERFACE_DYNLIST}" "${PSX_TRANSLATED_INTERFACE_EXTERN}"
  COMMAND ${PSX_PYTHON3} "${PROJECT_SOURCE_DIR}/cmake/translated_interface.py" "${PROJECT_SOURCE_DIR}/core/psx_runtime.h"
          "${PROJECT_SOURCE_DIR}/core/psx_irq_gate.h" "${PSX_TRANSLATED_INTERFACE_DYNLIST}" "${PSX_TRANSLATED_INTERFACE_EXTERN}"
  DEPENDS "${PROJECT_SOURCE_DIR}/core/psx_runtime.h" "${PROJECT_SOURCE_DIR}/core/psx_irq_gate.h"
          "${PROJECT_SOURCE_DIR}/cmake/translated_interface.py"
  COMMENT "Listing the translated-code interface"
  VERBATIM)
add_custom_target(psx_translated_interface
  DEPENDS "${PSX_TRANSLATED_INTERFACE_DYNLIST}" "${PSX_TRANSLATED_INTERFACE_EXTERN}")

function(psx_export_translated_interface target)
  add_dependencies(${target} psx_translated_interface)
  target_link_options(${target} PRIVATE "LINKER:--dynamic-list=${PSX_TRANSLATED_INTERFACE_DYNLIST}"
                      "LINKER:${PSX_TRANSLATED_INTERFACE_EXTERN}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
               "${PSX_TRANSLATED_INTERFACE_DYNLIST}" "${PSX_TRANSLATED_INTERFACE_EXTERN}")
endfunction()
