# Symbol images: the table symbols.tsv maps each symbol name to an SVG of the bootstrap-icons npm package
# (installed by scripts/setup.sh). The SVGs are copied under their symbol names and embedded into kivo_ui
# as :/symbols/<symbol name>.svg.
set(KIVO_SYMBOL_TABLE ${CMAKE_CURRENT_LIST_DIR}/symbols.tsv)
set(KIVO_ICON_DIR ${PROJECT_SOURCE_DIR}/node_modules/bootstrap-icons/icons)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KIVO_SYMBOL_TABLE})

file(STRINGS ${KIVO_SYMBOL_TABLE} symbol_lines REGEX "^[^#]")
set(symbol_files "")
foreach(line IN LISTS symbol_lines)
  if(NOT line MATCHES "^([a-z0-9.]+)[\t ]+([a-z0-9-]+)$")
    message(FATAL_ERROR "symbols.tsv: malformed line '${line}'")
  endif()
  set(icon ${KIVO_ICON_DIR}/${CMAKE_MATCH_2}.svg)
  if(NOT EXISTS ${icon})
    message(FATAL_ERROR "Icon ${icon} is missing: run scripts/setup.sh (npm ci)")
  endif()
  set(copy ${CMAKE_CURRENT_BINARY_DIR}/symbols/${CMAKE_MATCH_1}.svg)
  configure_file(${icon} ${copy} COPYONLY)
  list(APPEND symbol_files ${copy})
endforeach()

qt_add_resources(kivo_ui kivo_symbols PREFIX / BASE ${CMAKE_CURRENT_BINARY_DIR} FILES ${symbol_files})
