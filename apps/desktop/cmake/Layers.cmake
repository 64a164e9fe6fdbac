# One CMake library per folder of src/, each seeing only the headers of what it links.
#
# quorvex_layer(<target> <folder> [HEADERS <header>...]) gives <target> two include roots in the
# build tree:
#   public:  <folder>/<header> for each header at the top of <folder> (or those listed), which is
#            all that a library linking <target> can include of it;
#   private: the whole <folder>, for the library's own sources.
# Both are links to the sources, so includes read "folder/name.h" as in the source tree. A header
# of a library that is not linked is not found: a wrong-way include fails to compile.
function(quorvex_layer target folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "HEADERS")
  set(src "${PROJECT_SOURCE_DIR}/src")
  set(public "${CMAKE_BINARY_DIR}/include/${target}")
  set(private "${CMAKE_BINARY_DIR}/include/${target}.private")
  if(arg_HEADERS)
    set(headers ${arg_HEADERS})
  else()
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE "${src}" "${src}/${folder}/*.h")
  endif()
  file(REMOVE_RECURSE "${public}" "${private}")
  file(MAKE_DIRECTORY "${public}/${folder}")
  foreach(header IN LISTS headers)
    get_filename_component(name "${header}" NAME)
    file(CREATE_LINK "${src}/${header}" "${public}/${folder}/${name}" SYMBOLIC)
  endforeach()
  get_filename_component(parent "${private}/${folder}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  file(CREATE_LINK "${src}/${folder}" "${private}/${folder}" SYMBOLIC)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE "${public}" "${private}")
  else()
    target_include_directories(${target} PUBLIC "${public}" PRIVATE "${private}")
  endif()
endfunction()
