# Cross build for 64-bit ARM Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu) and the arm64 libraries of Debian's multiarch,
# installed beside the build machine's own by scripts/setup-aarch64.sh.
# Programs built here run on the build machine under qemu's user-mode
# emulator; the tests run that way too (ctest, and gtest's test discovery).
#
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake -DMANDEL16_WINDOW=OFF
#   qemu-aarch64 -L / build-aarch64/mandel16-replay ...
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The arm64 libraries and their CMake packages lie in the multiarch folders
# (/usr/lib/aarch64-linux-gnu); headers are shared with the build machine.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# `-L /` takes the arm64 loader and libraries from the multiarch folders.
# (With -L /usr/aarch64-linux-gnu, the cross compiler's own copy of the C
# library, programs hang when they start their first thread.)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64;-L;/)
