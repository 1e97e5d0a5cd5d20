# The host author's reference: HTML made by Doxygen from the public header,
# the host guide, what the reader does and a short main page, in
# <build>/docs/html.
#
#   -DKD_DOCS=AUTO  (default) a "docs" target when doxygen is found, built on
#                   request: a plain build never needs doxygen
#   -DKD_DOCS=ON    doxygen is required and the HTML is built with everything
#                   (CI and the Debian package)
#   -DKD_DOCS=OFF   no target
#
# Every Doxygen warning fails the target, an undocumented declaration of the
# public header first of all. The HTML is installed with the package's
# documentation when it has been built (packaging/).
set(KD_DOCS AUTO CACHE STRING "Build the HTML reference with Doxygen: AUTO, ON (required, built by default) or OFF")
set_property(CACHE KD_DOCS PROPERTY STRINGS AUTO ON OFF)
set(KD_DOCS_HTML_DIR ${PROJECT_BINARY_DIR}/docs/html)

if(KD_DOCS STREQUAL "OFF")
  return()
elseif(KD_DOCS STREQUAL "ON")
  find_package(Doxygen REQUIRED COMPONENTS doxygen)
  set(kd_docs_all ALL)
else()
  find_package(Doxygen QUIET COMPONENTS doxygen)
  if(NOT DOXYGEN_FOUND)
    return()
  endif()
  set(kd_docs_all "")
endif()

set(KD_DOCS_OUTPUT_DIR ${PROJECT_BINARY_DIR}/docs)
set(KD_DOCS_DOXYFILE ${KD_DOCS_OUTPUT_DIR}/Doxyfile)
file(GLOB kd_docs_headers ${PROJECT_SOURCE_DIR}/include/kd_ogg_reader/*.h)
set(kd_docs_pages ${PROJECT_SOURCE_DIR}/docs/mainpage.md ${PROJECT_SOURCE_DIR}/docs/host-guide.md
    ${PROJECT_SOURCE_DIR}/docs/reader-behaviour.md ${PROJECT_SOURCE_DIR}/docs/resampling.md)
list(JOIN kd_docs_headers " " KD_DOCS_INPUT)
foreach(page ${kd_docs_pages})
  string(APPEND KD_DOCS_INPUT " ${page}")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/Doxyfile.in ${KD_DOCS_DOXYFILE} @ONLY)

# The stamp is written only when doxygen succeeds, so that a failed run is
# not taken for an up-to-date one by the next build.
set(kd_docs_stamp ${KD_DOCS_OUTPUT_DIR}/html.stamp)
add_custom_command(OUTPUT ${kd_docs_stamp}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${kd_docs_stamp}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${KD_DOCS_HTML_DIR}
  COMMAND Doxygen::doxygen ${KD_DOCS_DOXYFILE}
  COMMAND ${CMAKE_COMMAND} -E touch ${kd_docs_stamp}
  DEPENDS ${KD_DOCS_DOXYFILE} ${kd_docs_headers} ${kd_docs_pages}
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "Doxygen: the host author's reference in ${KD_DOCS_HTML_DIR} (any warning fails)"
  VERBATIM)
add_custom_target(docs ${kd_docs_all} DEPENDS ${kd_docs_stamp})
