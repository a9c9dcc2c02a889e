# What `cmake --install` puts in place: the programs, their manual pages, the
# desktop entry with its icons, and the copyright file; without the window only
# the replay tool, its manual page and the copyright file. Included at the end
# of the top-level list, when every program's target is known.
include(GNUInstallDirs)

if(WIN32)
  # On Windows: the programs, and the licence beside them.
  foreach(program mandel16 mandel16-replay)
    if(TARGET ${program})
      install(TARGETS ${program} RUNTIME DESTINATION bin)
    endif()
  endforeach()
  install(FILES "${CMAKE_SOURCE_DIR}/COPYING" DESTINATION . RENAME COPYING.txt)
  return()
endif()

set(icon_files)
if(MANDEL16_WINDOW)
  # The icons for the desktop's menus, drawn by the same code as the window's
  # icon (tools/icon_generator.cpp), at the sizes of the hicolor theme (on
  # Windows, the icon file among the plotter's resources: app/CMakeLists.txt).
  set(MANDEL16_ICON_DIR "${CMAKE_BINARY_DIR}/generated/icons")
  set(MANDEL16_ICON_SIZES 32 48 64 128)
  foreach(size IN LISTS MANDEL16_ICON_SIZES)
    set(icon "${MANDEL16_ICON_DIR}/${size}x${size}/mandel16.png")
    add_custom_command(
      OUTPUT "${icon}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${MANDEL16_ICON_DIR}/${size}x${size}"
      COMMAND icon_generator ${size} "${icon}"
      DEPENDS icon_generator
      COMMENT "Drawing the ${size}x${size} icon"
      VERBATIM)
    list(APPEND icon_files "${icon}")
    install(FILES "${icon}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
  endforeach()
endif()

# Manual pages are installed compressed, as Debian's policy has them.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(MANDEL16_MAN_PAGES)
if(TARGET mandel16)
  list(APPEND MANDEL16_MAN_PAGES mandel16)
endif()
if(TARGET mandel16-replay)
  list(APPEND MANDEL16_MAN_PAGES mandel16-replay)
endif()
set(man_files)
foreach(page IN LISTS MANDEL16_MAN_PAGES)
  set(source "${CMAKE_SOURCE_DIR}/man/${page}.1")
  set(compressed "${CMAKE_BINARY_DIR}/generated/man/${page}.1.gz")
  add_custom_command(
    OUTPUT "${compressed}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/generated/man"
    COMMAND sh -c "\"$0\" -9 -n -c \"$1\" > \"$2\"" "${GZIP_PROGRAM}" "${source}" "${compressed}"
    DEPENDS "${source}"
    COMMENT "Compressing the manual page ${page}.1"
    VERBATIM)
  list(APPEND man_files "${compressed}")
endforeach()
install(FILES ${man_files} DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

add_custom_target(desktop_files ALL DEPENDS ${icon_files} ${man_files})

if(TARGET mandel16)
  install(TARGETS mandel16 RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
  install(FILES "${CMAKE_SOURCE_DIR}/data/mandel16.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
endif()
if(TARGET mandel16-replay)
  install(TARGETS mandel16-replay RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
endif()
install(FILES "${CMAKE_SOURCE_DIR}/data/copyright" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
