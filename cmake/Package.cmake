# The Debian package: `cpack -G DEB` in the build directory packs what
# cmake/Install.cmake installs, under /usr. dpkg-shlibdeps (of dpkg-dev) works
# out the run-time dependencies from the programs' shared libraries.
# On Windows, `cpack -G NSIS` makes the installer (mandel16-VERSION-win64.exe,
# with NSIS's makensis) and `cpack -G ZIP` a portable folder.
set(MANDEL16_MAINTAINER "mandel16 maintainers <maintainers@users.noreply.c-seed-37754113.example>" CACHE STRING
    "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME mandel16)
set(CPACK_PACKAGE_VENDOR "mandel16 developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive plotter of the Mandelbrot set on a 16-colour screen")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "mandel16 plots the Mandelbrot set on a 640x480 screen of 16 colours. A dialog\n"
    "beside the picture asks for the rectangle of the complex plane, the number of\n"
    "cells across and down, the iteration limit, a grid and the painting of each\n"
    "cell; the picture then grows column by column in sixteen colour bands. Every\n"
    "pixel, printed digit and failure report is computed exactly, in 80-bit\n"
    "extended arithmetic. Alt+Enter switches between a window and the full screen.")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_SOURCE_DIR}/COPYING")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MANDEL16_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

if(WIN32)
  set(CPACK_GENERATOR NSIS ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_PACKAGE_INSTALL_DIRECTORY mandel16)
  set(CPACK_PACKAGE_EXECUTABLES mandel16 mandel16)  # the Start menu's entry
  set(CPACK_NSIS_PACKAGE_NAME mandel16)
  set(CPACK_NSIS_DISPLAY_NAME mandel16)
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
  set(CPACK_NSIS_MUI_ICON "${MANDEL16_ICO}")
  set(CPACK_NSIS_MUI_UNIICON "${MANDEL16_ICO}")
  set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\mandel16.exe")
  set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
  # A 64-bit installer for the 64-bit programs, which also runs where only
  # 64-bit programs run (Wine without its 32-bit half).
  set(CPACK_NSIS_DEFINES "Target amd64-unicode")
endif()

include(CPack)
