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
# folder, so that a header compiles only in the targets that link its library. DEPENDS names
# exactly the libraries whose headers the library includes.
function(mottario_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  set(includeDir ${PROJECT_BINARY_DIR}/include/${name})
  file(MAKE_DIRECTORY ${includeDir})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${includeDir}/${name} SYMBOLIC)
  target_include_directories(${name} PUBLIC ${includeDir})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  mottario_options(${name})
endfunction()

# A GoogleTest executable registered with CTest.
function(mottario_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} platform_testing GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  mottario_options(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES ENVIRONMENT "MOTTARIO_BUILD_DIR=${PROJECT_BINARY_DIR}")
endfunction()
