# cmake -DSOURCE=language.txt -DOUTPUT=language.lng -P to-utf16.cmake
# Writes the UTF-8 text of SOURCE as UTF-16 little-endian with a byte-order mark. The file is
# made beside OUTPUT and renamed over it, so a program never reads half a language.
find_program(ICONV iconv REQUIRED)
set(partial "${OUTPUT}.partial")
execute_process(
  COMMAND sh -c "printf '\\377\\376' > \"$1\" && \"$2\" -f UTF-8 -t UTF-16LE \"$3\" >> \"$1\"" sh ${partial} ${ICONV} ${SOURCE}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${partial})
  message(FATAL_ERROR "cannot convert ${SOURCE} to UTF-16")
endif()
file(RENAME ${partial} ${OUTPUT})
