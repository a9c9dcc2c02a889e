# The screen's 8 x 16 characters come from a console font on the build machine:
# a small generator reads it and writes the glyph table into the build tree.
if(NOT EXISTS "${MANDEL16_FONT}")
  message(FATAL_ERROR
    "The console font ${MANDEL16_FONT} is missing. Install Debian's package "
    "console-data (apt-get install console-data), or give another PSF1 font "
    "with -DMANDEL16_FONT=/path/to/font.psf.gz")
endif()

set(MANDEL16_GLYPH_TABLE "${CMAKE_BINARY_DIR}/generated/glyph_table.inc")
if(EMSCRIPTEN)
  # The page's build compiles for the browser; the generator runs here, so it
  # is compiled by the build machine's own compiler (with its zlib).
  set(MANDEL16_HOST_CXX "c++" CACHE STRING "The build machine's C++ compiler, for the glyph generator")
  set(glyph_generator "${CMAKE_BINARY_DIR}/host/glyph_generator")
  add_custom_command(
    OUTPUT "${glyph_generator}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/host"
    COMMAND ${MANDEL16_HOST_CXX} -std=c++20 -O2 -Wall -Wextra "${CMAKE_SOURCE_DIR}/tools/glyph_generator.cpp"
            -lz -o "${glyph_generator}"
    DEPENDS "${CMAKE_SOURCE_DIR}/tools/glyph_generator.cpp"
    COMMENT "Building the glyph generator for the build machine"
    VERBATIM)
else()
  add_executable(glyph_generator ${CMAKE_SOURCE_DIR}/tools/glyph_generator.cpp)
  target_link_libraries(glyph_generator PRIVATE ZLIB::ZLIB)
  set(glyph_generator glyph_generator)
endif()

add_custom_command(
  OUTPUT "${MANDEL16_GLYPH_TABLE}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/generated"
  COMMAND "${glyph_generator}" "${MANDEL16_FONT}" "${MANDEL16_GLYPH_TABLE}"
  DEPENDS "${glyph_generator}" "${MANDEL16_FONT}"
  COMMENT "Generating the glyph table from ${MANDEL16_FONT}"
  VERBATIM)
add_custom_target(glyph_table DEPENDS "${MANDEL16_GLYPH_TABLE}")
