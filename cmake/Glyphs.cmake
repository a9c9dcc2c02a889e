# The screen's 8 x 16 characters come from a console font on the build machine:
# a small generator reads it and writes the glyph table into the build tree.
# The generator (tools/glyph_generator.cmake) runs on the build machine: in a
# cross build it is built for the build machine in a build of its own
# (cmake/host_tools), with the build machine's compiler and zlib.
if(NOT EXISTS "${MANDEL16_FONT}")
  message(FATAL_ERROR
    "The console font ${MANDEL16_FONT} is missing. Install Debian's package "
    "console-data (apt-get install console-data), or give another PSF1 font "
    "with -DMANDEL16_FONT=/path/to/font.psf.gz")
endif()

if(CMAKE_CROSSCOMPILING)
  include(ExternalProject)
  set(host_tools "${CMAKE_BINARY_DIR}/host_tools")
  set(glyph_generator "${host_tools}/glyph_generator")
  ExternalProject_Add(host_glyph_generator
    SOURCE_DIR "${CMAKE_SOURCE_DIR}/cmake/host_tools"
    BINARY_DIR "${host_tools}"
    CMAKE_ARGS -DMANDEL16_SOURCE_DIR=${CMAKE_SOURCE_DIR} -DCMAKE_BUILD_TYPE=Release
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS "${glyph_generator}")
  set(glyph_generator_target host_glyph_generator)
else()
  # Defined with the other tools (tools/glyph_generator.cmake).
  set(glyph_generator glyph_generator)
  set(glyph_generator_target glyph_generator)
endif()

set(MANDEL16_GLYPH_TABLE "${CMAKE_BINARY_DIR}/generated/glyph_table.inc")
add_custom_command(
  OUTPUT "${MANDEL16_GLYPH_TABLE}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/generated"
  COMMAND ${glyph_generator} "${MANDEL16_FONT}" "${MANDEL16_GLYPH_TABLE}"
  DEPENDS ${glyph_generator_target} "${MANDEL16_FONT}"
  COMMENT "Generating the glyph table from ${MANDEL16_FONT}"
  VERBATIM)
add_custom_target(glyph_table DEPENDS "${MANDEL16_GLYPH_TABLE}")
