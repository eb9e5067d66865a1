#!/usr/bin/env bash
# The README's "Building and installing" block, the commands a newcomer runs.
# Usage: readme_install_block.sh --commands SOURCE
#            prints the block's commands, one a line (continued lines joined)
#        readme_install_block.sh --check SOURCE
#            checks that its apt-get install line names exactly the packages
#            that scripts/setup installs for building (scripts/packages.txt),
#            libsdl1.2-dev for SDL 1.2, and that packaging/debian/control's
#            Build-Depends name them too (less g++ and make)
set -euo pipefail
mode=$1
source_dir=$2

commands() {
  awk '
    /^#+ / { inside = ($0 ~ /^### Building and installing$/); next }
    inside && /^    / {
      line = substr($0, 5)
      sub(/[[:space:]]+#.*$/, "", line)  # a comment after the command
      if (sub(/[[:space:]]*\\$/, " ", line)) { pending = pending line; next }
      print pending line
      pending = ""
      seen = 1
      next
    }
    inside && seen && /^[^ ]/ { exit }' "$source_dir/README.md" | sed 's/[[:space:]]\+/ /g; s/ $//'
}

case $mode in
  --commands) commands ;;
  --check)
    named=$(commands | grep -E '(^| )apt-get install ' | sed 's/.*apt-get install //' | tr ' ' '\n' |
      grep -v '^-' | grep -v '^$' | sort -u)
    listed=$("$source_dir/scripts/setup" --list build | sed 's/^sdl$/libsdl1.2-dev/' | sort -u)
    if [ -z "$named" ]; then
      echo "the README's install block has no apt-get install line"
      exit 1
    fi
    if [ "$named" != "$listed" ]; then
      echo "the README's apt-get install line and scripts/packages.txt's build packages differ:"
      diff <(echo "$listed") <(echo "$named") | sed -n 's/^</  only in the list:/p; s/^>/  only in the README:/p'
      exit 1
    fi
    echo "the README names the $(wc -l <<<"$listed") packages of the build: $(echo $listed)"
    # The Debian package's build dependencies are the same, less the
    # compilers and make (build-essential) and plus debhelper.
    control=$(sed -n '/^Build-Depends:/,/^[A-Za-z-]*:/p' "$source_dir/packaging/debian/control" |
      sed '1s/^Build-Depends://' | grep -v '^[A-Za-z-]*:' | tr ',' '\n' |
      sed 's/([^)]*)//; s/[[:space:]]//g; /^$/d; /^debhelper-compat$/d' | sort -u)
    expected=$(grep -v -x -e g++ -e make <<<"$listed")
    if [ "$control" != "$expected" ]; then
      echo "packaging/debian/control's Build-Depends and scripts/packages.txt's build packages differ:"
      diff <(echo "$expected") <(echo "$control") | sed -n 's/^</  only in the list:/p; s/^>/  only in the control file:/p'
      exit 1
    fi
    ;;
  *)
    echo "usage: $0 --commands|--check SOURCE" >&2
    exit 2
    ;;
esac
