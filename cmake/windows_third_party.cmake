# The libraries that Debian ships only for Linux, built for Windows from the Debian source
# packages that scripts/build-windows fetched into KESTROW_THIRD_PARTY_DIR. Each one gets the
# target name that the Linux build finds on the system, so the rest of the build reads the same.

set(KESTROW_THIRD_PARTY_DIR "" CACHE PATH
  "Folder with the Debian source packages of the Windows build (filled by scripts/build-windows)")
set(KESTROW_GOOGLETEST_DIR /usr/src/googletest CACHE PATH "GoogleTest sources (googletest package)")
if(NOT EXISTS "${KESTROW_THIRD_PARTY_DIR}/fetched")
  message(FATAL_ERROR "No third-party sources in '${KESTROW_THIRD_PARTY_DIR}': "
    "build for Windows with scripts/build-windows")
endif()

# The unpacked source package whose folder name starts with `prefix`, e.g. "glfw3-".
function(kestrow_source_package out prefix)
  file(GLOB found LIST_DIRECTORIES true "${KESTROW_THIRD_PARTY_DIR}/${prefix}*")
  list(FILTER found INCLUDE REGEX "/${prefix}[0-9][^/]*$")
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "Expected one source package '${prefix}*' in ${KESTROW_THIRD_PARTY_DIR}")
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Someone else's code: built with its own warnings silenced, never failing on them.
function(kestrow_third_party target)
  set_target_properties(${target} PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
  target_compile_options(${target} PRIVATE -w)
endfunction()

# nlohmann's JSON: header-only, copied from the machine's headers by scripts/build-windows.
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${KESTROW_THIRD_PARTY_DIR}/include)
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

# simdjson from its single-file form.
kestrow_source_package(simdjson_dir simdjson-)
add_library(simdjson STATIC ${simdjson_dir}/singleheader/simdjson.cpp)
target_include_directories(simdjson SYSTEM PUBLIC ${simdjson_dir}/singleheader)
kestrow_third_party(simdjson)
add_library(simdjson::simdjson ALIAS simdjson)

# Dear ImGui with the GLFW and OpenGL 3 backends and the std::string helpers, laid out as the
# Linux package installs it (imgui.h, imgui_stdlib.h and backends/ on the include path).
kestrow_source_package(imgui_dir imgui-)
add_library(imgui STATIC
  ${imgui_dir}/imgui.cpp ${imgui_dir}/imgui_draw.cpp ${imgui_dir}/imgui_widgets.cpp
  ${imgui_dir}/imgui_tables.cpp ${imgui_dir}/misc/cpp/imgui_stdlib.cpp
  ${imgui_dir}/backends/imgui_impl_glfw.cpp ${imgui_dir}/backends/imgui_impl_opengl3.cpp)
target_include_directories(imgui SYSTEM PUBLIC ${imgui_dir} ${imgui_dir}/misc/cpp)
kestrow_third_party(imgui)

# GLFW through its own build, static, without its examples, tests and documents.
function(kestrow_add_glfw)
  kestrow_source_package(glfw_dir glfw3-)
  set(BUILD_SHARED_LIBS OFF)
  set(CMAKE_COMPILE_WARNING_AS_ERROR OFF)
  foreach(option GLFW_BUILD_EXAMPLES GLFW_BUILD_TESTS GLFW_BUILD_DOCS GLFW_INSTALL)
    set(${option} OFF CACHE BOOL "" FORCE)
  endforeach()
  add_subdirectory(${glfw_dir} ${CMAKE_BINARY_DIR}/third_party_build/glfw EXCLUDE_FROM_ALL)
  target_compile_options(glfw PRIVATE -w)
  # The window class of the program's windows: a name of its own, by which a second start finds
  # the program's main window (with its title) and never a folder window titled the same. Keep it
  # equal to kMainWindowClass in src/platform/windows/main_window.h.
  target_compile_definitions(glfw PRIVATE [[_GLFW_WNDCLASSNAME=L"KestrowMainWindow"]])
endfunction()
kestrow_add_glfw()
target_link_libraries(imgui PUBLIC glfw)

if(KESTROW_BUILD_TESTS)
  # GoogleTest and GoogleMock from the googletest package's sources (they name their targets
  # GTest::gtest, GTest::gmock and so on themselves).
  function(kestrow_add_googletest)
    set(CMAKE_COMPILE_WARNING_AS_ERROR OFF)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(${KESTROW_GOOGLETEST_DIR} ${CMAKE_BINARY_DIR}/third_party_build/googletest
      EXCLUDE_FROM_ALL)
  endfunction()
  kestrow_add_googletest()

  # cpp-httplib as the single header its source package carries (Debian's Linux package is the
  # compiled split form).
  kestrow_source_package(httplib_dir cpp-httplib-)
  add_library(httplib INTERFACE)
  target_include_directories(httplib SYSTEM INTERFACE ${httplib_dir})
  target_link_libraries(httplib INTERFACE ws2_32)
endif()
