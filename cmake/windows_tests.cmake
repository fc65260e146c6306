# The Windows test programs, run under Wine by ctest (the toolchain's emulator). The suites whose
# code is the same on every system run again here against the Windows platform layer; the suites
# in tests/windows prove the Windows services themselves.

add_library(kestrow_test_support STATIC tests/support/temp_dir.cpp tests/support/manual_clock.cpp)
target_include_directories(kestrow_test_support PUBLIC tests src)
target_link_libraries(kestrow_test_support PUBLIC kestrow_core GTest::gtest GTest::gmock)

set(KESTROW_PORTABLE_TESTS
  tests/config/config_file_test.cpp
  tests/config/cache_file_test.cpp
  tests/config/utf8_test.cpp)
file(GLOB KESTROW_WINDOWS_TESTS CONFIGURE_DEPENDS tests/windows/*.cpp)

add_executable(kestrow_windows_tests ${KESTROW_PORTABLE_TESTS} ${KESTROW_WINDOWS_TESTS})
target_link_libraries(kestrow_windows_tests PRIVATE kestrow_test_support GTest::gtest_main)
target_compile_definitions(kestrow_windows_tests PRIVATE KESTROW_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
# Starting a program under Wine takes seconds, so listing the tests is done when they run and
# may take a while.
gtest_discover_tests(kestrow_windows_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 300 LABELS windows)
