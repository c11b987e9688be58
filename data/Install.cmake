# What `cmake --install <build> [--prefix <p>]` puts where (the prefix defaults to /usr/local):
#   <p>/lib/kivo/kivo                the executable, with its network module and helpers beside it
#   <p>/lib/kivo/kivo-network.so
#   <p>/lib/kivo/kivo-network.deps   the libraries the module needs, which Kivo opens one at a time before it
#   <p>/lib/kivo/kivo-highlight
#   <p>/lib/kivo/kivo-keyring
#   <p>/bin/kivo                     a symbolic link to the executable
#   <p>/share/applications/llc.brask.Kivo.desktop, which starts <p>/bin/kivo
#   <p>/share/icons/hicolor/{scalable,48x48}/apps/llc.brask.Kivo.{svg,png}
# The executable looks for its module and its helpers in its own folder, links resolved, and nowhere else: the same rule
# holds in the build tree (bin/) and in an installation, and nothing of either is compiled into it.
#
# The binaries are installed stripped. A staged installation (DESTDIR set, as CPack and Debian's tools
# install) keeps their debug information for the packaging tool, which strips them and keeps it apart.
# Beside install_manifest.txt the build folder keeps install_folders.txt, the folders an installation
# created, so that scripts/uninstall.sh leaves no empty folder behind.
include(GNUInstallDirs)
set(KIVO_INSTALL_APPDIR lib/kivo)

install(CODE "set(KIVO_INSTALL_FOLDERS_RECORD \"${CMAKE_BINARY_DIR}/install_folders.txt\")
set(KIVO_INSTALL_FOLDERS \"${KIVO_INSTALL_APPDIR};${CMAKE_INSTALL_BINDIR};${CMAKE_INSTALL_DATADIR}/applications;${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps;${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/InstallPrepare.cmake)

install(TARGETS kivo RUNTIME DESTINATION ${KIVO_INSTALL_APPDIR})
install(TARGETS kivo_network LIBRARY DESTINATION ${KIVO_INSTALL_APPDIR})
install(FILES ${CMAKE_BINARY_DIR}/bin/${KIVO_NETWORK_MODULE_DEPENDENCIES} DESTINATION ${KIVO_INSTALL_APPDIR})
install(TARGETS kivo_highlight_helper RUNTIME DESTINATION ${KIVO_INSTALL_APPDIR})
install(TARGETS kivo_keyring RUNTIME DESTINATION ${KIVO_INSTALL_APPDIR})

file(RELATIVE_PATH kivo_link_target /p/${CMAKE_INSTALL_BINDIR} /p/${KIVO_INSTALL_APPDIR}/kivo)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/installation)
file(CREATE_LINK ${kivo_link_target} ${CMAKE_BINARY_DIR}/installation/kivo SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/installation/kivo DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/llc.brask.Kivo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/48x48/llc.brask.Kivo.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps)

# The desktop entry names the installed executable by its full path, so it is written at install time,
# for the prefix the installation is given.
install(CODE "set(KIVO_DESKTOP_ENTRY_TEMPLATE \"${CMAKE_CURRENT_LIST_DIR}/llc.brask.Kivo.desktop.in\")
set(KIVO_DESKTOP_ENTRY_WRITTEN \"${CMAKE_BINARY_DIR}/installation/llc.brask.Kivo.desktop\")
set(KIVO_INSTALL_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
set(KIVO_INSTALL_DATADIR \"${CMAKE_INSTALL_DATADIR}\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/InstallDesktopEntry.cmake)
