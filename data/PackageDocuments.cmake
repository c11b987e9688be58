# Run by CPack once the package's files are staged: adds /usr/share/doc/kivo/copyright (the licences
# the About pane shows) and the changelog a Debian package carries (dated by SOURCE_DATE_EPOCH if set).
set(doc "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/${CPACK_PACKAGE_NAME}")
if(NOT EXISTS "${CPACK_KIVO_COPYRIGHT_FILE}")
  message(FATAL_ERROR "The licence file ${CPACK_KIVO_COPYRIGHT_FILE} is missing: build Kivo first.")
endif()
file(MAKE_DIRECTORY "${doc}")
file(COPY_FILE "${CPACK_KIVO_COPYRIGHT_FILE}" "${doc}/copyright")
file(CHMOD "${doc}/copyright" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${doc}/changelog" "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) stable; urgency=medium

  * Kivo ${CPACK_PACKAGE_VERSION}.

 -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${date}
")
execute_process(COMMAND gzip -9nf "${doc}/changelog" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip failed on ${doc}/changelog")
endif()
file(CHMOD "${doc}/changelog.gz" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
