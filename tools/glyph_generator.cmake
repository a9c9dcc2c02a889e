# The glyph generator, which reads a PSF1 console font and writes the screen's
# glyph table: defined once, for the build machine of a native build
# (tools/CMakeLists.txt) and of a cross build (cmake/host_tools).
add_executable(glyph_generator ${CMAKE_CURRENT_LIST_DIR}/glyph_generator.cpp)
target_link_libraries(glyph_generator PRIVATE ZLIB::ZLIB)
