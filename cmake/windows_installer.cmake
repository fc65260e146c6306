# The Windows installer, "Kestrow-Setup-<version>.exe" beside the program, made with NSIS's
# makensis from packaging/windows/kestrow.nsi.

find_program(KESTROW_MAKENSIS makensis REQUIRED)
set(KESTROW_INSTALLER ${CMAKE_BINARY_DIR}/Kestrow-Setup-${PROJECT_VERSION}.exe)
add_custom_command(OUTPUT ${KESTROW_INSTALLER}
  COMMAND ${KESTROW_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DPROGRAM=$<TARGET_FILE:kestrow>
    -DOUTDIR=${CMAKE_BINARY_DIR} -DICON=${KESTROW_ICON_FILE}
    ${CMAKE_SOURCE_DIR}/packaging/windows/kestrow.nsi
  DEPENDS kestrow ${KESTROW_ICON_FILE} ${CMAKE_SOURCE_DIR}/packaging/windows/kestrow.nsi
  COMMENT "Making the installer Kestrow-Setup-${PROJECT_VERSION}.exe"
  VERBATIM)
add_custom_target(installer ALL DEPENDS ${KESTROW_INSTALLER})
