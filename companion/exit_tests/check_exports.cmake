# cmake -DOBJDUMP=<objdump> -DLIBRARY=<dll> -DEXPECTED=<name;name> -P check_exports.cmake
#
# Reads the PE export table with objdump -p and fails unless it names exactly
# the EXPECTED entry points.
execute_process(COMMAND "${OBJDUMP}" -p "${LIBRARY}"
  OUTPUT_VARIABLE dump ERROR_VARIABLE dumpError RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${LIBRARY} failed (${result}): ${dumpError}")
endif()

# The names follow "[Ordinal/Name Pointer] Table", one "[ n] name" a line,
# up to the first empty line.
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${LIBRARY} has no export table")
endif()
string(SUBSTRING "${dump}" ${start} -1 table)
string(REGEX REPLACE "\n[ \t]*\n.*" "" table "${table}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" entries "${table}")
set(exported "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${entry}")
  string(STRIP "${name}" name)
  list(APPEND exported "${name}")
endforeach()
list(SORT exported)
set(wanted ${EXPECTED})
list(SORT wanted)
message(STATUS "Exported by ${LIBRARY}: ${exported}")
if(NOT exported STREQUAL wanted)
  message(FATAL_ERROR "${LIBRARY} exports \"${exported}\", expected exactly \"${wanted}\"")
endif()
