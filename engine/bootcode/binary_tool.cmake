# cmake -DIN=<file.bin> [-DSIZE=<bytes>] [-DOUT=<file.inc>] -P binary_tool.cmake
# Checks the length of a binary (a misfit is removed so the next build fails again) and writes
# its bytes as a C initializer list.
file(SIZE ${IN} size)
if(DEFINED SIZE AND NOT size EQUAL SIZE)
  file(REMOVE ${IN})
  message(FATAL_ERROR "${IN}: ${size} bytes, must be exactly ${SIZE}")
endif()
if(DEFINED OUT)
  file(READ ${IN} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  file(WRITE ${OUT} "${bytes}\n")
endif()
