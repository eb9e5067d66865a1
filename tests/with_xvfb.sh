#!/usr/bin/env bash
# Runs a command under a private Xvfb whose screen size and depth the caller
# chooses, so that a test knows what the display offers.
# Usage: tests/with_xvfb.sh WxHxD -- COMMAND [ARGS...]
# The command sees DISPLAY (the new server), LIBGL_ALWAYS_SOFTWARE=1 and
# GUT_XVFB_SCREEN=WxHxD. The server is stopped when the command ends; the
# command's exit status is the script's.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -lt 3 ] || [ "$2" != "--" ]; then
  echo "usage: $0 WxHxD -- COMMAND [ARGS...]" >&2
  exit 2
fi
screen=$1
shift 2

. "$here/../scripts/xvfb.sh"
unset DISPLAY
trap stop_xvfb EXIT
start_xvfb "$screen"
export LIBGL_ALWAYS_SOFTWARE=1 GUT_XVFB_SCREEN="$screen"
"$@"
