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
# * With VELLOMAR_PCH every other target (libraries, plug-ins, programs) reuses
#   a precompiled header of the standard headers (cmake/pch/std.h): parsing
#   <string>, <vector> and <algorithm> is a third of a library source's
#   compile at -O2 without debug information. A pass at the end of the
#   configuration gives it to each C++ target that has no header settings
#   and no compiler options of its own; the opt-outs above apply. Through
#   it GCC 12 sees a few inlined std::string copies differently and reports
#   false -Warray-bounds, -Wstringop-overread ... in them: such a source
#   opts out (SKIP_PRECOMPILE_HEADERS, as platform/gdi/printer_list.cpp).
# * VELLOMAR_DEBUG_INFO=none|lines|full replaces the build type's -g. CI
#   builds without debug information (a third to a half of a source's
#   compile time at -O2), and its sanitizer build with line tables only
#   (file:line in the reports).
# * A source several tests of a folder list (fixtures, sandboxes) is compiled
#   once for them all (VELLOMAR_SHARE_TEST_SOURCES, on; see below).
# * libFuzzer programs built with clang++ (vlmr_clang_fuzzer) compile each
#   source on its own, side by side and through ccache.
# * The sanitizer build leaves out the benchmarks and the demonstration
#   programs (VELLOMAR_BENCH, VELLOMAR_DEMOS): the normal build builds and
#   runs them; the code under them is run by the sanitized tests.
# * CI's sanitizer build compiles with clang (scripts/test --ci --sanitize;
#   VELLOMAR_SANITIZE_CC and VELLOMAR_SANITIZE_CXX choose others), 2.5 times
#   faster than GCC on library sources and 3.8 times on tests at -O0 with
#   the sanitizers; the release build stays with GCC. Clang's extra -Wall
#   reports and the checks GCC does not make are off (top CMakeLists.txt),
#   so both compilers check the same things; its shared libraries leave the
#   sanitizer runtime to the program.
# * Unity builds (VELLOMAR_UNITY, on in both CI builds): the sources of
#   each target with more than one are compiled VELLOMAR_UNITY_BATCH at a
#   time as one translation unit (programs of one source, most tests, are
#   left as they are). A batch of eight library sources costs a half to a
#   third of the CPU time of its sources compiled one by one. Names at file
#   scope (static functions, constants and types in anonymous namespaces)
#   of sources that land in one batch meet, and a new file shifts every
#   later batch, so a target is only batched when no two of its sources
#   define one such name: scripts/unity-names lists every such pair of a
#   tree configured with -DVELLOMAR_UNITY=ON -DVELLOMAR_UNITY_BATCH=0
#   -DVELLOMAR_UNITY_ALL=ON (each target one batch). The targets that still
#   have some are listed in VLMR_UNITY_COLLIDING below and compiled source
#   by source; mend a target's names (a helper several files carry moves to
#   one shared header, others are renamed for what they do), then take it
#   off the list. Sources that include Xlib's headers, which define common
#   words as macros, stay out of batches. The script also lists a file-local
#   name that meets or hides one a header in the target's folders declares
#   (a batch may then call the other function without a word); a platform
#   header's macro (GetObject) that renames a method in only some sources
#   of a batch, and names of headers elsewhere, only the compiler or the
#   linker sees: build a target as one batch before taking it off the list.
#   Measured cold (ccache off, -j3,
#   release options of CI) on vlmrexpr, platform_kernel and
#   platform_settings: 101 CPU-s in batches of eight against 342 CPU-s
#   source by source. A source or target that must stay out when it is on:
#     set_source_files_properties(x.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
#     set_target_properties(t PROPERTIES UNITY_BUILD OFF)

option(VELLOMAR_PCH "Every target reuses a precompiled header of the standard headers (tests: with GoogleTest)" OFF)
# Options for the tests' own sources only (the libraries they test keep the
# build type's). CI compiles test code with "-O0;-g0": a test source spends
# most of its time in GoogleTest's templates, which optimising and debug
# information double, and the optimiser's flow analysis is what gives GCC 12
# its false bounds warnings in inlined std::string copies.
set(VELLOMAR_TEST_COMPILE_OPTIONS "" CACHE STRING
  "Extra compiler options for test sources (e.g. -O0;-g0)")
option(VELLOMAR_UNITY "Compile each target's sources in batches (unity build)" OFF)
set(VELLOMAR_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${VELLOMAR_UNITY_BATCH})
option(VELLOMAR_UNITY_ALL "Batch the targets of VLMR_UNITY_COLLIDING too (to list their names)" OFF)
# Targets two of whose sources still define one file-local name
# (scripts/unity-names): compiled source by source even with VELLOMAR_UNITY.
set(VLMR_UNITY_COLLIDING)
if(VELLOMAR_UNITY)
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _vlmr_unity_for_all)
endif()

# Turns the unity build on for each target of the tree with at least two C++
# sources that may go in a batch and no UNITY_BUILD setting of its own. A
# program of one source (most tests) would gain nothing and lose its cache
# entries. Sources compiled without the precompiled header stay out, as
# they must not get it through a batch.
function(_vlmr_unity_for_all)
  _vlmr_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(SHARED_LIBRARY|MODULE_LIBRARY|STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(own ${t} UNITY_BUILD)
    if(NOT own MATCHES "-NOTFOUND$" OR (t IN_LIST VLMR_UNITY_COLLIDING AND NOT VELLOMAR_UNITY_ALL))
      continue()
    endif()
    get_target_property(sources ${t} SOURCES)
    get_target_property(dir ${t} SOURCE_DIR)
    set(n 0)
    foreach(s ${sources})
      if(NOT s MATCHES "\\.(cpp|cc|cxx)$" OR s MATCHES "\\$<")
        continue()
      endif()
      get_filename_component(path ${s} ABSOLUTE BASE_DIR ${dir})
      get_source_file_property(skip_pch ${path} DIRECTORY ${dir} SKIP_PRECOMPILE_HEADERS)
      get_source_file_property(skip_unity ${path} DIRECTORY ${dir} SKIP_UNITY_BUILD_INCLUSION)
      if(skip_pch)
        set_source_files_properties(${path} DIRECTORY ${dir} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      elseif(NOT skip_unity)
        math(EXPR n "${n} + 1")
      endif()
    endforeach()
    if(n GREATER 1)
      set_property(TARGET ${t} PROPERTY UNITY_BUILD ON)
      # GCC takes a batched source for a header and warns about test
      # fixtures in an anonymous namespace used as a base; in a batch they
      # still belong to one translation unit, so the warning says nothing.
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${t} PRIVATE -Wno-subobject-linkage)
      endif()
    endif()
  endforeach()
endfunction()

# The linker (-fuse-ld=<name>); empty keeps the compiler's. CI links with
# lld, which takes half the time of the default one for the ~250 test
# binaries and plug-ins.
set(VELLOMAR_LINKER "" CACHE STRING "Linker for -fuse-ld (e.g. lld); empty: the compiler's default")
if(VELLOMAR_LINKER)
  add_link_options(-fuse-ld=${VELLOMAR_LINKER})
endif()

# Compact programs: every function and variable in a section of its own, so
# the linker leaves out whatever a program never reaches; programs linked at
# a fixed address, without a relocation for every pointer in their data; line
# tables compressed. The sanitizer tree's test programs each carry most of
# the application, instrumented: this halves the room the tree takes.
option(VELLOMAR_COMPACT_PROGRAMS "Leave unreached code out of programs, link them at a fixed address" OFF)
if(VELLOMAR_COMPACT_PROGRAMS)
  add_compile_options(-ffunction-sections -fdata-sections)
  string(APPEND CMAKE_EXE_LINKER_FLAGS " -no-pie -Wl,--gc-sections -Wl,--compress-debug-sections=zlib")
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
set(VLMR_PCH_TEST_OPTIONS)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(VLMR_PCH_TEST_OPTIONS -Wno-array-bounds -Wno-stringop-overflow)
endif()

# Shared libraries name every symbol they need (-Wl,--no-undefined), the way
# a DLL must. Clang links its sanitizer runtimes into programs only (GCC puts
# them in shared libraries every target links), so with clang's sanitizers a
# library's calls into the runtime stay open until a program loads it; the
# check is then left to the normal build.
set(VLMR_NO_UNDEFINED -Wl,--no-undefined)
if(VELLOMAR_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(VLMR_NO_UNDEFINED)
endif()

# Makes cmake/pch/<header> the precompiled header of <target>, included by
# its path relative to the file CMake writes to include it (by default that
# file names it by absolute path): a fresh clone then writes the same bytes,
# and the compiler cache finds what another clone compiled.
function(_vlmr_pch_header target header)
  file(RELATIVE_PATH path ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir
    ${PROJECT_SOURCE_DIR}/cmake/pch/${header})
  target_precompile_headers(${target} PRIVATE "\"${path}\"")
endfunction()

# The target whose precompiled header every test reuses. It is an
# executable, so that it is compiled with the tests' -fPIE, and it is made in
# the top folder, so that it carries no definitions the tests lack.
function(vlmr_pch_donors)
  if(NOT VELLOMAR_PCH)
    return()
  endif()
  # The standard headers for the other targets: one compiled as a library's
  # sources are (-fPIC, and no <target>_EXPORTS definition, which GCC would
  # want at every use), one as a program's (-fPIE).
  add_library(vlmr_pch_lib OBJECT EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/pch/donor.cpp)
  _vlmr_pch_header(vlmr_pch_lib std.h)
  add_executable(vlmr_pch_exe EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/pch/donor_main.cpp)
  _vlmr_pch_header(vlmr_pch_exe std.h)
  _vlmr_pch_without_timestamps(vlmr_pch_lib vlmr_pch_exe)
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _vlmr_pch_for_all)
  if(NOT VELLOMAR_TESTS)
    return()
  endif()
  add_executable(vlmr_pch_test EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/pch/donor.cpp)
  target_link_libraries(vlmr_pch_test PRIVATE GTest::gtest GTest::gtest_main pthread)
  _vlmr_pch_header(vlmr_pch_test test.h)
  target_compile_options(vlmr_pch_test PRIVATE ${VLMR_PCH_TEST_OPTIONS} ${VELLOMAR_TEST_COMPILE_OPTIONS})
  _vlmr_pch_without_timestamps(vlmr_pch_test)
endfunction()

# Clang writes the modification time of every header it read into a
# precompiled header and refuses the header once one of them is newer. A
# fresh clone gives every file a new time, so the header's bytes differ
# from the cached one and every source that uses it misses the compiler
# cache, even at the same path (ccache also declines to reuse a cached
# header whose inputs have new times). Without the times ccache can hand
# out the cached header: it has checked the contents of every input, and
# ninja rebuilds the header when one of them changes. At another path the
# compile lines differ (CMake passes the header by absolute path), so a
# header never crosses checkouts.
function(_vlmr_pch_without_timestamps)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    foreach(t ${ARGN})
      target_compile_options(${t} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
    endforeach()
  endif()
endfunction()

# Every build-system target of <dir> and the folders below it.
function(_vlmr_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _vlmr_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} "${targets}" PARENT_SCOPE)
endfunction()

# Gives each C++ library or program without precompiled header settings or
# compiler options of its own the standard headers' one (tests have the
# tests' one already). Run at the end of each folder that used a helper
# below (where the packages it imported are still visible), then once more
# for the whole tree; a target is looked at once.
function(_vlmr_pch_for_targets)
  if(NOT TARGET vlmr_pch_lib)
    return()
  endif()
  foreach(t ${ARGN})
    get_target_property(decided ${t} VLMR_PCH_DECIDED)
    if(decided)
      continue()
    endif()
    set_property(TARGET ${t} PROPERTY VLMR_PCH_DECIDED ON)
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(SHARED|MODULE|STATIC|OBJECT)_LIBRARY$")
      set(donor vlmr_pch_lib)
    elseif(type STREQUAL "EXECUTABLE")
      set(donor vlmr_pch_exe)
    else()
      continue()
    endif()
    if(t MATCHES "^vlmr_pch_(lib|exe|test)$")
      continue()
    endif()
    set(skip FALSE)
    foreach(p DISABLE_PRECOMPILE_HEADERS PRECOMPILE_HEADERS PRECOMPILE_HEADERS_REUSE_FROM)
      get_target_property(v ${t} ${p})
      if(v AND NOT v MATCHES "-NOTFOUND$")
        set(skip TRUE)
      endif()
    endforeach()
    # Options beyond those every target of its folder gets (add_compile_options)
    get_target_property(options ${t} COMPILE_OPTIONS)
    get_target_property(dir ${t} SOURCE_DIR)
    get_property(folder_options DIRECTORY ${dir} PROPERTY COMPILE_OPTIONS)
    if(options AND NOT options MATCHES "-NOTFOUND$" AND NOT "${options}" STREQUAL "${folder_options}")
      set(skip TRUE)
    endif()
    # Definitions or options a linked package brings (SDL2's -D_REENTRANT),
    # or a reserved name of its own, may change what the standard headers
    # declare: GCC then declines the header (-Winvalid-pch). A package
    # imported in a folder this pass cannot see counts as such a package.
    get_target_property(definitions ${t} COMPILE_DEFINITIONS)
    if(definitions MATCHES "(^|;)_")
      set(skip TRUE)
    endif()
    get_target_property(libs ${t} LINK_LIBRARIES)
    set(usage)
    set(seen)
    if(libs AND NOT libs MATCHES "-NOTFOUND$")
      _vlmr_compile_usage(usage seen ${libs})
      foreach(lib ${libs})
        # ("::@..." marks where a target_link_libraries call came from)
        if(lib MATCHES "::" AND NOT lib MATCHES "^::@" AND NOT TARGET ${lib})
          set(skip TRUE)
        endif()
      endforeach()
    endif()
    if(usage MATCHES "INTERFACE_COMPILE_(DEFINITIONS|OPTIONS)=")
      set(skip TRUE)
    endif()
    get_target_property(sources ${t} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
    if(skip OR NOT sources)
      continue()
    endif()
    set_property(TARGET ${t} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM ${donor})
  endforeach()
endfunction()

function(_vlmr_pch_for_all)
  _vlmr_new_usage_pass()
  _vlmr_targets_below(${PROJECT_SOURCE_DIR} targets)
  _vlmr_pch_for_targets(${targets})
endfunction()

# Schedules _vlmr_directory_end for the end of the current folder, once.
function(_vlmr_at_directory_end)
  get_property(scheduled DIRECTORY PROPERTY VLMR_END_SCHEDULED)
  if(NOT scheduled)
    set_property(DIRECTORY PROPERTY VLMR_END_SCHEDULED ON)
    cmake_language(DEFER CALL _vlmr_directory_end)
  endif()
endfunction()

function(_vlmr_directory_end)
  _vlmr_new_usage_pass()
  _vlmr_batch_tests()
  _vlmr_share_test_sources()
  get_property(targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
  _vlmr_pch_for_targets(${targets})
endfunction()

# vlmr_shared_library(name SOURCES ... [LIBS ...] [PLUGIN])
# A deliverable or platform library. PLUGIN puts it in lib/vellomar/ without
# the "lib" prefix (lqdbf.so), as the engine looks plug-ins up by name.
function(vlmr_shared_library name)
  cmake_parse_arguments(A "PLUGIN" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  _vlmr_at_directory_end()
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${A_INCLUDES})
  target_link_options(${name} PRIVATE ${VLMR_NO_UNDEFINED})
  if(A_PLUGIN)
    set_target_properties(${name} PROPERTIES PREFIX ""
      LIBRARY_OUTPUT_DIRECTORY ${VLMR_PLUGIN_DIR}
      INSTALL_RPATH "$ORIGIN/..")
  else()
    set_target_properties(${name} PROPERTIES INSTALL_RPATH "$ORIGIN")
  endif()
endfunction()

# vlmr_test(name SOURCES ... [LIBS ...] [LABELS unit|integration|gui|peer ...]
#           [INCLUDES ...] [DEPENDS ...] [TIMEOUT s] [NO_PCH] [NO_BATCH])
# One GoogleTest binary registered with CTest; it runs from the build tree's
# bin/ folder so that relative lookups (lib/, lib/vellomar/) work as installed.
# NO_PCH: compile without the tests' precompiled header (see above).
# NO_BATCH: keep the test a program of its own with VELLOMAR_TEST_BATCHES.
function(vlmr_test name)
  if(NOT VELLOMAR_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "NO_PCH;NO_BATCH" "TIMEOUT" "SOURCES;LIBS;LABELS;INCLUDES;DEPENDS" ${ARGN})
  # Window tests under Xvfb run in the release tree wherever they live. A
  # test left out stays a program nothing builds, made as the others are, so
  # that what the folder says of it afterwards still has a target and the
  # header check sees its compile; CTest never hears of it.
  _vlmr_test_left_out(left_out)
  if("gui" IN_LIST A_LABELS)
    set(left_out FALSE)
  endif()
  if(left_out)
    add_executable(${name} EXCLUDE_FROM_ALL ${A_SOURCES})
  else()
    add_executable(${name} ${A_SOURCES})
    _vlmr_share_sources_later(${name})
  endif()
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
  if(left_out)
    set_property(GLOBAL APPEND PROPERTY VLMR_TESTS_LEFT_OUT ${name})
    return()
  endif()
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  # The sanitizers make a run several times slower, most of all where it
  # allocates (fuzz and smoke runs); on a busy machine a test that takes a
  # minute alone would reach a limit set for the release tree.
  if(VELLOMAR_SANITIZE)
    math(EXPR A_TIMEOUT "${A_TIMEOUT} * 5 / 2")
  endif()
  # The program and options are read when the build files are written: with
  # VELLOMAR_TEST_BATCHES the folder's end may move the test's sources into a
  # program it shares with other tests of the folder (_vlmr_batch_tests).
  set_target_properties(${name} PROPERTIES VLMR_TEST_PROGRAM ${name} VLMR_TEST_ARGS "")
  add_test(NAME ${name} COMMAND "$<TARGET_FILE:$<TARGET_PROPERTY:${name},VLMR_TEST_PROGRAM>>"
    "$<TARGET_PROPERTY:${name},VLMR_TEST_ARGS>" COMMAND_EXPAND_LISTS)
  if(A_NO_BATCH)
    set_target_properties(${name} PROPERTIES VLMR_NO_BATCH ON)
  endif()
  # Each test reads and writes settings in a folder of its own, never the
  # user's: tests running side by side cannot see each other's preferences.
  # A test that sets VELLOMAR_CONFIG_DIR itself uses its own folder.
  set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}" TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "VLMR_BUILD_DIR=${CMAKE_BINARY_DIR};VLMR_SOURCE_DIR=${CMAKE_SOURCE_DIR};VELLOMAR_CONFIG_DIR=${CMAKE_BINARY_DIR}/test-settings/${name}")
  # Real X input under a private X server depends on the program answering
  # each key in time: such tests run one at a time (beside tests without
  # windows; scripts/test runs a window test that failed once more alone).
  if("gui" IN_LIST A_LABELS)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK vlmr_x_input)
  endif()
endfunction()

# Folders (paths from the top of the tree) whose vlmr_test() tests this tree
# builds and runs none of, nor those of the folders below them (window tests
# excepted). On a machine
# of few cores CI leaves the tests of the code that reads outside bytes or
# manages memory by hand out of the release tree and runs them in the
# sanitizer tree only (scripts/test --scope). The names left out are written
# to tests-left-out.txt in the build folder, where the sanitizer run checks
# that it has every one of them.
set(VELLOMAR_TESTS_LEAVE_OUT "" CACHE STRING "Folders whose tests this tree leaves out (see scripts/test --scope)")

function(_vlmr_test_left_out out)
  file(RELATIVE_PATH here ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(folder ${VELLOMAR_TESTS_LEAVE_OUT})
    if(here STREQUAL folder OR here MATCHES "^${folder}/")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

function(_vlmr_write_tests_left_out)
  get_property(names GLOBAL PROPERTY VLMR_TESTS_LEFT_OUT)
  set(text "")
  foreach(n ${names})
    string(APPEND text "${n}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/tests-left-out.txt "${text}")
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _vlmr_write_tests_left_out)

# Sources that several tests of one folder compile alike (fixtures, sandboxes,
# fuzz entry points listed in each test's SOURCES) are compiled once: at the
# end of the folder, every such source moves into an object library that the
# tests link instead. "Alike" means the same include folders, definitions,
# options, libraries and precompiled header, so a test given a definition of
# its own (target_compile_definitions after vlmr_test) keeps its own copy.
# Nothing to do in a folder's CMakeLists.txt; VELLOMAR_SHARE_TEST_SOURCES=OFF
# turns it off.
option(VELLOMAR_SHARE_TEST_SOURCES "Compile a source shared by several tests of a folder once" ON)
set(_VLMR_SHARE_PROPERTIES INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS
  COMPILE_FEATURES PRECOMPILE_HEADERS_REUSE_FROM DISABLE_PRECOMPILE_HEADERS)
set(_VLMR_USAGE_PROPERTIES INTERFACE_INCLUDE_DIRECTORIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES
  INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS INTERFACE_COMPILE_FEATURES)

function(_vlmr_share_sources_later target)
  _vlmr_at_directory_end()
  set_property(DIRECTORY APPEND PROPERTY VLMR_DIR_BATCH_TESTS ${target})
  if(VELLOMAR_SHARE_TEST_SOURCES)
    set_property(DIRECTORY APPEND PROPERTY VLMR_DIR_TESTS ${target})
  endif()
endfunction()

# What linking the libraries <libs> adds to a compile (include folders,
# definitions, options, in CMake's order), appended to <out>. Link-only
# dependencies add nothing. (<seen> is kept for the callers; each library's
# share is worked out once per pass by _vlmr_target_usage.)
function(_vlmr_compile_usage out seen)
  set(usage ${${out}})
  foreach(lib ${ARGN})
    if(lib MATCHES "^\\$<LINK_ONLY:")
      continue()
    endif()
    if(NOT TARGET ${lib})
      if(lib MATCHES "\\$<")
        list(APPEND usage "${lib}")
      endif()
      continue()
    endif()
    _vlmr_target_usage(${lib} own)
    list(APPEND usage ${own})
  endforeach()
  list(REMOVE_DUPLICATES usage)
  set(${out} "${usage}" PARENT_SCOPE)
endfunction()

# What linking the one target <lib> adds to a compile, remembered for the
# rest of the current pass (_vlmr_new_usage_pass): walking every test's
# libraries anew took two thirds of the configure step.
function(_vlmr_target_usage lib out)
  get_property(pass GLOBAL PROPERTY VLMR_USAGE_PASS)
  set(memo VLMR_USAGE_${pass}_${lib})
  get_property(known GLOBAL PROPERTY ${memo} SET)
  if(known)
    get_property(usage GLOBAL PROPERTY ${memo})
    set(${out} "${usage}" PARENT_SCOPE)
    return()
  endif()
  # A dependency cycle leading back here adds nothing more.
  set_property(GLOBAL PROPERTY ${memo} "")
  set(usage)
  foreach(p ${_VLMR_USAGE_PROPERTIES})
    get_target_property(v ${lib} ${p})
    if(NOT v MATCHES "-NOTFOUND$")
      foreach(item ${v})
        list(APPEND usage "${p}=${item}")
      endforeach()
    endif()
  endforeach()
  get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
  if(NOT deps MATCHES "-NOTFOUND$")
    _vlmr_compile_usage(usage unused ${deps})
  endif()
  list(REMOVE_DUPLICATES usage)
  set_property(GLOBAL PROPERTY ${memo} "${usage}")
  set(${out} "${usage}" PARENT_SCOPE)
endfunction()

# Starts a new pass: targets may have changed since the last one.
function(_vlmr_new_usage_pass)
  get_property(pass GLOBAL PROPERTY VLMR_USAGE_PASS)
  if(NOT pass)
    set(pass 0)
  endif()
  math(EXPR pass "${pass} + 1")
  set_property(GLOBAL PROPERTY VLMR_USAGE_PASS ${pass})
endfunction()

# The properties <ARGN> of <target> and what its libraries add to a compile,
# as one text.
function(_vlmr_compile_signature target out)
  set(signature "")
  foreach(p ${ARGN})
    get_target_property(v ${target} ${p})
    string(APPEND signature "|${p}=${v}")
  endforeach()
  # Tests linking other libraries still compile a source alike when those
  # libraries add nothing to the compile.
  get_target_property(libs ${target} LINK_LIBRARIES)
  set(usage)
  set(seen)
  _vlmr_compile_usage(usage seen ${libs})
  set(${out} "${signature}|usage=${usage}" PARENT_SCOPE)
endfunction()

# The key of each compiled source of a test: its path and the test's
# compile-relevant properties. Sets <out_prefix>_sources (the SOURCES entries)
# and <out_prefix>_keys (one key per entry, "-" for one that is not shared).
function(_vlmr_source_keys target out_prefix)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  _vlmr_compile_signature(${target} properties ${_VLMR_SHARE_PROPERTIES})
  set(signature "${CMAKE_CURRENT_SOURCE_DIR}${properties}")
  set(keys)
  foreach(s ${sources})
    set(key "-")
    if(s MATCHES "\\.(cpp|cc|c)$" AND NOT s MATCHES "\\$<")
      get_filename_component(path ${s} ABSOLUTE BASE_DIR ${source_dir})
      get_source_file_property(generated ${path} GENERATED)
      if(NOT generated)
        string(MD5 key "${path}${signature}")
      endif()
    endif()
    list(APPEND keys ${key})
  endforeach()
  set(${out_prefix}_sources "${sources}" PARENT_SCOPE)
  set(${out_prefix}_keys "${keys}" PARENT_SCOPE)
endfunction()

function(_vlmr_share_test_sources)
  get_property(tests DIRECTORY PROPERTY VLMR_DIR_TESTS)
  set(all_keys)
  foreach(t ${tests})
    _vlmr_source_keys(${t} k_${t})
    list(APPEND all_keys ${k_${t}_keys})
  endforeach()
  list(REMOVE_ITEM all_keys "-")
  foreach(t ${tests})
    set(k_sources ${k_${t}_sources})
    set(k_keys ${k_${t}_keys})
    set(kept)
    set(objects)
    foreach(s k IN ZIP_LISTS k_sources k_keys)
      set(uses ${all_keys})
      list(FILTER uses INCLUDE REGEX "^${k}$")
      list(LENGTH uses n)
      if(k STREQUAL "-" OR n LESS 2)
        list(APPEND kept ${s})
        continue()
      endif()
      string(SUBSTRING ${k} 0 12 short)
      set(lib vlmr_shared_${short})
      if(NOT TARGET ${lib})
        get_target_property(source_dir ${t} SOURCE_DIR)
        get_filename_component(path ${s} ABSOLUTE BASE_DIR ${source_dir})
        add_library(${lib} OBJECT EXCLUDE_FROM_ALL ${path})
        foreach(p ${_VLMR_SHARE_PROPERTIES} LINK_LIBRARIES)
          get_target_property(v ${t} ${p})
          if(NOT v MATCHES "-NOTFOUND$")
            set_property(TARGET ${lib} PROPERTY ${p} "${v}")
          endif()
        endforeach()
        # Compiled as the tests are (-fPIE, as their precompiled header was),
        # not as a library (-fPIC).
        set_property(TARGET ${lib} PROPERTY POSITION_INDEPENDENT_CODE OFF)
        set_property(TARGET ${lib} APPEND PROPERTY COMPILE_OPTIONS -fPIE)
      endif()
      list(APPEND objects "$<TARGET_OBJECTS:${lib}>")
    endforeach()
    if(objects)
      set_property(TARGET ${t} PROPERTY SOURCES ${kept} ${objects})
      set_property(TARGET ${t} PROPERTY LINKER_LANGUAGE CXX)
    endif()
  endforeach()
endfunction()

# vlmr_test_environment(test ENTRY ...)
# Appends environment entries (NAME=value) to a test that exists. With the
# tests switched off (VELLOMAR_TESTS=OFF) no test exists and nothing is done,
# so a folder may name its tests' environment without asking first. Paths a
# test needs (a program, a data folder) go here, read with test_paths::Path
# (platform/testing/test_paths.h), not into compile definitions: an absolute
# path compiled in makes the test's object differ in every checkout, and a
# fresh clone then misses the compiler cache for it.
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

# vlmr_clang_fuzzer(name COMPILER clang++ SOURCES ... [INCLUDES ...]
#                   [DEFINES ...] [LIBS target ...])
# A libFuzzer program bin/tests/<name>, built with clang++ (the project's
# compiler may be another one) and AddressSanitizer. Each source is compiled
# on its own, so the compiles run side by side and through ccache; fuzzers of
# one folder that list a source with the same includes and definitions share
# its object. LIBS are the tree's shared libraries it links.
function(vlmr_clang_fuzzer name)
  cmake_parse_arguments(A "" "COMPILER" "SOURCES;INCLUDES;DEFINES;LIBS" ${ARGN})
  set(flags -std=c++20 -O1 -gline-tables-only -fsanitize=fuzzer-no-link,address)
  foreach(d ${A_DEFINES})
    list(APPEND flags -D${d})
  endforeach()
  foreach(dir ${A_INCLUDES})
    list(APPEND flags -I${dir})
  endforeach()
  set(launcher)
  if(CCACHE_PROGRAM)
    set(launcher ${CCACHE_PROGRAM})
  endif()
  set(objects)
  foreach(src ${A_SOURCES})
    get_filename_component(src ${src} ABSOLUTE)
    get_filename_component(stem ${src} NAME_WE)
    string(MD5 key "${src};${A_COMPILER};${flags}")
    string(SUBSTRING ${key} 0 10 key)
    set(obj ${CMAKE_CURRENT_BINARY_DIR}/fuzz_objects/${stem}-${key}.o)
    get_property(made DIRECTORY PROPERTY VLMR_FUZZ_OBJECTS)
    if(NOT obj IN_LIST made)
      set_property(DIRECTORY APPEND PROPERTY VLMR_FUZZ_OBJECTS ${obj})
      add_custom_command(OUTPUT ${obj}
        COMMAND ${launcher} ${A_COMPILER} ${flags} -MD -MF ${obj}.d -c ${src} -o ${obj}
        DEPENDS ${src}
        DEPFILE ${obj}.d
        COMMENT "Building the libFuzzer object ${stem}.o with clang++"
        VERBATIM)
    endif()
    list(APPEND objects ${obj})
  endforeach()
  set(libs)
  foreach(lib ${A_LIBS})
    list(APPEND libs $<TARGET_FILE:${lib}>)
  endforeach()
  set(out ${VLMR_BIN_DIR}/tests/${name})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VLMR_BIN_DIR}/tests
    COMMAND ${A_COMPILER} -fsanitize=fuzzer,address ${objects} ${libs} -Wl,-rpath,${VLMR_LIB_DIR} -o ${out}
    DEPENDS ${objects} ${A_LIBS}
    COMMENT "Linking the libFuzzer program ${name} with clang++"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${out})
endfunction()

# Library sources of the current folder: every .cpp that is not a test.
macro(vlmr_glob_sources var)
  file(GLOB ${var} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER ${var} EXCLUDE REGEX "_test\\.cpp$")
endmacro()

include(${CMAKE_CURRENT_LIST_DIR}/TestBatches.cmake)
