# Guest programs: MIPS R3000A code built with Debian's mipsel cross compiler.
#
# psx_guest_program(<name> SOURCES <files...> [LINKER_SCRIPT <ld>])
#   Builds <name>.elf and the raw image <name>.bin in the guest output folder
#   and a target guest_<name> that is part of the normal build.

find_program(PSX_GUEST_CC mipsel-linux-gnu-gcc)
find_program(PSX_GUEST_OBJCOPY mipsel-linux-gnu-objcopy)
if(NOT PSX_GUEST_CC OR NOT PSX_GUEST_OBJCOPY)
  message(FATAL_ERROR "mipsel-linux-gnu-gcc and objcopy are needed for the guest programs (run tools/bootstrap.sh)")
endif()

set(PSX_GUEST_OUT "${CMAKE_BINARY_DIR}/guest")
set(PSX_GUEST_CFLAGS -march=r3000 -mtune=r3000 -msoft-float -mno-abicalls -fno-pic -G0
    -nostdlib -ffreestanding -fno-builtin -O2 -Wall -Werror -mno-gpopt
    -fno-stack-protector -fno-asynchronous-unwind-tables -fno-pie -no-pie -static)

function(psx_guest_program name)
  cmake_parse_arguments(G "" "LINKER_SCRIPT" "SOURCES;INCLUDES" ${ARGN})
  if(NOT G_LINKER_SCRIPT)
    set(G_LINKER_SCRIPT "${PROJECT_SOURCE_DIR}/guest/lib/exe.ld")
  endif()
  set(srcs "")
  foreach(s ${G_SOURCES})
    if(NOT IS_ABSOLUTE "${s}")
      set(s "${CMAKE_CURRENT_SOURCE_DIR}/${s}")
    endif()
    list(APPEND srcs "${s}")
  endforeach()
  set(incs "-I${PROJECT_SOURCE_DIR}/guest/lib")
  foreach(i ${G_INCLUDES})
    list(APPEND incs "-I${i}")
  endforeach()
  set(elf "${PSX_GUEST_OUT}/${name}.elf")
  set(bin "${PSX_GUEST_OUT}/${name}.bin")
  add_custom_command(
    OUTPUT "${elf}" "${bin}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${PSX_GUEST_OUT}"
    COMMAND ${PSX_GUEST_CC} ${PSX_GUEST_CFLAGS} ${incs} -T "${G_LINKER_SCRIPT}"
            -Wl,--build-id=none -o "${elf}" ${srcs} -lgcc
    COMMAND ${PSX_GUEST_OBJCOPY} -O binary "${elf}" "${bin}"
    DEPENDS ${srcs} "${G_LINKER_SCRIPT}"
    COMMENT "Guest program ${name}"
    VERBATIM)
  add_custom_target(guest_${name} ALL DEPENDS "${elf}" "${bin}")
endfunction()
