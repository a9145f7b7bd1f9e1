# Building flat 16-bit binaries with nasm and carrying them in the program as C++ arrays.
#
# dv_nasm_binary(<out_var> SOURCE <file.asm> [NAME <stem>] [SIZE <bytes>] [DEFINES <D=V>...])
#   Assembles SOURCE into ${CMAKE_CURRENT_BINARY_DIR}/<stem>.bin; with SIZE the build fails unless
#   the result has exactly that length. <out_var> receives the path of the .bin.
# dv_binary_array(<out_var> BINARY <file.bin> [SIZE <bytes>])
#   Writes <file>.inc beside it: the bytes as a C initializer list, for #include inside "{ }".
find_program(DV_NASM nasm REQUIRED)
set(DV_BOOTCODE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(DV_BINARY_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/binary_tool.cmake)
set(DV_BOOTCODE_INCLUDES ${CMAKE_CURRENT_LIST_DIR}/boot_failure.inc)

function(dv_nasm_binary out_var)
  cmake_parse_arguments(ARG "" "SOURCE;NAME;SIZE" "DEFINES" ${ARGN})
  get_filename_component(src ${ARG_SOURCE} ABSOLUTE)
  if(NOT ARG_NAME)
    get_filename_component(ARG_NAME ${src} NAME_WE)
  endif()
  set(bin ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}.bin)
  set(defs)
  foreach(d ${ARG_DEFINES})
    list(APPEND defs -D${d})
  endforeach()
  set(check)
  if(ARG_SIZE)
    set(check COMMAND ${CMAKE_COMMAND} -DIN=${bin} -DSIZE=${ARG_SIZE} -P ${DV_BINARY_SCRIPT})
  endif()
  get_filename_component(src_dir ${src} DIRECTORY)
  add_custom_command(
    OUTPUT ${bin}
    COMMAND ${DV_NASM} -f bin -w+error=all -I${src_dir}/ -I${DV_BOOTCODE_DIR}/ ${defs} -o ${bin} ${src}
    ${check}
    DEPENDS ${src} ${DV_BINARY_SCRIPT} ${DV_BOOTCODE_INCLUDES}
    COMMENT "nasm ${ARG_NAME}.bin"
    VERBATIM)
  set(${out_var} ${bin} PARENT_SCOPE)
endfunction()

function(dv_binary_array out_var)
  cmake_parse_arguments(ARG "" "BINARY;SIZE" "" ${ARGN})
  get_filename_component(stem ${ARG_BINARY} NAME_WE)
  get_filename_component(dir ${ARG_BINARY} DIRECTORY)
  set(inc ${dir}/${stem}.inc)
  set(size_arg)
  if(ARG_SIZE)
    set(size_arg -DSIZE=${ARG_SIZE})
  endif()
  add_custom_command(
    OUTPUT ${inc}
    COMMAND ${CMAKE_COMMAND} -DIN=${ARG_BINARY} -DOUT=${inc} ${size_arg} -P ${DV_BINARY_SCRIPT}
    DEPENDS ${ARG_BINARY} ${DV_BINARY_SCRIPT}
    COMMENT "embedding ${stem}.bin"
    VERBATIM)
  set(${out_var} ${inc} PARENT_SCOPE)
endfunction()
