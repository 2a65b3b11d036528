# Run by cpack once the files are in place: the package holds both programs.
foreach(program mottario mottario-pack)
  file(GLOB_RECURSE found "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/${program}")
  if(NOT found)
    message(FATAL_ERROR "${program} is not built: build every target (cmake --build) before cpack")
  endif()
endforeach()
