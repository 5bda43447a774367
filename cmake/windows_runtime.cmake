# bin/ runs wherever it is copied: Qt Core's DLL (the one dependency that is
# not linked statically) is copied beside the programs, again whenever the
# dependencies' copy changes.
get_target_property(_qt_configs Qt6::Core IMPORTED_CONFIGURATIONS)
list(GET _qt_configs 0 _qt_config)
get_target_property(_qt_core_location Qt6::Core IMPORTED_LOCATION_${_qt_config})
get_filename_component(_qt_core_name "${_qt_core_location}" NAME)
set(_qt_core_dll "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${_qt_core_name}")
add_custom_command(OUTPUT "${_qt_core_dll}"
  COMMAND ${CMAKE_COMMAND} -E copy "${_qt_core_location}" "${_qt_core_dll}"
  DEPENDS "${_qt_core_location}"
  COMMENT "Qt Core's DLL beside the programs"
  VERBATIM)
add_custom_target(brevanto_windows_runtime ALL DEPENDS "${_qt_core_dll}")
