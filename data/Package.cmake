# The Debian package that scripts/package.sh makes: CPack's DEB generator over the install rules of
# Install.cmake, installed under /usr, as kivo_<version>_<arch>.deb with kivo-dbgsym_<version>_<arch>.ddeb
# beside it (the debug information that the staged installation keeps and CPack splits off).
# Dependencies come from the binaries (dpkg-shlibdeps); what Kivo runs or loads without linking it is named
# here. The copyright file and the changelog are added by PackageDocuments.cmake.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kivo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# No address is published for Kivo: the default names no one who can be mailed (the reserved .invalid
# domain); whoever builds a package to hand out sets DEBFULLNAME and DEBEMAIL for scripts/package.sh.
# -DKIVO_PACKAGE_MAINTAINER="Name <address>" sets the Maintainer field.
if(NOT KIVO_PACKAGE_MAINTAINER)
  set(KIVO_PACKAGE_MAINTAINER "Kivo developers <kivo@kivo.invalid>")
endif()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KIVO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_CONTACT "${KIVO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "chat window for OpenAI-compatible language model services")
# The extended description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Kivo is a small native chat window with a tray icon for OpenAI-compatible
chat completion services (OpenAI, Anthropic, Google Gemini, OpenRouter,
Ollama or any compatible server). API keys are kept in the desktop keyring;
answers stream in and are shown as Markdown with highlighted code. Global
hot keys show the window, attach the text selected in another application
or a screenshot, and snap the window to the edges of the screen (X11).")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Image formats beyond PNG and JPEG (WebP, TIFF) for attachments, loaded as Qt plugins; JavaScriptCore,
# which the highlighting helper opens with its first block of code; libsecret, which the keyring helper
# opens with its first call. Libraries opened at run time are not seen by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-image-formats-plugins, libjavascriptcoregtk-4.1-0, libsecret-1-0")
# Screenshots (maim, slop), text capture over the accessibility bus, opening links, and a Secret Service
# for the API keys.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "maim, slop, at-spi2-core, xdg-utils, gnome-keyring | kwalletmanager | keepassxc")
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
# Read by PackageDocuments.cmake: the licences the About pane shows, written by the build with them.
set(CPACK_KIVO_COPYRIGHT_FILE ${CMAKE_BINARY_DIR}/src/licenses/copyright)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageDocuments.cmake)
include(CPack)
