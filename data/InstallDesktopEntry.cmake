# Run by `cmake --install`: writes the desktop entry for the prefix being installed to and installs it.
set(executable "${CMAKE_INSTALL_PREFIX}/${KIVO_INSTALL_BINDIR}/kivo")
# The Exec key's one argument: in double quotes, with \ " ` and $ escaped by a backslash, % doubled
# (field codes), and then every backslash escaped again, as the key is a string value.
string(REGEX REPLACE "([\\\\\"`$])" "\\\\\\1" KIVO_EXEC "${executable}")
string(REPLACE "%" "%%" KIVO_EXEC "${KIVO_EXEC}")
string(REPLACE "\\" "\\\\" KIVO_EXEC "${KIVO_EXEC}")
set(KIVO_EXEC "\"${KIVO_EXEC}\"")
configure_file(${KIVO_DESKTOP_ENTRY_TEMPLATE} ${KIVO_DESKTOP_ENTRY_WRITTEN} @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${KIVO_INSTALL_DATADIR}/applications" TYPE FILE
     FILES ${KIVO_DESKTOP_ENTRY_WRITTEN})
