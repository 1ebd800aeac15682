# Reads the export table of a library with the cross toolchain's objdump and checks that it names
# exactly LookForTessarom, CopyImageFiles and CopyClientFiles, undecorated.
cmake_policy(SET CMP0007 NEW)
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump could not read ${LIBRARY}")
endif()
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" at)
if(at EQUAL -1)
  message(FATAL_ERROR "no export name table in ${LIBRARY}")
endif()
string(SUBSTRING "${dump}" ${at} -1 table)
# The table's rows run until the first empty line.
string(REGEX MATCH "Table\n(([ \t]+\\[[ 0-9]+\\] [^\n]*\n)*)" rows "${table}")
# Each row "[   n] Name" gives its name; the brackets must go before the text becomes a list.
string(REGEX REPLACE "[ \t]+\\[[ 0-9]+\\] ([^\n]*)\n" "\\1;" names "${CMAKE_MATCH_1}")
list(REMOVE_ITEM names "")
list(SORT names)
set(expected CopyClientFiles CopyImageFiles LookForTessarom)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exports of ${LIBRARY}: '${names}', expected '${expected}'")
endif()
message(STATUS "exports: ${names}")
