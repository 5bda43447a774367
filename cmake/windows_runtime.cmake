# bin/ runs wherever it is copied: Qt Core's DLL (the one dependency that is
# not linked statically) is copied beside the programs on every build.
add_custom_target(brevanto_windows_runtime ALL
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:Qt6::Core> ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
  COMMENT "Qt Core's DLL beside the programs"
  VERBATIM)
