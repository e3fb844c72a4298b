# The Linux install and its Debian package (cpack -G DEB in the build
# directory), included at the end of the top directory's targets.

include(GNUInstallDirs)

# The shipped programs and the libraries they are made of: hardened as
# Debian builds its packages (fortified libc calls where the build
# optimises, a stack protector, PIE, read-only relocations bound at start).
# The sanitizer build instruments the same calls itself and is not shipped.
if(NOT VELMO_SANITIZE)
  include(CheckPIESupported)
  check_pie_supported()
  set(velmo_targets)
  set(velmo_folders ${PROJECT_SOURCE_DIR})
  while(velmo_folders)
    list(POP_FRONT velmo_folders folder)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(below DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND velmo_targets ${targets})
    list(APPEND velmo_folders ${below})
  endwhile()
  foreach(target IN LISTS velmo_targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL EXECUTABLE OR type STREQUAL STATIC_LIBRARY OR type STREQUAL OBJECT_LIBRARY)
      set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
      target_compile_definitions(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
      target_compile_options(${target} PRIVATE -fstack-protector-strong)
      if(type STREQUAL EXECUTABLE)
        target_link_options(${target} PRIVATE -Wl,-z,relro,-z,now)
      endif()
    endif()
  endforeach()
endif()

install(TARGETS velmo velmo-house RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The window's program, which velmo runs (src/program/CMakeLists.txt names
# the place to it).
install(TARGETS velmo-window RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/velmo)
install(FILES data/velmo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The menu's icon, rendered from the drawing by tools/make-icons.sh.
foreach(size 48 64 128 256)
  install(FILES data/icons/velmo-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME velmo.png)
endforeach()
install(FILES data/icons/velmo.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The manual pages and the changelog, compressed as Debian wants them:
# gzip -9, without a name or a time stamp, so the package is reproducible.
find_program(VELMO_GZIP gzip REQUIRED)
set(velmo_compressed)
foreach(page velmo velmo-house)
  configure_file(man/${page}.1 ${PROJECT_BINARY_DIR}/man/${page}.1 @ONLY)
  list(APPEND velmo_compressed man/${page}.1)
endforeach()
configure_file(data/debian/changelog ${PROJECT_BINARY_DIR}/doc/changelog COPYONLY)
list(APPEND velmo_compressed doc/changelog)
set(velmo_compressed_outputs)
foreach(file IN LISTS velmo_compressed)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${file}.gz
                     COMMAND ${VELMO_GZIP} -9nfk ${PROJECT_BINARY_DIR}/${file}
                     DEPENDS ${PROJECT_BINARY_DIR}/${file}
                     VERBATIM)
  list(APPEND velmo_compressed_outputs ${PROJECT_BINARY_DIR}/${file}.gz)
endforeach()
add_custom_target(velmo-docs ALL DEPENDS ${velmo_compressed_outputs})
install(FILES ${PROJECT_BINARY_DIR}/man/velmo.1.gz ${PROJECT_BINARY_DIR}/man/velmo-house.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/doc/changelog.gz data/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES data/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME velmo)

# The Debian package. Its dependencies come from the shared libraries the
# programs link; the programs are stripped.
set(VELMO_MAINTAINER "Velmo developers <velmo@velmo.invalid>" CACHE STRING "The package's maintainer")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmo)
set(CPACK_PACKAGE_CONTACT "${VELMO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Control panel for the automation unit of a model house")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Velmo sets up the seven actuators of a model house (four lights, the fan,
the heating and the window blind): their delay, duration, sensor and range,
checked when they are saved and remembered between runs. It uploads the
settings of all seven to the house's controller as one line over a serial
port at 9600 baud, 8 data bits, from its window or from a script, and says
in Czech why an upload failed and what mends it.
.
The package also holds velmo-house, an imitation of the house's controller
on a pseudo-terminal, which decodes and checks what the panel sends.")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
