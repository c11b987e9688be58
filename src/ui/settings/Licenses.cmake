# The licence resources of the About pane, written at build time from the installed packages listed in
# licenses.tsv (versions from dpkg and npm, licence texts from the packages) and embedded into kivo_ui
# under :/licenses. The same run writes the Debian package's copyright file, licenses/copyright.
set(KIVO_LICENSE_TABLE ${CMAKE_CURRENT_LIST_DIR}/licenses.tsv)
set(KIVO_LICENSE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/GenerateLicenses.cmake)
set(KIVO_LICENSE_DIR ${CMAKE_CURRENT_BINARY_DIR}/licenses)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KIVO_LICENSE_TABLE})

file(STRINGS ${KIVO_LICENSE_TABLE} license_lines REGEX "^[^#]")
set(license_outputs ${KIVO_LICENSE_DIR}/LicenseResults.txt ${KIVO_LICENSE_DIR}/LicenseList.plist)
set(license_inputs ${KIVO_LICENSE_TABLE} ${KIVO_LICENSE_SCRIPT})
if(EXISTS /var/lib/dpkg/status)
  list(APPEND license_inputs /var/lib/dpkg/status)
endif()
foreach(line IN LISTS license_lines)
  string(REPLACE "\t" ";" fields "${line}")
  list(GET fields 0 key)
  list(GET fields 4 version_source)
  list(GET fields 5 license_file)
  list(APPEND license_outputs ${KIVO_LICENSE_DIR}/${key}.plist)
  if(NOT IS_ABSOLUTE ${license_file})
    set(license_file ${PROJECT_SOURCE_DIR}/${license_file})
  endif()
  list(APPEND license_inputs ${license_file})
  if(version_source MATCHES "^npm:(.+)$")
    list(APPEND license_inputs ${PROJECT_SOURCE_DIR}/${CMAKE_MATCH_1})
  endif()
endforeach()

add_custom_command(
  OUTPUT ${license_outputs} ${KIVO_LICENSE_DIR}/copyright
  COMMAND ${CMAKE_COMMAND} -DTABLE=${KIVO_LICENSE_TABLE} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
          -DOUTPUT_DIR=${KIVO_LICENSE_DIR} -P ${KIVO_LICENSE_SCRIPT}
  DEPENDS ${license_inputs}
  COMMENT "Writing the licence list"
  VERBATIM)
set_source_files_properties(${license_outputs} PROPERTIES GENERATED TRUE)
qt_add_resources(kivo_ui licenses PREFIX /licenses BASE ${KIVO_LICENSE_DIR} FILES ${license_outputs})
