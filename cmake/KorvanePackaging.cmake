# What `cmake --install` lays out and the .deb that CPack makes of it (scripts/package-check
# tries the package on this machine).

install(TARGETS korvane-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET korvane)
  install(TARGETS korvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# The window copies the shipped library into a new working folder (src/app/main.cpp finds it
# relative to the program); korvane-cli takes it with --rules.
install(FILES rules/modern75.rls DESTINATION ${KORVANE_INSTALL_RULESDIR})
install(FILES mql4/Korvane.mq4 DESTINATION ${CMAKE_INSTALL_DATADIR}/korvane/mql4)
install(FILES mql5/Korvane.mq5 DESTINATION ${CMAKE_INSTALL_DATADIR}/korvane/mql5)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/korvane)
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/korvane/docs)
install(FILES packaging/korvane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# korvane.png is rendered from korvane.svg: rsvg-convert -w 256 -h 256 korvane.svg -o korvane.png
install(FILES packaging/korvane.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES packaging/korvane.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Automatic Elliott wave counts from MetaTrader 4 price exports")
set(CPACK_PACKAGE_CONTACT "Korvane developers <korvane@users.noreply.github.com>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The Qt and C++ runtime packages, read off the programs' shared libraries by dpkg-shlibdeps,
# and what the window loads at run time: its font (Liberation Sans, or Arimo of the same widths)
# and Qt's Russian texts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation | fonts-croscore, qt6-translations-l10n")
include(CPack)
