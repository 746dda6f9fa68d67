# Installing and packaging: programs, KervanoGlobal and the plug-ins (kervano_deliverable), the
# bundled data (data/), the desktop entry and icon; CPack makes a Debian package.
if(KERVANO_BUILD_GUI)
  install(FILES ${PROJECT_SOURCE_DIR}/apps/gui/kervano-gui.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/apps/gui/kervano.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

set(CPACK_PACKAGE_NAME kervano)
set(CPACK_PACKAGE_VENDOR "Kervano")
set(CPACK_PACKAGE_CONTACT "Kervano developers <kervano@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The pictures are lettered in DejaVu Sans.
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-dejavu-core)
include(CPack)
