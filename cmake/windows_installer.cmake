# The Windows installer, "Kestrow-Setup-<version>.exe" beside the program, made with NSIS's
# makensis from packaging/windows/kestrow.nsi (through packaging/windows/make-installer).
#
# With KESTROW_SIGN on (the release build), the program, the uninstaller and the installer are
# signed by scripts/sign-windows with the certificate the environment names at build time; a
# change of certificate makes them again.

find_program(KESTROW_MAKENSIS makensis REQUIRED)
option(KESTROW_SIGN "Sign the program, its uninstaller and its installer (scripts/sign-windows)"
  OFF)
set(KESTROW_INSTALLER ${CMAKE_BINARY_DIR}/Kestrow-Setup-${PROJECT_VERSION}.exe)
set(make_installer ${CMAKE_SOURCE_DIR}/packaging/windows/make-installer)
set(installer_depends kestrow ${KESTROW_ICON_FILE} ${CMAKE_SOURCE_DIR}/packaging/windows/kestrow.nsi
  ${make_installer})
set(sign_option "")
if(KESTROW_SIGN)
  find_program(KESTROW_OSSLSIGNCODE osslsigncode REQUIRED)
  # Which certificate signs (its digest, never the file or its password) is looked at on every
  # build; the file changes only when that does.
  set(signing_state ${CMAKE_BINARY_DIR}/signing.state)
  add_custom_target(signing_state
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/sign-windows --state ${signing_state}
    BYPRODUCTS ${signing_state}
    COMMENT "Looking for the release certificate"
    VERBATIM)
  list(APPEND installer_depends ${signing_state} ${CMAKE_SOURCE_DIR}/scripts/sign-windows)
  set(sign_option --sign)
endif()
add_custom_command(OUTPUT ${KESTROW_INSTALLER} ${CMAKE_BINARY_DIR}/packed/kestrow.exe
  COMMAND ${make_installer} ${sign_option} $<TARGET_FILE:kestrow> ${PROJECT_VERSION}
    ${CMAKE_BINARY_DIR} ${KESTROW_ICON_FILE}
  DEPENDS ${installer_depends}
  COMMENT "Making the installer Kestrow-Setup-${PROJECT_VERSION}.exe"
  VERBATIM)
add_custom_target(installer ALL DEPENDS ${KESTROW_INSTALLER})
if(KESTROW_SIGN)
  add_dependencies(installer signing_state)
endif()
