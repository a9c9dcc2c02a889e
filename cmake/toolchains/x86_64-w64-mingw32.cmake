# Cross build for 64-bit Windows with Debian's MinGW-w64 compiler in its posix
# threads flavour (g++-mingw-w64-x86-64-posix, whose C++ library has
# std::thread and atomic waits), installed by scripts/setup-windows.sh.
# Programs built here run on the build machine under Wine, in a prefix of the
# build's own (build-windows/wine-prefix); the tests run that way too (ctest,
# and gtest's test discovery).
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake
#   scripts/wine-run.sh build-windows/wine-prefix build-windows/mandel16-replay.exe ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# The MinGW libraries (zlib among them) lie under the compiler's own root.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program links its C++ runtime and threads in: it needs no DLL beyond
# the system's.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine-run.sh;${CMAKE_BINARY_DIR}/wine-prefix)
