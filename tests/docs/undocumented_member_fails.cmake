# Runs Doxygen with the docs target's configuration on a copy of the public
# header into which one interface method without a comment has been put,
# and expects the run to fail and to name that method.
#
#   cmake -DDOXYGEN=... -DDOXYFILE=... -DHEADERS=include/kd_ogg_reader -DWORK=dir -P this file
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/include)
file(COPY ${HEADERS} DESTINATION ${WORK}/include)
set(header ${WORK}/include/kd_ogg_reader/kd_ogg_reader.h)
file(READ ${header} text)
set(anchor "/* 10 */ virtual HRESULT KD_STDCALL Reserved3() = 0;")
string(FIND "${text}" "${anchor}" at)
if(at LESS 0)
  message(FATAL_ERROR "the slot of Reserved3 is not where this check expects it in ${header}")
endif()
string(REPLACE "${anchor}" "${anchor}\n    virtual HRESULT KD_STDCALL UndocumentedSlot(int32_t value) = 0;" text "${text}")
file(WRITE ${header} "${text}")

# The real configuration, with only the input and output moved here.
file(WRITE ${WORK}/Doxyfile "@INCLUDE = ${DOXYFILE}\nINPUT = ${WORK}/include/kd_ogg_reader\nOUTPUT_DIRECTORY = ${WORK}/out\nUSE_MDFILE_AS_MAINPAGE =\n")
execute_process(COMMAND ${DOXYGEN} ${WORK}/Doxyfile RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 0)
  message(FATAL_ERROR "doxygen passed a header with an undocumented method:\n${out}${err}")
endif()
if(NOT err MATCHES "UndocumentedSlot")
  message(FATAL_ERROR "doxygen failed, but not on the undocumented method:\n${err}")
endif()
message(STATUS "doxygen refuses the undocumented method: ${err}")
