# Test programs per folder (VELLOMAR_TEST_BATCHES, on in both CI builds).
#
# Each test source pays for parsing GoogleTest and the standard headers
# (3.5-4.5 CPU-s on CI's machine even for an empty test) and each program for
# a link. With the option on, at the end of each folder the vlmr_test()s that
# compile alike (the key of _vlmr_share_test_sources, plus the same libraries
# and link options) are compiled as ONE translation unit (a unity batch of
# their sources) into one program, up to VELLOMAR_TEST_BATCH_SIZE sources a
# program. Every former test keeps its CTest name, labels, timeout,
# environment and folder: CTest runs the shared program with
# --vlmr_test_sources=<its sources>, and the program's main
# (cmake/test_batch_main.cpp) runs only the tests those sources define. The
# former target stays (out of "all"), so folder code may still name it in
# set_tests_properties, vlmr_test_environment, target_link_libraries or
# target_compile_definitions after vlmr_test(); a target given definitions,
# options or libraries of its own no longer compiles alike and stays alone.
#
# Since a program is one translation unit, two sources of it that define
# one name (file-local helpers and fixtures, TEST suite and test names) do
# not build: give each test file's helpers and suites names unique in its
# folder (prefix them with the file's subject). A new test shifts the later
# tests of its group into other programs, so check every pair that may
# meet: configure a tree with -DVELLOMAR_TEST_BATCH_SIZE=0 (a group is one
# program) and run `scripts/unity-names --tests <tree>`; it lists such names
# before the compiler does. Left alone, each as before:
# * tests marked NO_BATCH, tests of VLMR_UNITY_COLLIDING, tests with a
#   source that is generated, not C++, or kept out of unity builds or the
#   precompiled header;
# * tests whose sources start their own program again (/proc/self/exe,
#   argv[0], death tests), have their own main() or a global test
#   environment: either would see or change the other sources' tests.
option(VELLOMAR_TEST_BATCHES "Compile the tests of a folder that build alike into shared programs" OFF)
set(VELLOMAR_TEST_BATCH_SIZE 16 CACHE STRING "Most test sources in one shared test program (0: no limit)")
set(_VLMR_BATCH_KEEP_ALONE
  "int main[ ]*\\(|AddGlobalTestEnvironment|/proc/self/exe|argv\\[0\\]|_DEATH[ ]*\\(|_EXIT[ ]*\\(|GetArgvs|program_invocation_name")
# Tests one of whose sources still defines a name another source of its
# shared program defines (scripts/unity-names): programs of their own until
# the names are made unique. With VELLOMAR_UNITY_ALL they are batched too,
# so that unity-names lists what is left.
set(VLMR_BATCH_APART)
# Properties copied from a former test to its shared program (alike by key).
set(_VLMR_BATCH_COPIED ${_VLMR_SHARE_PROPERTIES} LINK_LIBRARIES LINK_OPTIONS
  RUNTIME_OUTPUT_DIRECTORY INSTALL_RPATH BUILD_RPATH POSITION_INDEPENDENT_CODE)


# Sets <out> to the sources of <target> below the tree (absolute), or to ""
# when the target must stay a program of its own.
function(_vlmr_batch_sources target out)
  set(${out} "" PARENT_SCOPE)
  get_target_property(no_batch ${target} VLMR_NO_BATCH)
  get_target_property(unity ${target} UNITY_BUILD)
  if(no_batch OR NOT unity MATCHES "-NOTFOUND$" OR (NOT VELLOMAR_UNITY_ALL AND
      (target IN_LIST VLMR_UNITY_COLLIDING OR target IN_LIST VLMR_BATCH_APART)))
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(paths)
  foreach(s ${sources})
    if(s MATCHES "\\$<" OR NOT s MATCHES "\\.(cpp|cc|cxx|h|hpp)$")
      return()
    endif()
    get_filename_component(path ${s} ABSOLUTE BASE_DIR ${dir})
    if(path MATCHES "\\.(h|hpp)$")
      continue()
    endif()
    foreach(p GENERATED SKIP_PRECOMPILE_HEADERS SKIP_UNITY_BUILD_INCLUSION COMPILE_DEFINITIONS COMPILE_OPTIONS)
      get_source_file_property(v ${path} DIRECTORY ${dir} ${p})
      if(v)
        return()
      endif()
    endforeach()
    file(READ ${path} text)
    if(text MATCHES "${_VLMR_BATCH_KEEP_ALONE}")
      return()
    endif()
    list(APPEND paths ${path})
  endforeach()
  set(${out} "${paths}" PARENT_SCOPE)
endfunction()

# What must be alike for two tests to share a program.
function(_vlmr_batch_key target out)
  _vlmr_compile_signature(${target} signature ${_VLMR_BATCH_COPIED})
  string(MD5 key "${signature}")
  set(${out} ${key} PARENT_SCOPE)
endfunction()

# Makes one shared program of the tests <ARGN> (alike), with <sources>.
function(_vlmr_batch_program program sources)
  list(GET ARGN 0 first)
  if(NOT TARGET vlmr_test_batch_main)
    add_library(vlmr_test_batch_main OBJECT EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/test_batch_main.cpp)
    target_link_libraries(vlmr_test_batch_main PRIVATE GTest::gtest)
    set_target_properties(vlmr_test_batch_main PROPERTIES DISABLE_PRECOMPILE_HEADERS ON VLMR_PCH_DECIDED ON)
  endif()
  add_executable(${program} ${sources})
  foreach(p ${_VLMR_BATCH_COPIED})
    get_target_property(v ${first} ${p})
    if(NOT v MATCHES "-NOTFOUND$")
      set_property(TARGET ${program} PROPERTY ${p} "${v}")
    endif()
  endforeach()
  # The program's own main picks each former test's tests.
  get_target_property(libs ${program} LINK_LIBRARIES)
  list(REMOVE_ITEM libs GTest::gtest_main)
  set_property(TARGET ${program} PROPERTY LINK_LIBRARIES ${libs} vlmr_test_batch_main)
  set_target_properties(${program} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
    UNITY_BUILD_BATCH_SIZE 0 VLMR_PCH_DECIDED ON)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # (fixtures in an anonymous namespace used as a base: see _vlmr_unity_for_all)
    target_compile_options(${program} PRIVATE -Wno-subobject-linkage)
  endif()
  foreach(t ${ARGN})
    get_target_property(deps ${t} MANUALLY_ADDED_DEPENDENCIES)
    if(deps)
      add_dependencies(${program} ${deps})
    endif()
    get_target_property(own ${t} SOURCES)
    get_target_property(dir ${t} SOURCE_DIR)
    set(selected)
    foreach(s ${own})
      get_filename_component(path ${s} ABSOLUTE BASE_DIR ${dir})
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${path})
      list(APPEND selected ${rel})
    endforeach()
    list(JOIN selected "," selected)
    set_target_properties(${t} PROPERTIES EXCLUDE_FROM_ALL ON VLMR_TEST_PROGRAM ${program}
      VLMR_TEST_ARGS "--vlmr_test_sources=${selected}")
  endforeach()
endfunction()

# At the end of a folder: groups its tests and makes their shared programs.
# The tests batched leave VLMR_DIR_TESTS (their sources are compiled once
# already).
function(_vlmr_batch_tests)
  if(NOT VELLOMAR_TEST_BATCHES)
    return()
  endif()
  get_property(tests DIRECTORY PROPERTY VLMR_DIR_BATCH_TESTS)
  set(keys)
  foreach(t ${tests})
    _vlmr_batch_sources(${t} sources_${t})
    if(NOT sources_${t})
      continue()
    endif()
    _vlmr_batch_key(${t} key)
    string(SUBSTRING ${key} 0 8 key)
    list(APPEND members_${key} ${t})
    list(APPEND keys ${key})
  endforeach()
  list(REMOVE_DUPLICATES keys)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "[^A-Za-z0-9]+" "_" folder "tests_${folder}")
  set(number 0)
  set(batched)
  foreach(key ${keys})
    list(LENGTH members_${key} n)
    if(n LESS 2)
      continue()
    endif()
    # Cut the group into programs of at most VELLOMAR_TEST_BATCH_SIZE sources.
    set(chunk)
    set(chunk_sources)
    foreach(t ${members_${key}} "")
      set(next ${chunk_sources} ${sources_${t}})
      list(REMOVE_DUPLICATES next)
      list(LENGTH next size)
      list(LENGTH chunk count)
      if(t STREQUAL "" OR (count GREATER 0 AND VELLOMAR_TEST_BATCH_SIZE GREATER 0
          AND size GREATER VELLOMAR_TEST_BATCH_SIZE))
        if(count GREATER 1)
          math(EXPR number "${number} + 1")
          _vlmr_batch_program(${folder}_${number} "${chunk_sources}" ${chunk})
          list(APPEND batched ${chunk})
        endif()
        set(chunk)
        set(chunk_sources)
        set(next ${sources_${t}})
      endif()
      if(NOT t STREQUAL "")
        list(APPEND chunk ${t})
        set(chunk_sources ${next})
      endif()
    endforeach()
  endforeach()
  if(batched)
    get_property(shared DIRECTORY PROPERTY VLMR_DIR_TESTS)
    list(REMOVE_ITEM shared ${batched})
    set_property(DIRECTORY PROPERTY VLMR_DIR_TESTS ${shared})
  endif()
endfunction()
