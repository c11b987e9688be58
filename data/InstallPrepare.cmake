# Run by `cmake --install` before anything is copied: refuses a prefix the menu entry cannot name,
# chooses stripped binaries, and records the folders this installation is about to create.

# The menu entry's Exec is one line of UTF-8 text: a line break or another control character in the
# prefix cannot be written into it (an escaped one is not unescaped by every launcher).
set(control_characters "")
foreach(code RANGE 1 31)
  string(ASCII ${code} character)
  list(APPEND control_characters "${character}")
endforeach()
string(ASCII 127 character)
list(APPEND control_characters "${character}")
foreach(character IN LISTS control_characters)
  string(FIND "${CMAKE_INSTALL_PREFIX}" "${character}" at)
  if(NOT at EQUAL -1)
    string(REPLACE "\n" "\\n" shown "${CMAKE_INSTALL_PREFIX}")
    string(REPLACE "\t" "\\t" shown "${shown}")
    string(REPLACE "\r" "\\r" shown "${shown}")
    message(FATAL_ERROR "Kivo cannot be installed into \"${shown}\": the prefix holds a line break or another "
                        "control character, which the menu entry that starts Kivo cannot name. Nothing was "
                        "installed; choose another prefix.")
  endif()
endforeach()

# Stripped, unless the caller decided (cmake --install --strip, CPACK_STRIP_FILES) or stages the files for
# a package, whose tools keep the debug information apart.
if(NOT DEFINED CMAKE_INSTALL_DO_STRIP AND "$ENV{DESTDIR}" STREQUAL "")
  set(CMAKE_INSTALL_DO_STRIP TRUE)
endif()

# The folders that do not exist yet, the prefix's own included, for scripts/uninstall.sh. A staged
# installation is not uninstalled from here and records nothing.
if("$ENV{DESTDIR}" STREQUAL "")
  set(created "")
  if(EXISTS "${KIVO_INSTALL_FOLDERS_RECORD}")
    file(STRINGS "${KIVO_INSTALL_FOLDERS_RECORD}" created)
  endif()
  foreach(folder IN LISTS KIVO_INSTALL_FOLDERS)
    set(path "${CMAKE_INSTALL_PREFIX}/${folder}")
    while(NOT EXISTS "${path}")
      list(APPEND created "${path}")
      get_filename_component(parent "${path}" DIRECTORY)
      if(parent STREQUAL path)
        break()
      endif()
      set(path "${parent}")
    endwhile()
  endforeach()
  list(REMOVE_DUPLICATES created)
  list(JOIN created "\n" created)
  if(NOT created STREQUAL "")
    file(WRITE "${KIVO_INSTALL_FOLDERS_RECORD}" "${created}\n")
  endif()
endif()
