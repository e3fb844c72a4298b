# The Windows installer of velmo.exe and velmo.com: cpack -G NSIS in the
# build directory gives velmo-<version>-win64.exe, which installs into Program
# Files with a Start-menu entry and an uninstaller, in English or Czech after
# the system's language (cmake/NSIS.template.in), and can start Velmo on its
# last page. Over an installed Velmo of the same or an older version it
# installs in place (nothing is removed first, so a cancelled run leaves the
# installed one as it was), and a reinstall in the other language leaves only
# that language's Start-menu entries; over a newer one it asks first. The uninstaller
# removes the program, its entries and its registry keys; the user's settings
# in %APPDATA%\Velmo are not the installer's and stay.
install(TARGETS velmo velmo_console RUNTIME DESTINATION .)
set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME velmo)
set(CPACK_PACKAGE_VENDOR Velmo)
# The Apps entry's publisher, and the version resources'.
set(CPACK_NSIS_PUBLISHER "${VELMO_PUBLISHER}")
set(CPACK_NSIS_COPYRIGHT "${VELMO_COPYRIGHT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Control panel for the automation unit of a model house")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Velmo)
# One key for every version, so that a newer installer finds the installed one.
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Velmo)
set(CPACK_PACKAGE_EXECUTABLES velmo Velmo)
# velmo.exe lies in the install folder itself, where the Start-menu entry
# and the finish page look for it.
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_MUI_FINISHPAGE_RUN velmo.exe)
list(APPEND CMAKE_MODULE_PATH ${PROJECT_SOURCE_DIR}/cmake)
set(CPACK_SYSTEM_NAME win64)
# A 64-bit installer for the 64-bit program (it also runs under wine64 alone).
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_DISPLAY_NAME Velmo)
set(CPACK_NSIS_PACKAGE_NAME Velmo)
set(CPACK_NSIS_INSTALLED_ICON_NAME velmo.exe)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/data/velmo.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/data/velmo.ico)
# Velmo's own pictures on the pages (the header of the inner pages, the side
# of the welcome and finish pages), made from the icon's drawing at build time.
set(VELMO_INSTALLER_IMAGES ${PROJECT_BINARY_DIR}/installer-images)
add_custom_command(OUTPUT ${VELMO_INSTALLER_IMAGES}/header.bmp ${VELMO_INSTALLER_IMAGES}/side.bmp
                   COMMAND ${PROJECT_SOURCE_DIR}/tools/make-installer-images.sh ${VELMO_INSTALLER_IMAGES}
                           ${PROJECT_SOURCE_DIR}/data/icons/velmo.svg
                   DEPENDS ${PROJECT_SOURCE_DIR}/tools/make-installer-images.sh ${PROJECT_SOURCE_DIR}/data/icons/velmo.svg
                   COMMENT "Making the installer's pictures from the icon")
add_custom_target(installer_images ALL DEPENDS ${VELMO_INSTALLER_IMAGES}/header.bmp ${VELMO_INSTALLER_IMAGES}/side.bmp)
set(CPACK_NSIS_MUI_HEADERIMAGE ${VELMO_INSTALLER_IMAGES}/header.bmp)
set(CPACK_NSIS_MUI_WELCOMEFINISHPAGE_BITMAP ${VELMO_INSTALLER_IMAGES}/side.bmp)
set(CPACK_NSIS_MUI_UNWELCOMEFINISHPAGE_BITMAP ${VELMO_INSTALLER_IMAGES}/side.bmp)
set(CPACK_NSIS_EXECUTABLE makensis)
include(CPack)
