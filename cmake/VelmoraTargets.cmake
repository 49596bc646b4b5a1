# Helpers every folder uses, so targets are declared the same way everywhere.

# Warnings are errors in our own code only.
function(velmora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  # GCC 12 at -O2 and above reports overlaps and out-of-bounds copies inside the standard
  # library's string and vector code that cannot happen (GCC bugs 105329, 105651, 107852);
  # these checks are sound again from GCC 13.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
endfunction()

# A static library of our own: position-independent, warnings as errors.
function(velmora_static_library target)
  add_library(${target} STATIC ${ARGN})
  velmora_warnings(${target})
endfunction()

# A run-time library (dlopen'ed by name): only its extern "C" entries are visible.
function(velmora_module target)
  add_library(${target} MODULE ${ARGN})
  velmora_warnings(${target})
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON PREFIX "lib")
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
  if(VELMORA_SANITIZE STREQUAL "")
    target_link_options(${target} PRIVATE -Wl,-z,defs)
  endif()
endfunction()

# A GoogleTest executable in tests/: links the shared test main and the module under test.
function(velmora_test target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  velmora_warnings(${target})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testbin)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} velmora_testmain GTest::gmock)
  # Each property holds one entry: the discovery splits a value at every semicolon.
  set(properties ENVIRONMENT "TAVISTO_LIBDIR=${VELMORA_BIN_DIR}")
  if(VELMORA_TEST_SANITIZER_OPTIONS)
    list(APPEND properties ENVIRONMENT_MODIFICATION "${VELMORA_TEST_SANITIZER_OPTIONS}")
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES ${properties})
endfunction()
