# The Windows build's installed layout, which is also the zip archive that a
# Windows host author downloads and unpacks (cpack -G ZIP; the test
# windows_archive makes it in <build>/packages/ and builds a host against it):
#
#   kd_ogg_reader-<version>-win64/
#     bin/                      kd_ogg_reader.dll, and kdogg.exe, which finds
#                               the DLL beside itself
#     include/kd_ogg_reader/    the public host header
#     lib/cmake/kd_ogg_reader/  the CMake package: kd_ogg_reader_MODULE is
#                               bin/kd_ogg_reader.dll of wherever it lies
#     examples/decode_host/     the host guide's program, a CMake project
#     docs/                     the documents (html/: the HTML reference,
#                               when the build made it)
#     README.md, LICENSE, CHANGELOG.md
#     licences/                 the licences of what the binaries hold
# Included by packaging/CMakeLists.txt.
install(TARGETS kd_ogg_reader RUNTIME DESTINATION bin LIBRARY DESTINATION bin COMPONENT Runtime)
install(TARGETS kdogg RUNTIME DESTINATION bin COMPONENT Runtime)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/kd_ogg_reader DESTINATION include COMPONENT Development
        FILES_MATCHING PATTERN "*.h")
kd_install_cmake_package(lib/cmake/${PROJECT_NAME} include bin Development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples DESTINATION . COMPONENT Development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION . COMPONENT Runtime)
install(DIRECTORY ${KD_DOCS_HTML_DIR} DESTINATION docs COMPONENT Development OPTIONAL)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION . COMPONENT Runtime)

# The licences: the project's with libogg's, libvorbis's and libsoxr's (the Debian
# package's copyright file), and those of what the cross build links in
# statically: log4cplus (its source's, kept by scripts/build-windows-deps.sh),
# the mingw-w64 runtime and winpthreads, and GCC's runtime libraries (Debian's
# copyright files of the cross compiler's packages).
set(kd_licences
  "${CMAKE_CURRENT_SOURCE_DIR}/debian/copyright=kd_ogg_reader-libogg-libvorbis-libsoxr.txt"
  "${KD_WINDOWS_DEPS}/share/doc/log4cplus/LICENSE=log4cplus.txt"
  "/usr/share/doc/mingw-w64-x86-64-dev/copyright=mingw-w64-runtime.txt"
  "/usr/share/doc/gcc-mingw-w64-base/copyright=gcc-runtime.txt")
foreach(entry ${kd_licences})
  string(REGEX MATCH "^(.*)=(.*)$" ignored "${entry}")
  if(EXISTS ${CMAKE_MATCH_1})
    install(FILES ${CMAKE_MATCH_1} DESTINATION licences RENAME ${CMAKE_MATCH_2} COMPONENT Runtime)
  else()
    message(WARNING "the Windows archive lacks the licence ${CMAKE_MATCH_2}: no ${CMAKE_MATCH_1}")
  endif()
endforeach()

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the kd_ogg_reader developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win64)
set(CPACK_GENERATOR ZIP)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
