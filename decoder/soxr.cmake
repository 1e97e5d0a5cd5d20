# libsoxr, the resampler of chained links at another rate, built from
# Debian's source package (sources.txt) as a static, position-independent
# library with hidden symbols, on Linux and on Windows alike, so that both
# builds run the same code. Included by CMakeLists.txt once the sources are
# unpacked; what the rest of the tree links is kd_soxr.
#
# The configuration is the one its own build makes on x86-64, less what the
# reader does not use: no OpenMP (the reader converts on one thread, and
# Debian's shared library would bring libgomp into every host, which does
# not survive being unloaded with the module), and only the constant-rate
# engines for 32-bit floats, plain and SSE (the SSE one with PFFFT): the
# reader asks for 20 bits of precision, which they serve. No variable-rate
# engine, no 64-bit engines, no libsamplerate interface. The high-precision
# clock is in, as its build has it by default.
set(soxr_dir ${pristine_soxr})
set(AVCODEC_FOUND 0)
set(AVUTIL_FOUND 0)
set(WITH_PFFFT 1)
set(HAVE_FENV_H 1)
set(HAVE_STDBOOL_H 1)
set(HAVE_STDINT_H 1)
set(HAVE_LRINT 1)
set(HAVE_BIGENDIAN 0)
set(WITH_CR32 1)
set(WITH_CR32S 1)
set(WITH_CR64 0)
set(WITH_CR64S 0)
set(WITH_VR32 0)
set(WITH_HI_PREC_CLOCK 1)
set(WITH_FLOAT_STD_PREC_CLOCK 0)
set(WITH_DEV_TRACE 0)
configure_file(${soxr_dir}/soxr-config.h.in ${CMAKE_CURRENT_BINARY_DIR}/soxr/soxr-config.h)

# Its source list for that configuration (src/CMakeLists.txt of libsoxr).
set(kd_soxr_sources)
foreach(file soxr data-io dbesi0 filter fft4g64 cr cr32 fft4g32 cr32s pffft32s util32s)
  list(APPEND kd_soxr_sources ${soxr_dir}/src/${file}.c)
endforeach()
add_library(kd_soxr_library STATIC ${kd_soxr_sources})
target_compile_definitions(kd_soxr_library PRIVATE SOXR_LIB)
target_include_directories(kd_soxr_library PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/soxr ${soxr_dir}/src)
# Its own flags: GNU C89 (for the faster sinf and cosf), SSE arithmetic;
# -O2 as Debian builds it. Third-party warnings are left to upstream.
set_target_properties(kd_soxr_library PROPERTIES C_STANDARD 90 C_EXTENSIONS ON POSITION_INDEPENDENT_CODE ON
                                                 C_VISIBILITY_PRESET hidden)
target_compile_options(kd_soxr_library PRIVATE -O2 -msse -mfpmath=sse -w)
if(NOT WIN32)
  target_link_libraries(kd_soxr_library PUBLIC m)
endif()

# Users see its interface header only (its source folder also holds a
# samplerate.h of its own).
configure_file(${soxr_dir}/src/soxr.h ${CMAKE_CURRENT_BINARY_DIR}/soxr/include/soxr.h COPYONLY)
add_library(kd_soxr INTERFACE)
target_include_directories(kd_soxr SYSTEM INTERFACE ${CMAKE_CURRENT_BINARY_DIR}/soxr/include)
target_link_libraries(kd_soxr INTERFACE kd_soxr_library)
