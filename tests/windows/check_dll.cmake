# The DLL's tables, as a host's loader sees them: exactly the five exports,
# by their plain names, and imports of system DLLs only (the compiler's
# runtimes are linked in).
#
#   cmake -DOBJDUMP=... -DDLL=... -P check_dll.cmake
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${DLL}")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
set(system KERNEL32.dll ADVAPI32.dll msvcrt.dll WS2_32.dll ole32.dll SHELL32.dll SHLWAPI.dll USER32.dll)
foreach(line ${imports})
  string(REPLACE "DLL Name: " "" name "${line}")
  string(STRIP "${name}" name)
  list(FIND system ${name} known)
  if(known EQUAL -1)
    message(FATAL_ERROR "the DLL imports ${name}, which is not a system DLL")
  endif()
endforeach()

# The export table's name list: "[   n] Name" lines after "[Ordinal/Name Pointer] Table".
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(([ \t]+\\[[^\n]*\n)*)" table "${dump}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [A-Za-z_][A-Za-z0-9_@]*" rows "${CMAKE_MATCH_1}")
set(names)
foreach(row ${rows})
  string(REGEX REPLACE "\\[ *[0-9]+\\] " "" name "${row}")
  list(APPEND names ${name})
endforeach()
list(SORT names)
set(want DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer KDSetHost)
if(NOT names STREQUAL want)
  message(FATAL_ERROR "exports are '${names}', expected '${want}'")
endif()
message(STATUS "exports: ${names}; imports: ${imports}")
