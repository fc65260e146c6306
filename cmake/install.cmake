# Installing on Linux: the executable, its desktop entry and its icons, and the Debian package
# made of them (scripts/package). Only the program itself is installed: the stand-in service,
# the demo and the tests never are.

include(GNUInstallDirs)

install(TARGETS kestrow RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/linux/kestrow.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The logo at each size tools/assets/draw_assets.py draws.
foreach(size 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/assets/icons/kestrow-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME kestrow.png)
endforeach()

set(KESTROW_PACKAGE_MAINTAINER "Kestrow <support@kestrow.app>" CACHE STRING
  "Maintainer named in the Debian package")

# The manual page and the package's change log, compressed the way Debian wants them: gzip at
# its best without a name or time stamp inside. The log's date is the configuration's (or
# SOURCE_DATE_EPOCH's, for a reproducible build).
string(TIMESTAMP KESTROW_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(docs ${CMAKE_BINARY_DIR}/packaging)
configure_file(${CMAKE_SOURCE_DIR}/packaging/linux/kestrow.1.in ${docs}/kestrow.1 @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/linux/changelog.in ${docs}/changelog @ONLY)
add_custom_command(OUTPUT ${docs}/kestrow.1.gz ${docs}/changelog.gz
  COMMAND gzip -9nkf ${docs}/kestrow.1 ${docs}/changelog
  DEPENDS ${docs}/kestrow.1 ${docs}/changelog
  COMMENT "Compressing the manual page and the change log")
add_custom_target(kestrow_docs ALL DEPENDS ${docs}/kestrow.1.gz ${docs}/changelog.gz)
install(FILES ${docs}/kestrow.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${docs}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrow)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Kestrow)
set(CPACK_PACKAGE_CONTACT ${KESTROW_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Keeps your Football Manager careers in step with your profile")
# Lines of the description stay under 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
  "Kestrow finds the game's save files, groups them into careers and keeps
each career in step with the player's profile on the Kestrow web service,
sending only the few small pieces of a save that the service asks for.
It lives in the tray and can start with the desktop.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A companion to a game, not a game itself.
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KESTROW_BASE_URL})
# Dependencies are the packages of the shared libraries the executable links, and libcurl, which
# it loads with its first request instead (src/api/http_agent_curl.cpp).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.88)")
# Removing the package removes its own files only: the user's settings, cache, sign-in token
# and autostart entry stay, and `kestrow --uninstall --purge` removes them.
include(CPack)
