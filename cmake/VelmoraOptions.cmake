# Build variants: VELMORA_SANITIZE = "" | address | thread.
set(VELMORA_SANITIZE "" CACHE STRING "Sanitizer build: empty, address (ASan+UBSan) or thread (TSan)")
set_property(CACHE VELMORA_SANITIZE PROPERTY STRINGS "" address thread)
option(VELMORA_FUZZ "Build libFuzzer targets (clang only)" OFF)
option(VELMORA_BENCH "Build the benchmarks" ON)

# Some sixty large executables and libraries with debug information are linked per build:
# lld links them in about a third of the default linker's CPU time.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld VELMORA_HAVE_LLD)
if(VELMORA_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

# A fuzzing build is an ASan+UBSan build whose code also carries libFuzzer's coverage.
if(VELMORA_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options(-fsanitize=fuzzer-no-link)
  if(VELMORA_SANITIZE STREQUAL "")
    set(VELMORA_SANITIZE address)
  endif()
endif()

# How much longer the tests' short reply time-outs are than their values (testkit/TimeScale.h):
# twice, for a loaded machine, and more under the sanitizers, ThreadSanitizer most.
set(VELMORA_TEST_TIME_SCALE 2)
# The sanitizer's options that every test runs with, however CTest is started (a preset or a
# build folder), as one ENVIRONMENT_MODIFICATION entry: ThreadSanitizer's suppressions for Qt,
# which is not built with it, among them. LeakSanitizer is on by default with ASan.
set(VELMORA_TEST_SANITIZER_OPTIONS "")
if(VELMORA_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  set(VELMORA_TEST_TIME_SCALE 5)
  set(VELMORA_TEST_SANITIZER_OPTIONS "UBSAN_OPTIONS=set:print_stacktrace=1")
elseif(VELMORA_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  set(VELMORA_TEST_TIME_SCALE 10)
  set(VELMORA_TEST_SANITIZER_OPTIONS
      "TSAN_OPTIONS=set:halt_on_error=1 second_deadlock_stack=1 suppressions=${PROJECT_SOURCE_DIR}/scripts/tsan-qt.supp")
elseif(NOT VELMORA_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VELMORA_SANITIZE must be empty, address or thread")
endif()
