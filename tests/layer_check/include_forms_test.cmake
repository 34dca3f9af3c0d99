cmake_minimum_required(VERSION 3.25)

# Runs the layer check on each fixture tree (layers "base" then "app") and compares its verdict:
# a fixture that includes a later layer must fail naming the offending line, whichever delimiters
# the include uses; system and third-party headers are not layers, so a tree that includes only
# those (and earlier layers) passes.

set(cases
  "angle_include_of_later_layer|fails|src/base/text.hpp: #  include  <app/context.hpp> (\"app\" comes after \"base\")"
  "quoted_include_of_later_layer|fails|src/base/text.hpp: #include \"app/context.hpp\" (\"app\" comes after \"base\")"
  "system_and_third_party_headers|passes|")

set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 fixture)
  list(GET fields 1 verdict)
  list(LENGTH fields field_count)
  set(named "")
  if(field_count GREATER 2)
    list(GET fields 2 named)
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} "-DZELQOR_LAYERS=base;app" -DPROJECT_SOURCE_DIR=${FIXTURES}/${fixture}
      -P ${CHECK_SCRIPT}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  # The message is wrapped for the terminal; compare it with the line breaks and indents folded.
  string(REGEX REPLACE "[ \n]+" " " folded "${output}")
  string(REGEX REPLACE "[ \n]+" " " named "${named}")
  if(verdict STREQUAL "passes" AND NOT result EQUAL 0)
    string(APPEND failures "${fixture}: expected the check to pass, it failed with:\n${output}\n")
  elseif(verdict STREQUAL "fails" AND result EQUAL 0)
    string(APPEND failures "${fixture}: expected the check to fail, it passed\n")
  elseif(verdict STREQUAL "fails")
    string(FIND "${folded}" "${named}" at)
    if(at EQUAL -1)
      string(APPEND failures "${fixture}: the failure does not name `${named}`:\n${output}\n")
    endif()
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
