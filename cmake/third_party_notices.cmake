# Writes THIRD_PARTY_NOTICES.txt: the licence text of every piece of someone else's code that the
# program carries or links, each file as its makers or Debian ship it. Run as a script:
#   cmake -DLIST=<file> -DOUT=<file> [-DPROGRAM=<executable>] -P third_party_notices.cmake
# LIST holds one "<name>|<licence file>" per line. With PROGRAM (a Linux executable for the
# multiarch folder ARCH, e.g. x86_64-linux-gnu), the Debian
# packages of the shared libraries it names as needed, and of those in LOADED (libraries it opens
# itself while running, separated by spaces), are added, each with its copyright file.

file(STRINGS ${LIST} entries)

if(PROGRAM)
  execute_process(COMMAND objdump -p ${PROGRAM} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "objdump could not read ${PROGRAM}")
  endif()
  string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${headers}")
  list(TRANSFORM needed REPLACE "NEEDED +" "")
  separate_arguments(loaded UNIX_COMMAND "${LOADED}")
  foreach(library ${needed} ${loaded})
    string(STRIP "${library}" library)
    execute_process(COMMAND dpkg-query -S "*/${library}" OUTPUT_VARIABLE owners
      RESULT_VARIABLE failed ERROR_QUIET)
    if(failed)
      message(FATAL_ERROR "No Debian package holds ${library}, needed by ${PROGRAM}")
    endif()
    # "libglfw3:amd64: /usr/lib/x86_64-linux-gnu/libglfw.so.3": the package of the copy in the
    # program's own library folder (libc6-i386 also has a libm.so.6, in /lib32).
    string(REPLACE "\n" ";" owner_lines "${owners}")
    set(package "")
    foreach(line ${owner_lines})
      string(FIND "${line}" "/${ARCH}/${library}" at)
      if(at GREATER 0 AND NOT package)
        string(REGEX MATCH "^[^:,]+" package "${line}")
      endif()
    endforeach()
    if(NOT package)
      message(FATAL_ERROR "No ${ARCH} package holds ${library}, needed by ${PROGRAM}")
    endif()
    list(APPEND entries "${package}|/usr/share/doc/${package}/copyright")
  endforeach()
endif()
list(REMOVE_DUPLICATES entries)

set(rule "================================================================================")
set(text "Third-party software in Kestrow\n\n")
string(APPEND text "Kestrow is released under the MIT licence (LICENSE). It includes or links the "
  "software below,\nwhose licences follow, each as its makers or Debian ship it.\n")
foreach(entry ${entries})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 licence)
  if(NOT EXISTS "${licence}")
    message(FATAL_ERROR "The licence of ${name} is missing: ${licence}")
  endif()
  file(READ "${licence}" body)
  string(APPEND text "\n${rule}\n${name}\n${rule}\n\n${body}")
endforeach()
file(WRITE ${OUT}.new "${text}")
file(RENAME ${OUT}.new ${OUT})
