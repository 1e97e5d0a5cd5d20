# Reads the manifest of the project's changes to the decoder libraries
# (changes.txt beside this file). Included by decoder/CMakeLists.txt, which
# builds from it, and by changes-table.cmake, which makes the README's table
# from it.
#
# kd_read_decoder_changes() sets, in the caller's scope:
#   KD_DECODER_CHANGES        every row's file (patches/... or boundary/...),
#                             in file-name order
#   KD_DECODER_CHANGES_<KIND> the files of one kind (FAULT, FAST_PATH,
#                             RESULT, BOUNDARY), in the same order
#   KD_DECODER_CHANGE_ROWS    the rows as "file|kind|fault or purpose|input",
#                             with each ";" of the text as "<semicolon>" so
#                             that a row stays one list element
# A malformed row, an unknown kind, or a manifest that disagrees with the
# files in patches/ and boundary/ is a fatal error that names the row or file.
set(KD_DECODER_CHANGES_FILE ${CMAKE_CURRENT_LIST_DIR}/changes.txt)
set(KD_DECODER_CHANGE_KINDS fault fast-path result boundary)

function(kd_read_decoder_changes)
  set(decoder ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  file(READ ${KD_DECODER_CHANGES_FILE} content)
  string(REPLACE ";" "<semicolon>" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  set(files)
  set(rows)
  foreach(kind ${KD_DECODER_CHANGE_KINDS})
    string(TOUPPER ${kind} KIND)
    string(REPLACE "-" "_" KIND ${KIND})
    set(of_${KIND})
  endforeach()
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*(#|$)")
      continue()
    endif()
    if(NOT line MATCHES "^((patches|boundary)/[^ |]+) \\| ([a-z-]+) \\| ([^|]+) \\| ([^|]+)$")
      message(FATAL_ERROR "decoder/changes.txt: not \"file | kind | fault or purpose | input or test\": ${line}")
    endif()
    set(file ${CMAKE_MATCH_1})
    set(folder ${CMAKE_MATCH_2})
    set(kind ${CMAKE_MATCH_3})
    set(row "${file}|${kind}|${CMAKE_MATCH_4}|${CMAKE_MATCH_5}")
    if(NOT kind IN_LIST KD_DECODER_CHANGE_KINDS)
      message(FATAL_ERROR "decoder/changes.txt: ${file}: kind \"${kind}\" is none of ${KD_DECODER_CHANGE_KINDS}")
    endif()
    if((folder STREQUAL "boundary") AND NOT (kind STREQUAL "boundary"))
      message(FATAL_ERROR "decoder/changes.txt: ${file}: a file of boundary/ is of kind boundary")
    endif()
    if(file IN_LIST files)
      message(FATAL_ERROR "decoder/changes.txt: ${file} has two rows")
    endif()
    list(APPEND files ${file})
    list(APPEND rows "${row}")
  endforeach()

  # The manifest and the folders name the same files.
  file(GLOB present RELATIVE ${decoder} ${decoder}/patches/* ${decoder}/boundary/*)
  foreach(file ${present})
    if(NOT file IN_LIST files)
      message(FATAL_ERROR "decoder/${file} has no row in decoder/changes.txt: add one (file | kind | fault or purpose | input or test)")
    endif()
  endforeach()
  foreach(file ${files})
    if(NOT file IN_LIST present)
      message(FATAL_ERROR "decoder/changes.txt names ${file}, which is not in decoder/: remove its row")
    endif()
  endforeach()

  list(SORT files)
  list(SORT rows)
  foreach(row IN LISTS rows)
    string(REGEX MATCH "^([^|]+)\\|([^|]+)\\|" ignored "${row}")
    string(TOUPPER ${CMAKE_MATCH_2} KIND)
    string(REPLACE "-" "_" KIND ${KIND})
    list(APPEND of_${KIND} ${CMAKE_MATCH_1})
  endforeach()
  set(KD_DECODER_CHANGES ${files} PARENT_SCOPE)
  set(KD_DECODER_CHANGE_ROWS "${rows}" PARENT_SCOPE)
  foreach(kind ${KD_DECODER_CHANGE_KINDS})
    string(TOUPPER ${kind} KIND)
    string(REPLACE "-" "_" KIND ${KIND})
    set(KD_DECODER_CHANGES_${KIND} ${of_${KIND}} PARENT_SCOPE)
  endforeach()
endfunction()
