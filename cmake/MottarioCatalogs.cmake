# The message catalogs: each po/<language>.po compiled by msgfmt into
# <build>/locale/<language>/LC_MESSAGES/mottario.mo, where the programs of the build folder find
# it, and installed under share/locale as the programs of an install prefix find it. They are
# compiled when CMake configures, as the manual pages are compressed, so that an install needs
# nothing built; an edit of a catalog configures again.
find_program(MOTTARIO_MSGFMT msgfmt REQUIRED)
file(GLOB MOTTARIO_CATALOGS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/po/*.po)
foreach(catalog IN LISTS MOTTARIO_CATALOGS)
  get_filename_component(language ${catalog} NAME_WE)
  set(folder ${PROJECT_BINARY_DIR}/locale/${language}/LC_MESSAGES)
  file(MAKE_DIRECTORY ${folder})
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${catalog})
  execute_process(COMMAND ${MOTTARIO_MSGFMT} --check -o ${folder}/mottario.mo ${catalog}
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "msgfmt could not compile ${catalog}")
  endif()
  install(FILES ${folder}/mottario.mo DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${language}/LC_MESSAGES)
endforeach()
