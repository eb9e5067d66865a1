#!/usr/bin/env bash
# Builds and runs small consumer programs against graphics_util, in WORK.
# Against an install of both libraries side by side: a C program with a
# Makefile and pkg-config (shared, then static with `pkg-config --static`), a
# C++ CMake project with find_package and graphics_util_add_cursor (both
# targets), a C-only CMake project (both targets) and the cursor-name
# project. From the source tree SOURCE: the same C++ project and the
# cursor-name project with add_subdirectory. Also checks that the cursor text
# is made again when its image changes.
# Usage: run_consumers.sh SOURCE WORK [MODE]; MODE is one of
#   --build BUILD        the install part, installing the build folder BUILD
#                        (the build under test) into a scratch prefix;
#   --installed PREFIX   the install part, on the tree installed at PREFIX;
#   --own-build          the install part, on a build of SOURCE of its own;
#   --source-tree        the add_subdirectory part alone;
#   (none)               both parts, the install from a build of its own.
# Needs an X display (the programs make windows and cursors); exits 77,
# skipped, when DISPLAY is unset.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
work=$2
from_build="" installed="" install_part=1 source_part=1
case ${3:-} in
  --build) from_build=$(cd "$4" && pwd) source_part=0 ;;
  --installed) installed=$4 source_part=0 ;;
  --own-build) source_part=0 ;;
  --source-tree) install_part=0 ;;
  "") ;;
  *)
    echo "run_consumers.sh: unknown mode $3" >&2
    exit 2
    ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
jobs=${CONSUMER_JOBS:-4}
if [ -z "${DISPLAY:-}" ]; then
  echo "skipped: DISPLAY is not set, and the consumers open windows on it"
  exit 77
fi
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

# install_library PREFIX: configure, build and install both libraries.
install_library() {
  step "build and install the library"
  quiet cmake -S "$source_dir" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DGRAPHICS_UTIL_BUILD_VIEWER=OFF -DGRAPHICS_UTIL_BUILD_EXAMPLES=OFF \
    -DGRAPHICS_UTIL_WERROR=ON "${compilers[@]}"
  quiet cmake --build "$work/build" -j "$jobs"
  quiet cmake --install "$work/build" --prefix "$1"
}

# check_tree PREFIX: what an install holds.
check_tree() {
  local prefix=$1 f
  lib=$(dirname "$(find "$prefix" -name graphics_util.pc)")
  lib=${lib%/pkgconfig}
  for f in include/graphics_util.h bin/image_to_cursor share/man/man1/image_to_cursor.1; do
    [ -e "$prefix/$f" ] || fail "the install has no $f"
  done
  for f in libgraphics_util.a libgraphics_util.so pkgconfig/graphics_util.pc \
    cmake/graphics_util/graphics_util-config.cmake \
    cmake/graphics_util/graphics_util-config-version.cmake \
    cmake/graphics_util/graphics_util-shared-targets.cmake \
    cmake/graphics_util/graphics_util-static-targets.cmake; do
    [ -e "$lib/$f" ] || fail "the install has no ${lib#"$prefix"/}/$f"
  done
  # Only the public header is installed.
  [ "$(ls "$prefix/include")" = graphics_util.h ] || fail "the install has other headers"
  readelf -d "$lib/libgraphics_util.so" | grep -q 'SONAME.*libgraphics_util\.so\.0\.1' ||
    fail "no SONAME libgraphics_util.so.0.1"
  # The static archive is position-independent: it goes whole into a shared
  # object.
  quiet "${CONSUMER_CC:-cc}" -shared -o "$work/whole_archive.so" \
    -Wl,--whole-archive "$lib/libgraphics_util.a" -Wl,--no-whole-archive
}

# The C program, built with nothing but pkg-config, run in a window: with
# the shared library, then with the static archive and `pkg-config --static`.
# A .pc whose prefix is absolute (an install under /usr, staged elsewhere
# with DESTDIR) is read from a copy that points into the staged tree, by a
# path relative to its own folder: pkg-config then quotes the folder's
# spaces and other bytes in its output, as it does for an install's own
# relative paths (a path written out in the file would be given as it is,
# and split at its spaces by the shell).
run_c_consumer() {
  local kind=$1 pc_path="$lib/pkgconfig" libs relative
  step "C consumer (pkg-config, $kind)"
  rm -rf "$work/c-$kind"
  cp -r "$here/c_pkgconfig" "$work/c-$kind"
  if grep -q '^prefix=/' "$pc_path/graphics_util.pc"; then
    mkdir -p "$work/pc"
    relative=$(realpath -m --relative-to="$work/pc" "$prefix")
    relative=$(printf '%s' "$relative" | sed 's/[\\|&]/\\&/g')
    sed "s|^prefix=.*|prefix=\${pcfiledir}/$relative|" "$pc_path/graphics_util.pc" >"$work/pc/graphics_util.pc"
    pc_path=$work/pc
  fi
  if [ "$kind" = static ]; then
    libs=$(PKG_CONFIG_PATH=$pc_path pkg-config --static --libs graphics_util)
    libs=${libs/-lgraphics_util/-Wl,-Bstatic -lgraphics_util -Wl,-Bdynamic}
    PKG_CONFIG_PATH=$pc_path quiet make -C "$work/c-$kind" LDLIBS="$libs"
  else
    PKG_CONFIG_PATH=$pc_path quiet make -C "$work/c-$kind"
  fi
  LD_LIBRARY_PATH="$lib" quiet "$work/c-$kind/texture_consumer" "$work/c-$kind"
  if [ "$kind" = static ]; then
    ! readelf -d "$work/c-$kind/texture_consumer" | grep -q 'NEEDED.*graphics_util' ||
      fail "the static consumer needs a shared graphics_util"
  else
    readelf -d "$work/c-$kind/texture_consumer" | grep -q 'NEEDED.*libgraphics_util\.so\.0\.1' ||
      fail "the shared consumer does not link the shared library"
  fi
}

# The C-only CMake project: both targets link and run, the static one
# without a shared graphics_util.
run_c_only_consumer() {
  local build="$work/c-only-build" program
  step "C-only consumer (CMake, shared and static)"
  quiet cmake -S "$here/c_cmake" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix" "${compilers[@]}"
  quiet cmake --build "$build" -j "$jobs"
  for program in c_only_shared c_only_static; do
    LD_LIBRARY_PATH="$lib" quiet "$build/$program" "$source_dir/examples/arrow.png" \
      "$work/$program.cursor"
    grep -q '^const char \*arrow\[\]' "$work/$program.cursor" || fail "$program wrote no cursor text"
  done
  readelf -d "$build/c_only_shared" | grep -q 'NEEDED.*libgraphics_util\.so\.0\.1' ||
    fail "c_only_shared does not link the shared library"
  ! readelf -d "$build/c_only_static" | grep -q 'NEEDED.*graphics_util' ||
    fail "c_only_static needs a shared graphics_util"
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
  rows=$(LD_LIBRARY_PATH="$lib" SDL_VIDEODRIVER=x11 "$build/cursor_consumer") ||
    fail "cursor_consumer ($name) failed"
  [ "$rows" = "$expected_rows" ] || fail "cursor rows ($name):"$'\n'"$rows"

  # A new image must give new text on the next build, with nothing else done.
  sleep 1  # a newer time stamp than the first build's output, on any file system
  sed -i 's/^"bb   wwwbb",$/"wwwwwwwwww",/' "$src/pointer.xpm"
  grep -q '"wwwwwwwwww"' "$src/pointer.xpm" || fail "could not change the image"
  quiet cmake --build "$build" -j "$jobs"
  rows=$(LD_LIBRARY_PATH="$lib" SDL_VIDEODRIVER=x11 "$build/cursor_consumer") ||
    fail "cursor_consumer ($name) failed after the image changed"
  [ "$rows" = "$expected_changed_rows" ] ||
    fail "cursor rows ($name) after the image changed:"$'\n'"$rows"
}

# The cursor_names project: cursors named after keywords, main, system and
# SDL headers, one another in another case, a folder with "*/" in it,
# reserved spellings, C library functions, header macros and a 255-byte name,
# built as C and as C++20, and run (each array must make a cursor, and a
# capture must be written whole).
run_cursor_names() {
  local name=$1
  shift
  local build="$work/names-$name-build" images="$work/names-images"
  step "cursor names (CMake, $name)"
  rm -rf "$build" "$images"
  mkdir -p "$images/odd*"
  local long_name
  long_name=$(printf 'a%.0s' $(seq 1 251))  # with ".png", 255 bytes
  for image in default string SDL time arrow Arrow typeof main 'odd*/star' 9lives 123 _x \
    __init _start close write free printf NULL EOF SDL_Init glBegin GL_TEXTURE_2D \
    cursor_from_source_lines GRAPHICS_UTIL_H "$long_name"; do
    cp "$source_dir/examples/arrow.png" "$images/$image.png"
  done
  quiet cmake -S "$here/cursor_names" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DIMAGES="$images" "${compilers[@]}" "$@"
  quiet cmake --build "$build" -j "$jobs"
  local program
  for program in cursor_names_c cursor_names_cpp; do
    rm -f "$build/$program.bmp"
    LD_LIBRARY_PATH="$lib" SDL_VIDEODRIVER=x11 quiet "$build/$program" "$build/$program.bmp"
    [ "$(stat -c %s "$build/$program.bmp")" = 822 ] || fail "$program: no whole capture"
  done
}

lib=""  # the install's library folder, for LD_LIBRARY_PATH
if [ "$install_part" = 1 ]; then
  if [ -n "$installed" ]; then
    prefix=$(cd "$installed" && pwd)
  elif [ -n "$from_build" ]; then
    prefix=$work/prefix
    step "install the build in $from_build"
    quiet cmake --install "$from_build" --prefix "$prefix"
  else
    prefix=$work/prefix
    install_library "$prefix"
  fi
  check_tree "$prefix"

  run_c_consumer shared
  run_c_consumer static
  run_c_only_consumer
  run_cpp_consumer shared -DCMAKE_PREFIX_PATH="$prefix"
  run_cpp_consumer static -DCMAKE_PREFIX_PATH="$prefix" -DLIBRARY=graphics_util::graphics_util-static
  ! readelf -d "$work/cpp-static-build/cursor_consumer" | grep -q 'NEEDED.*graphics_util' ||
    fail "the static C++ consumer needs a shared graphics_util"
  run_cursor_names installed -DCMAKE_PREFIX_PATH="$prefix" -DLIBRARY=graphics_util::graphics_util-static
  # 0.1 is found (above); a later minor version must not be.
  mkdir -p "$work/version-check"
  printf '%s\n' 'cmake_minimum_required(VERSION 3.16)' 'project(version_check C)' \
    'find_package(graphics_util 0.2 CONFIG REQUIRED)' >"$work/version-check/CMakeLists.txt"
  if cmake -S "$work/version-check" -B "$work/version-check/build" \
    -DCMAKE_PREFIX_PATH="$prefix" >"$work/version-check.log" 2>&1; then
    fail "find_package(graphics_util 0.2) accepted version 0.1"
  fi
  grep -q 'version: 0.1.0' "$work/version-check.log" || fail "version 0.2 refused for another reason: $(cat "$work/version-check.log")"
fi

# ---- From the source tree.
if [ "$source_part" = 1 ]; then
  # The parent's BUILD_TESTING does not build graphics_util's tests. Debug:
  # these build the library once more, and unoptimised it builds faster.
  run_cpp_consumer subdirectory -DGRAPHICS_UTIL_SOURCE="$source_dir" -DBUILD_TESTING=ON \
    -DCMAKE_BUILD_TYPE=Debug
  run_cursor_names subdirectory -DGRAPHICS_UTIL_SOURCE="$source_dir" -DCMAKE_BUILD_TYPE=Debug
fi

echo "consumers: all passed"
