# One place for warnings and sanitizers of every target. Third-party headers come in as system
# includes, so the warnings cover our own code only.
function(mottario_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion
                                           -Wpedantic)
  # GCC 12 reports -Wrestrict inside std::string's own code where strings are joined with +
  # (a known false alarm of that version), which -Werror would turn into a failed build.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  # A section for each function and object, so that a program's link can leave out those it
  # never calls (--gc-sections): a smaller binary, fewer of its pages mapped at each run.
  target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
  if(MOTTARIO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(MOTTARIO_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined
                                             -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# A static library of one src/ folder; its headers are included as "folder/name.h". Each library
# has an include folder of its own, holding one link named after the library to its source
# folder, so that a header compiles only in the targets that link its library.
function(mottario_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;EXPOSES" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  set(includeDir ${PROJECT_BINARY_DIR}/include/${name})
  file(MAKE_DIRECTORY ${includeDir})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${includeDir}/${name} SYMBOLIC)
  target_include_directories(${name} PUBLIC ${includeDir})
  mottario_depends(${name} DEPENDS ${ARG_DEPENDS} EXPOSES ${ARG_EXPOSES})
  mottario_options(${name})
endfunction()

# The layer table. DEPENDS names exactly the libraries whose headers a library of ours includes
# (scripts/check_layers.sh reads these lines too); EXPOSES those of them that its own headers
# include, which are linked PUBLIC so that their headers reach whoever includes these. The others
# are linked PRIVATE: a library that does not name them cannot include them. A library exposed
# by a dependency is named in DEPENDS as well, so that what compiles is what the table says.
function(mottario_depends name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;EXPOSES" ${ARGN})
  foreach(exposed IN LISTS ARG_EXPOSES)
    if(NOT exposed IN_LIST ARG_DEPENDS)
      message(FATAL_ERROR "${name} exposes ${exposed}, which is not in its DEPENDS")
    endif()
  endforeach()
  foreach(dependency IN LISTS ARG_DEPENDS)
    get_target_property(inherited ${dependency} MOTTARIO_EXPOSES)
    if(NOT inherited)
      set(inherited "")
    endif()
    foreach(exposed IN LISTS inherited)
      if(NOT exposed IN_LIST ARG_DEPENDS)
        message(FATAL_ERROR
                "${name} reaches ${exposed} through the headers of ${dependency}: add it to DEPENDS")
      endif()
    endforeach()
    if(dependency IN_LIST ARG_EXPOSES)
      target_link_libraries(${name} PUBLIC ${dependency})
    else()
      target_link_libraries(${name} PRIVATE ${dependency})
    endif()
  endforeach()
  set_target_properties(${name} PROPERTIES MOTTARIO_EXPOSES "${ARG_EXPOSES}")
endfunction()

# A program of ours, built beside the bundled phrase file in the build folder. A run lasts about a
# millisecond, most of which went to loading the shared C++ libraries: a program is linked
# statically where the tool chain offers it (it uses no name services and no locales), else with
# its C++ run-time libraries inside, so that it needs no library where it is installed. Never
# with the sanitizers, whose run-time libraries are shared. Its functions and objects that
# nothing calls are left out of the link (--gc-sections).
option(MOTTARIO_STATIC "Link the programs statically" ON)
function(mottario_program target)
  mottario_options(${target})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  include(CheckLinkerFlag)
  if(MOTTARIO_STATIC AND NOT MOTTARIO_SANITIZE AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    check_linker_flag(CXX -static MOTTARIO_LINKS_STATIC)
    check_linker_flag(CXX "-static-libstdc++;-static-libgcc" MOTTARIO_LINKS_RUNTIME_STATIC)
    if(MOTTARIO_LINKS_STATIC)
      target_link_options(${target} PRIVATE -static)
    elseif(MOTTARIO_LINKS_RUNTIME_STATIC)
      target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
    endif()
    set_target_properties(${target} PROPERTIES MOTTARIO_LINKED_STATICALLY ON)
  endif()
  check_linker_flag(CXX -Wl,--gc-sections MOTTARIO_LINKS_GC_SECTIONS)
  if(MOTTARIO_LINKS_GC_SECTIONS)
    target_link_options(${target} PRIVATE -Wl,--gc-sections)
  endif()
endfunction()

# A GoogleTest executable registered with CTest.
function(mottario_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} platform_testing GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  mottario_options(${name})
  # A test whose sources name the system's cookie folders, Debian's fortune or the package
  # database reads what the machine has installed: it carries the label fortune-data, which
  # scripts/test_fortune_data.sh can run alone under each machine's fortune data.
  set(labels "")
  foreach(source IN LISTS ARG_SOURCES)
    file(READ ${CMAKE_CURRENT_SOURCE_DIR}/${source} text)
    if(text MATCHES "/usr(/local)?/share/games/fortunes|/usr/games/fortune|/var/lib/dpkg")
      set(labels fortune-data)
    endif()
  endforeach()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES ENVIRONMENT "MOTTARIO_BUILD_DIR=${PROJECT_BINARY_DIR}"
                                  LABELS "${labels}")
endfunction()
