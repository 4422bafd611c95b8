# cmake -DGLSLANG=<glslangValidator> -DSPIRV_VAL=<spirv-val> -DSRC=<glsl>
#       -DOUT=<spv> -P spirv_compile.cmake
#   Compiles one GLSL shader to SPIR-V for Vulkan 1.1 (SPIR-V 1.3, entry
#   "main") and checks the module with spirv-val. A source that does not
#   compile, or a module that does not validate, fails with the tool's own
#   message; no module is left behind then.
foreach(var GLSLANG SPIRV_VAL SRC OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "spirv_compile: ${var} not given")
  endif()
endforeach()

set(tmp "${OUT}.tmp")
file(REMOVE "${tmp}")
execute_process(
  COMMAND "${GLSLANG}" --target-env vulkan1.1 -o "${tmp}" "${SRC}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  file(REMOVE "${tmp}")
  message(FATAL_ERROR "glslangValidator failed on ${SRC}:\n${out}${err}")
endif()
execute_process(
  COMMAND "${SPIRV_VAL}" --target-env vulkan1.1 "${tmp}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  file(REMOVE "${tmp}")
  message(FATAL_ERROR "spirv-val rejected the module of ${SRC}:\n${out}${err}")
endif()
file(RENAME "${tmp}" "${OUT}")
