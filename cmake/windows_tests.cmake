# The Windows test programs, run under Wine by ctest (the toolchain's emulator). The suites whose
# code is the same on every system run again here against the Windows platform layer; the suites
# in tests/windows prove the Windows services themselves, in the Wine prefix's own folders,
# registry and credential store.

set(KESTROW_PORTABLE_TESTS
  tests/api/api_client_test.cpp
  tests/api/redirect_rule_test.cpp
  tests/config/config_file_test.cpp
  tests/config/cache_file_test.cpp
  tests/config/utf8_test.cpp
  tests/thread/task_thread_test.cpp)
# Cases of those suites whose fixtures are Linux paths (narrow text taken as the path's bytes,
# the data folder under XDG_CONFIG_HOME); tests/windows covers the same on Windows' terms.
set(KESTROW_LINUX_ONLY_CASES
  CacheFile.AFailedReplaceLeavesNoTemporaryFileAndChangesNothing
  CacheFile.KeyOfAPathWithInvalidBytesUsesReplacementCharacters
  CacheFile.SaveAndLoadThroughTheDataFolder
  CacheFile.LargeGarbageFileLoadsEmpty
  ConfigFile.GamesDirIsWrittenAsUtf8AndEscaped
  ConfigFile.DataFolderFollowsTheConfigHomeAndFallsBackToTheCurrentFolder
  ConfigFile.LoadGivesDefaultsWithoutAFileAndSaveCreatesTheFolders
  ConfigFile.BaseUrlIsNeverReadFromTheFile
  ConfigFile.InvalidUtf8GamesDirWritesNothing
  ConfigFile.AStrayTempFileIsOverwritten
  ConfigFile.DamagedFileLoadsDefaultsAndIsLeftUntouched)
list(JOIN KESTROW_LINUX_ONLY_CASES ":" linux_only)

file(GLOB KESTROW_WINDOWS_TESTS CONFIGURE_DEPENDS tests/windows/*.cpp)
add_executable(kestrow_windows_tests ${KESTROW_PORTABLE_TESTS} ${KESTROW_WINDOWS_TESTS})
target_link_libraries(kestrow_windows_tests PRIVATE kestrow_test_support GTest::gtest_main glfw)
target_compile_definitions(kestrow_windows_tests PRIVATE KESTROW_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

# A second start of the program, for the single-instance tests; it lies beside the tests.
add_executable(kestrow_second_start tests/windows/helpers/second_start.cpp)
target_link_libraries(kestrow_second_start PRIVATE kestrow_core)
add_dependencies(kestrow_windows_tests kestrow_second_start)

# A stand-in installer for the signature and download tests, beside the tests unsigned and
# signed with a self-signed certificate made for the build.
add_executable(kestrow_started_marker WIN32 tests/windows/helpers/started_marker.cpp)
target_link_libraries(kestrow_started_marker PRIVATE kestrow_core)
find_program(KESTROW_OPENSSL openssl REQUIRED)
find_program(KESTROW_OSSLSIGNCODE osslsigncode REQUIRED)
set(signing ${CMAKE_BINARY_DIR}/test_signing)
add_custom_command(OUTPUT ${signing}/key.pem ${signing}/cert.pem
  COMMAND ${CMAKE_COMMAND} -E make_directory ${signing}
  COMMAND ${KESTROW_OPENSSL} req -x509 -newkey rsa:2048 -nodes -days 3650
    -subj "/CN=Kestrow test signer" -keyout ${signing}/key.pem -out ${signing}/cert.pem
  COMMENT "Making a self-signed certificate for the signature tests"
  VERBATIM)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/kestrow_started_marker-signed.exe
  COMMAND ${CMAKE_COMMAND} -E rm -f ${CMAKE_BINARY_DIR}/kestrow_started_marker-signed.exe
  COMMAND ${KESTROW_OSSLSIGNCODE} sign -h sha256 -certs ${signing}/cert.pem
    -key ${signing}/key.pem -in $<TARGET_FILE:kestrow_started_marker>
    -out ${CMAKE_BINARY_DIR}/kestrow_started_marker-signed.exe
  DEPENDS kestrow_started_marker ${signing}/key.pem ${signing}/cert.pem
  COMMENT "Signing the stand-in installer"
  VERBATIM)
# The same stand-in signed by another publisher, whom the program must not take an update from.
add_custom_command(OUTPUT ${signing}/other-key.pem ${signing}/other-cert.pem
  COMMAND ${CMAKE_COMMAND} -E make_directory ${signing}
  COMMAND ${KESTROW_OPENSSL} req -x509 -newkey rsa:2048 -nodes -days 3650
    -subj "/CN=Another publisher" -keyout ${signing}/other-key.pem -out ${signing}/other-cert.pem
  COMMENT "Making another publisher's certificate for the signature tests"
  VERBATIM)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/kestrow_started_marker-other.exe
  COMMAND ${CMAKE_COMMAND} -E rm -f ${CMAKE_BINARY_DIR}/kestrow_started_marker-other.exe
  COMMAND ${KESTROW_OSSLSIGNCODE} sign -h sha256 -certs ${signing}/other-cert.pem
    -key ${signing}/other-key.pem -in $<TARGET_FILE:kestrow_started_marker>
    -out ${CMAKE_BINARY_DIR}/kestrow_started_marker-other.exe
  DEPENDS kestrow_started_marker ${signing}/other-key.pem ${signing}/other-cert.pem
  COMMENT "Signing the stand-in installer as another publisher"
  VERBATIM)
# An impostor: a certificate with the test signer's very subject (and, self-signed, its issuer),
# made by another key.
add_custom_command(OUTPUT ${signing}/impostor-key.pem ${signing}/impostor-cert.pem
  COMMAND ${CMAKE_COMMAND} -E make_directory ${signing}
  COMMAND ${KESTROW_OPENSSL} req -x509 -newkey rsa:2048 -nodes -days 3650
    -subj "/CN=Kestrow test signer" -keyout ${signing}/impostor-key.pem
    -out ${signing}/impostor-cert.pem
  COMMENT "Making an impostor's certificate for the signature tests"
  VERBATIM)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/kestrow_started_marker-impostor.exe
  COMMAND ${CMAKE_COMMAND} -E rm -f ${CMAKE_BINARY_DIR}/kestrow_started_marker-impostor.exe
  COMMAND ${KESTROW_OSSLSIGNCODE} sign -h sha256 -certs ${signing}/impostor-cert.pem
    -key ${signing}/impostor-key.pem -in $<TARGET_FILE:kestrow_started_marker>
    -out ${CMAKE_BINARY_DIR}/kestrow_started_marker-impostor.exe
  DEPENDS kestrow_started_marker ${signing}/impostor-key.pem ${signing}/impostor-cert.pem
  COMMENT "Signing the stand-in installer as an impostor"
  VERBATIM)
# Signed by the other publisher, yet carrying the test signer's certificate too.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/kestrow_started_marker-other-carrying-ours.exe
  COMMAND ${CMAKE_COMMAND} -E rm -f
    ${CMAKE_BINARY_DIR}/kestrow_started_marker-other-carrying-ours.exe
  COMMAND ${KESTROW_OSSLSIGNCODE} sign -h sha256 -certs ${signing}/other-cert.pem
    -key ${signing}/other-key.pem -ac ${signing}/cert.pem -in $<TARGET_FILE:kestrow_started_marker>
    -out ${CMAKE_BINARY_DIR}/kestrow_started_marker-other-carrying-ours.exe
  DEPENDS kestrow_started_marker ${signing}/other-key.pem ${signing}/other-cert.pem
    ${signing}/cert.pem
  COMMENT "Signing the stand-in installer as another publisher carrying the test signer's certificate"
  VERBATIM)
# The keys as a release build fixes them (scripts/sign-windows --publisher-key): the SHA-256
# digest of each public key in DER, beside the tests.
set(publisher_key_files "")
foreach(who key other-key impostor-key)
  set(out ${CMAKE_BINARY_DIR}/test_signing/${who}.sha256)
  add_custom_command(OUTPUT ${out}
    COMMAND sh -c "${KESTROW_OPENSSL} pkey -in \"$1\" -pubout -outform DER | sha256sum | cut -d' ' -f1 >\"$2\""
      sh ${signing}/${who}.pem ${out}
    DEPENDS ${signing}/${who}.pem
    COMMENT "The digest of the test signing key ${who}"
    VERBATIM)
  list(APPEND publisher_key_files ${out})
endforeach()
add_custom_target(kestrow_signed_marker DEPENDS ${CMAKE_BINARY_DIR}/kestrow_started_marker-signed.exe
  ${CMAKE_BINARY_DIR}/kestrow_started_marker-other.exe
  ${CMAKE_BINARY_DIR}/kestrow_started_marker-impostor.exe
  ${CMAKE_BINARY_DIR}/kestrow_started_marker-other-carrying-ours.exe ${publisher_key_files})
add_dependencies(kestrow_windows_tests kestrow_signed_marker)

# Starting a program under Wine takes seconds, so the tests are listed when they run, with time
# to spare. Tests that share a thing of the prefix (its roaming data folder, its Documents, the
# credential, the Run value, the single-instance mutex, the quit event) take turns through one
# lock: the program's own tests use all of them at once, and a list of locks does not survive the
# listing (it would be read as further properties).
function(kestrow_windows_tests filter lock)
  set(properties TIMEOUT 300 LABELS windows)
  if(lock)
    list(APPEND properties RESOURCE_LOCK ${lock})
  endif()
  gtest_discover_tests(kestrow_windows_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    TEST_FILTER "${filter}" PROPERTIES ${properties})
endfunction()
kestrow_windows_tests("RoamingDataFolder.*" prefix)
kestrow_windows_tests("KnownGamesFolders.*" prefix)
kestrow_windows_tests("${KESTROW_KEYRING_TESTS}" prefix)
kestrow_windows_tests("RegistryRunValue.*" prefix)
kestrow_windows_tests("SingleInstance.*" prefix)
kestrow_windows_tests("QuitRequest.*" prefix)
# Its message box is titled "Kestrow", as the program's main window is.
kestrow_windows_tests("FatalError.*" prefix)
# The prefix's high-contrast setting and its Accessibility key.
kestrow_windows_tests("WindowsSystemLook.*" prefix)
kestrow_windows_tests(
  "-RoamingDataFolder.*:KnownGamesFolders.*:${KESTROW_KEYRING_TESTS}:RegistryRunValue.*:SingleInstance.*:QuitRequest.*:FatalError.*:WindowsSystemLook.*:${linux_only}"
  "")

# The program itself under Wine: built against the stand-in service (run inside the test on the
# program's fixed port), and its installer. They use every shared thing of the prefix at once.
# A newer release for the update tests: the same program with the next patch version in its
# version resource, and its installer, in a folder of their own.
math(EXPR next_patch "${PROJECT_VERSION_PATCH} + 1")
set(next_version ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${next_patch})
set(next_dir ${CMAKE_BINARY_DIR}/next)
function(kestrow_next_resources version)
  string(REPLACE "." ";" numbers ${version})
  list(GET numbers 2 PROJECT_VERSION_PATCH)
  set(PROJECT_VERSION ${version})
  configure_file(cmake/windows/kestrow.rc.in ${next_dir}/kestrow.rc @ONLY)
endfunction()
kestrow_next_resources(${next_version})
set_source_files_properties(${next_dir}/kestrow.rc PROPERTIES
  OBJECT_DEPENDS "${KESTROW_ICON_FILE};${KESTROW_MANIFEST_FILE}")
set(next_sources ${KESTROW_EXE_SOURCES})
list(FILTER next_sources EXCLUDE REGEX "\\.rc$")
add_executable(kestrow-next WIN32 ${next_sources} ${KESTROW_HOOKS_SOURCE} ${next_dir}/kestrow.rc)
target_link_libraries(kestrow-next PRIVATE kestrow_ui ${KESTROW_GLFW} OpenGL::GL
  ${CMAKE_DL_LIBS} ${KESTROW_STB})
set(next_installer ${next_dir}/Kestrow-Setup-${next_version}.exe)
add_custom_command(OUTPUT ${next_installer}
  COMMAND ${KESTROW_MAKENSIS} -V2 -DVERSION=${next_version} -DPROGRAM=$<TARGET_FILE:kestrow-next>
    -DOUTDIR=${next_dir} -DICON=${KESTROW_ICON_FILE}
    ${CMAKE_SOURCE_DIR}/packaging/windows/kestrow.nsi
  DEPENDS kestrow-next ${KESTROW_ICON_FILE} ${CMAKE_SOURCE_DIR}/packaging/windows/kestrow.nsi
  COMMENT "Making the next release's installer for the update tests"
  VERBATIM)
add_custom_target(kestrow_next_installer DEPENDS ${next_installer})

file(GLOB KESTROW_WINDOWS_PROGRAM_TESTS CONFIGURE_DEPENDS tests/windows/program/*.cpp)
add_executable(kestrow_windows_program_tests ${KESTROW_WINDOWS_PROGRAM_TESTS}
  tests/windows/roaming_folder.cpp tests/windows/message_box.cpp)
target_link_libraries(kestrow_windows_program_tests PRIVATE kestrow_test_support
  kestrow_devserver GTest::gtest_main version)
target_compile_definitions(kestrow_windows_program_tests PRIVATE
  KESTROW_DEVSERVER_TEST_PORT=${KESTROW_DEVSERVER_TEST_PORT}
  KESTROW_VERSION_W=L"${PROJECT_VERSION}" KESTROW_NEXT_VERSION_W=L"${next_version}")
add_dependencies(kestrow_windows_program_tests kestrow-against-devserver installer
  kestrow_next_installer)
gtest_discover_tests(kestrow_windows_program_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
  TEST_FILTER "-WindowsProgramWithoutOpenGl.*"
  PROPERTIES TIMEOUT 600 LABELS windows
  RESOURCE_LOCK prefix)
# Mesa, which draws for Wine, offers OpenGL 3.1 at most to these. Wine hands the variable on
# to the programs a test starts only from the system's own environment, not from one a test
# sets, so it is set here.
gtest_discover_tests(kestrow_windows_program_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
  TEST_FILTER "WindowsProgramWithoutOpenGl.*"
  PROPERTIES TIMEOUT 600 LABELS windows RESOURCE_LOCK prefix
  ENVIRONMENT MESA_GL_VERSION_OVERRIDE=3.1)

# The release signing step (scripts/sign-windows through packaging/windows/make-installer), with a
# certificate the test makes: it installs under Wine, so it takes its turn with the prefix.
add_test(NAME WindowsRelease.SigningSignsTheProgramTheUninstallerAndTheInstaller
  COMMAND ${CMAKE_SOURCE_DIR}/tests/windows/release/signing_test.sh $<TARGET_FILE:kestrow>
          ${PROJECT_VERSION})
set_tests_properties(WindowsRelease.SigningSignsTheProgramTheUninstallerAndTheInstaller
  PROPERTIES TIMEOUT 600 LABELS windows RESOURCE_LOCK prefix)
