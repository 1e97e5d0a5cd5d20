# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix thread
# model, so that std::thread and std::mutex work), for the project and for
# the dependencies that scripts/build-windows-deps.sh builds.
#
#   cmake -S . -B build-windows -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#     -DKD_WINDOWS_DEPS=$PWD/build-windows/deps/prefix
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KD_MINGW_TRIPLE x86_64-w64-mingw32)
set(KD_MINGW_SYSROOT /usr/${KD_MINGW_TRIPLE})
set(CMAKE_C_COMPILER ${KD_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KD_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KD_MINGW_TRIPLE}-windres)

# Everything links the compiler's runtimes statically, so that the DLL and
# the programs import system DLLs only and run under Wine without a copy of
# the mingw runtime DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Libraries and headers from the mingw sysroot and the cross-built
# dependencies only; programs from the build machine.
set(KD_WINDOWS_DEPS "" CACHE PATH "Install prefix of the cross-built dependencies")
set(CMAKE_FIND_ROOT_PATH ${KD_MINGW_SYSROOT} ${KD_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config looks at the cross-built dependencies only, never at the build
# machine's own .pc files.
if(KD_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} "${KD_WINDOWS_DEPS}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# Tests and tools run under Wine (see scripts/wine-run.sh).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
