# Checks that an executable carries the program's resources, as Windows will read them:
#   cmake -DWINDRES=<windres> -DEXE=<kestrow.exe> -DVERSION=<x.y.z> -P check_resources.cmake
execute_process(COMMAND ${WINDRES} -i ${EXE} -O rc OUTPUT_VARIABLE rc RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "windres could not read the resources of ${EXE}")
endif()
string(REPLACE "." ", " version_numbers "${VERSION}")
foreach(expected
    "FILEVERSION ${version_numbers}, 0"
    "PRODUCTVERSION ${version_numbers}, 0"
    "VALUE \"ProductVersion\", \"${VERSION}\""
    "VALUE \"OriginalFilename\", \"kestrow.exe\""
    "1 14 /* RT_GROUP_ICON */"
    "\"\\100\\100\\000\\000\", 1, 32"
    "1 24 /* RT_MANIFEST */"
    ">UTF-8</activeCodePage>"
    ">PerMonitorV2, PerMonitor</dpiAwareness>"
    ">true</longPathAware>"
    "level=\"\"asInvoker\"\"")
  string(FIND "${rc}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${EXE} lacks: ${expected}")
  endif()
endforeach()
message(STATUS "${EXE}: version ${VERSION}, icon and manifest in place")
