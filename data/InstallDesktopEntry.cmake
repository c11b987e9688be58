# Run by `cmake --install`: writes the desktop entry for the prefix being installed to and installs it.
# (InstallPrepare.cmake has refused a prefix with control characters before.)
set(executable "${CMAKE_INSTALL_PREFIX}/${KIVO_INSTALL_BINDIR}/kivo")
# The Exec key's one argument, by the Desktop Entry rules: quoted only when it holds a reserved character,
# and then in double quotes with \ " ` and $ escaped by a backslash; % doubled everywhere (field codes);
# and then every backslash escaped again, as the key is a string value.
if(executable MATCHES "[] \t\"'\\\\><~|&;$*?#()`[]")
  string(REGEX REPLACE "([\\\\\"`$])" "\\\\\\1" KIVO_EXEC "${executable}")
  string(REPLACE "%" "%%" KIVO_EXEC "${KIVO_EXEC}")
  string(REPLACE "\\" "\\\\" KIVO_EXEC "${KIVO_EXEC}")
  set(KIVO_EXEC "\"${KIVO_EXEC}\"")
else()
  string(REPLACE "%" "%%" KIVO_EXEC "${executable}")
endif()
# GLib (GNOME's menu, gio launch) looks the program up before it expands the field codes, so a path with
# %% in it is never found and the entry is refused. env finds the program for it: its argument is expanded.
string(FIND "${executable}" "%" percent)
if(NOT percent EQUAL -1)
  set(KIVO_EXEC "env ${KIVO_EXEC}")
endif()
configure_file(${KIVO_DESKTOP_ENTRY_TEMPLATE} ${KIVO_DESKTOP_ENTRY_WRITTEN} @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${KIVO_INSTALL_DATADIR}/applications" TYPE FILE
     FILES ${KIVO_DESKTOP_ENTRY_WRITTEN})
