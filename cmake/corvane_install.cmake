# What `cmake --install` lays out, and the Debian package made from it.
#
#   <prefix>/Release/             component "release": the program as the
#     brisolde                    publisher ships it and the updater copies
#     libcorvane_network.so       it (never corvane.ini: settings stay the
#     libcorvane_formats.so       installation's own)
#   <prefix>/share/applications/corvane.desktop      component "desktop"
#   <prefix>/share/icons/hicolor/scalable/apps/corvane.svg
#
# The Debian package (cpack -G DEB) puts the release under /opt/corvane and
# the desktop entry and icon where the desktop looks for them.
set(CORVANE_RELEASE_DIR Release)
install(TARGETS brisolde RUNTIME DESTINATION ${CORVANE_RELEASE_DIR} COMPONENT release)
install(TARGETS corvane_network_module corvane_formats_module
  LIBRARY DESTINATION ${CORVANE_RELEASE_DIR} COMPONENT release
  RUNTIME DESTINATION ${CORVANE_RELEASE_DIR} COMPONENT release)

set(corvane_icon ${PROJECT_SOURCE_DIR}/data/corvane.svg)

# The desktop entry names the program where it is installed: written when
# installing, from the prefix of that install.
function(corvane_install_desktop_entry prefix destination component)
  install(CODE "
    set(CORVANE_EXEC \"${prefix}/${CORVANE_RELEASE_DIR}/brisolde\")
    set(CORVANE_DIR \"${prefix}/${CORVANE_RELEASE_DIR}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/data/corvane.desktop.in\"
                   \"${PROJECT_BINARY_DIR}/${component}/corvane.desktop\" @ONLY)"
    COMPONENT ${component} ${ARGN})
  install(FILES ${PROJECT_BINARY_DIR}/${component}/corvane.desktop
    DESTINATION ${destination}/applications COMPONENT ${component} ${ARGN})
  if(EXISTS ${corvane_icon})
    install(FILES ${corvane_icon}
      DESTINATION ${destination}/icons/hicolor/scalable/apps COMPONENT ${component} ${ARGN})
  endif()
endfunction()
corvane_install_desktop_entry("\${CMAKE_INSTALL_PREFIX}" share desktop)
# Only the package installs into the system's folders.
set(CORVANE_DEB_PREFIX /opt/corvane)
corvane_install_desktop_entry(${CORVANE_DEB_PREFIX} /usr/share deb_desktop EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VENDOR "Corvane")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Desktop client of the cadastral survey offices (report tracking, cash collection, users)")
set(CPACK_PACKAGE_VERSION ${CORVANE_BUILT_IN_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CORVANE_DEB_PREFIX})
# One package of the release and the system-wide desktop entry only.
set(CPACK_COMPONENTS_ALL release deb_desktop)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_PACKAGE_NAME corvane)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Corvane developers")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# dpkg-shlibdeps names the Qt, libzip and libsodium packages the program needs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What it loads as plugins, which dpkg-shlibdeps cannot see: the window
# system's platform plugin and Qt Network's TLS backend.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6network6")
include(CPack)
