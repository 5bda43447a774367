# GoogleTest for a target that has no packaged build of it (the MinGW cross
# build), compiled from the sources of Debian's googletest package. Nothing is
# downloaded.
set(BREVANTO_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
if(NOT EXISTS "${BREVANTO_GTEST_SOURCE_DIR}/CMakeLists.txt")
  message(FATAL_ERROR "No GoogleTest sources in ${BREVANTO_GTEST_SOURCE_DIR} (apt-get install googletest)")
endif()

set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory("${BREVANTO_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)

# Its headers are third-party code: seen as system headers, so that our
# warnings-as-errors do not apply to them.
foreach(_gtest_target gtest gtest_main)
  get_target_property(_gtest_includes ${_gtest_target} INTERFACE_INCLUDE_DIRECTORIES)
  set_property(TARGET ${_gtest_target} APPEND PROPERTY INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${_gtest_includes})
endforeach()
