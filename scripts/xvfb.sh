# Sourced by the scripts: gives the caller an X display.
#
# ensure_display: when DISPLAY is unset, starts a private Xvfb (Mesa's
# software OpenGL), exports DISPLAY, and stops the server when the calling
# shell exits. An existing DISPLAY is used as it is.
#
# The servers run with -noreset: by default Xvfb resets whenever its last
# client disconnects (SDL_Init's probe connection does that), and a client
# connecting during the reset is refused.

start_xvfb() {  # start_xvfb [WxHxD] -> sets XVFB_PID and exports DISPLAY
  local screen=${1:-1280x1024x24} fifo dir
  dir=$(mktemp -d)
  fifo="$dir/displayfd"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  local number
  if ! read -r -t 20 number <"$fifo"; then
    rm -rf "$dir"
    echo "xvfb.sh: Xvfb did not start" >&2
    kill "$XVFB_PID" 2>/dev/null || true
    return 1
  fi
  rm -rf "$dir"
  export DISPLAY=":$number"
  local i
  for i in $(seq 1 100); do
    xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "xvfb.sh: display $DISPLAY does not answer" >&2
  return 1
}

stop_xvfb() {
  if [ -n "${XVFB_PID:-}" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
  fi
}

ensure_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    return 0
  fi
  unset DISPLAY
  start_xvfb "$@" || return 1
  trap stop_xvfb EXIT
  export LIBGL_ALWAYS_SOFTWARE=1
}
