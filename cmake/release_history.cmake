# Reads packaging/linux/releases, the one release history, into the Debian change log
# (${docs}/changelog) and the AppStream releases (KESTROW_APPSTREAM_RELEASES). The newest release
# must be the project's version, so the two can never name a version the program is not.

set(history ${CMAKE_SOURCE_DIR}/packaging/linux/releases)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${history})
file(STRINGS ${history} lines)

function(kestrow_xml_escaped out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(releases "")   # "<version>|<date>" newest first
set(changelog "")
set(appstream "")
set(version "")
set(notes "")      # the current release's notes, joined; each note ends in a newline
macro(kestrow_close_release)
  if(version)
    string(REGEX REPLACE "\n$" "" notes "${notes}")
    string(REPLACE "\n" ";" note_list "${notes}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C date -u -R -d "${date}"
      OUTPUT_VARIABLE rfc_date OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${history}: ${date} is no date")
    endif()
    if(changelog)
      string(APPEND changelog "\n")
    endif()
    string(APPEND changelog "kestrow (${version}) unstable; urgency=medium\n\n")
    string(APPEND appstream "    <release version=\"${version}\" date=\"${date}\">\n"
      "      <description>\n        <ul>\n")
    foreach(note ${note_list})
      string(REGEX REPLACE "\t" " " note "${note}")
      # Wrapped lines of a note are indented by two more spaces in the change log.
      string(REPLACE "\r" "\n    " wrapped "${note}")
      string(APPEND changelog "  * ${wrapped}\n")
      string(REPLACE "\r" " " joined "${note}")
      kestrow_xml_escaped(joined "${joined}")
      string(APPEND appstream "          <li>${joined}</li>\n")
    endforeach()
    string(APPEND changelog "\n -- ${KESTROW_PACKAGE_MAINTAINER}  ${rfc_date}\n")
    string(APPEND appstream "        </ul>\n      </description>\n    </release>\n")
  endif()
endmacro()

foreach(line IN LISTS lines)
  if(line MATCHES "^#" OR line STREQUAL "")
    continue()
  elseif(line MATCHES "^([0-9][0-9.]*) ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])$")
    kestrow_close_release()
    set(version ${CMAKE_MATCH_1})
    set(date ${CMAKE_MATCH_2})
    set(notes "")
    list(APPEND releases "${version}")
  elseif(line MATCHES "^\\* (.+)$" AND version)
    string(APPEND notes "${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^  ([^ ].*)$" AND notes)
    # A wrapped line continues the note before it (kept apart by a carriage return).
    string(REGEX REPLACE "\n$" "\r${CMAKE_MATCH_1}\n" notes "${notes}")
  else()
    message(FATAL_ERROR "${history}: cannot read the line '${line}'")
  endif()
endforeach()
kestrow_close_release()

list(GET releases 0 newest)
if(NOT newest STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "${history}: the newest release is ${newest}, the project's version "
    "${PROJECT_VERSION}: add the release")
endif()
file(WRITE ${docs}/changelog.new "${changelog}")
file(COPY_FILE ${docs}/changelog.new ${docs}/changelog ONLY_IF_DIFFERENT)
string(REGEX REPLACE "\n$" "" KESTROW_APPSTREAM_RELEASES "${appstream}")
