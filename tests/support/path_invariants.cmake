# The split and normalisation invariants of the path class, shared by the
# path tests and the path fuzz target: no test framework in them. Included
# from both places; whichever comes first defines the library.
if(TARGET kd_framework_path AND NOT TARGET kd_path_invariants)
  add_library(kd_path_invariants STATIC ${PROJECT_SOURCE_DIR}/tests/support/path_invariants.cpp)
  target_include_directories(kd_path_invariants PUBLIC ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(kd_path_invariants PUBLIC kd_framework_path)
endif()
