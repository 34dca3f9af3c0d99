# The layer order of ZELQOR_LAYERS, checked when the project is configured: a folder of src/ may
# include headers of its own layer and of layers before it, and links exactly the libraries of the
# layers it includes. A layer that uses only a header-only interface of another (the program opens
# the window module at run time instead of linking it) names that layer in the directory property
# ZELQOR_HEADER_ONLY_LAYERS of its CMakeLists.txt.
#
# It reads only the #include lines of src/*/*.{hpp,cpp,in}, so a configure stays quick. The build
# runs the include check again (this file in script mode) whenever a source changes, since an edit
# that adds an include does not configure the project again.

function(zelqor_layer_sources layer out)
  file(GLOB sources
    ${PROJECT_SOURCE_DIR}/src/${layer}/*.hpp
    ${PROJECT_SOURCE_DIR}/src/${layer}/*.cpp
    ${PROJECT_SOURCE_DIR}/src/${layer}/*.in)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# The layers the sources of src/<layer>/ include, other than <layer> itself, into <out>. Fails the
# configure for an include of a later or undeclared layer.
function(zelqor_included_layers layer out)
  list(FIND ZELQOR_LAYERS ${layer} own_rank)
  zelqor_layer_sources(${layer} sources)
  set(included "")
  set(violations "")
  foreach(source IN LISTS sources)
    # Both forms: the compiler finds "app/x.hpp" and <app/x.hpp> alike through src/.
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*(\"[^\"/]+|<[^>/]+)/")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">/]+)/.*$" "\\1;\\2" parts "${line}")
      list(GET parts 0 delimiter)
      list(GET parts 1 target_layer)
      if(target_layer STREQUAL layer)
        continue()
      endif()
      list(FIND ZELQOR_LAYERS ${target_layer} target_rank)
      # An angle-bracket path outside the layers is a system or third-party header (<curl/curl.h>).
      if(target_rank EQUAL -1 AND delimiter STREQUAL "<")
        continue()
      endif()
      file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${source})
      string(STRIP "${line}" line)
      if(target_rank EQUAL -1)
        list(APPEND violations "  ${shown}: ${line} (\"${target_layer}\" is not a layer of ZELQOR_LAYERS)")
      elseif(target_rank GREATER own_rank)
        list(APPEND violations "  ${shown}: ${line} (\"${target_layer}\" comes after \"${layer}\")")
      else()
        list(APPEND included ${target_layer})
      endif()
    endforeach()
  endforeach()
  if(violations)
    list(JOIN violations "\n" violations)
    list(JOIN ZELQOR_LAYERS " " layer_list)
    message(FATAL_ERROR "src/${layer}/ includes headers of layers it may not use; a folder may "
      "include only layers before it in ZELQOR_LAYERS (${layer_list}):\n${violations}")
  endif()
  list(REMOVE_DUPLICATES included)
  set(${out} ${included} PARENT_SCOPE)
endfunction()

# Checks every layer of ZELQOR_LAYERS that has a library: include order, and link list against
# includes. Called after src/ is added, so the library targets exist.
function(zelqor_check_layers)
  set(problems "")
  foreach(layer IN LISTS ZELQOR_LAYERS)
    zelqor_included_layers(${layer} included)
    if(NOT TARGET zelqor_${layer})
      continue()
    endif()
    get_target_property(links zelqor_${layer} LINK_LIBRARIES)
    set(linked "")
    foreach(link IN LISTS links)
      if(link MATCHES "^zelqor_(.+)$" AND CMAKE_MATCH_1 IN_LIST ZELQOR_LAYERS)
        list(APPEND linked ${CMAKE_MATCH_1})
      endif()
    endforeach()
    get_directory_property(header_only DIRECTORY ${PROJECT_SOURCE_DIR}/src/${layer}
      ZELQOR_HEADER_ONLY_LAYERS)
    foreach(used IN LISTS included)
      if(NOT used IN_LIST linked AND NOT used IN_LIST header_only)
        list(APPEND problems "  zelqor_${layer} includes ${used}/ headers but does not link zelqor_${used}")
      endif()
    endforeach()
    foreach(used IN LISTS linked)
      if(NOT used IN_LIST included)
        list(APPEND problems "  zelqor_${layer} links zelqor_${used} but includes nothing of ${used}/")
      endif()
    endforeach()
  endforeach()
  if(problems)
    list(JOIN problems "\n" problems)
    message(FATAL_ERROR "The link lists of src/*/CMakeLists.txt do not match what the sources "
      "include:\n${problems}")
  endif()
endfunction()

# Run at configure (after src/ is added): checks now, and sets up the build-time include check that
# every library waits for.
function(zelqor_enforce_layers)
  zelqor_check_layers()
  set(all_sources "")
  foreach(layer IN LISTS ZELQOR_LAYERS)
    zelqor_layer_sources(${layer} sources)
    list(APPEND all_sources ${sources})
  endforeach()
  set(stamp ${PROJECT_BINARY_DIR}/zelqor_layer_check.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} "-DZELQOR_LAYERS=${ZELQOR_LAYERS}" -DPROJECT_SOURCE_DIR=${PROJECT_SOURCE_DIR}
      -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${all_sources} ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    COMMENT "Checking the layer order of src/ includes" VERBATIM)
  add_custom_target(zelqor_layer_check DEPENDS ${stamp})
  foreach(layer IN LISTS ZELQOR_LAYERS)
    if(TARGET zelqor_${layer})
      add_dependencies(zelqor_${layer} zelqor_layer_check)
    endif()
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  foreach(layer IN LISTS ZELQOR_LAYERS)
    zelqor_included_layers(${layer} ignored)
  endforeach()
endif()
