# Installing on Linux: the executable, its desktop entry and its icons, and the Debian package
# made of them (scripts/package). Only the program itself is installed: the stand-in service,
# the demo and the tests never are.

include(GNUInstallDirs)

install(TARGETS kestrow RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The desktop entry and the software centres' description carry the one application id.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/linux/app.kestrow.Kestrow.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The logo at each size tools/assets/draw_assets.py draws.
foreach(size 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/assets/icons/kestrow-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME kestrow.png)
endforeach()

# Who answers for the package: the Maintainer field and the change log's signature.
set(KESTROW_PACKAGE_MAINTAINER "The Kestrow developers <developers@kestrow.app>" CACHE STRING
  "Maintainer named in the Debian package (default: The Kestrow developers <developers@kestrow.app>)")

# The manual page and the package's change log, compressed the way Debian wants them: gzip at
# its best without a name or time stamp inside. The change log and the metainfo's releases come
# from the one release history (packaging/linux/releases), dated as released.
set(docs ${CMAKE_BINARY_DIR}/packaging)
configure_file(${CMAKE_SOURCE_DIR}/packaging/linux/kestrow.1.in ${docs}/kestrow.1 @ONLY)
include(${CMAKE_SOURCE_DIR}/cmake/release_history.cmake)
configure_file(${CMAKE_SOURCE_DIR}/packaging/linux/app.kestrow.Kestrow.metainfo.xml.in
  ${docs}/app.kestrow.Kestrow.metainfo.xml @ONLY)
install(FILES ${docs}/app.kestrow.Kestrow.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
add_custom_command(OUTPUT ${docs}/kestrow.1.gz ${docs}/changelog.gz
  COMMAND gzip -9nkf ${docs}/kestrow.1 ${docs}/changelog
  DEPENDS ${docs}/kestrow.1 ${docs}/changelog
  COMMENT "Compressing the manual page and the change log")
add_custom_target(kestrow_docs ALL DEPENDS ${docs}/kestrow.1.gz ${docs}/changelog.gz)
install(FILES ${docs}/kestrow.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${docs}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The package's own licence, in Debian's machine-readable form.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/linux/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The licences of someone else's code in the program, collected after each link: what is
# compiled in (Dear ImGui, the JSON headers), the Debian packages of the shared libraries the
# executable needs, and libcurl, which it loads itself.
set(notices ${CMAKE_BINARY_DIR}/THIRD_PARTY_NOTICES.txt)
file(CONFIGURE OUTPUT ${docs}/third_party_sources.txt CONTENT
"Dear ImGui (Debian package libimgui-dev, compiled in)|/usr/share/doc/libimgui-dev/copyright
JSON for Modern C++ (Debian package nlohmann-json3-dev, compiled in)|/usr/share/doc/nlohmann-json3-dev/copyright
")
add_custom_command(OUTPUT ${notices}
  COMMAND ${CMAKE_COMMAND} -DLIST=${docs}/third_party_sources.txt -DOUT=${notices}
    -DPROGRAM=$<TARGET_FILE:kestrow> -DLOADED=libcurl.so.4
    -DARCH=${CMAKE_LIBRARY_ARCHITECTURE}
    -P ${CMAKE_SOURCE_DIR}/cmake/third_party_notices.cmake
  DEPENDS kestrow ${docs}/third_party_sources.txt ${CMAKE_SOURCE_DIR}/cmake/third_party_notices.cmake
  COMMENT "Collecting the third-party licences into THIRD_PARTY_NOTICES.txt"
  VERBATIM)
add_custom_target(kestrow_notices ALL DEPENDS ${notices})
install(FILES ${notices} DESTINATION ${CMAKE_INSTALL_DOCDIR})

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
# The desktop's proxy settings reach the program through GIO's proxy resolver, whose desktop
# module is in glib-networking and whose settings' schema in gsettings-desktop-schemas; without
# them the program follows only the proxy variables of its environment.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "glib-networking, gsettings-desktop-schemas")
# Removing the package removes its own files only: the user's settings, cache, sign-in token
# and autostart entry stay, and `kestrow --uninstall --purge` removes them.
include(CPack)
