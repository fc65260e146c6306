# The Windows installer, "Kestrow-Setup-<version>.exe" beside the program, made with NSIS's
# makensis from packaging/windows/kestrow.nsi (through packaging/windows/make-installer).
#
# With KESTROW_SIGN on (the release build), the program, the uninstaller and the installer are
# signed by scripts/sign-windows with the certificate the environment names at build time; a
# change of certificate makes them again.

find_program(KESTROW_MAKENSIS makensis REQUIRED)

# The licences of what the program links statically, from the sources actually built
# (cmake/windows_third_party.cmake) and the machine's headers and MinGW runtime compiled in.
function(kestrow_licence_file out dir)
  file(GLOB found LIST_DIRECTORIES false "${dir}/LICENSE*" "${dir}/COPYING*" "${dir}/license*")
  if(NOT found)
    set(found ${dir}/debian/copyright)
  endif()
  list(SORT found)
  list(GET found 0 first)
  set(${out} ${first} PARENT_SCOPE)
endfunction()
kestrow_source_package(glfw_dir glfw3-)
set(notices_list ${CMAKE_BINARY_DIR}/generated/third_party_sources.txt)
set(notices_content "")
foreach(entry "Dear ImGui|${imgui_dir}" "GLFW|${glfw_dir}" "simdjson|${simdjson_dir}")
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 dir)
  get_filename_component(folder ${dir} NAME)
  kestrow_licence_file(licence ${dir})
  string(APPEND notices_content "${name} (${folder})|${licence}\n")
endforeach()
string(APPEND notices_content
  "JSON for Modern C++ (headers compiled in)|/usr/share/doc/nlohmann-json3-dev/copyright\n"
  "MinGW-w64 runtime and winpthreads (linked statically)|/usr/share/doc/mingw-w64-common/copyright\n"
  "GCC runtime libraries (linked statically)|/usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright\n")
file(CONFIGURE OUTPUT ${notices_list} CONTENT "${notices_content}")
set(KESTROW_NOTICES ${CMAKE_BINARY_DIR}/THIRD_PARTY_NOTICES.txt)
add_custom_command(OUTPUT ${KESTROW_NOTICES}
  COMMAND ${CMAKE_COMMAND} -DLIST=${notices_list} -DOUT=${KESTROW_NOTICES}
    -P ${CMAKE_SOURCE_DIR}/cmake/third_party_notices.cmake
  DEPENDS ${notices_list} ${CMAKE_SOURCE_DIR}/cmake/third_party_notices.cmake
  COMMENT "Collecting the third-party licences into THIRD_PARTY_NOTICES.txt"
  VERBATIM)
option(KESTROW_SIGN "Sign the program, its uninstaller and its installer (scripts/sign-windows)"
  OFF)
set(KESTROW_INSTALLER ${CMAKE_BINARY_DIR}/Kestrow-Setup-${PROJECT_VERSION}.exe)
set(make_installer ${CMAKE_SOURCE_DIR}/packaging/windows/make-installer)
set(installer_depends kestrow ${KESTROW_ICON_FILE} ${KESTROW_NOTICES} ${CMAKE_SOURCE_DIR}/LICENSE
  ${CMAKE_SOURCE_DIR}/packaging/windows/kestrow.nsi ${make_installer})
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
  COMMAND ${make_installer} ${sign_option} --licence ${CMAKE_SOURCE_DIR}/LICENSE
    --notices ${KESTROW_NOTICES} $<TARGET_FILE:kestrow> ${PROJECT_VERSION} ${CMAKE_BINARY_DIR}
    ${KESTROW_ICON_FILE}
  DEPENDS ${installer_depends}
  COMMENT "Making the installer Kestrow-Setup-${PROJECT_VERSION}.exe"
  VERBATIM)
add_custom_target(installer ALL DEPENDS ${KESTROW_INSTALLER})
if(KESTROW_SIGN)
  add_dependencies(installer signing_state)
endif()
