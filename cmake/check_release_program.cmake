# Checks that a program built for release carries none of the test hooks: no name of an
# environment variable that the hooks read appears in it. On Windows it also checks that the
# program needs nothing but the system's own DLLs.
#   cmake -DEXE=<program> -DHOOKS=<test_hooks.cpp> [-DOBJDUMP=<objdump>] [-DEXPECT_HOOKS=ON]
#         -P check_release_program.cmake
# EXPECT_HOOKS=ON turns the first check round: a build with the hooks must show them, which proves
# that the search finds what it looks for.

cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${EXE}")
  message(FATAL_ERROR "${EXE} does not exist: build it first")
endif()

# Every variable the hooks read, taken from their source, so that a new hook is covered too.
file(READ "${HOOKS}" hooks_source)
string(REGEX MATCHALL "getenv\\(\"[A-Z0-9_]+\"\\)" reads "${hooks_source}")
set(names "")
foreach(read ${reads})
  string(REGEX REPLACE "getenv\\(\"([A-Z0-9_]+)\"\\)" "\\1" name "${read}")
  list(APPEND names ${name})
endforeach()
list(LENGTH names count)
if(count EQUAL 0)
  message(FATAL_ERROR "no environment variable read by ${HOOKS}: the search would prove nothing")
endif()

# Narrow and UTF-16 forms alike (ENCODING AUTO would pick one; both are read here).
file(STRINGS "${EXE}" narrow REGEX "KESTROW_")
file(STRINGS "${EXE}" wide REGEX "KESTROW_" ENCODING UTF-16LE)
set(found "")
foreach(name ${names})
  foreach(text IN LISTS narrow wide)
    string(FIND "${text}" "${name}" at)
    if(NOT at EQUAL -1)
      list(APPEND found ${name})
      break()
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES found)

if(EXPECT_HOOKS)
  if(NOT found STREQUAL names)
    message(FATAL_ERROR "${EXE} is a test build, yet the search found only [${found}] of [${names}]")
  endif()
  message(STATUS "${EXE}: the test build shows every hook (${names})")
elseif(found)
  message(FATAL_ERROR "${EXE} carries test hooks: ${found}")
else()
  message(STATUS "${EXE}: none of ${names}")
endif()

if(NOT OBJDUMP)
  return()
endif()
# Windows' own DLLs only: one of the compiler's runtime DLLs would be missing on a player's
# machine, and any other would have to travel with the program.
set(allowed advapi32.dll bcrypt.dll comctl32.dll comdlg32.dll crypt32.dll dwmapi.dll gdi32.dll
  imm32.dll iphlpapi.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll opengl32.dll shcore.dll shell32.dll
  shlwapi.dll user32.dll uxtheme.dll version.dll winhttp.dll winmm.dll wintrust.dll ws2_32.dll)
execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} could not read ${EXE}")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
if(NOT lines)
  message(FATAL_ERROR "${EXE} imports no DLL at all: not a Windows program?")
endif()
set(foreign "")
set(imports "")
foreach(line ${lines})
  string(REGEX REPLACE "DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" dll)
  list(APPEND imports ${dll})
  # The C runtime's API sets are part of Windows 10 and 11.
  if(NOT dll IN_LIST allowed AND NOT dll MATCHES "^api-ms-win-")
    list(APPEND foreign ${dll})
  endif()
endforeach()
if(foreign)
  message(FATAL_ERROR "${EXE} needs DLLs that are not Windows' own: ${foreign}")
endif()
message(STATUS "${EXE} imports only system DLLs: ${imports}")
