# Writes the shared libraries a module needs, one soname a line, every library after all those it needs
# (the deepest first): HttpClient opens them one by one before the module, so that the dynamic loader's
# lock, which the GUI thread also takes (to start a thread, or for a thread-local's first use), is held for
# one library at a time rather than for all of them at once.
#   cmake -DMODULE=<module> -DOUTPUT=<list> -DLDD=<ldd> -DREADELF=<readelf> -P ListModuleDependencies.cmake
# ldd finds the files the loader would map; readelf gives each its own needs. Left out: the loader itself
# and the vDSO (ldd names no file for them with "=>"), libraries ldd cannot find, and sanitizer runtimes,
# which must come first in a process and are never to be opened late. A list that cannot be made is
# written empty: the module then opens its libraries itself, as it would without a list.
cmake_minimum_required(VERSION 3.25)

function(needed_sonames file out)
  execute_process(COMMAND ${READELF} -d ${file} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed ERROR_QUIET)
  set(sonames "")
  if(NOT failed)
    string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" entries "${dynamic}")
    foreach(entry ${entries})
      string(REGEX REPLACE ".*\\[([^]\n]+)\\]$" "\\1" soname "${entry}")
      list(APPEND sonames ${soname})
    endforeach()
  endif()
  set(${out} ${sonames} PARENT_SCOPE)
endfunction()

set(ordered "")
execute_process(COMMAND ${LDD} ${MODULE} OUTPUT_VARIABLE listing RESULT_VARIABLE failed ERROR_VARIABLE why)
if(failed)
  message(WARNING "The libraries of ${MODULE} could not be listed (${why}); ${OUTPUT} is left empty.")
else()
  # "<soname> => <path> (<address>)", in the order the loader maps them.
  set(found "")
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line ${lines})
    if(line MATCHES "^[ \t]*([^ \t/]+) => (/[^ \t]+) \\(")
      set(soname ${CMAKE_MATCH_1})
      set(path ${CMAKE_MATCH_2})
      if(NOT soname MATCHES "^lib[a-z]*san\\.so")
        list(APPEND found ${soname})
        set(path_${soname} ${path})
      endif()
    endif()
  endforeach()
  foreach(soname ${found})
    needed_sonames(${path_${soname}} needs_${soname})
  endforeach()

  # Each pass places the libraries whose needs (among those found) are all placed; one that only a cycle
  # holds back is placed as the loader would, after the rest of its pass.
  set(left ${found})
  list(REVERSE left)
  while(left)
    set(placed_now "")
    foreach(soname ${left})
      set(ready TRUE)
      foreach(need ${needs_${soname}})
        if(NOT need STREQUAL soname AND need IN_LIST found AND NOT need IN_LIST ordered)
          set(ready FALSE)
          break()
        endif()
      endforeach()
      if(ready)
        list(APPEND ordered ${soname})
        list(APPEND placed_now ${soname})
      endif()
    endforeach()
    if(NOT placed_now)
      list(GET left 0 soname)
      list(APPEND ordered ${soname})
      list(APPEND placed_now ${soname})
    endif()
    list(REMOVE_ITEM left ${placed_now})
  endwhile()
endif()

list(JOIN ordered "\n" text)
if(ordered)
  string(APPEND text "\n")
endif()
file(WRITE ${OUTPUT}.new "${text}")
file(RENAME ${OUTPUT}.new ${OUTPUT})
