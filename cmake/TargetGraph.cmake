# Writes <build>/target-graph.txt when the top folder is configured: every target of the
# project with its type, folder, sources and links as CMake holds them, so that
# scripts/check-includes checks includes against the link graph CMake really builds.
#
#   include(cmake/TargetGraph.cmake)   # once, in the top CMakeLists.txt
#   scripts/check-includes build/default
#
# One line per fact, fields split by tabs, lists by ';':
#   source <folder>  /  build <folder>
#   target <name> <type> <folder> <SOURCES> <LINK_LIBRARIES> <INTERFACE_LINK_LIBRARIES>
#          <MANUALLY_ADDED_DEPENDENCIES>

# A link list with project aliases replaced by the targets they name.
function(_target_graph_links target property out)
  get_target_property(_items ${target} ${property})
  if(NOT _items)
    set(_items "")
  endif()
  set(_resolved "")
  foreach(_item IN LISTS _items)
    if(NOT _item MATCHES "^\\$<" AND TARGET "${_item}")
      get_target_property(_aliased "${_item}" ALIASED_TARGET)
      if(_aliased)
        set(_item "${_aliased}")
      endif()
    endif()
    list(APPEND _resolved "${_item}")
  endforeach()
  set(${out} "${_resolved}" PARENT_SCOPE)
endfunction()

function(_target_graph_folder dir)
  get_property(_targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_target IN LISTS _targets)
    get_target_property(_type ${_target} TYPE)
    if(_type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(_sources ${_target} SOURCES)
    if(NOT _sources)
      set(_sources "")
    endif()
    _target_graph_links(${_target} LINK_LIBRARIES _links)
    _target_graph_links(${_target} INTERFACE_LINK_LIBRARIES _interface)
    get_target_property(_depends ${_target} MANUALLY_ADDED_DEPENDENCIES)
    if(NOT _depends)
      set(_depends "")
    endif()
    set_property(GLOBAL APPEND_STRING PROPERTY _TARGET_GRAPH_TEXT
      "target\t${_target}\t${_type}\t${dir}\t${_sources}\t${_links}\t${_interface}\t${_depends}\n")
  endforeach()
  get_property(_children DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(_child IN LISTS _children)
    _target_graph_folder("${_child}")
  endforeach()
endfunction()

function(_target_graph_write)
  set_property(GLOBAL PROPERTY _TARGET_GRAPH_TEXT
    "source\t${PROJECT_SOURCE_DIR}\nbuild\t${PROJECT_BINARY_DIR}\n")
  _target_graph_folder("${PROJECT_SOURCE_DIR}")
  get_property(_text GLOBAL PROPERTY _TARGET_GRAPH_TEXT)
  file(WRITE "${PROJECT_BINARY_DIR}/target-graph.txt" "${_text}")
endfunction()

# Deferred to the end of the top folder, when every sub-folder has added its targets.
cmake_language(DEFER CALL _target_graph_write)
