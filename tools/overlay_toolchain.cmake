# Lays out the overlay toolchain folder beside the program (cmake -P, at
# every build): what the runtime's compile runs and the BIOS backend module
# builds use. The programs and headers are links into the sources, so the
# folder always serves the sources as they are.
#
#   DIR              the folder (<build>/overlay_toolchain)
#   SOURCE_DIR       the project's sources
#   PYTHON3          the machine's python3
#   GCC              the machine's gcc (named in compiler.txt)
#   TCC              the machine's tcc, or empty
#   CONFIG_CHECK     the built psx-config-check
#
#   DIR/python/bin/python3      link to PYTHON3
#   DIR/compile_overlays.py     link to tools/compile_overlays.py
#   DIR/bios_module_build.py    link to tools/bios_module_build.py
#   DIR/tolvane-game            our code generator (the compile runs use its shard subcommand)
#   DIR/tolvane-bios            our code generator (the BIOS module builder uses its bios subcommand)
#   DIR/include/core/*.h        links to the runtime headers shards and modules are compiled against
#   DIR/tcc/tcc                 link to TCC
#   DIR/compiler.txt            GCC on its first line
#   DIR/psx-config-check        a copy of the built tool

foreach(var DIR SOURCE_DIR PYTHON3 GCC CONFIG_CHECK)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "overlay_toolchain.cmake: ${var} is not set")
  endif()
endforeach()

# A link at path to target, replacing whatever is there.
function(toolchain_link target path)
  get_filename_component(parent "${path}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  if(IS_SYMLINK "${path}")
    file(READ_SYMLINK "${path}" current)
    if(current STREQUAL target)
      return()
    endif()
  endif()
  file(REMOVE_RECURSE "${path}")
  file(CREATE_LINK "${target}" "${path}" SYMBOLIC)
endfunction()

# A file with this content, written only when it differs.
function(toolchain_text path content)
  if(EXISTS "${path}" AND NOT IS_SYMLINK "${path}")
    file(READ "${path}" current)
    if(current STREQUAL content)
      return()
    endif()
  endif()
  file(REMOVE_RECURSE "${path}")
  file(WRITE "${path}" "${content}")
endfunction()

file(MAKE_DIRECTORY "${DIR}")
toolchain_link("${PYTHON3}" "${DIR}/python/bin/python3")
toolchain_link("${SOURCE_DIR}/tools/compile_overlays.py" "${DIR}/compile_overlays.py")
toolchain_link("${SOURCE_DIR}/tools/bios_module_build.py" "${DIR}/bios_module_build.py")

# The code generator, run by the toolchain's interpreter (or on its own).
set(codegen "#!${DIR}/python/bin/python3\n"
            "import runpy\n"
            "runpy.run_path(\"${SOURCE_DIR}/tolvane/tolvane_cli.py\", run_name=\"__main__\")\n")
string(CONCAT codegen ${codegen})
foreach(name tolvane-game tolvane-bios)
  toolchain_text("${DIR}/${name}" "${codegen}")
  file(CHMOD "${DIR}/${name}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
       WORLD_READ WORLD_EXECUTE)
endforeach()

foreach(header psx_runtime.h psx_overlay_abi.h psx_overlay_shard.h psx_irq_gate.h psx_tables.h
               psx_bios_module_abi.h)
  toolchain_link("${SOURCE_DIR}/core/${header}" "${DIR}/include/core/${header}")
endforeach()

if(TCC)
  toolchain_link("${TCC}" "${DIR}/tcc/tcc")
else()
  file(REMOVE_RECURSE "${DIR}/tcc")
endif()
toolchain_text("${DIR}/compiler.txt" "${GCC}\n")

file(COPY_FILE "${CONFIG_CHECK}" "${DIR}/psx-config-check" ONLY_IF_DIFFERENT)
file(CHMOD "${DIR}/psx-config-check" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)
