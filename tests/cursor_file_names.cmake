# Run as a script: cmake -DTOOL=<image_to_cursor> -DMODULE=<graphics_util_cursor.cmake>
# -P cursor_file_names.cmake
#
# graphics_util_add_cursor names a cursor's header files by a rule of its own
# and asks image_to_cursor for the array's name. Paths whose header files get
# one name must get one array name, else a target's check against a second
# cursor of a header name would refuse two distinct arrays. Each group below
# is paths that share a header file name (the first element); the tool must
# give every path of a group the same array name.
include("${MODULE}")

set(groups
  "_9lives|9lives.png|_9lives.png|dir/9lives.jpeg"
  "cursor|.png|cursor.png|.hidden.png|dir/"
  "_123|123|_123.png"
  "__|é.png|__.png|-+.png"
  "b|a\\b.png|b.png|b.x.y"
  "int|int.png|int"
  "free|free.png|x/free.bmp"
  "a_b|a-b.png|a_b.png|a b.png")
set(failures "")
foreach(group IN LISTS groups)
  string(REPLACE "|" ";" paths "${group}")
  list(POP_FRONT paths header)
  set(array "")
  foreach(path IN LISTS paths)
    _graphics_util_cursor_file_name("${path}" file_name)
    if(NOT file_name STREQUAL header)
      string(APPEND failures "\n  ${path}: header ${file_name}.h, expected ${header}.h")
    endif()
    execute_process(COMMAND "${TOOL}" --print-name -- "${path}"
      OUTPUT_VARIABLE name RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(failed OR name STREQUAL "")
      string(APPEND failures "\n  ${path}: image_to_cursor gave no name")
    elseif(array STREQUAL "")
      set(array "${name}")
      set(first "${path}")
    elseif(NOT name STREQUAL array)
      string(APPEND failures
        "\n  ${path}: array ${name}, but ${first} has the same header and array ${array}")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "cursor file names:${failures}")
endif()
message(STATUS "cursor file names: every header name has one array name")
