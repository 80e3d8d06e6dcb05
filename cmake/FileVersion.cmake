# The FileVersion text of the release. Every deliverable carries it in its
# version stamp (platform/version_stamp.h), where GetFileVersionInfoA and
# VerQueryValueA read it, and the patch installer compares it.
set(VELLOMAR_FILE_VERSION "N9.5.9904.2805" CACHE STRING "FileVersion text stamped into every deliverable")
if(NOT VELLOMAR_FILE_VERSION MATCHES "^[ -~]+$" OR VELLOMAR_FILE_VERSION MATCHES "[\"\\\\]")
  message(FATAL_ERROR "VELLOMAR_FILE_VERSION is printable ASCII without quotes or backslashes: ${VELLOMAR_FILE_VERSION}")
endif()

# vlmr_stamp_file_version(target ...)
# Adds the stamp to each target that exists (one object, compiled once).
function(vlmr_stamp_file_version)
  if(NOT TARGET vlmr_file_version_stamp)
    set(source ${CMAKE_BINARY_DIR}/generated/file_version_stamp.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT
"// Generated from VELLOMAR_FILE_VERSION (cmake/FileVersion.cmake).
#include \"platform/version_stamp.h\"

VELLOMAR_FILE_VERSION_STAMP(::platform::kStampTranslation, \"@VELLOMAR_FILE_VERSION@\");
" @ONLY)
    add_library(vlmr_file_version_stamp OBJECT ${source})
    target_include_directories(vlmr_file_version_stamp PRIVATE ${PROJECT_SOURCE_DIR}/platform/include)
  endif()
  foreach(target ${ARGN})
    if(TARGET ${target})
      target_sources(${target} PRIVATE $<TARGET_OBJECTS:vlmr_file_version_stamp>)
    endif()
  endforeach()
endfunction()
