# Reads the build settings shared with the page and writes them as a C++ header.
file(READ "${QUORVEX_SETTINGS}" _settings_json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QUORVEX_SETTINGS}")
foreach(key app_origin backend_url backend_publishable_key relay_url site_url update_public_key)
  string(JSON _value ERROR_VARIABLE _err GET "${_settings_json}" ${key})
  if(_err)
    message(FATAL_ERROR "build setting '${key}' missing from ${QUORVEX_SETTINGS}: ${_err}")
  endif()
  string(TOUPPER "${key}" _upper)
  set(QUORVEX_SETTING_${_upper} "${_value}")
endforeach()
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/src/context/build_settings.h.in"
               "${CMAKE_BINARY_DIR}/generated/build_settings.h" @ONLY)
