# What the test programs of every system share: the test support library and the stand-in
# service's library, each from the one list of its sources below. Linux's tests also start
# programs, refuse connections on a closed port and hold a private D-Bus session (POSIX and D-Bus
# code); Windows' tests do those things their own way, in tests/windows.

set(KESTROW_TEST_SUPPORT_SOURCES
  tests/support/listed_saves.cpp
  tests/support/manual_clock.cpp
  tests/support/recording_ui.cpp
  tests/support/scan_sync_loop.cpp
  tests/support/temp_dir.cpp
  tests/support/test_server.cpp)
set(KESTROW_TEST_SUPPORT_LINUX_SOURCES
  tests/support/child_process.cpp
  tests/support/closed_port.cpp
  tests/support/devserver_process.cpp
  tests/support/bus_peers.cpp
  tests/support/keyring_bus.cpp
  tests/support/test_bus.cpp)
# The stand-in service without its command line (tools/devserver/main.cpp), so that tests can run
# it inside their own process.
set(KESTROW_DEVSERVER_SOURCES
  tools/devserver/save_format.cpp
  tools/devserver/service.cpp)

if(WIN32)
  set(KESTROW_HTTPLIB httplib)  # cmake/windows_third_party.cmake
else()
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  set(KESTROW_HTTPLIB PkgConfig::HTTPLIB)
  list(APPEND KESTROW_TEST_SUPPORT_SOURCES ${KESTROW_TEST_SUPPORT_LINUX_SOURCES})
endif()

add_library(kestrow_test_support STATIC ${KESTROW_TEST_SUPPORT_SOURCES})
target_include_directories(kestrow_test_support PUBLIC tests src ${CMAKE_BINARY_DIR}/generated)
target_compile_definitions(kestrow_test_support PUBLIC KESTROW_BINARY_DIR="${CMAKE_BINARY_DIR}")
target_link_libraries(kestrow_test_support PUBLIC kestrow_core GTest::gtest GTest::gmock
  ${KESTROW_HTTPLIB})

add_library(kestrow_devserver STATIC ${KESTROW_DEVSERVER_SOURCES})
target_include_directories(kestrow_devserver PUBLIC tools)
target_link_libraries(kestrow_devserver PUBLIC kestrow_core ${KESTROW_HTTPLIB})
