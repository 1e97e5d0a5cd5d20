# Makes the table of decoder/README.md from decoder/changes.txt: the lines
# between the README's two table markers are replaced by one row per change.
#
#   cmake -P decoder/changes-table.cmake              rewrites the README
#   cmake -DCHECK=ON -P decoder/changes-table.cmake   fails while they differ
#                                                     (the decoder_changes_table test)
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/changes.cmake)
kd_read_decoder_changes()

set(readme ${CMAKE_CURRENT_LIST_DIR}/README.md)
set(begin "<!-- changes table: made from changes.txt by `cmake -P decoder/changes-table.cmake` -->")
set(end "<!-- end of the changes table -->")
set(table "${begin}\n| Change | Kind | Fault it mends, or purpose | Input or test |\n|---|---|---|---|\n")
foreach(row IN LISTS KD_DECODER_CHANGE_ROWS)
  string(REGEX MATCH "^([^|]+)\\|([^|]+)\\|([^|]+)\\|([^|]+)$" ignored "${row}")
  string(APPEND table "| `${CMAKE_MATCH_1}` | ${CMAKE_MATCH_2} | ${CMAKE_MATCH_3} | ${CMAKE_MATCH_4} |\n")
endforeach()
string(APPEND table "${end}")
string(REPLACE "<semicolon>" ";" table "${table}")

file(READ ${readme} text)
string(FIND "${text}" "${begin}" from)
string(FIND "${text}" "${end}" to)
if(from EQUAL -1 OR to EQUAL -1 OR to LESS from)
  message(FATAL_ERROR "${readme} has no changes table between the markers \"${begin}\" and \"${end}\"")
endif()
string(LENGTH "${end}" end_length)
math(EXPR after "${to} + ${end_length}")
string(SUBSTRING "${text}" 0 ${from} head)
string(SUBSTRING "${text}" ${after} -1 tail)
set(made "${head}${table}${tail}")
if(made STREQUAL text)
  return()
endif()
if(CHECK)
  message(FATAL_ERROR "decoder/README.md's table differs from decoder/changes.txt: "
    "run cmake -P decoder/changes-table.cmake")
endif()
file(WRITE ${readme} "${made}")
message(STATUS "decoder/README.md: the changes table made anew")
