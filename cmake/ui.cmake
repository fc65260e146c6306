# The user interface (kestrow_ui: Dear ImGui only, so tests run real frames without a window) and
# the executable `kestrow` (window host with GLFW and OpenGL 3, entry point).

if(WIN32)
  # Built from Debian's sources by cmake/windows_third_party.cmake.
  set(KESTROW_IMGUI imgui)
  set(KESTROW_GLFW glfw)
else()
  pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
  pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
  set(KESTROW_IMGUI PkgConfig::IMGUI)
  set(KESTROW_GLFW PkgConfig::GLFW)
endif()
find_package(OpenGL REQUIRED)

# The embedded logo and wordmark.
set(KESTROW_ASSETS ${CMAKE_SOURCE_DIR}/assets/logo.rgba ${CMAKE_SOURCE_DIR}/assets/wordmark.rgba
  ${CMAKE_SOURCE_DIR}/assets/wordmark.size)
set(KESTROW_ASSETS_CPP ${CMAKE_BINARY_DIR}/generated/embedded_assets.cpp)
add_custom_command(OUTPUT ${KESTROW_ASSETS_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${CMAKE_COMMAND} -DASSET_DIR=${CMAKE_SOURCE_DIR}/assets -DOUT=${KESTROW_ASSETS_CPP}
          -P ${CMAKE_SOURCE_DIR}/cmake/embed_assets.cmake
  DEPENDS ${KESTROW_ASSETS} ${CMAKE_SOURCE_DIR}/cmake/embed_assets.cmake
  COMMENT "Embedding the logo and the wordmark")

# src/app/host holds the window host (GLFW, OpenGL); everything else of src/app and src/tray is
# toolkit-only.
file(GLOB_RECURSE KESTROW_UI_SOURCES CONFIGURE_DEPENDS src/app/*.cpp src/tray/*.cpp)
list(FILTER KESTROW_UI_SOURCES EXCLUDE REGEX "/app/host/")
add_library(kestrow_ui STATIC ${KESTROW_UI_SOURCES} ${KESTROW_ASSETS_CPP})
target_include_directories(kestrow_ui PUBLIC src)
target_link_libraries(kestrow_ui PUBLIC kestrow_core ${KESTROW_IMGUI})

if(KESTROW_THREAD_SANITIZER)
  return()  # the race-checking build has no window: the toolkit-only part is all its suites need
endif()

file(GLOB_RECURSE KESTROW_EXE_SOURCES CONFIGURE_DEPENDS src/main/*.cpp src/app/host/*.cpp)
# The window's test hooks are one of two files: the hooks themselves, or their absence. The
# program built for tests and benchmarks takes the first (KESTROW_TEST_HOOKS), every other the
# second; programs made only for tests (against the stand-in service, the next release) always
# have them.
list(FILTER KESTROW_EXE_SOURCES EXCLUDE REGEX "/app/host/(no_)?test_hooks\\.cpp$")
set(KESTROW_HOOKS_SOURCE ${CMAKE_SOURCE_DIR}/src/app/host/test_hooks.cpp)
set(KESTROW_NO_HOOKS_SOURCE ${CMAKE_SOURCE_DIR}/src/app/host/no_test_hooks.cpp)
if(WIN32)
  # The icon (made from the logo), the manifest and the version of the executable.
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(KESTROW_ICON_FILE ${CMAKE_BINARY_DIR}/generated/kestrow.ico)
  set(KESTROW_MANIFEST_FILE ${CMAKE_BINARY_DIR}/generated/kestrow.manifest)
  add_custom_command(OUTPUT ${KESTROW_ICON_FILE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/assets/rgba_to_ico.py
            ${CMAKE_SOURCE_DIR}/assets/logo.rgba 64 ${KESTROW_ICON_FILE}
            ${CMAKE_SOURCE_DIR}/assets/icons/kestrow-256.png
    DEPENDS ${CMAKE_SOURCE_DIR}/assets/logo.rgba ${CMAKE_SOURCE_DIR}/assets/icons/kestrow-256.png
            ${CMAKE_SOURCE_DIR}/tools/assets/rgba_to_ico.py
    COMMENT "Making the program's icon from the logo")
  configure_file(cmake/windows/kestrow.manifest.in ${KESTROW_MANIFEST_FILE} @ONLY)
  configure_file(cmake/windows/kestrow.rc.in ${CMAKE_BINARY_DIR}/generated/kestrow.rc @ONLY)
  set(KESTROW_EXE_RESOURCES ${CMAKE_BINARY_DIR}/generated/kestrow.rc)
  set_source_files_properties(${KESTROW_EXE_RESOURCES} PROPERTIES
    OBJECT_DEPENDS "${KESTROW_ICON_FILE};${KESTROW_MANIFEST_FILE}")
  list(APPEND KESTROW_EXE_SOURCES ${KESTROW_EXE_RESOURCES})
endif()

if(KESTROW_TEST_HOOKS)
  add_executable(kestrow ${KESTROW_EXE_SOURCES} ${KESTROW_HOOKS_SOURCE})
else()
  add_executable(kestrow ${KESTROW_EXE_SOURCES} ${KESTROW_NO_HOOKS_SOURCE})
endif()
if(WIN32)
  # A window program: no console window opens beside it.
  set_target_properties(kestrow PROPERTIES WIN32_EXECUTABLE TRUE)
  if(KESTROW_BUILD_TESTS)
    add_test(NAME WindowsProgram.CarriesItsVersionIconAndManifest
      COMMAND ${CMAKE_COMMAND} -DWINDRES=${CMAKE_RC_COMPILER} -DEXE=$<TARGET_FILE:kestrow>
              -DVERSION=${PROJECT_VERSION} -P ${CMAKE_SOURCE_DIR}/cmake/windows/check_resources.cmake)
    set_tests_properties(WindowsProgram.CarriesItsVersionIconAndManifest PROPERTIES
      LABELS windows)
    add_test(NAME WindowsProgram.IconHoldsEverySizeTheShellAsksFor
      COMMAND ${CMAKE_COMMAND} -DICON=${KESTROW_ICON_FILE}
              -P ${CMAKE_SOURCE_DIR}/cmake/windows/check_icon.cmake)
    set_tests_properties(WindowsProgram.IconHoldsEverySizeTheShellAsksFor PROPERTIES
      LABELS windows)
    # The program as shipped comes from the windows-release preset (scripts/build-windows builds
    # it first): no test hooks, only Windows' own DLLs, the same resources. This build's program,
    # which has the hooks, shows that the search finds them.
    set(KESTROW_WINDOWS_RELEASE_DIR ${CMAKE_SOURCE_DIR}/build/windows-release CACHE PATH
      "Build folder of the shipped Windows program (the windows-release preset)")
    set(release_check ${CMAKE_SOURCE_DIR}/cmake/check_release_program.cmake)
    set(hooks_source ${KESTROW_HOOKS_SOURCE})
    add_test(NAME WindowsRelease.TheShippedProgramHasNoTestHooksAndNeedsOnlySystemDlls
      COMMAND ${CMAKE_COMMAND} -DEXE=${KESTROW_WINDOWS_RELEASE_DIR}/kestrow.exe
              -DHOOKS=${hooks_source} -DOBJDUMP=${CMAKE_OBJDUMP} -P ${release_check})
    # The program built against the stand-in service always has the hooks.
    add_test(NAME WindowsRelease.TheTestBuildsProgramShowsItsHooks
      COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:kestrow-against-devserver>
              -DHOOKS=${hooks_source} -DEXPECT_HOOKS=ON -DOBJDUMP=${CMAKE_OBJDUMP}
              -P ${release_check})
    add_test(NAME WindowsRelease.TheShippedProgramCarriesItsVersionIconAndManifest
      COMMAND ${CMAKE_COMMAND} -DWINDRES=${CMAKE_RC_COMPILER}
              -DEXE=${KESTROW_WINDOWS_RELEASE_DIR}/packed/kestrow.exe -DVERSION=${PROJECT_VERSION}
              -P ${CMAKE_SOURCE_DIR}/cmake/windows/check_resources.cmake)
    set_tests_properties(WindowsRelease.TheShippedProgramHasNoTestHooksAndNeedsOnlySystemDlls
      WindowsRelease.TheTestBuildsProgramShowsItsHooks
      WindowsRelease.TheShippedProgramCarriesItsVersionIconAndManifest PROPERTIES LABELS windows)
  endif()
endif()
target_link_libraries(kestrow PRIVATE kestrow_ui ${KESTROW_GLFW} OpenGL::GL ${CMAKE_DL_LIBS})
if(UNIX AND NOT APPLE)
  include(${CMAKE_SOURCE_DIR}/cmake/install.cmake)
endif()
if(KESTROW_BUILD_TESTS OR KESTROW_TEST_HOOKS)
  # The hooks write screenshots, and tests read them.
  if(WIN32)
    # The stb headers are copied from the machine's by scripts/build-windows; Debian's compiled
    # library is Linux's, so the PNG writer is compiled here from its header.
    set(stb_source ${CMAKE_BINARY_DIR}/generated/stb_image_write.c)
    file(CONFIGURE OUTPUT ${stb_source}
      CONTENT "#define STB_IMAGE_WRITE_IMPLEMENTATION\n#include <stb_image_write.h>\n")
    add_library(kestrow_stb STATIC ${stb_source})
    target_include_directories(kestrow_stb SYSTEM PUBLIC ${KESTROW_THIRD_PARTY_DIR}/include/stb)
    kestrow_third_party(kestrow_stb)
    set(KESTROW_STB kestrow_stb)
  else()
    pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
    set(KESTROW_STB PkgConfig::STB)
  endif()
endif()
if(KESTROW_TEST_HOOKS)
  target_link_libraries(kestrow PRIVATE ${KESTROW_STB})
endif()
if(KESTROW_BUILD_TESTS)
  # The program as a build against the stand-in service has it: its base URL is the service on a
  # fixed loopback port. Only the address differs, so only that file is compiled again; its
  # definitions come before the library's and take their place.
  set(KESTROW_DEVSERVER_TEST_PORT 47613 CACHE STRING
    "Loopback port of the stand-in service for the program built against it in tests")
  add_library(kestrow_devserver_base_url OBJECT src/api/base_url.cpp)
  target_include_directories(kestrow_devserver_base_url PRIVATE src)
  target_compile_definitions(kestrow_devserver_base_url PRIVATE
    KESTROW_BASE_URL="http://127.0.0.1:${KESTROW_DEVSERVER_TEST_PORT}")
  add_executable(kestrow-against-devserver ${KESTROW_EXE_SOURCES} ${KESTROW_HOOKS_SOURCE}
    $<TARGET_OBJECTS:kestrow_devserver_base_url>)
  target_link_libraries(kestrow-against-devserver PRIVATE kestrow_ui ${KESTROW_GLFW} OpenGL::GL
    ${CMAKE_DL_LIBS} ${KESTROW_STB})
  if(WIN32)
    set_target_properties(kestrow-against-devserver PROPERTIES WIN32_EXECUTABLE TRUE)
  else()
    pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
  endif()
endif()
