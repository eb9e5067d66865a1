#!/usr/bin/env bash
# Builds graphics_util from SOURCE, installs it (static, then shared) into
# scratch prefixes under WORK, and builds and runs small consumer programs
# against each: a C program with a Makefile and pkg-config, a C++ CMake
# project with find_package and graphics_util_add_cursor, and the same
# project with add_subdirectory. Also checks that the cursor text is made
# again when its image changes, and that the shared library exports only the
# public functions.
# Usage: run_consumers.sh SOURCE WORK    (needs an X display: the programs make
# windows and cursors)
set -euo pipefail
source_dir=$(cd "$1" && pwd)
work=$2
here=$(cd "$(dirname "$0")" && pwd)
jobs=${CONSUMER_JOBS:-4}
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)

step() { echo "== $*"; }
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
# The parent build's compilers, when given.
compilers=()
[ -n "${CONSUMER_CC:-}" ] && compilers+=("-DCMAKE_C_COMPILER=$CONSUMER_CC")
[ -n "${CONSUMER_CXX:-}" ] && compilers+=("-DCMAKE_CXX_COMPILER=$CONSUMER_CXX")
quiet() {  # runs a command, showing its output only when it fails
  local log="$work/last.log"
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    fail "$*"
  fi
}

# install_variant NAME [cmake options...]: configure, build and install.
install_variant() {
  local name=$1
  shift
  step "build and install the $name library"
  quiet cmake -S "$source_dir" -B "$work/build-$name" -DCMAKE_BUILD_TYPE=Release \
    -DGRAPHICS_UTIL_BUILD_TESTS=OFF -DGRAPHICS_UTIL_BUILD_VIEWER=OFF \
    -DGRAPHICS_UTIL_BUILD_EXAMPLES=OFF -DGRAPHICS_UTIL_WERROR=ON "${compilers[@]}" "$@"
  quiet cmake --build "$work/build-$name" -j "$jobs"
  quiet cmake --install "$work/build-$name" --prefix "$work/$name"
  for f in include/graphics_util.h bin/image_to_cursor lib/pkgconfig/graphics_util.pc \
    lib/cmake/graphics_util/graphics_util-config.cmake \
    lib/cmake/graphics_util/graphics_util-config-version.cmake; do
    [ -e "$work/$name/$f" ] || fail "$name install has no $f"
  done
  # Only the public header is installed.
  [ "$(ls "$work/$name/include")" = graphics_util.h ] || fail "$name install has other headers"
}

# The C program, built with nothing but pkg-config, run in a window.
run_c_consumer() {
  local name=$1
  step "C consumer (pkg-config) against the $name install"
  rm -rf "$work/c-$name"
  cp -r "$here/c_pkgconfig" "$work/c-$name"
  PKG_CONFIG_PATH="$work/$name/lib/pkgconfig" quiet make -C "$work/c-$name"
  LD_LIBRARY_PATH="$work/$name/lib" quiet "$work/c-$name/texture_consumer" "$work/c-$name"
}

# Expected pixel rows of pointer.xpm's cursor text, and of the changed image.
expected_rows=$(printf '%s\n' '|XX              |' '|X.X    ..       |' '|X..X   .        |' \
  '|X.X             |' '|XX   ...XX      |')
expected_changed_rows=$(printf '%s\n' '|XX              |' '|X.X    ..       |' \
  '|X..X   .        |' '|X.X             |' '|..........      |')

# run_cpp_consumer NAME [cmake options...]: the C++ CMake project; builds and
# runs it, changes its image, and builds and runs it again.
run_cpp_consumer() {
  local name=$1
  shift
  local src="$work/cpp-$name-src" build="$work/cpp-$name-build"
  step "C++ consumer (CMake, $name)"
  rm -rf "$src" "$build"
  cp -r "$here/cpp_cmake" "$src"
  quiet cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release "${compilers[@]}" "$@"
  quiet cmake --build "$build" -j "$jobs"
  local rows
  rows=$(LD_LIBRARY_PATH="$work/$name/lib" SDL_VIDEODRIVER=x11 "$build/cursor_consumer") ||
    fail "cursor_consumer ($name) failed"
  [ "$rows" = "$expected_rows" ] || fail "cursor rows ($name):"$'\n'"$rows"

  # A new image must give new text on the next build, with nothing else done.
  sleep 1  # a newer time stamp than the first build's output, on any file system
  sed -i 's/^"bb   wwwbb",$/"wwwwwwwwww",/' "$src/pointer.xpm"
  grep -q '"wwwwwwwwww"' "$src/pointer.xpm" || fail "could not change the image"
  quiet cmake --build "$build" -j "$jobs"
  rows=$(LD_LIBRARY_PATH="$work/$name/lib" SDL_VIDEODRIVER=x11 "$build/cursor_consumer") ||
    fail "cursor_consumer ($name) failed after the image changed"
  [ "$rows" = "$expected_changed_rows" ] ||
    fail "cursor rows ($name) after the image changed:"$'\n'"$rows"
}

# The cursor_names project: cursors named after keywords, main, system and
# SDL headers, one another in another case and a folder with "*/" in it, built
# as C and as C++20, and run (each array must make a cursor).
run_cursor_names() {
  local name=$1
  shift
  local build="$work/names-$name-build" images="$work/names-images"
  step "cursor names (CMake, $name)"
  rm -rf "$build" "$images"
  mkdir -p "$images/odd*"
  for image in default string SDL time arrow Arrow typeof main 'odd*/star'; do
    cp "$source_dir/examples/arrow.png" "$images/$image.png"
  done
  quiet cmake -S "$here/cursor_names" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DIMAGES="$images" "${compilers[@]}" "$@"
  quiet cmake --build "$build" -j "$jobs"
  local program
  for program in cursor_names_c cursor_names_cpp; do
    LD_LIBRARY_PATH="$work/$name/lib" SDL_VIDEODRIVER=x11 quiet "$build/$program"
  done
}

# ---- Static library (the default).
install_variant static
grep -q '^Requires:.*SDL_image' "$work/static/lib/pkgconfig/graphics_util.pc" ||
  fail "static graphics_util.pc must require SDL_image for a plain --libs link"
run_c_consumer static
if readelf -d "$work/c-static/texture_consumer" | grep -q 'NEEDED.*graphics_util'; then
  fail "the static consumer needs a shared graphics_util"
fi
run_cpp_consumer static -DCMAKE_PREFIX_PATH="$work/static"
run_cursor_names static -DCMAKE_PREFIX_PATH="$work/static"
# 0.1 is found (above); a later minor version must not be.
mkdir -p "$work/version-check"
printf '%s\n' 'cmake_minimum_required(VERSION 3.16)' 'project(version_check NONE)' \
  'find_package(graphics_util 0.2 CONFIG REQUIRED)' >"$work/version-check/CMakeLists.txt"
if cmake -S "$work/version-check" -B "$work/version-check/build" \
  -DCMAKE_PREFIX_PATH="$work/static" >"$work/version-check.log" 2>&1; then
  fail "find_package(graphics_util 0.2) accepted version 0.1"
fi
grep -q 'version: 0.1.0' "$work/version-check.log" || fail "version 0.2 refused for another reason: $(cat "$work/version-check.log")"

# ---- Shared library.
install_variant shared -DBUILD_SHARED_LIBS=ON
lib=$(readlink -f "$work/shared/lib/libgraphics_util.so")
readelf -d "$lib" | grep -q 'SONAME.*libgraphics_util\.so\.0\.1' || fail "no SONAME libgraphics_util.so.0.1"
# Exported: the public functions and nothing of our own besides (the linker's
# section markers and what the C++ standard library's templates leave behind
# in namespace std do not count).
exported=$(nm -D --defined-only -C "$lib" | sed -E 's/^[0-9a-f]+ [A-Za-z] //' |
  grep -v -E '^((typeinfo( name)?|vtable|guard variable) for )?std::' |
  grep -v -x -E '__bss_start|_edata|_end|_init|_fini' | sort)
api=$(printf '%s\n' capture_viewport_to_bmp cursor_from_source_lines draw_axis_tripod \
  enter_largest_fullscreen texture_from_image textures_from_images upside_down_copy \
  write_cursor_source)
[ "$exported" = "$api" ] || fail "the shared library exports:"$'\n'"$exported"
run_c_consumer shared
readelf -d "$work/c-shared/texture_consumer" | grep -q 'NEEDED.*libgraphics_util\.so\.0\.1' ||
  fail "the shared consumer does not link the shared library"
run_cpp_consumer shared -DCMAKE_PREFIX_PATH="$work/shared"

# ---- From the source tree.
run_cpp_consumer subdirectory -DGRAPHICS_UTIL_SOURCE="$source_dir"
run_cursor_names subdirectory -DGRAPHICS_UTIL_SOURCE="$source_dir"

echo "consumers: all passed"
