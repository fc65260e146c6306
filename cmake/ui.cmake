# The user interface (kestrow_ui: Dear ImGui only, so tests run real frames without a window) and
# the executable `kestrow` (window host with GLFW and OpenGL 3, entry point).

pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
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
target_link_libraries(kestrow_ui PUBLIC kestrow_core PkgConfig::IMGUI)

file(GLOB_RECURSE KESTROW_EXE_SOURCES CONFIGURE_DEPENDS src/main/*.cpp src/app/host/*.cpp)
add_executable(kestrow ${KESTROW_EXE_SOURCES})
target_link_libraries(kestrow PRIVATE kestrow_ui PkgConfig::GLFW OpenGL::GL ${CMAKE_DL_LIBS})
if(UNIX AND NOT APPLE)
  include(${CMAKE_SOURCE_DIR}/cmake/install.cmake)
endif()
if(KESTROW_BUILD_TESTS)
  # Window tests ask the running program for a screenshot; release builds carry no such hook.
  pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
  target_compile_definitions(kestrow PRIVATE KESTROW_TEST_HOOKS=1)
  target_link_libraries(kestrow PRIVATE PkgConfig::STB)

  # The program as a build against the stand-in service has it: its base URL is the service on a
  # fixed loopback port. Only the address differs, so only that file is compiled again; its
  # definitions come before the library's and take their place.
  set(KESTROW_DEVSERVER_TEST_PORT 47613 CACHE STRING
    "Loopback port of the stand-in service for the program built against it in tests")
  add_library(kestrow_devserver_base_url OBJECT src/api/base_url.cpp)
  target_include_directories(kestrow_devserver_base_url PRIVATE src)
  target_compile_definitions(kestrow_devserver_base_url PRIVATE
    KESTROW_BASE_URL="http://127.0.0.1:${KESTROW_DEVSERVER_TEST_PORT}")
  add_executable(kestrow-against-devserver ${KESTROW_EXE_SOURCES}
    $<TARGET_OBJECTS:kestrow_devserver_base_url>)
  target_link_libraries(kestrow-against-devserver PRIVATE kestrow_ui PkgConfig::GLFW OpenGL::GL
    ${CMAKE_DL_LIBS} PkgConfig::STB)
  target_compile_definitions(kestrow-against-devserver PRIVATE KESTROW_TEST_HOOKS=1)
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
endif()
