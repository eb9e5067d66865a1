#!/usr/bin/env bash
# Checks that a shared graphics_util exports the functions its header
# declares and nothing else, each under the one version node
# (GRAPHICS_UTIL_<major>.<minor>): `nm -D --defined-only` must list exactly
# those and the node itself.
# Usage: exported_symbols.sh LIBRARY HEADER
set -euo pipefail
library=$1
header=$2
node=$(objdump -p "$library" | awk '/^Version definitions:/ { getline; getline; print $4 }')
soname=$(objdump -p "$library" | awk '$1 == "SONAME" { print $2 }')
# The node is named for the ABI, the version the SONAME carries.
[ "$node" = "GRAPHICS_UTIL_${soname#libgraphics_util.so.}" ] || {
  echo "FAILED: $library (SONAME $soname) has the version node '$node'" >&2
  exit 1
}
# Every declaration that carries GRAPHICS_UTIL_API, whatever its result type
# (one whose name clang-format moved to the next line joined to it first).
api=$(sed -E ':a; /^GRAPHICS_UTIL_API [^(]*$/ { N; s/\n/ /; ba; }' "$header" |
  sed -n -E 's/^GRAPHICS_UTIL_API .*[ *]([a-z_][a-z0-9_]*)\(.*/\1/p' | sort)
[ -n "$api" ] || { echo "FAILED: no GRAPHICS_UTIL_API declarations in $header" >&2; exit 1; }
expected=$( { echo "A $node"; sed "s/\$/@@$node/; s/^/T /" <<<"$api"; } | sort)
exported=$(nm -D --defined-only "$library" | awk '{ print $2, $3 }' | sort)
if [ "$exported" != "$expected" ]; then
  echo "FAILED: $library exports:" >&2
  diff <(echo "$expected") <(echo "$exported") >&2 || true
  exit 1
fi
echo "exported: $(wc -l <<<"$api") functions under $node"
