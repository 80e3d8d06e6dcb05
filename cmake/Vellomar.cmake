# Helpers shared by every folder of the tree.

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

# vlmr_test(name SOURCES ... [LIBS ...] [LABELS unit|integration|gui|peer ...])
# One GoogleTest binary registered with CTest; it runs from the build tree's
# bin/ folder so that relative lookups (lib/, lib/vellomar/) work as installed.
function(vlmr_test name)
  if(NOT VELLOMAR_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LIBS;LABELS;INCLUDES;DEPENDS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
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
  set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}" TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "VLMR_BUILD_DIR=${CMAKE_BINARY_DIR};VLMR_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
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
