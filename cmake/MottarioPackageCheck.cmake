# Run by cpack once the files are in place: every file of CPACK_MOTTARIO_BUILT_FILES is there.
foreach(file IN LISTS CPACK_MOTTARIO_BUILT_FILES)
  if(NOT EXISTS "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${file}")
    message(FATAL_ERROR "${file} is not built: build every target (cmake --build) before cpack")
  endif()
endforeach()
