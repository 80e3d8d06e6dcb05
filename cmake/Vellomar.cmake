# Helpers shared by every folder of the tree.

# --- Build speed -----------------------------------------------------------
# CI must fit a two-core machine with an empty compiler cache. Every target
# gets the following without its author doing anything:
#
# * Test binaries can reuse one precompiled header (VELLOMAR_PCH, off until
#   GCC 12's false -Wstringop-* and -Warray-bounds reports through it are
#   settled; see VLMR_PCH_TEST_OPTIONS below): GoogleTest
#   and the standard headers (cmake/pch/test.h), compiled once by the target
#   vlmr_pch_test and reused by every vlmr_test(). It only adds those headers
#   in front of each test source. Opt-outs, one line after the target is made:
#     set_target_properties(t PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
#     set_source_files_properties(x.cpp PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
#   or NO_PCH in vlmr_test(). A test given compiler options of its own
#   (target_compile_options) should opt out: GCC cannot use a header compiled
#   with other options, says so (-Winvalid-pch) and reads the text instead.
#   Libraries do not use one: their sources are small, and loading the
#   header cost them more than parsing the few headers each includes.
# * VELLOMAR_DEBUG_INFO=none|lines|full replaces the build type's -g. CI
#   builds without debug information (half of a test's compile time), and
#   its sanitizer build with line tables only (file:line in the reports).
# * The sanitizer build leaves out the benchmarks and the demonstration
#   programs (VELLOMAR_BENCH, VELLOMAR_DEMOS): the normal build builds and
#   runs them; the code under them is run by the sanitized tests.
# * Unity builds (VELLOMAR_UNITY, off): each target's sources are compiled
#   VELLOMAR_UNITY_BATCH at a time as one translation unit. Off because
#   names at file scope (static functions, anonymous namespaces) of sources
#   that land in one batch meet, and a new file shifts every later batch, so
#   a landing could break files it never touched. A source or target that
#   must stay out when it is on:
#     set_source_files_properties(x.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
#     set_target_properties(t PROPERTIES UNITY_BUILD OFF)

option(VELLOMAR_PCH "Test binaries reuse one precompiled header" OFF)
# Options for the tests' own sources only (the libraries they test keep the
# build type's). CI compiles test code with "-O0;-g0": a test source spends
# most of its time in GoogleTest's templates, which optimising and debug
# information double, and the optimiser's flow analysis is what gives GCC 12
# its false bounds warnings in inlined std::string copies.
set(VELLOMAR_TEST_COMPILE_OPTIONS "" CACHE STRING
  "Extra compiler options for test sources (e.g. -O0;-g0)")
option(VELLOMAR_UNITY "Compile each target's sources in batches (unity build)" OFF)
set(VELLOMAR_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")
set(CMAKE_UNITY_BUILD ${VELLOMAR_UNITY})
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${VELLOMAR_UNITY_BATCH})

# The linker (-fuse-ld=<name>); empty keeps the compiler's. CI links with
# lld, which takes half the time of the default one for the ~250 test
# binaries and plug-ins.
set(VELLOMAR_LINKER "" CACHE STRING "Linker for -fuse-ld (e.g. lld); empty: the compiler's default")
if(VELLOMAR_LINKER)
  add_link_options(-fuse-ld=${VELLOMAR_LINKER})
endif()

set(VELLOMAR_DEBUG_INFO "" CACHE STRING
  "Debug information: full (-g), lines (-g1) or none; empty keeps the build type's")
if(VELLOMAR_DEBUG_INFO)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" _vlmr_config)
  foreach(_lang C CXX)
    foreach(_var CMAKE_${_lang}_FLAGS CMAKE_${_lang}_FLAGS_${_vlmr_config})
      string(REGEX REPLACE "(^| )-g[0-9]*( |$)" " " ${_var} "${${_var}}")
    endforeach()
  endforeach()
  if(VELLOMAR_DEBUG_INFO STREQUAL "full")
    add_compile_options(-g)
  elseif(VELLOMAR_DEBUG_INFO STREQUAL "lines")
    add_compile_options(-g1)
  elseif(NOT VELLOMAR_DEBUG_INFO STREQUAL "none")
    message(FATAL_ERROR "VELLOMAR_DEBUG_INFO is full, lines or none, not ${VELLOMAR_DEBUG_INFO}")
  endif()
endif()

if(VELLOMAR_SANITIZE)
  set(_vlmr_extras_default OFF)
else()
  set(_vlmr_extras_default ON)
endif()
option(VELLOMAR_BENCH "Build the benchmarks" ${_vlmr_extras_default})
option(VELLOMAR_DEMOS "Build the demonstration programs and their Xvfb tests" ${_vlmr_extras_default})

# GCC 12 reports -Warray-bounds and -Wstringop-overflow inside std::string's
# inlined copies (false positives of its -O2 flow analysis) once the standard
# headers come from a precompiled header, which CMake marks as a system
# header. Tests that reuse the header leave those two checks out; the
# libraries keep them, and the sanitizer build runs every test with real
# bounds checks.
set(VLMR_PCH_TEST_OPTIONS -Wno-array-bounds -Wno-stringop-overflow)

# The target whose precompiled header every test reuses. It is an
# executable, so that it is compiled with the tests' -fPIE, and it is made in
# the top folder, so that it carries no definitions the tests lack.
function(vlmr_pch_donors)
  if(NOT VELLOMAR_PCH OR NOT VELLOMAR_TESTS)
    return()
  endif()
  add_executable(vlmr_pch_test EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/pch/donor.cpp)
  target_link_libraries(vlmr_pch_test PRIVATE GTest::gtest GTest::gtest_main pthread)
  target_precompile_headers(vlmr_pch_test PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/test.h)
  target_compile_options(vlmr_pch_test PRIVATE ${VLMR_PCH_TEST_OPTIONS} ${VELLOMAR_TEST_COMPILE_OPTIONS})
endfunction()

# vlmr_shared_library(name SOURCES ... [LIBS ...] [PLUGIN])
# A deliverable or platform library. PLUGIN puts it in lib/vellomar/ without
# the "lib" prefix (lqdbf.so), as the engine looks plug-ins up by name.
function(vlmr_shared_library name)
  cmake_parse_arguments(A "PLUGIN" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${A_INCLUDES})
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  if(A_PLUGIN)
    set_target_properties(${name} PROPERTIES PREFIX ""
      LIBRARY_OUTPUT_DIRECTORY ${VLMR_PLUGIN_DIR}
      INSTALL_RPATH "$ORIGIN/..")
  else()
    set_target_properties(${name} PROPERTIES INSTALL_RPATH "$ORIGIN")
  endif()
endfunction()

# vlmr_test(name SOURCES ... [LIBS ...] [LABELS unit|integration|gui|peer ...]
#           [INCLUDES ...] [DEPENDS ...] [TIMEOUT s] [NO_PCH])
# One GoogleTest binary registered with CTest; it runs from the build tree's
# bin/ folder so that relative lookups (lib/, lib/vellomar/) work as installed.
# NO_PCH: compile without the tests' precompiled header (see above).
function(vlmr_test name)
  if(NOT VELLOMAR_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "NO_PCH" "TIMEOUT" "SOURCES;LIBS;LABELS;INCLUDES;DEPENDS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  if(VELLOMAR_PCH AND NOT A_NO_PCH)
    target_precompile_headers(${name} REUSE_FROM vlmr_pch_test)
    target_compile_options(${name} PRIVATE ${VLMR_PCH_TEST_OPTIONS})
  elseif(A_NO_PCH)
    set_target_properties(${name} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
  endif()
  if(VELLOMAR_TEST_COMPILE_OPTIONS)
    target_compile_options(${name} PRIVATE ${VELLOMAR_TEST_COMPILE_OPTIONS})
  endif()
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main pthread)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${A_INCLUDES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VLMR_BIN_DIR}/tests
    INSTALL_RPATH "$ORIGIN/../../lib;$ORIGIN/../../lib/vellomar")
  if(A_DEPENDS)
    add_dependencies(${name} ${A_DEPENDS})
  endif()
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  # Each test reads and writes settings in a folder of its own, never the
  # user's: tests running side by side cannot see each other's preferences.
  # A test that sets VELLOMAR_CONFIG_DIR itself uses its own folder.
  set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}" TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "VLMR_BUILD_DIR=${CMAKE_BINARY_DIR};VLMR_SOURCE_DIR=${CMAKE_SOURCE_DIR};VELLOMAR_CONFIG_DIR=${CMAKE_BINARY_DIR}/test-settings/${name}")
  # Real X input under a private X server depends on the program answering
  # each key in time: such tests run alone, not beside a full parallel run.
  if("gui" IN_LIST A_LABELS)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

# vlmr_test_environment(test ENTRY ...)
# Appends environment entries (NAME=value) to a test that exists. With the
# tests switched off (VELLOMAR_TESTS=OFF) no test exists and nothing is done,
# so a folder may name its tests' environment without asking first.
function(vlmr_test_environment test)
  if(TEST ${test})
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ${ARGN})
  endif()
endfunction()

# vlmr_bundle(name SOURCE file.rc [OUTPUT_DIR dir] [INCLUDES dir ...] [DEPENDS ...])
# Compiles a resource source into <OUTPUT_DIR>/<name in lower case>.vrb
# (default lib/vellomar/) with rescomp. #include looks beside the source, in
# INCLUDES, then in res/ids/ and include/; rescomp lists every file it read
# (includes, embedded files) in a depfile, so editing any of them rebuilds.
function(vlmr_bundle name)
  cmake_parse_arguments(A "" "SOURCE;OUTPUT_DIR" "DEPENDS;INCLUDES" ${ARGN})
  string(TOLOWER ${name} lower)
  if(NOT A_OUTPUT_DIR)
    set(A_OUTPUT_DIR ${VLMR_PLUGIN_DIR})
  endif()
  set(out ${A_OUTPUT_DIR}/${lower}.vrb)
  set(depfile ${CMAKE_CURRENT_BINARY_DIR}/${lower}.vrb.d)
  get_filename_component(src ${A_SOURCE} ABSOLUTE)
  set(include_args)
  foreach(dir ${A_INCLUDES} ${CMAKE_SOURCE_DIR}/res/ids ${CMAKE_SOURCE_DIR}/include)
    list(APPEND include_args -I ${dir})
  endforeach()
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${A_OUTPUT_DIR}
    COMMAND rescomp -o ${out} -d ${depfile} ${include_args} ${src}
    DEPENDS rescomp ${src} ${A_DEPENDS}
    DEPFILE ${depfile}
    COMMENT "Compiling resource bundle ${name}"
    VERBATIM)
  add_custom_target(bundle_${lower} ALL DEPENDS ${out})
  set_property(GLOBAL APPEND PROPERTY VLMR_BUNDLE_SOURCES ${src})
  set_property(GLOBAL APPEND PROPERTY VLMR_BUNDLE_TARGETS bundle_${lower})
endfunction()

# vlmr_tests_from_glob(prefix LIBS ... [LABELS ...])
# Every *_test.cpp of the current folder becomes its own test binary
# <prefix>_<stem>, so one area's tests build and fail on their own.
function(vlmr_tests_from_glob prefix)
  cmake_parse_arguments(A "" "" "LIBS;LABELS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(t ${tests})
    get_filename_component(stem ${t} NAME_WE)
    vlmr_test(${prefix}_${stem} SOURCES ${t} LIBS ${A_LIBS} LABELS ${A_LABELS})
  endforeach()
endfunction()

# Library sources of the current folder: every .cpp that is not a test.
macro(vlmr_glob_sources var)
  file(GLOB ${var} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER ${var} EXCLUDE REGEX "_test\\.cpp$")
endmacro()
