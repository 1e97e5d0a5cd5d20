# Puts the project's fast paths (fast_paths.h, codebook_decode.h) in place of
# the library's hot routines. Included by decoder/CMakeLists.txt once the
# source lists are made, before the libraries are.
#
# - The inverse MDCT and the codebook reads are library functions called
#   from other files of the library: every program that links kd_decoder
#   links those calls, with -Wl,--wrap, to library_calls.c, which calls the
#   fast paths.
# - The inverse coupling and the 16-bit conversion are loops inside library
#   functions: patches/0100 and 0101 make each loop a call.
#
# kd_vorbis takes the fast paths' own objects, the ones the oracle tests
# (tests/fast_paths) check, so that the module runs exactly what was tested.
list(APPEND KD_VORBIS_SOURCES $<TARGET_OBJECTS:kd_decoder_fast> ${CMAKE_CURRENT_LIST_DIR}/library_calls.c)
foreach(function mdct_backward vorbis_book_decode vorbis_book_decodev_add vorbis_book_decodevs_add
                 vorbis_book_decodev_set vorbis_book_decodevv_add)
  target_link_options(kd_decoder INTERFACE -Wl,--wrap=${function})
endforeach()
