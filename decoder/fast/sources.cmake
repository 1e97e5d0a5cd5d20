# Puts the project's fast paths (fast_paths.h, codebook_decode.h) in place of
# the library's hot routines. Included by decoder/CMakeLists.txt once the
# source lists are made, before the libraries are.
#
# - The inverse MDCT and the codebook reads are library functions called
#   from other files of the library: every program that links kd_vorbis
#   (the module's decoder, and the Windows build's fixture encoder) links
#   those calls, with -Wl,--wrap, to library_calls.c, which calls the fast
#   paths (and, for a book without the project's table, the library's own
#   reads through the wraps' __real_ names).
# - The inverse coupling and the 16-bit conversion are loops inside library
#   functions: patches/0100 and 0101 make each loop a call.
#
# kd_vorbis takes the fast paths' own objects, the ones the oracle tests
# (tests/fast_paths) check, so that the module runs exactly what was tested.
list(APPEND KD_VORBIS_SOURCES $<TARGET_OBJECTS:kd_decoder_fast> ${CMAKE_CURRENT_LIST_DIR}/library_calls.c)
set(kd_fast_wraps)
foreach(function mdct_backward vorbis_book_decode vorbis_book_decodev_add vorbis_book_decodevs_add
                 vorbis_book_decodev_set vorbis_book_decodevv_add)
  list(APPEND kd_fast_wraps -Wl,--wrap=${function})
endforeach()
# kd_vorbis is made after this file is read: the options go on it once the
# folder is done.
cmake_language(DEFER CALL target_link_options kd_vorbis INTERFACE ${kd_fast_wraps})
