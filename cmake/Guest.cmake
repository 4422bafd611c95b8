# Guest programs: MIPS R3000A code built with Debian's mipsel cross compiler.
#
# psx_guest_program(<name> SOURCES <files...> [LINKER_SCRIPT <ld>]
#                   [INCLUDES <dirs...>] [DEPENDS <files...>]
#                   [PACK_OPTIONS <args...>] [CFLAGS <flags...>] [NO_LIB] [NO_EXE])
#   Builds <name>.elf, the raw image <name>.bin and the PS-X EXE <name>.exe
#   (psx-exe-pack, with PACK_OPTIONS such as --s-addr) in the guest output
#   folder, and a target guest_<name> that is part of the normal build. The
#   guest library (guest/lib: crt0, BIOS calls, tty, string functions) is
#   linked in unless NO_LIB is given; NO_EXE skips the EXE (a ROM image, say).
#   DEPENDS names further inputs (headers outside guest/lib); CFLAGS are
#   compiler options after the common ones (-fjump-tables, say).
#
# psx_guest_words(<name> SOURCE <file.s>)
#   Assembles hand-written MIPS code (no linking, no relocations) into the
#   raw words of its .text section, <name>.bin in the guest output folder,
#   with a target guest_words_<name>; tests and benchmarks load the file.
#   PSX_GUEST_WORDS_<name> holds its path.
#
# psx_test_disc(<name> EXE <program> BOOT_NAME <NAME.EXE> [VOLUME_ID <id>]
#               [DATA_FILE <file>] [DATA_FILES <files...>] [XA_FILES <desc>...]
#               [CDDA_TRACKS <desc>...])
#   Makes a test disc from a folder holding SYSTEM.CNF (booting BOOT_NAME),
#   the program's EXE as BOOT_NAME and DATA.TXT, and DATA_FILE and each of
#   DATA_FILES under its own file name (an ISO9660 level 1 name; a build
#   output or a source file):
#   disc/<name>.iso and the raw Mode 2 image disc/<name>.bin with
#   disc/<name>.cue in the guest output folder, through psx-disc-build.
#   Each XA_FILES description adds an XA-ADPCM file to the root (psx-disc-build's
#   --xa NAME:KEY=VALUE...), each CDDA_TRACKS description an audio track after the
#   data track (--cdda, tracks 2, 3, ...). Target disc_<name>, part of the
#   build.

find_program(PSX_GUEST_CC mipsel-linux-gnu-gcc)
find_program(PSX_GUEST_AS mipsel-linux-gnu-as)
find_program(PSX_GUEST_OBJCOPY mipsel-linux-gnu-objcopy)
find_program(PSX_GUEST_OBJDUMP mipsel-linux-gnu-objdump)
if(NOT PSX_GUEST_CC OR NOT PSX_GUEST_AS OR NOT PSX_GUEST_OBJCOPY OR NOT PSX_GUEST_OBJDUMP)
  message(FATAL_ERROR "mipsel-linux-gnu-gcc, as, objcopy and objdump are needed for the guest programs (run tools/bootstrap.sh)")
endif()

set(PSX_GUEST_OUT "${CMAKE_BINARY_DIR}/guest")
set(PSX_GUEST_CFLAGS -march=r3000 -mtune=r3000 -msoft-float -mno-abicalls -fno-pic -G0
    -nostdlib -ffreestanding -fno-builtin -O2 -Wall -Werror -mno-gpopt
    -fno-stack-protector -fno-asynchronous-unwind-tables -fno-pie -no-pie -static
    -ffunction-sections -fdata-sections -Wl,--gc-sections)
set(PSX_GUEST_LIB_DIR "${PROJECT_SOURCE_DIR}/guest/lib")
set(PSX_GUEST_LIB_SOURCES
    "${PSX_GUEST_LIB_DIR}/crt0.S" "${PSX_GUEST_LIB_DIR}/bios.S"
    "${PSX_GUEST_LIB_DIR}/tty.c" "${PSX_GUEST_LIB_DIR}/string.c"
    "${PSX_GUEST_LIB_DIR}/cd_polled.c" "${PSX_GUEST_LIB_DIR}/crc32.c"
    "${PSX_GUEST_LIB_DIR}/pad_polled.c" "${PSX_GUEST_LIB_DIR}/card_polled.c"
    "${PSX_GUEST_LIB_DIR}/sio_polled.c")
file(GLOB PSX_GUEST_LIB_HEADERS "${PSX_GUEST_LIB_DIR}/*.h")

function(psx_guest_program name)
  cmake_parse_arguments(G "NO_LIB;NO_EXE" "LINKER_SCRIPT" "SOURCES;INCLUDES;DEPENDS;PACK_OPTIONS;CFLAGS" ${ARGN})
  if(NOT G_LINKER_SCRIPT)
    set(G_LINKER_SCRIPT "${PSX_GUEST_LIB_DIR}/exe.ld")
  endif()
  set(srcs "")
  if(NOT G_NO_LIB)
    list(APPEND srcs ${PSX_GUEST_LIB_SOURCES})
  endif()
  foreach(s ${G_SOURCES})
    if(NOT IS_ABSOLUTE "${s}")
      set(s "${CMAKE_CURRENT_SOURCE_DIR}/${s}")
    endif()
    cmake_path(NORMAL_PATH s)
    list(APPEND srcs "${s}")
  endforeach()
  list(REMOVE_DUPLICATES srcs)
  set(incs "-I${PSX_GUEST_LIB_DIR}")
  foreach(i ${G_INCLUDES})
    list(APPEND incs "-I${i}")
  endforeach()
  set(elf "${PSX_GUEST_OUT}/${name}.elf")
  set(bin "${PSX_GUEST_OUT}/${name}.bin")
  set(outputs "${elf}" "${bin}")
  add_custom_command(
    OUTPUT "${elf}" "${bin}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${PSX_GUEST_OUT}"
    COMMAND ${PSX_GUEST_CC} ${PSX_GUEST_CFLAGS} ${G_CFLAGS} ${incs} -T "${G_LINKER_SCRIPT}"
            -Wl,--build-id=none -o "${elf}" ${srcs} -lgcc
    COMMAND ${PSX_GUEST_OBJCOPY} -O binary "${elf}" "${bin}"
    DEPENDS ${srcs} "${G_LINKER_SCRIPT}" ${PSX_GUEST_LIB_HEADERS} ${G_DEPENDS}
    COMMENT "Guest program ${name}"
    VERBATIM)
  if(NOT G_NO_EXE)
    set(exe "${PSX_GUEST_OUT}/${name}.exe")
    add_custom_command(
      OUTPUT "${exe}"
      COMMAND psx-exe-pack ${G_PACK_OPTIONS} "${elf}" "${exe}"
      DEPENDS "${elf}" psx-exe-pack
      COMMENT "Packing ${name}.exe"
      VERBATIM)
    list(APPEND outputs "${exe}")
  endif()
  add_custom_target(guest_${name} ALL DEPENDS ${outputs})
endfunction()

function(psx_guest_words name)
  cmake_parse_arguments(W "" "SOURCE" "" ${ARGN})
  set(src "${W_SOURCE}")
  if(NOT IS_ABSOLUTE "${src}")
    set(src "${CMAKE_CURRENT_SOURCE_DIR}/${src}")
  endif()
  set(obj "${CMAKE_CURRENT_BINARY_DIR}/${name}.o")
  set(bin "${PSX_GUEST_OUT}/${name}.bin")
  add_custom_command(
    OUTPUT "${bin}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${PSX_GUEST_OUT}"
    COMMAND ${PSX_GUEST_AS} -march=r3000 -EL -o "${obj}" "${src}"
    COMMAND ${PSX_GUEST_OBJCOPY} -O binary -j .text "${obj}" "${bin}"
    DEPENDS "${src}"
    COMMENT "Guest words ${name}"
    VERBATIM)
  add_custom_target(guest_words_${name} ALL DEPENDS "${bin}")
  set(PSX_GUEST_WORDS_${name} "${bin}" PARENT_SCOPE)
endfunction()

# The data file of the test discs: 100 lines of 64 bytes,
# "tolvane test disc line NNNN" padded with '.' to 63 characters and a
# line feed (6,400 bytes, so it spans four sectors, the last one partly).
function(_psx_test_disc_data out)
  set(text "")
  foreach(i RANGE 0 99)
    string(LENGTH "${i}" digits)
    math(EXPR zeros "4 - ${digits}")
    string(REPEAT "0" ${zeros} lead)
    set(line "tolvane test disc line ${lead}${i}")
    string(LENGTH "${line}" len)
    math(EXPR dots "63 - ${len}")
    string(REPEAT "." ${dots} fill)
    string(APPEND text "${line}${fill}\n")
  endforeach()
  file(GENERATE OUTPUT "${out}" CONTENT "${text}" NEWLINE_STYLE UNIX)
endfunction()

function(psx_test_disc name)
  cmake_parse_arguments(D "" "EXE;BOOT_NAME;VOLUME_ID;DATA_FILE" "DATA_FILES;XA_FILES;CDDA_TRACKS" ${ARGN})
  if(NOT D_EXE OR NOT D_BOOT_NAME)
    message(FATAL_ERROR "psx_test_disc(${name}) needs EXE and BOOT_NAME")
  endif()
  if(NOT D_VOLUME_ID)
    string(TOUPPER "${name}" D_VOLUME_ID)
  endif()
  set(dir "${PSX_GUEST_OUT}/disc")
  set(tree "${dir}/${name}.tree")
  set(stem "${dir}/${name}")
  set(exe "${PSX_GUEST_OUT}/${D_EXE}.exe")
  set(gen "${CMAKE_CURRENT_BINARY_DIR}/disc_${name}")
  # SYSTEM.CNF as retail discs write it, with CR LF line ends.
  file(GENERATE OUTPUT "${gen}/SYSTEM.CNF" CONTENT
       "BOOT = cdrom:\\${D_BOOT_NAME};1\nTCB = 4\nEVENT = 10\nSTACK = 801FFFF0\n"
       NEWLINE_STYLE CRLF)
  _psx_test_disc_data("${gen}/DATA.TXT")
  set(extra_copy "")
  set(data_files ${D_DATA_FILE} ${D_DATA_FILES})
  foreach(f ${data_files})
    get_filename_component(data_name "${f}" NAME)
    list(APPEND extra_copy COMMAND ${CMAKE_COMMAND} -E copy "${f}" "${tree}/${data_name}")
  endforeach()
  set(audio_args "")
  foreach(desc ${D_XA_FILES})
    list(APPEND audio_args --xa "${desc}")
  endforeach()
  foreach(desc ${D_CDDA_TRACKS})
    list(APPEND audio_args --cdda "${desc}")
  endforeach()
  add_custom_command(
    OUTPUT "${stem}.iso" "${stem}.bin" "${stem}.cue"
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${tree}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${tree}"
    COMMAND ${CMAKE_COMMAND} -E copy "${gen}/SYSTEM.CNF" "${tree}/SYSTEM.CNF"
    COMMAND ${CMAKE_COMMAND} -E copy "${exe}" "${tree}/${D_BOOT_NAME}"
    COMMAND ${CMAKE_COMMAND} -E copy "${gen}/DATA.TXT" "${tree}/DATA.TXT"
    ${extra_copy}
    COMMAND psx-disc-build --tree "${tree}" --out "${stem}" --volume-id "${D_VOLUME_ID}" ${audio_args}
    DEPENDS "${exe}" "${gen}/SYSTEM.CNF" "${gen}/DATA.TXT" ${data_files} psx-disc-build
    COMMENT "Test disc ${name}"
    VERBATIM)
  add_custom_target(disc_${name} ALL DEPENDS "${stem}.iso" "${stem}.bin" "${stem}.cue")
  add_dependencies(disc_${name} guest_${D_EXE})
endfunction()
