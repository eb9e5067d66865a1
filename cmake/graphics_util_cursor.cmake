# graphics_util_add_cursor(<target> <image> [NAME <array_name>])
#
# Turns <image> (any file SDL_image reads; a relative path is taken from the
# current source folder) into cursor source text at build time, with the
# image_to_cursor tool, and compiles it into <target>. The text is made again
# whenever the image changes.
#
# The array is named after the image's file name as image_to_cursor names it
# ("icons/arrow.png" gives arrow), or <array_name> when NAME is given. The
# target's sources can then write
#
#   #include "arrow.h"   /* extern const char *arrow[]; */
#   SDL_Cursor *cursor = cursor_from_source_lines(arrow);
#
# The definition is compiled once, in a source file of its own; the header
# only declares it, so any number of the target's files may include it.
#
# Works in the project's own tree and from an installed package alike: the
# tool is the target graphics_util::image_to_cursor in both.

# The array name image_to_cursor gives an image: its file name after the
# last '/' or '\', cut at the first '.', made into a C identifier.
function(_graphics_util_cursor_array_name image out_var)
  string(REGEX REPLACE "^.*[/\\]" "" name "${image}")
  string(FIND "${name}" "." dot)
  if(dot GREATER_EQUAL 0)
    string(SUBSTRING "${name}" 0 ${dot} name)
  endif()
  string(REGEX REPLACE "[^A-Za-z0-9_]" "_" name "${name}")
  if(name STREQUAL "")
    set(name cursor)
  elseif(name MATCHES "^[0-9]")
    set(name "_${name}")
  endif()
  set(${out_var} "${name}" PARENT_SCOPE)
endfunction()

function(graphics_util_add_cursor target image)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "NAME" "")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "graphics_util_add_cursor: unexpected arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "graphics_util_add_cursor: ${target} is not a target")
  endif()
  if(NOT TARGET graphics_util::image_to_cursor)
    message(FATAL_ERROR "graphics_util_add_cursor: the image_to_cursor tool is missing")
  endif()

  get_filename_component(image "${image}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  _graphics_util_cursor_array_name("${image}" tool_name)
  if(ARG_NAME)
    set(name "${ARG_NAME}")
  else()
    set(name "${tool_name}")
  endif()
  if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "graphics_util_add_cursor: ${name} is not a C identifier")
  endif()

  set(dir "${CMAKE_CURRENT_BINARY_DIR}/graphics_util_cursors/${target}")
  set(text "${dir}/${name}.cursor")
  set(header "${dir}/${name}.h")
  # The definition is compiled as C where C is enabled, else as C++. Enabled
  # here, in this directory: a language that a subproject enabled is listed
  # globally but cannot compile in the parent.
  if(DEFINED CMAKE_C_COMPILE_OBJECT)
    set(source "${dir}/${name}_cursor.c")
  elseif(DEFINED CMAKE_CXX_COMPILE_OBJECT)
    set(source "${dir}/${name}_cursor.cpp")
  else()
    message(FATAL_ERROR "graphics_util_add_cursor: enable C or CXX in this directory")
  endif()
  get_property(taken TARGET ${target} PROPERTY _GRAPHICS_UTIL_CURSORS)
  if(name IN_LIST taken)
    message(FATAL_ERROR "graphics_util_add_cursor: ${target} has a cursor named ${name} already")
  endif()
  set_property(TARGET ${target} APPEND PROPERTY _GRAPHICS_UTIL_CURSORS ${name})

  # In the tree, depend on the tool's target (so it is built first and a new
  # build of it makes the text again); installed, on its file.
  get_target_property(tool_target graphics_util::image_to_cursor ALIASED_TARGET)
  if(tool_target)
    set(tool_dependency ${tool_target})
  else()
    set(tool_dependency "$<TARGET_FILE:graphics_util::image_to_cursor>")
  endif()
  add_custom_command(OUTPUT "${text}"
    COMMAND "$<TARGET_FILE:graphics_util::image_to_cursor>" "${image}" "${text}"
    DEPENDS "${image}" ${tool_dependency}
    COMMENT "Cursor text ${name} from ${image}"
    VERBATIM)

  string(TOUPPER "GRAPHICS_UTIL_CURSOR_${name}_H" guard)
  file(GENERATE OUTPUT "${header}" CONTENT
"/* Made by graphics_util_add_cursor from ${image}. */
#ifndef ${guard}
#define ${guard}
#ifdef __cplusplus
extern \"C\" {
#endif
/* Cursor source text, for cursor_from_source_lines(). */
extern const char *${name}[];
#ifdef __cplusplus
}
#endif
#endif
")
  # The declaration comes first, so the compiler checks that it matches the
  # definition (and gives the definition C linkage in C++).
  if(name STREQUAL tool_name)
    set(rename_begin "")
    set(rename_end "")
  else()
    set(rename_begin "#define ${tool_name} ${name}\n")
    set(rename_end "#undef ${tool_name}\n")
  endif()
  file(GENERATE OUTPUT "${source}" CONTENT
"/* Made by graphics_util_add_cursor: compiles the cursor text of ${image}. */
#include \"${name}.h\"
${rename_begin}#include \"${name}.cursor\"
${rename_end}")

  set_source_files_properties("${text}" PROPERTIES HEADER_FILE_ONLY ON GENERATED ON)
  set_source_files_properties("${source}" PROPERTIES GENERATED ON OBJECT_DEPENDS "${text}")
  target_sources(${target} PRIVATE "${source}" "${header}" "${text}")
  target_include_directories(${target} PRIVATE "${dir}")
endfunction()
