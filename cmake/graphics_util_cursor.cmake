# graphics_util_add_cursor(<target> <image> [NAME <name>] [HOT_SPOT <x> <y>])
#
# Turns <image> (any file SDL_image reads; a relative path is taken from the
# current source folder) into cursor source text at build time, with the
# image_to_cursor tool, and compiles it into <target>. The text is made again
# whenever the image or the tool changes. An image that does not exist when
# the function is called, and that no custom command of the folder makes, is
# a configure error that names it.
#
# HOT_SPOT puts the cursor's hot spot at column <x>, row <y> of the image
# (from its top left pixel, 0 0 when not given), as image_to_cursor
# --hot-spot does; a hot spot outside the image fails the build step, with
# the tool's message.
#
# The array gets the name image_to_cursor gives the image ("icons/arrow.png"
# gives arrow, "default.png" default_, "free.png" free_cursor, "9lives.png"
# cursor_9lives; `image_to_cursor --print-name PATH` tells), or, with NAME,
# the name it gives <name>: write_cursor_source's rule (graphics_util.h),
# stated in full where it is defined, util/cursor/names.cpp. The tool tells
# the name at build time; nothing here works it out again.
#
# Each cursor has a header that declares the array, under two include names:
#
#   #include "graphics_util_cursors/arrow.h"   /* any image */
#   #include "arrow.h"                          /* the short form */
#   SDL_Cursor *cursor = cursor_from_source_lines(arrow);
#
# The header's file name F is needed at configure time, before the tool is
# built, so it is made here (_graphics_util_cursor_file_name), of <name> when
# given, else of the image's path, by the array rule's first two steps and
# two of its own:
#   1. the part after the last '/' or '\', up to its first '.';
#   2. every byte other than an ASCII letter or digit becomes '_';
#   3. "cursor" if nothing is left;
#   4. a '_' before a leading digit.
# The array's rule goes on from the same first two steps, so where it changes
# nothing more the header is named as the array: "arrow.png", "Arrow.png",
# "string.png" give arrow.h, Arrow.h, string.h. Elsewhere the header keeps
# the image's name and the array is renamed: default.h declares default_,
# _x.h x, _9lives.h cursor_9lives, free.h free_cursor, and register.h
# (NAME register) register_. Images that share a header share the array's
# name too, since the array's rule drops a leading '_' ("_9lives.png" gives
# what "9lives.png" gives) and makes "cursor" of nothing (".png" gives what
# "cursor.png" gives): a target that refuses a second cursor of a header
# name it has already never refuses two distinct arrays. The converse does
# not hold: "x.png" and "_x.png", or "a-b.png" and "a__b.png", have headers
# of their own but one array, and a target with both does not link.
#
# The headers are searched after the system's own folders, so they never
# hide a system or SDL header: the short form of an image named like one
# ("string.png", "SDL.png", "time.png") finds that header instead, and such a
# cursor is included by its long form.
#
# The function's own files are named after F too. Under
# <binary dir>/graphics_util_cursors/<target>/ they are include/F.h and
# include/graphics_util_cursors/F.h (the header's short and long forms),
# O.cursor (the text the tool writes), O_cursor.c, or O_cursor.cpp where C
# is not enabled (the source that compiles it), and O.arguments (what the
# build-time step is told), where O is F, or, when F is longer than 64
# characters, its first 32 characters, '-' and the first 16 hexadecimal
# digits of F's MD5, so that these suffixes fit wherever the image's name
# fits (an O with a '-' is never another cursor's F, which holds none).
#
# The definition is compiled once, in a source file of its own; the header
# only declares it, so any number of the target's files may include it.
#
# Works in the project's own tree and from an installed package alike: the
# tool is the target graphics_util::image_to_cursor in both.

# ---- Build-time step: run as a script by the command the function adds. ----
# Asks the tool for the names and writes the header (under both include
# names) and the source that compiles the text.
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED GRAPHICS_UTIL_CURSOR_TOOL)
  function(_graphics_util_cursor_ask_name for out_var)
    execute_process(COMMAND "${GRAPHICS_UTIL_CURSOR_TOOL}" --print-name -- "${for}"
      OUTPUT_VARIABLE answer RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(failed OR answer STREQUAL "")
      message(FATAL_ERROR "graphics_util_add_cursor: image_to_cursor gave no name for ${for}")
    endif()
    set(${out_var} "${answer}" PARENT_SCOPE)
  endfunction()
  # Writes a file only when its text changes, so that nothing that includes
  # it is built again for nothing.
  function(_graphics_util_cursor_write file text)
    if(EXISTS "${file}")
      file(READ "${file}" old)
      if(old STREQUAL text)
        return()
      endif()
    endif()
    file(WRITE "${file}" "${text}")
  endfunction()

  _graphics_util_cursor_ask_name("${GRAPHICS_UTIL_CURSOR_IMAGE}" text_name)
  if(GRAPHICS_UTIL_CURSOR_NAME STREQUAL "")
    set(name "${text_name}")
  else()
    _graphics_util_cursor_ask_name("${GRAPHICS_UTIL_CURSOR_NAME}" name)
  endif()
  # The image's path may hold "*/", which would end a comment.
  string(REPLACE "*/" "* /" image_in_comment "${GRAPHICS_UTIL_CURSOR_IMAGE}")
  # One guard per array name: the name itself after a fixed prefix (no name
  # starts with '_', so no guard has a double underscore).
  set(guard "GRAPHICS_UTIL_CURSOR_${name}")

  _graphics_util_cursor_write("${GRAPHICS_UTIL_CURSOR_HEADER}"
"/* Made by graphics_util_add_cursor from ${image_in_comment}. */
#ifndef ${guard}
#define ${guard}
#ifdef __cplusplus
extern \"C\" {
#endif
/* Cursor source text, for cursor_from_source_lines(). Its link-time symbol
   is graphics_util_cursor_${name}, so that it can never stand for a function
   of the same name in another library the program links. */
#if defined(__GNUC__) && !defined(GRAPHICS_UTIL_CURSOR_SYMBOL)
#define GRAPHICS_UTIL_CURSOR_SYMBOL_TEXT(prefix) #prefix
#define GRAPHICS_UTIL_CURSOR_SYMBOL_PREFIX(prefix) GRAPHICS_UTIL_CURSOR_SYMBOL_TEXT(prefix)
#define GRAPHICS_UTIL_CURSOR_SYMBOL(name) \\
  __asm__(GRAPHICS_UTIL_CURSOR_SYMBOL_PREFIX(__USER_LABEL_PREFIX__) \"graphics_util_cursor_\" name)
#elif !defined(GRAPHICS_UTIL_CURSOR_SYMBOL)
#define GRAPHICS_UTIL_CURSOR_SYMBOL(name)
#endif
extern const char *${name}[] GRAPHICS_UTIL_CURSOR_SYMBOL(\"${name}\");
#ifdef __cplusplus
}
#endif
#endif
")
  get_filename_component(header_name "${GRAPHICS_UTIL_CURSOR_HEADER}" NAME)
  _graphics_util_cursor_write("${GRAPHICS_UTIL_CURSOR_SHORT_HEADER}"
"/* Made by graphics_util_add_cursor: the short include name. */
#include \"graphics_util_cursors/${header_name}\"
")
  # The declaration comes first, so the compiler checks that it matches the
  # definition (and gives the definition C linkage in C++). The text names
  # its array after the image; a macro gives it the other name.
  if(name STREQUAL text_name)
    set(rename_begin "")
    set(rename_end "")
  else()
    set(rename_begin "#define ${text_name} ${name}\n")
    set(rename_end "#undef ${text_name}\n")
  endif()
  get_filename_component(text_file "${GRAPHICS_UTIL_CURSOR_TEXT}" NAME)
  _graphics_util_cursor_write("${GRAPHICS_UTIL_CURSOR_SOURCE}"
"/* Made by graphics_util_add_cursor: compiles the cursor text of ${image_in_comment}. */
#include \"graphics_util_cursors/${header_name}\"
${rename_begin}#include \"${text_file}\"
${rename_end}")
  return()
endif()

# ---- The function. ----
# This file, for the build-time step (a global property: the function may be
# called from a parent of the folder that included it).
set_property(GLOBAL PROPERTY _GRAPHICS_UTIL_CURSOR_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

# The header's file name F of an image's path or a NAME: steps 1 to 4 at the
# top of this file.
function(_graphics_util_cursor_file_name image out_var)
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
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "NAME" "HOT_SPOT")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "graphics_util_add_cursor: unexpected arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "graphics_util_add_cursor: ${target} is not a target")
  endif()
  set(hot_spot_arguments "")
  if(DEFINED ARG_HOT_SPOT OR "HOT_SPOT" IN_LIST ARG_KEYWORDS_MISSING_VALUES)
    list(LENGTH ARG_HOT_SPOT hot_spot_count)
    if(NOT hot_spot_count EQUAL 2 OR NOT ARG_HOT_SPOT MATCHES "^[0-9]+;[0-9]+$")
      message(FATAL_ERROR
        "graphics_util_add_cursor: HOT_SPOT takes two numbers, X and Y (not '${ARG_HOT_SPOT}')")
    endif()
    list(GET ARG_HOT_SPOT 0 hot_x)
    list(GET ARG_HOT_SPOT 1 hot_y)
    set(hot_spot_arguments --hot-spot "${hot_x},${hot_y}")
  endif()
  if(NOT TARGET graphics_util::image_to_cursor)
    message(FATAL_ERROR "graphics_util_add_cursor: the image_to_cursor tool is missing")
  endif()

  get_filename_component(image "${image}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  # A missing image stops the configure, naming it, rather than the build
  # later; an image a custom command of this folder makes (a GENERATED
  # source) is there only at build time.
  get_source_file_property(generated "${image}" GENERATED)
  if(NOT EXISTS "${image}" AND NOT generated)
    message(FATAL_ERROR "graphics_util_add_cursor: the image ${image} does not exist")
  endif()
  # An empty NAME is no NAME, as the build-time step reads it (where policy
  # CMP0174 is NEW, NAME "" defines ARG_NAME as empty).
  if(DEFINED ARG_NAME AND NOT ARG_NAME STREQUAL "")
    _graphics_util_cursor_file_name("${ARG_NAME}" file_name)
  else()
    _graphics_util_cursor_file_name("${image}" file_name)
  endif()

  set(dir "${CMAKE_CURRENT_BINARY_DIR}/graphics_util_cursors/${target}")
  set(include_dir "${dir}/include")
  # O, which names the function's own files (at the top of this file).
  string(LENGTH "${file_name}" file_name_length)
  if(file_name_length GREATER 64)
    string(SUBSTRING "${file_name}" 0 32 own_name)
    string(MD5 file_name_hash "${file_name}")
    string(SUBSTRING "${file_name_hash}" 0 16 file_name_hash)
    set(own_name "${own_name}-${file_name_hash}")
  else()
    set(own_name "${file_name}")
  endif()
  set(text "${dir}/${own_name}.cursor")
  set(header "${include_dir}/graphics_util_cursors/${file_name}.h")
  set(short_header "${include_dir}/${file_name}.h")
  # The definition is compiled as C where C is enabled, else as C++. Enabled
  # here, in this directory: a language that a subproject enabled is listed
  # globally but cannot compile in the parent.
  if(DEFINED CMAKE_C_COMPILE_OBJECT)
    set(source "${dir}/${own_name}_cursor.c")
  elseif(DEFINED CMAKE_CXX_COMPILE_OBJECT)
    set(source "${dir}/${own_name}_cursor.cpp")
  else()
    message(FATAL_ERROR "graphics_util_add_cursor: enable C or CXX in this directory")
  endif()
  get_property(taken TARGET ${target} PROPERTY _GRAPHICS_UTIL_CURSORS)
  if(file_name IN_LIST taken)
    message(FATAL_ERROR "graphics_util_add_cursor: ${target} has a cursor named ${file_name} already")
  endif()
  set_property(TARGET ${target} APPEND PROPERTY _GRAPHICS_UTIL_CURSORS ${file_name})

  get_property(script GLOBAL PROPERTY _GRAPHICS_UTIL_CURSOR_SCRIPT)
  # What the build-time step is told, in a file that changes only when that
  # does (a new NAME makes the header again).
  set(arguments "${dir}/${own_name}.arguments")
  file(GENERATE OUTPUT "${arguments}"
    CONTENT "image ${image}\nname ${ARG_NAME}\nhot_spot ${hot_spot_arguments}\n")

  # In the tree, depend on the tool's target (so it is built first and a new
  # build of it makes the text again); installed, on its file.
  get_target_property(tool_target graphics_util::image_to_cursor ALIASED_TARGET)
  if(tool_target)
    set(tool_dependency ${tool_target})
  else()
    set(tool_dependency "$<TARGET_FILE:graphics_util::image_to_cursor>")
  endif()
  add_custom_command(OUTPUT "${text}"
    COMMAND "$<TARGET_FILE:graphics_util::image_to_cursor>" ${hot_spot_arguments} -- "${image}"
      "${text}"
    DEPENDS "${image}" ${tool_dependency} "${arguments}"
    COMMENT "Cursor text ${file_name} from ${image}"
    VERBATIM)
  add_custom_command(OUTPUT "${header}" "${short_header}" "${source}"
    COMMAND "${CMAKE_COMMAND}"
      "-DGRAPHICS_UTIL_CURSOR_TOOL=$<TARGET_FILE:graphics_util::image_to_cursor>"
      "-DGRAPHICS_UTIL_CURSOR_IMAGE=${image}"
      "-DGRAPHICS_UTIL_CURSOR_NAME=${ARG_NAME}"
      "-DGRAPHICS_UTIL_CURSOR_TEXT=${text}"
      "-DGRAPHICS_UTIL_CURSOR_HEADER=${header}"
      "-DGRAPHICS_UTIL_CURSOR_SHORT_HEADER=${short_header}"
      "-DGRAPHICS_UTIL_CURSOR_SOURCE=${source}"
      -P "${script}"
    DEPENDS ${tool_dependency} "${script}" "${arguments}"
    COMMENT "Cursor header ${file_name}.h"
    VERBATIM)

  set_source_files_properties("${text}" PROPERTIES HEADER_FILE_ONLY ON GENERATED ON)
  set_source_files_properties("${header}" "${short_header}" PROPERTIES GENERATED ON)
  set_source_files_properties("${source}" PROPERTIES GENERATED ON OBJECT_DEPENDS "${text}")
  target_sources(${target} PRIVATE "${source}" "${header}" "${short_header}" "${text}")
  # After the system folders, so that a header named like a system or SDL
  # one never hides it. Compilers without -idirafter search it after the
  # target's other folders.
  if(CMAKE_C_COMPILER_ID MATCHES "GNU|Clang|Intel" OR CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang|Intel")
    target_compile_options(${target} PRIVATE "SHELL:-idirafter \"${include_dir}\"")
  else()
    target_include_directories(${target} AFTER PRIVATE "${include_dir}")
  endif()
endfunction()
